/*
 * Declares the commands that manage those webviews. A view is created by the first show, can be
 * moved, hidden and shown again under the same id, and lasts until it is closed. Failures come
 * back as message text.
 */
#pragma once
// Webviews laid over the main page at rectangles the frontend chooses, each
// addressed by a view id and labelled "embedded-" + that id.
#include "webviews/embedded_webview_bounds.hpp"
#include "framework/app.hpp"

#include <expected>
#include <string>

// Reuses the view if the id already has one. Width and height must be above 0.
std::expected<void, std::string> native_show_embedded_webview(fw::App& app, const std::string& view_id,
                                                              const std::string& url,
                                                              const EmbeddedWebviewBounds& bounds);
// Fails if the view is not open.
std::expected<void, std::string> native_update_embedded_webview_bounds(fw::App& app, const std::string& view_id,
                                                                       const EmbeddedWebviewBounds& bounds);
// Keeps the view and its recorded URL for a later show.
std::expected<void, std::string> native_hide_embedded_webview(fw::App& app, const std::string& view_id);
// Also forgets the recorded URL; succeeds if no view is open.
std::expected<void, std::string> native_close_embedded_webview(fw::App& app, const std::string& view_id);
// Takes "back", "forward" or "reload"; other actions are errors.
std::expected<void, std::string> native_embedded_webview_nav(fw::App& app, const std::string& view_id,
                                                             const std::string& action);

// The same with the view id "collabora".
std::expected<void, std::string> native_show_embedded_collabora(fw::App& app, const std::string& url,
                                                                const EmbeddedWebviewBounds& bounds);
std::expected<void, std::string> native_update_embedded_collabora_bounds(fw::App& app,
                                                                         const EmbeddedWebviewBounds& bounds);
std::expected<void, std::string> native_hide_embedded_collabora(fw::App& app);
