/*
 * Binds the names the frontend calls to the functions that do the work, as one constant table
 * handed out as a span.
 */
#include "webviews/webview_commands.hpp"
#include "webviews/collabora_window.hpp"
#include "webviews/embedded_webview_commands.hpp"
#include "webviews/oauth_loopback.hpp"
#include "webviews/page_bridge.hpp"
#include "webviews/system_browser.hpp"

namespace {
// The strings after each command's name label its arguments in the function's parameter order; a
// leading `fw::App&`, as in native_pwa_bridge_post, gets no label. Keep both in step when a
// signature changes, since the frontend sends arguments by these names.
constexpr cmd::Command COMMANDS[] = {
    cmd::command<native_show_embedded_webview>("native_show_embedded_webview", "viewId", "url", "bounds"),
    cmd::command<native_update_embedded_webview_bounds>("native_update_embedded_webview_bounds", "viewId", "bounds"),
    cmd::command<native_hide_embedded_webview>("native_hide_embedded_webview", "viewId"),
    cmd::command<native_close_embedded_webview>("native_close_embedded_webview", "viewId"),
    cmd::command<native_embedded_webview_nav>("native_embedded_webview_nav", "viewId", "action"),
    cmd::command<native_show_embedded_collabora>("native_show_embedded_collabora", "url", "bounds"),
    cmd::command<native_update_embedded_collabora_bounds>("native_update_embedded_collabora_bounds", "bounds"),
    cmd::command<native_hide_embedded_collabora>("native_hide_embedded_collabora"),
    cmd::command<native_pwa_bridge_post>("native_pwa_bridge_post", "viewId", "message"),
    cmd::command<native_open_collabora_window>("native_open_collabora_window", "url"),
    // The wait for the browser lasts minutes: it must hold neither the GUI
    // thread nor a worker that other commands need.
    cmd::own_thread_command<native_oauth_loopback_capture>("native_oauth_loopback_capture", "startUrl", "timeoutSecs"),
    cmd::command<native_open_external_url>("native_open_external_url", "url"),
};
}  // namespace

// The table has static storage, so the span stays valid for the life of the program.
std::span<const cmd::Command> webview_commands() { return COMMANDS; }
