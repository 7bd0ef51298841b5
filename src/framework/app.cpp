/*
 * Builds and runs a GTK program whose windows are WebKit views, mostly onto the app's own custom
 * scheme. Builder collects handlers in one App::Impl; build checks the names, starts GTK, prepares
 * the web context and passes the Impl to an App; run then creates the configured windows and
 * enters the main loop. Signal handlers receive that Impl as a raw pointer and find windows,
 * labels and listeners in its maps. Work handed to spawn runs on pool threads and comes back to
 * GTK through run_on_main. App windows and outside windows share one creation path but get
 * different guards.
 */
#include "framework/app_impl.hpp"
#include "framework/leave_rules.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

namespace fw {

namespace {

// 24 random bytes become 48 hex digits, the high half of each byte first: the byte 0xA7 adds "a7".
std::string random_key() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        // Without a key nobody could call us; better not to start.
        std::fprintf(stderr, "unable to draw a random invoke key\n");
        std::abort();
    }
    static const char hex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

// Expects four bytes per pixel without row padding, so a 32 by 32 image has to hold exactly 4096;
// a mismatch gives null rather than a read past the buffer. The caller owns the returned
// reference.
GdkPixbuf* pixbuf_from(const RgbaImage& image) {
    if (image.width <= 0 || image.pixels.size() != static_cast<std::size_t>(image.width * image.height * 4))
        return nullptr;
    // g_bytes_new copies the pixels and the pixbuf takes its own reference to that copy, so
    // neither the image nor this pointer has to outlive the call.
    glib::BytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
    return gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                     image.width * 4);
}

// A scheme name as URIs allow it (letters, digits, "+", "-", "."; a letter
// first), lower case so that it matches what the engine reports.
bool is_scheme_name(std::string_view name) {
    if (name.empty() || !g_ascii_islower(name.front())) return false;
    return std::ranges::all_of(name, [](char c) {
        return g_ascii_islower(c) || g_ascii_isdigit(c) || c == '+' || c == '-' || c == '.';
    });
}

// A header name: an HTTP token.
bool is_header_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return g_ascii_isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

std::expected<void, std::string> check_names(const PageNames& names) {
    if (!is_scheme_name(names.app_scheme)) return std::unexpected("invalid app scheme `" + names.app_scheme + "`");
    // The two schemes have to differ because each gets its own handler in the web context. Both
    // have passed is_scheme_name by the time they are compared, so they are lower case and an
    // exact comparison is enough.
    if (!is_scheme_name(names.local_file_scheme) || names.local_file_scheme == names.app_scheme)
        return std::unexpected("invalid local-file scheme `" + names.local_file_scheme + "`");
    if (!is_header_name(names.key_header)) return std::unexpected("invalid key header `" + names.key_header + "`");
    if (names.script_global.empty() || names.event_global.empty() || names.script_global == names.event_global)
        return std::unexpected("the page's script and event globals need two different names");
    if (names.drag_event_prefix.empty()) return std::unexpected("the drag events need a name prefix");
    return {};
}

// The work area (logical pixels) of the monitor a new window appears on: the
// primary one, else the first; nothing when the display tells none.
std::optional<GdkRectangle> new_window_work_area() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    // An empty area counts as unknown. Taken at its word it would make each window too large and
    // drop every minimum size.
    if (area.width <= 0 || area.height <= 0) return std::nullopt;
    return area;
}

// Carries a std::function through GLib's plain pointer. It is allocated in run_on_main and freed
// by delete_main_closure.
struct MainClosure {
    std::function<void()> work;
};

// Does not free the closure: GLib calls the destroy function itself, even when the source goes
// away without running. An exception ends here without a trace, so the work has to report its own
// failures.
gboolean run_main_closure(gpointer data) {
    auto* closure = static_cast<MainClosure*>(data);
    try {
        closure->work();
    } catch (...) {
        // Nothing may unwind into the event loop.
    }
    return G_SOURCE_REMOVE;
}

void delete_main_closure(gpointer data) { delete static_cast<MainClosure*>(data); }

}  // namespace

// ---- Window ------------------------------------------------------------------

std::expected<void, std::string> Window::unminimize() {
    // This is a request to the window manager, which gives no answer: success means that it was
    // asked, not that the window is back.
    gtk_window_deiconify(window_);
    return {};
}

std::expected<void, std::string> Window::show() {
    gtk_widget_show(GTK_WIDGET(window_));
    return {};
}

std::expected<void, std::string> Window::set_focus() {
    gtk_window_present(window_);
    return {};
}

std::expected<void, std::string> Window::navigate(const std::string& url) {
    // The first address of an outside window is held to the same rule in create_external_window.
    // For an app window the address passes here and is judged by on_app_decide_policy once the
    // load starts.
    if (outside_ && app_->is_own_scheme(url)) return std::unexpected("an outside window may not open the app's own pages");
    webkit_web_view_load_uri(webview_, url.c_str());
    return {};
}

void focus_window(Window& window) {
    (void)window.unminimize();
    (void)window.show();
    (void)window.set_focus();
}

std::expected<void, std::string> Window::set_decorations(bool on) {
    gtk_window_set_decorated(window_, on);
    return {};
}

double Window::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

std::expected<Position, std::string> Window::outer_position() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    // The GdkWindow exists only after the widget has been realized; before that there is no
    // position to report.
    if (!gdk) return std::unexpected("the window is not realized");
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    const int scale = gdk_window_get_scale_factor(gdk);
    // GDK counts in logical pixels and Position in device pixels: x = 100 at scale 2 becomes 200.
    return Position{frame.x * scale, frame.y * scale};
}

std::expected<Position, std::string> Window::inner_position() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return std::unexpected("the window is not realized");
    int x = 0, y = 0;
    // The origin is the corner of the content window, while outer_position starts from the frame,
    // so the two differ by the decorations that the window manager adds.
    gdk_window_get_origin(gdk, &x, &y);
    const int scale = gdk_window_get_scale_factor(gdk);
    return Position{x * scale, y * scale};
}

// ---- App ---------------------------------------------------------------------

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->app = this; }
// Defaulted here because the unique_ptr needs the complete Impl to delete it; the same holds for
// Builder's destructor.
App::~App() = default;

const std::string& App::origin() const { return impl_->origin; }

bool App::is_own_scheme(std::string_view url) const {
    glib::CharPtr scheme(g_uri_parse_scheme(std::string(url).c_str()));
    // Text without a scheme, such as "/index.html", is nobody's scheme and gives false. The
    // comparison ignores case because URI schemes do.
    if (!scheme) return false;
    const PageNames& names = impl_->context.names;
    return g_ascii_strcasecmp(scheme.get(), names.app_scheme.c_str()) == 0 ||
           g_ascii_strcasecmp(scheme.get(), names.local_file_scheme.c_str()) == 0;
}
const Context& App::context() const { return impl_->context; }
WebKitWebContext* App::web_context() const { return impl_->web_context.get(); }

std::string App::webview_label(WebKitWebView* view) const {
    auto it = impl_->webview_labels.find(view);
    return it == impl_->webview_labels.end() ? std::string() : it->second;
}

Window* App::window(std::string_view label) {
    auto it = impl_->windows.find(std::string(label));
    // The pointer is borrowed from the map and dangles once on_window_destroy has erased the
    // window.
    return it == impl_->windows.end() ? nullptr : it->second.get();
}

// The work runs on a pool thread, so anything in it that touches GTK or WebKit has to go through
// run_on_main.
void App::spawn(std::function<void()> work) { impl_->workers->post(std::move(work)); }

// Called on the main thread, this runs the work at once, before returning; from a pool thread it
// is queued for the main loop. Callers therefore cannot count on the work coming later, nor hold a
// lock that the work takes.
void App::run_on_main(std::function<void()> work) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_main_closure, new MainClosure{std::move(work)},
                               delete_main_closure);
}

void App::exit(int code) {
    impl_->exit_code = code;
    if (impl_->on_event) impl_->on_event(*this, RunEvent::ExitRequested);
    // While run is active, quitting the loop is enough and run returns the code. Otherwise, as on
    // a second call before run has returned, the process ends on the spot without destructors;
    // _Exit need not flush open streams either, so that is done by hand.
    if (impl_->running) {
        impl_->running = false;
        gtk_main_quit();
    } else {
        std::fflush(nullptr);
        std::_Exit(code);
    }
}

void App::emit(std::string_view event, const Json& payload) {
    // A view gets the event only if its current document has registered for that name; the others
    // are passed over without any script being run in them.
    for (auto& [view, events] : impl_->listeners)
        if (events.contains(std::string(event))) dispatch_event_to(*impl_, view, event, payload);
}

void App::emit_to(std::string_view label, std::string_view event, const Json& payload) {
    for (auto& [view, events] : impl_->listeners) {
        // The label is looked up from the view, because listeners are kept by view. A label that
        // matches none delivers nothing and reports nothing.
        const auto it = impl_->webview_labels.find(view);
        if (it != impl_->webview_labels.end() && it->second == label && events.contains(std::string(event)))
            dispatch_event_to(*impl_, view, event, payload);
    }
}

namespace {

void on_window_destroy(GtkWidget* widget, gpointer data) {
    auto& impl = *static_cast<App::Impl*>(data);
    for (auto it = impl.windows.begin(); it != impl.windows.end(); ++it) {
        if (GTK_WIDGET(it->second->gtk_window()) != widget) continue;
        // Has to come before the erase, which destroys the Window that the view pointer is read
        // from. The loop must then stop, since the erased iterator cannot be advanced.
        forget_webview(impl, it->second->webview());
        impl.windows.erase(it);
        break;
    }
    // Like any desktop program: closing the last window ends it.
    if (impl.windows.empty()) impl.app->exit(0);
}

// Accepts the app scheme alone, unlike App::is_own_scheme: a local file may be loaded by a page
// but not take the page's place. A null address counts as foreign.
bool is_app_scheme(const App::Impl& impl, const char* uri) {
    glib::CharPtr scheme(uri ? g_uri_parse_scheme(uri) : nullptr);
    return scheme && g_ascii_strcasecmp(scheme.get(), impl.context.names.app_scheme.c_str()) == 0;
}

void hand_out(App::Impl& impl, const std::string& uri) {
    if (!impl.open_outside) return;
    try {
        impl.open_outside(*impl.app, uri);
    } catch (...) {
        // Nothing may unwind into the toolkit.
    }
}

// An app window's top level shows the app's own pages only: a page sent
// elsewhere would replace the desktop and keep the window's rights to the
// user's files. Frames inside the page may show web pages. Addresses that
// the engine cannot show (mail, phone, files, other programs' schemes) are
// refused before they start, in any frame, and the ones the user clicked go
// to the desktop's handler; a new window is never opened here. Only the
// response tells a web page for the top level from a frame's, so that is
// where such a page is refused, and handed out if the user clicked it.
gboolean on_app_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data) {
    auto& impl = *static_cast<App::Impl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // FALSE leaves the decision to WebKit's default, so frames and subresources load as usual.
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (is_app_scheme(impl, uri)) return FALSE;
        webkit_policy_decision_ignore(decision);
        // The link was noted when the click's navigation was allowed. Only an exact match is
        // handed out, so a click redirected to another address is refused without opening
        // anything, and clearing the note keeps one click from opening twice.
        if (uri && impl.clicked_web_link == uri) hand_out(impl, std::exchange(impl.clicked_web_link, {}));
        return TRUE;
    }
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // With responses dealt with above, the remaining kinds are both navigation decisions, which
    // makes this cast valid.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* raw = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string uri = raw ? raw : "";
    const bool gesture = action && webkit_navigation_action_is_user_gesture(action);
    const PageNames& names = impl.context.names;
    const Leave leave = decide_leave(uri, new_window ? LeaveKind::NewWindow : LeaveKind::Navigation, gesture,
                                     names.app_scheme, names.local_file_scheme);
    // Follow lets the engine go on, HandOut stops the load and passes the address to the desktop,
    // and any other verdict just stops it.
    if (leave == Leave::Follow) {
        // A gesture alone is not enough: a script may navigate during a click on something else,
        // and that is not a link the user chose.
        const bool clicked = gesture && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        if (clicked && is_outside_address(uri)) impl.clicked_web_link = uri;
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    if (leave == Leave::HandOut) hand_out(impl, uri);
    return TRUE;
}

// A failed load of the top level would put the engine's error page in the
// desktop's place; the desktop stays instead.
gboolean on_app_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError*, gpointer data) {
    // TRUE tells WebKit that the failure has been dealt with, which suppresses its error page. A
    // failed page of the app's own gives FALSE and does show it.
    return !is_app_scheme(*static_cast<const App::Impl*>(data), uri);
}

// Waits for the commit because until then the old document is still in place and may receive
// events.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // A new document starts with no listeners of its own.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<App::Impl*>(data)->listeners.erase(view);
}

}  // namespace

std::expected<Window*, std::string> App::create_window(const WindowConfig& config) {
    // Windows and child webviews share one set of labels, since events and lookups address a view
    // by label alone.
    if (window(config.label) || child_webview(config.label))
        return std::unexpected("a webview labelled `" + config.label + "` already exists");
    // Both "index.html" and "/index.html" end up as the origin followed by "/index.html".
    const std::string page = config.page.starts_with("/") ? config.page : "/" + config.page;
    return open_window(config, impl_->origin + page, false);
}

std::expected<Window*, std::string> App::create_external_window(const WindowConfig& config, const std::string& url) {
    if (label_in_use(*impl_, config.label))
        return std::unexpected("a webview labelled `" + config.label + "` already exists");
    if (is_own_scheme(url)) return std::unexpected("an outside window may not open the app's own pages");
    return open_window(config, url, true);
}

// Shared by app and outside windows; `outside` decides on the script interface, the autoplay
// policy and the guards. The views and signals must be set up before the load at the end, so that
// the very first navigation passes through the policy handler.
std::expected<Window*, std::string> App::open_window(const WindowConfig& config, const std::string& url, bool outside) {
    auto& impl = *impl_;
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtk = GTK_WINDOW(widget);
    gtk_window_set_title(gtk, config.title.c_str());
    gtk_window_set_default_size(gtk, config.width, config.height);
    // A window larger than the screen's work area would put part of its page
    // out of reach: it starts maximised instead, and a minimum larger than
    // that area is dropped (the window manager would honour it past the
    // screen's edge).
    const auto area = new_window_work_area();
    const bool fits = !area || (config.width <= area->width && config.height <= area->height);
    // Each side is judged by itself. A 1400 by 900 window with a minimum of 1000 by 800 on a 1280
    // by 720 area starts maximised, keeps the minimum width of 1000 and loses the minimum height.
    const int min_width = !area || config.min_width <= area->width ? config.min_width : 0;
    const int min_height = !area || config.min_height <= area->height ? config.min_height : 0;
    if (min_width > 0 || min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = min_width;
        hints.min_height = min_height;
        gtk_window_set_geometry_hints(gtk, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    // A window of fixed size is left as it is, even when it does not fit.
    if (!fits && config.resizable) gtk_window_maximize(gtk);
    gtk_window_set_resizable(gtk, config.resizable);
    gtk_window_set_decorated(gtk, config.decorations);
    if (auto icon = glib::adopt(pixbuf_from(impl.context.default_icon))) gtk_window_set_icon(gtk, icon.get());

    auto content = glib::adopt(webkit_user_content_manager_new());
    // Used only without the web extension, which would otherwise supply the interface a second
    // time. The allow list and the top-frame setting keep the script out of foreign pages and
    // frames, and document start puts it ahead of the page's own scripts.
    if (impl.context.global_script_interface && !outside && !impl.channel_extension) {
        const std::string allow = impl.origin + "/*";
        const char* allow_list[] = {allow.c_str(), nullptr};
        const std::string source = interface_script(impl, false);
        const Owned<WebKitUserScript, webkit_user_script_unref> script(
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
        webkit_user_content_manager_add_script(content.get(), script.get());
    }
    // Only the first window can be driven by automation, and it has to be an app window. The test
    // reads the map before this window is added to it.
    const bool automated = impl.context.automation && impl.windows.empty() && !outside;
    // Our own pages start the user's music and videos when a file is handed
    // to a player, which happens after the click that asked for it.
    auto policies = glib::adopt(webkit_website_policies_new_with_policies(
        "autoplay", outside ? WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND : WEBKIT_AUTOPLAY_ALLOW, nullptr));
    // These properties can be set only while the view is being constructed, hence g_object_new
    // with the full list instead of setters afterwards.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl.web_context.get(),
                                              "user-content-manager", content.get(), "is-controlled-by-automation",
                                              automated, "website-policies", policies.get(), nullptr));
    // The container takes over the view's floating reference. GTK owns both widgets from here on,
    // and the Window object merely points at them.
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));

    auto win = std::unique_ptr<Window>(new Window());
    win->label_ = config.label;
    win->window_ = gtk;
    win->webview_ = view;
    win->outside_ = outside;
    win->app_ = this;
    // Taken before the move below, which leaves `win` empty.
    Window* raw = win.get();
    impl.windows.emplace(config.label, std::move(win));
    impl.webview_labels.emplace(view, config.label);
    g_signal_connect(widget, "destroy", G_CALLBACK(on_window_destroy), &impl);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &impl);
    if (outside) {
        guard_outside_view(impl, view);
    } else {
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_app_decide_policy), &impl);
        g_signal_connect(view, "load-failed", G_CALLBACK(on_app_load_failed), &impl);
        if (impl.channel_extension) g_signal_connect(view, "user-message-received", G_CALLBACK(on_invoke_message), &impl);
        if (config.file_drop) install_file_drop(impl, view);
    }

    webkit_web_view_load_uri(view, url.c_str());
    gtk_widget_show_all(widget);
    gtk_window_present(gtk);
    return raw;
}

int App::run(std::function<void(App&, RunEvent)> on_event) {
    auto& impl = *impl_;
    impl.on_event = std::move(on_event);
    // Set before the closure below, so that an exit from the Ready handler, a failed window or the
    // setup hook takes the branch that lets run return its code.
    impl.running = true;
    install_exit_signals(impl);
    // On the main thread with no loop running yet, this closure runs right here rather than inside
    // gtk_main. Ready is sent before any window exists, and the setup hook runs after all of them,
    // so it can look windows up by label. The first window that fails stops the rest and the hook.
    run_on_main([this] {
        auto& impl = *impl_;
        if (impl.on_event) impl.on_event(*this, RunEvent::Ready);
        for (const auto& config : impl.context.windows) {
            if (auto created = create_window(config); !created) {
                std::fprintf(stderr, "Failed to create window `%s`: %s\n", config.label.c_str(),
                             created.error().c_str());
                exit(1);
                return;
            }
        }
        if (impl.setup) {
            if (auto r = impl.setup(*this); !r) {
                std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                             r.error().c_str());
                exit(1);
            }
        }
    });
    // An exit during start-up has already cleared `running`; entering the loop then would wait for
    // a quit that has come and gone.
    if (impl.running) gtk_main();
    if (impl.on_event) impl.on_event(*this, RunEvent::Exit);
    return impl.exit_code;
}

// ---- Builder -------------------------------------------------------------------

Builder::Builder() : impl_(std::make_unique<App::Impl>()) {}
Builder::~Builder() = default;

Builder& Builder::menu(std::vector<MenuItem> items) {
    impl_->menu = std::move(items);
    return *this;
}
Builder& Builder::on_menu_event(std::function<void(App&, const std::string&)> handler) {
    // Menu handlers add up, whereas the tray, setup and invoke handlers keep only the last one
    // given.
    impl_->menu_handlers.push_back(std::move(handler));
    return *this;
}
Builder& Builder::on_tray_menu_event(std::function<void(App&, const std::string&)> handler) {
    impl_->tray_menu_handler = std::move(handler);
    return *this;
}
Builder& Builder::on_tray_icon_event(std::function<void(App&, const TrayIconEvent&)> handler) {
    impl_->tray_icon_handler = std::move(handler);
    return *this;
}
Builder& Builder::setup(std::function<std::expected<void, std::string>(App&)> hook) {
    impl_->setup = std::move(hook);
    return *this;
}
Builder& Builder::register_uri_scheme(std::string scheme, SchemeHandler handler, std::size_t max_body) {
    // build later keeps pointers to these entries, so all schemes have to be registered before it
    // is called.
    impl_->schemes.push_back({std::move(scheme), std::move(handler), max_body});
    return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
    impl_->invoke = std::move(handler);
    return *this;
}
Builder& Builder::on_open_outside(std::function<void(App&, const std::string&)> handler) {
    impl_->open_outside = std::move(handler);
    return *this;
}
Builder& Builder::exit_on_signals(std::vector<int> signals) {
    impl_->exit_signals = std::move(signals);
    return *this;
}

namespace {

// What a scheme callback needs, behind one pointer. Both pointers are borrowed: the Impl keeps its
// address when its unique_ptr moves from Builder to App, and its list of schemes no longer grows
// after build.
struct SchemeBinding {
    App::Impl* impl;
    const App::Impl::CustomScheme* scheme;
};

void on_custom_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* binding = static_cast<SchemeBinding*>(data);
    SchemeResponse response;
    // Reading the request is inside the try as well, so a failure there also becomes a 500. Each
    // path ends in finish_scheme_request; a request left unanswered would keep the page waiting.
    try {
        response = binding->scheme->handler(*binding->impl->app,
                                            read_scheme_request(*binding->impl, request, binding->scheme->max_body));
    } catch (const std::exception& e) {
        response = {500, {}, e.what()};
    } catch (...) {
        response = {500, {}, "scheme handler failed"};
    }
    finish_scheme_request(request, std::move(response));
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    // The session drives the first window's webview; it never opens others.
    auto& impl = *static_cast<App::Impl*>(data);
    // Takes the first configured window that exists, in the order of the configuration; null means
    // there is none to drive.
    for (const auto& config : impl.context.windows)
        if (Window* w = impl.app->window(config.label)) return w->webview();
    return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto& impl = *static_cast<App::Impl*>(data);
    const Owned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), impl.context.product_name.c_str());
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

}  // namespace

// Looks beside the executable, so the folder the program was started from does not matter. With
// the program in /opt/x/bin and the entry "../lib", it tests /opt/x/bin/../lib for the module. The
// first folder that holds it wins, and an empty result tells build to use the user script.
std::string channel_extension_folder(const Context& context) {
    if (context.channel_module.empty()) return {};
    glib::CharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
    if (!exe) return {};
    glib::CharPtr dir(g_path_get_dirname(exe.get()));
    for (const std::string& below : context.channel_module_folders) {
        glib::CharPtr folder(g_build_filename(dir.get(), below.c_str(), nullptr));
        glib::CharPtr module(g_build_filename(folder.get(), context.channel_module.c_str(), nullptr));
        if (g_file_test(module.get(), G_FILE_TEST_IS_REGULAR)) return folder.get();
    }
    return {};
}

std::expected<std::unique_ptr<App>, std::string> Builder::build(Context context) {
    // Tested before anything is moved, so a refusal here or by GTK leaves the Builder as it was.
    // After a success its Impl is gone and it cannot be used again.
    if (auto names = check_names(context.names); !names) return std::unexpected(names.error());
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("failed to initialise GTK (no display?)");
    auto& impl = *impl_;
    impl.context = std::move(context);
    impl.origin = impl.context.names.app_scheme + "://localhost";
    impl.local_origin = impl.context.names.local_file_scheme + "://localhost";
    impl.invoke_key = random_key();
    // At least 2 and at most 8 threads: 4 processors give 4, 32 give 8, and an unknown count,
    // reported as 0, gives 2.
    impl.workers = std::make_unique<WorkerPool>(std::max(2u, std::min(8u, std::thread::hardware_concurrency())));

    // One persistent place for local storage and IndexedDB, so they survive restarts.
    const std::string id = impl.context.identifier;
    const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + id;
    const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + id;
    auto manager = glib::adopt(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                         "base-cache-directory", cache_dir.c_str(), nullptr));
    impl.web_context = glib::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    WebKitWebContext* ctx = impl.web_context.get();
    if (impl.context.automation) {
        webkit_web_context_set_automation_allowed(ctx, TRUE);
        g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), &impl);
    }
    install_app_scheme(impl);
    // An empty scope leaves out both the local-file scheme and the media server.
    if (!impl.context.local_file_scope.empty()) {
        install_local_file_scheme(impl);
        // Without it media falls back to the local-file scheme, which shows
        // images but which WebKit's media player cannot read.
        if (auto media = MediaServer::start(impl.context.local_file_scope, impl.origin)) impl.media_server = std::move(*media);
    }
    // The page's interface comes from the web extension when it is there
    // (it needs the media origin, known by now); without it, from a user
    // script that posts to the app scheme.
    if (const std::string folder = channel_extension_folder(impl.context); !folder.empty() && impl.context.global_script_interface) {
        // Has to be settled before the first window, because open_window reads it to choose
        // between the extension's messages and the injected script.
        impl.channel_extension = true;
        webkit_web_context_set_web_extensions_directory(ctx, folder.c_str());
        // The extension receives three strings in this order: interface script, origin, invoke
        // key. The call takes over the variant's floating reference, so nothing is freed here. It
        // has to precede the first view, whose web process loads the extension when it starts.
        webkit_web_context_set_web_extensions_initialization_user_data(
            ctx, g_variant_new("(sss)", interface_script(impl, true).c_str(), impl.origin.c_str(), impl.invoke_key.c_str()));
    }
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    for (const auto& scheme : impl.schemes) {
        // WebKit owns the binding from the registration on and frees it through the lambda. The
        // loop variable must be a reference, since its address is kept.
        auto* binding = new SchemeBinding{&impl, &scheme};
        webkit_web_context_register_uri_scheme(ctx, scheme.name.c_str(), on_custom_scheme, binding,
                                               [](gpointer p) { delete static_cast<SchemeBinding*>(p); });
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.name.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.name.c_str());
    }
    // Moving the pointer does not move the Impl, so the addresses given to signals and schemes
    // above stay valid for as long as the App lives.
    return std::unique_ptr<App>(new App(std::move(impl_)));
}

}  // namespace fw
