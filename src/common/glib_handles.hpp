#pragma once
// Owning handles for GLib and GObject values, so that no caller unrefs or
// frees by hand. Each layer that speaks to a GLib-based library (GIO, GTK,
// WebKit, GMime, libsecret) uses these.
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace glib {

struct ObjectUnref {
    void operator()(gpointer p) const noexcept {
        if (p) g_object_unref(p);
    }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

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

struct Free {
    void operator()(gpointer p) const noexcept { g_free(p); }
};
using CharPtr = std::unique_ptr<gchar, Free>;

struct StrvFree {
    void operator()(gchar** v) const noexcept { g_strfreev(v); }
};
using StrvPtr = std::unique_ptr<gchar*, StrvFree>;

struct ErrorFree {
    void operator()(GError* e) const noexcept {
        if (e) g_error_free(e);
    }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct BytesUnref {
    void operator()(GBytes* b) const noexcept {
        if (b) g_bytes_unref(b);
    }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

struct ByteArrayUnref {
    void operator()(GByteArray* a) const noexcept {
        if (a) g_byte_array_unref(a);
    }
};
using ByteArrayPtr = std::unique_ptr<GByteArray, ByteArrayUnref>;

struct VariantUnref {
    void operator()(GVariant* v) const noexcept {
        if (v) g_variant_unref(v);
    }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct HashTableUnref {
    void operator()(GHashTable* t) const noexcept {
        if (t) g_hash_table_unref(t);
    }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct MainContextUnref {
    void operator()(GMainContext* c) const noexcept {
        if (c) g_main_context_unref(c);
    }
};
using MainContextPtr = std::unique_ptr<GMainContext, MainContextUnref>;

// Detaches the source from its context as well as dropping the reference.
struct SourceDestroy {
    void operator()(GSource* s) const noexcept {
        if (s) {
            g_source_destroy(s);
            g_source_unref(s);
        }
    }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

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
