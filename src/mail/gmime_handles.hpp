#pragma once
// Owning wrappers at the GMime boundary: GObject references, g_free'd
// strings and iconv descriptors are released by their destructors, so the
// extraction code never frees anything by hand.
#include <gmime/gmime.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace gmime {

struct ObjectUnref {
    void operator()(gpointer p) const noexcept {
        if (p) g_object_unref(p);
    }
};

// A reference that this code owns (a "transfer full" return value).
template <typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;

template <typename T>
Ref<T> adopt(T* p) {
    return Ref<T>(p);
}

// Takes an extra reference on an object borrowed from GMime.
template <typename T>
Ref<T> retain(T* p) {
    if (p) g_object_ref(p);
    return Ref<T>(p);
}

struct GFree {
    void operator()(gpointer p) const noexcept { g_free(p); }
};
using String = std::unique_ptr<char, GFree>;

struct ByteArrayFree {
    void operator()(GByteArray* a) const noexcept {
        if (a) g_byte_array_unref(a);
    }
};
using ByteArray = std::unique_ptr<GByteArray, ByteArrayFree>;

// An iconv conversion from a named charset to UTF-8; invalid when GMime
// knows no conversion for the name.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(g_mime_iconv_open(to, from)) {}
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    ~Iconv() {
        if (valid()) g_mime_iconv_close(cd_);
    }
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Initialises GMime once per process (safe to call from any thread).
void ensure_initialised();

// The parser options every message of this program is parsed with; created
// once and never freed.
GMimeParserOptions* parser_options();

}  // namespace gmime
