#pragma once
// Owning handles for the GLib/GIO values that the save dialog holds, so no
// caller unrefs or frees by hand.
#include <gio/gio.h>

#include <memory>
#include <string>

namespace gio {

struct ObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct Free {
    void operator()(gpointer p) const { g_free(p); }
};
using CharPtr = std::unique_ptr<gchar, Free>;

struct ErrorFree {
    void operator()(GError* e) const {
        if (e) g_error_free(e);
    }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct VariantUnref {
    void operator()(GVariant* v) const {
        if (v) g_variant_unref(v);
    }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct ContextUnref {
    void operator()(GMainContext* c) const {
        if (c) g_main_context_unref(c);
    }
};
using ContextPtr = std::unique_ptr<GMainContext, ContextUnref>;

struct SourceDestroy {
    void operator()(GSource* s) const {
        if (s) {
            g_source_destroy(s);
            g_source_unref(s);
        }
    }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

inline std::string error_text(const ErrorPtr& e) { return e ? std::string(e->message) : std::string(); }

// A private main context made the thread's default for the scope, so that
// GIO's callbacks arrive there and only there: iterating it never runs the
// application's own event sources.
class ThreadDefaultContext {
public:
    ThreadDefaultContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_.get()); }
    ~ThreadDefaultContext() {
        // Drain what is already due so that pending callbacks release their data.
        while (g_main_context_iteration(context_.get(), FALSE)) {
        }
        g_main_context_pop_thread_default(context_.get());
    }
    ThreadDefaultContext(const ThreadDefaultContext&) = delete;
    ThreadDefaultContext& operator=(const ThreadDefaultContext&) = delete;

    GMainContext* get() const { return context_.get(); }

private:
    ContextPtr context_;
};

}  // namespace gio
