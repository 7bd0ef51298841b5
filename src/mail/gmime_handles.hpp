#pragma once
// What the GMime boundary needs beyond the shared GLib handles: iconv
// descriptors released by their destructor, and GMime set up once.
#include "common/glib_handles.hpp"

#include <gmime/gmime.h>

namespace gmime {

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
