#pragma once
// Owning handles for GLib and GObject values, so that no caller unrefs or
// frees by hand. Each layer that speaks to a GLib-based library (GIO, GTK,
// WebKit, GMime, libsecret) uses these.
#include "common/owned.hpp"

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace glib {

template <typename T>
using ObjectPtr = Owned<T, g_object_unref>;

// Takes over a reference the caller already owns (a "transfer full" return).
template <typename T>
ObjectPtr<T> adopt(T* p) {
    return ObjectPtr<T>(p);
}
// Adds a reference of our own to a borrowed object.
template <typename T>
ObjectPtr<T> retain(T* p) {
    return ObjectPtr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

using Free = FreeWith<g_free>;
using CharPtr = Owned<gchar, g_free>;
using StrvPtr = Owned<gchar*, g_strfreev>;
using ErrorPtr = Owned<GError, g_error_free>;
using BytesPtr = Owned<GBytes, g_bytes_unref>;
using ByteArrayPtr = Owned<GByteArray, g_byte_array_unref>;
using VariantPtr = Owned<GVariant, g_variant_unref>;
using HashTablePtr = Owned<GHashTable, g_hash_table_unref>;
using MainContextPtr = Owned<GMainContext, g_main_context_unref>;

// Detaches the source from its context as well as dropping the reference.
inline void destroy_source(GSource* s) {
    g_source_destroy(s);
    g_source_unref(s);
}
using SourcePtr = Owned<GSource, destroy_source>;

// Takes a "transfer full" string; nothing becomes "".
inline std::string take_string(gchar* s) {
    CharPtr owned(s);
    return s ? std::string(s) : std::string();
}

inline std::string error_text(const ErrorPtr& e) { return e && e->message ? std::string(e->message) : std::string(); }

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
    MainContextPtr context_;
};

}  // namespace glib
