#pragma once
// Internal state of fw::App, shared by the framework's own source files.
#include "framework/app.hpp"
#include "common/glib_handles.hpp"
#include "framework/media_server.hpp"
#include "framework/worker_pool.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <set>
#include <unordered_map>

namespace fw {

struct DropState {
    bool entered = false;
    bool dropping = false;
    guint leave_timer = 0;
    std::vector<std::string> paths;
    Position position;
};

struct App::Impl {
    Context context;
    std::vector<MenuItem> menu;
    std::vector<std::function<void(App&, const std::string&)>> menu_handlers;
    std::function<void(App&, const std::string&)> tray_menu_handler;
    std::function<void(App&, const TrayIconEvent&)> tray_icon_handler;
    std::function<std::expected<void, std::string>(App&)> setup;
    struct CustomScheme {
        std::string name;
        SchemeHandler handler;
        std::size_t max_body;
    };
    std::vector<CustomScheme> schemes;
    InvokeHandler invoke;
    std::function<void(App&, const std::string&)> open_outside;
    std::vector<int> exit_signals;

    App* app = nullptr;
    std::string origin;        // "<app scheme>://localhost"
    std::string local_origin;  // "<local file scheme>://localhost"
    std::unique_ptr<MediaServer> media_server;  // audio and video for our pages; none if it failed to start
    glib::ObjectPtr<WebKitWebContext> web_context;
    std::string invoke_key;  // random per launch, known only to our own pages
    bool channel_extension = false;  // calls come as user messages from the web extension
    std::unordered_map<std::string, std::unique_ptr<Window>> windows;
    std::unordered_map<std::string, std::unique_ptr<ChildWebview>> children;
    std::unordered_map<WebKitWebView*, std::string> webview_labels;
    std::unordered_map<WebKitWebView*, std::set<std::string>> listeners;
    std::unordered_map<WebKitWebView*, DropState> drops;
    std::unique_ptr<WorkerPool> workers;
    // A web link the user clicked in an app window, until the engine tells
    // which frame it loads in; handed out if it is the page itself.
    std::string clicked_web_link;
    // A print dialog of a child webview is open.
    bool child_printing = false;
    int exit_code = 0;
    bool running = false;
    std::function<void(App&, RunEvent)> on_event;

    // Tray (kept for the life of the process).
    GtkWidget* tray_menu = nullptr;
    glib::ObjectPtr<void> tray_indicator;
    std::string tray_icon_dir;
};

// Sources of the framework; each installs its part on the shared context.
void install_app_scheme(App::Impl& impl);
void install_local_file_scheme(App::Impl& impl);
void install_file_drop(App::Impl& impl, WebKitWebView* view);
void install_exit_signals(App::Impl& impl);
std::string interface_script(const App::Impl& impl, bool through_extension);
// The first of the context's folders, relative to the program's own, that
// holds the channel's web extension; "" if none does.
std::string channel_extension_folder(const Context& context);
void dispatch_event_to(const App::Impl& impl, WebKitWebView* view, std::string_view event, const Json& payload);

// Whether the label belongs to one of the configured windows, whose own pages
// may use the command channel and the user's files.
bool is_app_window(const App::Impl& impl, std::string_view label);

// Finishes a scheme request on the GUI thread.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response);
SchemeRequest read_scheme_request(App::Impl& impl, WebKitURISchemeRequest* request,
                                  std::size_t max_body = std::numeric_limits<std::size_t>::max());
// Whether a window or child webview already has this label, or a configured
// window (whose pages the access checks trust) is meant to have it.
bool label_in_use(const App::Impl& impl, std::string_view label);
// Keeps a webview that shows outside pages away from the app's own schemes.
void guard_outside_view(App::Impl& impl, WebKitWebView* view);
// Forgets everything the framework keeps about a webview that is gone.
void forget_webview(App::Impl& impl, WebKitWebView* view);
void handle_ipc(App::Impl& impl, WebKitURISchemeRequest* request, std::string_view command);
// A call from the web extension, as a user message of an app window's view.
gboolean on_invoke_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data);
// Gets a call's reply or error as JSON text, once, on the GUI thread.
using CallFinish = std::function<void(bool ok, std::string json)>;
void run_call(App::Impl& impl, WebKitWebView* view, const std::string& label, const std::string& command,
              std::optional<Json> args, json_reader::RepeatedKeys repeated, CallFinish finish);

}  // namespace fw
