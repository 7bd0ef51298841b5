#include "mail/gmime_handles.hpp"

#include <mutex>

namespace gmime {

void ensure_initialised() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

GMimeParserOptions* parser_options() {
    static GMimeParserOptions* const options = [] {
        ensure_initialised();
        GMimeParserOptions* o = g_mime_parser_options_new();
        // Raw 8-bit header text is read as UTF-8 when it is valid UTF-8 and
        // as Latin-1 otherwise, whatever the locale says.
        const char* fallback[] = {"UTF-8", "ISO-8859-1", nullptr};
        g_mime_parser_options_set_fallback_charsets(o, fallback);
        return o;
    }();
    return options;
}

}  // namespace gmime
