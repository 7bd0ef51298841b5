// Files dragged onto a window from the desktop become page events
// ("<prefix>drag-enter", "-over", "-drop", "-leave") carrying their paths,
// and the engine never navigates to a dropped file. Drags that start inside
// the page itself are left to the engine.
#include "framework/app_impl.hpp"

namespace fw {

namespace {

constexpr guint DROP_INFO = 7001;

// GTK knows the source widget only for drags begun in this program, so a non-null one means the
// drag is not from outside.
bool is_external_file_drag(GtkWidget* widget, GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context)) return false;
    return gtk_drag_dest_find_target(widget, context, nullptr) != GDK_NONE &&
           g_list_find(gdk_drag_context_list_targets(context), gdk_atom_intern_static_string("text/uri-list"));
}

Json position_json(const Position& p) { return Json{{"x", p.x}, {"y", p.y}}; }

void emit_drag(App::Impl& impl, std::string_view what, const Json& payload) {
    impl.app->emit(impl.context.names.drag_event_prefix + std::string(what), payload);
}

// GTK reports logical pixels; at scale 2 the point (10, 20) becomes (20, 40).
Position physical(GtkWidget* widget, int x, int y) {
    const int scale = gtk_widget_get_scale_factor(widget);
    return {x * scale, y * scale};
}

DropState& state_of(App::Impl& impl, GtkWidget* widget) { return impl.drops[WEBKIT_WEB_VIEW(widget)]; }

// The answer comes later, in on_data, for a hover and a drop alike; the flags in DropState tell
// them apart.
void request_paths(GtkWidget* widget, GdkDragContext* context, guint time) {
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    if (!is_external_file_drag(widget, context)) return FALSE;
    auto& impl = *static_cast<App::Impl*>(data);
    DropState& state = state_of(impl, widget);
    // The pointer came back before the timer ran out, so the leave is called off and the drag goes
    // on without a second enter.
    if (state.leave_timer) {
        g_source_remove(state.leave_timer);
        state.leave_timer = 0;
    }
    state.position = physical(widget, x, y);
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    // The first motion only asks for the paths. Until they arrive, and for a drag that yields
    // none, no drag-over is sent.
    if (!state.entered) {
        state.entered = true;
        request_paths(widget, context, time);  // enter goes out once the paths arrive
    } else if (!state.paths.empty()) {
        emit_drag(impl, "drag-over", Json{{"paths", state.paths}, {"position", position_json(state.position)}});
    }
    return TRUE;
}

gboolean emit_leave(gpointer data) {
    auto* pair = static_cast<std::pair<App::Impl*, GtkWidget*>*>(data);
    auto& impl = *pair->first;
    DropState& state = state_of(impl, pair->second);
    // Returning G_SOURCE_REMOVE ends this source, so its id must not stay behind for on_motion to
    // remove.
    state.leave_timer = 0;
    // A drop since the leave has set `dropping`, or on_data has already reset the state and
    // `entered` is false; both keep the leave from being sent.
    if (state.entered && !state.dropping) {
        state = DropState{};
        emit_drag(impl, "drag-leave", nullptr);
    }
    return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
    auto& impl = *static_cast<App::Impl*>(data);
    DropState& state = state_of(impl, widget);
    // One pending timer is enough. The pair it carries is freed by its destroy notify, whether the
    // timer fires or on_motion removes it.
    if (!state.entered || state.leave_timer) return;
    // GTK also leaves right before a drop; wait a moment to tell the two apart.
    state.leave_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, 60, emit_leave,
                                           new std::pair<App::Impl*, GtkWidget*>(&impl, widget),
                                           [](gpointer p) { delete static_cast<std::pair<App::Impl*, GtkWidget*>*>(p); });
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    if (!is_external_file_drag(widget, context)) return FALSE;
    auto& impl = *static_cast<App::Impl*>(data);
    DropState& state = state_of(impl, widget);
    // Set before the request, so that on_data treats the answer as a drop and a pending leave
    // timer stays silent.
    state.dropping = true;
    state.position = physical(widget, x, y);
    request_paths(widget, context, time);
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
    if (gtk_drag_get_source_widget(context)) return;
    auto& impl = *static_cast<App::Impl*>(data);
    DropState& state = state_of(impl, widget);
    // With neither flag set no file drag is under way here, so the data goes on to the engine.
    // Otherwise the emission is stopped, so that the engine does not act on it too.
    if (!state.entered && !state.dropping) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");

    std::vector<std::string> paths;
    if (glib::StrvPtr uris{gtk_selection_data_get_uris(selection)}) {
        for (gchar** u = uris.get(); *u; ++u) {
            glib::CharPtr path(g_filename_from_uri(*u, nullptr, nullptr));
            if (path) paths.emplace_back(path.get());
        }
    }
    if (state.dropping) {
        // A drop without a usable path is reported as failed. The FALSE tells the source not to
        // delete its files, as this is a copy.
        gtk_drag_finish(context, !paths.empty(), FALSE, time);
        const Position at = state.position;
        state = DropState{};
        emit_drag(impl, "drag-drop", Json{{"paths", paths}, {"position", position_json(at)}});
        return;
    }
    state.paths = paths;
    emit_drag(impl, "drag-enter", Json{{"paths", paths}, {"position", position_json(state.position)}});
}

}  // namespace

void install_file_drop(App::Impl& impl, WebKitWebView* view) {
    GtkWidget* widget = GTK_WIDGET(view);
    // WebKit sets up its own drop targets; add ours for file lists.
    GtkTargetList* targets = gtk_drag_dest_get_target_list(widget);
    if (targets) gtk_target_list_add_uri_targets(targets, DROP_INFO);
    g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), &impl);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), &impl);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), &impl);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), &impl);
}

}  // namespace fw
