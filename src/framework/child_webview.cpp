// Child webviews: outside pages layered over a window's own page. The
// window's webview is moved into a GtkOverlay the first time a child is
// added; the overlay asks us where each child goes ("get-child-position"),
// and we answer from the child's rectangle in physical pixels, converted to
// the toolkit's logical pixels.
#include "framework/app_impl.hpp"
#include "framework/load_failure.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace fw {

namespace {

// No screen is wider or higher than this many logical pixels; a larger child
// would only make the engine draw a huge surface nobody sees.
constexpr int MAX_EXTENT = 8192;

gboolean on_outside_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
    const App& app = *static_cast<App::Impl*>(data)->app;
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    if (!request || !app.is_own_scheme(webkit_uri_request_get_uri(request))) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A page that could not be loaded at all shows why instead of a blank view.
// A load stopped on purpose (by the user, by a newer load, by a policy that
// turned it into a download or sent it elsewhere) is no failure.
gboolean on_outside_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error, gpointer) {
    if (!error || !uri || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR)
        return FALSE;
    const std::string page = load_failure_page(uri, error->message ? error->message : "");
    webkit_web_view_load_alternate_html(view, page.c_str(), uri, nullptr);
    return TRUE;
}

// A print a page asks for counts as the user's only this soon after the
// user's own click or key press in its view.
constexpr std::int64_t PRINT_GESTURE_US = 5'000'000;

// Logical pixels from physical ones, rounded to the nearest.
int to_logical(double physical, int scale) {
    return static_cast<int>(std::clamp(std::lround(physical / scale), static_cast<long>(INT_MIN / 2),
                                       static_cast<long>(INT_MAX / 2)));
}

}  // namespace

struct ChildAccess {
    static ChildWebview* find(App::Impl& impl, GtkWidget* widget) {
        for (auto& [label, child] : impl.children)
            if (GTK_WIDGET(child->webview_) == widget) return child.get();
        return nullptr;
    }

    static gboolean on_child_position(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* allocation,
                                      gpointer data) {
        auto& impl = *static_cast<App::Impl*>(data);
        ChildWebview* child = find(impl, widget);
        if (!child) return FALSE;
        Rect rect{child->position_.x, child->position_.y, child->size_.width, child->size_.height};
        try {
            if (child->placement_)
                if (auto placed = child->placement_(child->webview_)) rect = *placed;
        } catch (...) {
            // Nothing may unwind into the toolkit; keep the child's own rectangle.
        }
        const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(overlay)));
        GtkRequisition minimum{};
        gtk_widget_get_preferred_size(widget, &minimum, nullptr);
        if (to_logical(rect.width, scale) <= 0 || to_logical(rect.height, scale) <= 0) {
            // The toolkit gives every child at least one pixel; an empty
            // rectangle puts that pixel just outside the page.
            *allocation = {-1, -1, 1, 1};
            return TRUE;
        }
        allocation->x = to_logical(rect.x, scale);
        allocation->y = to_logical(rect.y, scale);
        allocation->width = std::clamp(to_logical(rect.width, scale), minimum.width, std::max(MAX_EXTENT, minimum.width));
        allocation->height =
            std::clamp(to_logical(rect.height, scale), minimum.height, std::max(MAX_EXTENT, minimum.height));
        return TRUE;
    }

    static gboolean on_user_input(GtkWidget* widget, GdkEvent*, gpointer data) {
        if (ChildWebview* child = find(*static_cast<App::Impl*>(data), widget)) child->last_input_us_ = g_get_monotonic_time();
        return FALSE;
    }

    // An outside page may not print on its own: a page that calls print() in
    // a loop would hold the whole program under one modal dialog after
    // another. It prints once per click or key press of the user in its view,
    // and never while another of its dialogs is open.
    static gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer data) {
        auto& impl = *static_cast<App::Impl*>(data);
        ChildWebview* child = find(impl, GTK_WIDGET(view));
        if (!child || impl.child_printing) return TRUE;
        const std::int64_t input = std::exchange(child->last_input_us_, 0);
        if (input == 0 || g_get_monotonic_time() - input > PRINT_GESTURE_US) return TRUE;
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
        impl.child_printing = true;
        // Returns when the dialog is closed.
        webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
        impl.child_printing = false;
        return TRUE;
    }

    static void on_destroy(GtkWidget* widget, gpointer data) {
        auto& impl = *static_cast<App::Impl*>(data);
        auto* view = WEBKIT_WEB_VIEW(widget);
        for (auto it = impl.children.begin(); it != impl.children.end(); ++it) {
            if (it->second->webview_ != view) continue;
            impl.children.erase(it);
            break;
        }
        forget_webview(impl, view);
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto& impl = *static_cast<App::Impl*>(data);
        ChildWebview* child = find(impl, GTK_WIDGET(view));
        if (!child) return;
        const char* raw = webkit_web_view_get_uri(view);
        const std::string uri = raw ? raw : "";
        std::optional<PageLoad> phase;
        if (event == WEBKIT_LOAD_STARTED) {
            // A page restored from history still shows the old address when
            // it starts; its own is known once it commits.
            child->start_pending_ = uri == child->committed_uri_;
            if (!child->start_pending_) phase = PageLoad::Started;
        } else if (event == WEBKIT_LOAD_COMMITTED) {
            child->committed_uri_ = uri;
            if (std::exchange(child->start_pending_, false)) phase = PageLoad::Started;
        } else if (event == WEBKIT_LOAD_FINISHED) {
            phase = PageLoad::Finished;
        }
        if (!phase || !child->on_page_load_) return;
        try {
            child->on_page_load_(*impl.app, *phase, uri);
        } catch (...) {
            // Nothing may unwind into the toolkit.
        }
    }

    // The window's content as an overlay over its own webview, made on first use.
    static GtkOverlay* overlay_of(App::Impl& impl, Window& window) {
        GtkWidget* toplevel = GTK_WIDGET(window.gtk_window());
        GtkWidget* content = gtk_bin_get_child(GTK_BIN(toplevel));
        if (content && GTK_IS_OVERLAY(content)) return GTK_OVERLAY(content);
        GtkWidget* page = GTK_WIDGET(window.webview());
        if (content != page) return nullptr;
        const bool focused = gtk_widget_has_focus(page);
        // Removing the page from the window would drop its last reference.
        auto keep = glib::retain(page);
        gtk_container_remove(GTK_CONTAINER(toplevel), page);
        GtkWidget* overlay = gtk_overlay_new();
        gtk_container_add(GTK_CONTAINER(overlay), page);
        g_signal_connect(overlay, "get-child-position", G_CALLBACK(on_child_position), &impl);
        gtk_container_add(GTK_CONTAINER(toplevel), overlay);
        gtk_widget_show(overlay);
        if (focused) gtk_widget_grab_focus(page);
        return GTK_OVERLAY(overlay);
    }
};

bool label_in_use(const App::Impl& impl, std::string_view label) {
    const std::string key(label);
    return impl.windows.contains(key) || impl.children.contains(key) || is_app_window(impl, label);
}

void guard_outside_view(App::Impl& impl, WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_outside_decide_policy), &impl);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_outside_load_failed), &impl);
}

void forget_webview(App::Impl& impl, WebKitWebView* view) {
    impl.webview_labels.erase(view);
    impl.listeners.erase(view);
    impl.drops.erase(view);
}

// ---- ChildWebview ------------------------------------------------------------

std::string ChildWebview::url() const {
    const char* uri = webkit_web_view_get_uri(webview_);
    return uri ? uri : "";
}

std::expected<void, std::string> ChildWebview::navigate(const std::string& url) {
    if (app_->is_own_scheme(url)) return std::unexpected("an outside webview may not open the app's own pages");
    webkit_web_view_load_uri(webview_, url.c_str());
    return {};
}

std::expected<void, std::string> ChildWebview::show() {
    gtk_widget_show(GTK_WIDGET(webview_));
    return {};
}

std::expected<void, std::string> ChildWebview::hide() {
    gtk_widget_hide(GTK_WIDGET(webview_));
    return {};
}

std::expected<void, std::string> ChildWebview::close() {
    // The destroy handler forgets this object.
    gtk_widget_destroy(GTK_WIDGET(webview_));
    return {};
}

std::expected<void, std::string> ChildWebview::set_position(Position position) {
    position_ = position;
    gtk_widget_queue_resize(GTK_WIDGET(webview_));
    return {};
}

std::expected<void, std::string> ChildWebview::set_size(Size size) {
    size_ = size;
    gtk_widget_queue_resize(GTK_WIDGET(webview_));
    return {};
}

std::expected<void, std::string> ChildWebview::evaluate_script(const std::string& script) {
    webkit_web_view_evaluate_javascript(webview_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return {};
}

std::expected<void, std::string> ChildWebview::with_webview(const std::function<void(WebKitWebView*)>& work) {
    if (!g_main_context_is_owner(g_main_context_default())) return std::unexpected("not on the GUI thread");
    work(webview_);
    return {};
}

// ---- App -----------------------------------------------------------------------

ChildWebview* App::child_webview(std::string_view label) {
    auto it = impl_->children.find(std::string(label));
    return it == impl_->children.end() ? nullptr : it->second.get();
}

std::expected<ChildWebview*, std::string> App::add_child_webview(Window& parent, const ChildWebviewConfig& config) {
    auto& impl = *impl_;
    if (label_in_use(impl, config.label))
        return std::unexpected("a webview labelled `" + config.label + "` already exists");
    if (is_own_scheme(config.url))
        return std::unexpected("an outside webview may not open the app's own pages");
    GtkOverlay* overlay = ChildAccess::overlay_of(impl, parent);
    if (!overlay) return std::unexpected("the window `" + parent.label() + "` has no page to lay a webview over");

    auto content = glib::adopt(webkit_user_content_manager_new());
    if (!config.init_script.empty()) {
        const Owned<WebKitUserScript, webkit_user_script_unref> script(
            webkit_user_script_new(config.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content.get(), script.get());
    }
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl.web_context.get(),
                                              "user-content-manager", content.get(), nullptr));
    guard_outside_view(impl, view);

    auto child = std::unique_ptr<ChildWebview>(new ChildWebview());
    child->label_ = config.label;
    child->webview_ = view;
    child->position_ = config.position;
    child->size_ = config.size;
    child->on_page_load_ = config.on_page_load;
    child->placement_ = config.placement;
    child->role_ = config.role;
    child->app_ = this;
    ChildWebview* raw = child.get();
    impl.children.emplace(config.label, std::move(child));
    impl.webview_labels.emplace(view, config.label);
    g_signal_connect(view, "destroy", G_CALLBACK(ChildAccess::on_destroy), &impl);
    g_signal_connect(view, "load-changed", G_CALLBACK(ChildAccess::on_load_changed), &impl);
    g_signal_connect(view, "button-press-event", G_CALLBACK(ChildAccess::on_user_input), &impl);
    g_signal_connect(view, "key-press-event", G_CALLBACK(ChildAccess::on_user_input), &impl);
    g_signal_connect(view, "print", G_CALLBACK(ChildAccess::on_print), &impl);

    // Filling (the default alignment) keeps the whole rectangle; any other
    // alignment would shrink the view to its natural size, which is nothing.
    gtk_overlay_add_overlay(overlay, GTK_WIDGET(view));
    webkit_web_view_load_uri(view, config.url.c_str());
    return raw;
}

}  // namespace fw
