#include "files/unicode_text.hpp"

#include "common/utf8.hpp"

#include <glib.h>

#include <vector>

namespace {

bool is_cased(gunichar c) {
    return g_unichar_isupper(c) || g_unichar_islower(c) || g_unichar_istitle(c);
}

// Characters that neither start nor end a word for case purposes (marks,
// format characters, modifiers and the apostrophe-like word-internal signs).
bool is_case_ignorable(gunichar c) {
    switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_MODIFIER_SYMBOL:
        return true;
    default:
        break;
    }
    return c == '\'' || c == '.' || c == ':' || c == '^' || c == '`' || c == 0xB7 || c == 0x2018 ||
           c == 0x2019 || c == 0x2024 || c == 0x2027;
}

// Capital sigma ends a word when a cased letter comes before it and none
// follows it (case-ignorable characters in between are skipped).
bool sigma_is_final(const std::vector<gunichar>& chars, std::size_t at) {
    bool before = false;
    for (std::size_t i = at; i-- > 0;) {
        if (is_case_ignorable(chars[i])) continue;
        before = is_cased(chars[i]);
        break;
    }
    if (!before) return false;
    for (std::size_t i = at + 1; i < chars.size(); ++i) {
        if (is_case_ignorable(chars[i])) continue;
        return !is_cased(chars[i]);
    }
    return true;
}

}  // namespace

std::string to_lower_full(std::string_view text) {
    const std::string valid = lossy_utf8(text);
    std::vector<gunichar> chars;
    chars.reserve(valid.size());
    for (const char* p = valid.data(); p < valid.data() + valid.size(); p = g_utf8_next_char(p))
        chars.push_back(g_utf8_get_char(p));
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const gunichar c = chars[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        } else if (c == 0x0130) {  // capital I with dot above keeps its dot
            out.append("i\xCC\x87");
        } else if (c == 0x03A3) {
            append_utf8(out, sigma_is_final(chars, i) ? U'\u03C2' : U'\u03C3');
        } else {
            append_utf8(out, static_cast<char32_t>(g_unichar_tolower(c)));
        }
    }
    return out;
}
