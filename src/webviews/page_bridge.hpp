#pragma once
// The message channel between a page in an embedded view and the frontend:
// the page posts through the "ow-bridge" scheme (arriving as the event
// "pwa-bridge-inbound"), the frontend delivers with native_pwa_bridge_post,
// and "embedded-webview-navigated" reports each page that starts loading.
#include "framework/app.hpp"
#include "common/json.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

// The script object every page of an embedded view gets.
extern const std::string BRIDGE_SCRIPT;

// The role given at creation to a view that hosts an installed web app: only
// such a view's page speaks to the desktop. The Web Browser's pages and the
// office and cloud hosts' post nothing that arrives.
inline constexpr std::string_view WEB_APP_VIEW_ROLE = "web-app";

// Whether the desktop asked for a view with this id for an installed web app's
// window ("pwa-" + app id + "-" + window id); `view_id` is trimmed.
bool names_web_app_view(std::string_view view_id);

// Posts larger than this are refused.
inline constexpr std::size_t BRIDGE_MAX_BODY = 1u << 20;

struct PwaBridgeInbound {
    std::string viewId;
    Json message;
};
ORLINDE_RECORD(PwaBridgeInbound, viewId, message)

struct EmbeddedWebviewNavigated {
    std::string viewId;
    std::string url;
};
ORLINDE_RECORD(EmbeddedWebviewNavigated, viewId, url)

// Register with a body limit of BRIDGE_MAX_BODY.
fw::SchemeResponse bridge_scheme_handler(fw::App& app, const fw::SchemeRequest& request);

// The page-load handler of the view shown with this id (as the frontend
// passed it, untrimmed).
std::function<void(fw::App&, fw::PageLoad, const std::string&)> bridge_page_load_handler(std::string view_id);

std::expected<void, std::string> native_pwa_bridge_post(fw::App& app, const std::string& view_id, const Json& message);
