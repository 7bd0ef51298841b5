#pragma once
// Owning handles for GLib/GObject values, so no caller unrefs or frees by hand.
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace fw {

struct GObjectUnref {
    void operator()(gpointer p) const { if (p) g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return).
template <typename T>
GObjectPtr<T> adopt(T* p) { return GObjectPtr<T>(p); }
// Adds a reference of our own to a borrowed object.
template <typename T>
GObjectPtr<T> retain(T* p) { return GObjectPtr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
    void operator()(GBytes* b) const { if (b) g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GErrorFree {
    void operator()(GError* e) const { if (e) g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

inline std::string take_string(gchar* s) {
    GCharPtr owned(s);
    return s ? std::string(s) : std::string();
}

}  // namespace fw
