/*
 * Gives GLib and libsecret objects unique_ptr owners whose deleters drop one reference, or free
 * the error, at the end of the scope. A pointer put into one must come with a reference the owner
 * may give up; a null pointer never reaches the deleter.
 */
#pragma once
// Owning handles for the GLib and libsecret objects of the credential store.
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <memory>

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GHashTableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

struct GMainContextUnref {
    void operator()(GMainContext* c) const { g_main_context_unref(c); }
};
using GMainContextPtr = std::unique_ptr<GMainContext, GMainContextUnref>;

struct GSourceDestroy {
    // Destroying detaches the source from its context; the unref then drops the creator's own
    // reference.
    void operator()(GSource* s) const {
        g_source_destroy(s);
        g_source_unref(s);
    }
};
using GSourcePtr = std::unique_ptr<GSource, GSourceDestroy>;

struct SecretValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
