/*
 * Checks, repairs and writes UTF-8 text, and trims Unicode white space from it. Validation rests
 * on one routine, valid_sequence, which judges the sequence at one position and also says how many
 * bytes to skip when it is broken. The JSON writer and the validity check stop at the first fault,
 * the lossy decoder replaces it and goes on, and the prefix finder uses the same answer to tell a
 * cut-off sequence from a wrong one. No state is kept between calls.
 */
#include "common/utf8.hpp"

#include <array>

namespace {

// Length of the valid sequence at `s[i]`, or 0 when it is invalid; `bad`
// receives how many bytes the maximal invalid subsequence covers.
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    bad = 1;
    if (c < 0x80) return 1;
    // The lead byte fixes the length and the range of the second byte. E0 needs A0 or more and F0
    // needs 90 or more, which shuts out overlong forms; ED stops at 9F to exclude surrogates, F4
    // at 8F to stay within U+10FFFF.
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) { need = 2; lo = 0xA0; }
    else if (c == 0xED) { need = 2; hi = 0x9F; }
    else if (c >= 0xE1 && c <= 0xEF) need = 2;
    else if (c == 0xF0) { need = 3; lo = 0x90; }
    else if (c == 0xF4) { need = 3; hi = 0x8F; }
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        // Running out of input makes i + bad equal s.size(), which utf8_complete_prefix takes as
        // the sign of a cut-off sequence.
        if (i + k >= s.size()) { bad = k; return 0; }
        const unsigned char t = b(i + k);
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        // The offending byte is not counted, as it may start a character itself: for E2 82 41, bad
        // is 2 and decoding resumes at 41.
        if (t < l || t > h) { bad = k; return 0; }
    }
    return need + 1;
}

// How a byte below 0x80 goes into a JSON string: 0 as itself, 1 as a short
// escape, 2 as \u00XX.
constexpr std::array<unsigned char, 128> json_ascii = [] {
    std::array<unsigned char, 128> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 2;
    // Must follow the loop above, since five of these characters lie below 0x20 and replace the 2
    // set there.
    for (int c : {'\b', '\t', '\n', '\f', '\r', '"', '\\'}) t[c] = 1;
    return t;
}();

}  // namespace

bool append_json_string(std::string& out, std::string_view s) {
    const std::size_t start = out.size();
    out.reserve(start + s.size() + s.size() / 16 + 2);
    out += '"';
    // Bytes from run up to i need no escape and are not yet written; they are copied in one piece
    // when an escape or the end comes.
    std::size_t i = 0, run = 0;
    std::size_t bad;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80 && json_ascii[c] == 0) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t n = valid_sequence(s, i, bad);
            if (n == 0) {
                // Drops the opening quote and whatever was already copied, so a failed call leaves
                // no trace in the text.
                out.resize(start);
                return false;
            }
            i += n;
            continue;
        }
        out.append(s.data() + run, i - run);
        static const char hex[] = "0123456789abcdef";
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        run = ++i;
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
    return true;
}

bool is_valid_utf8(std::string_view s) {
    std::size_t bad;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = valid_sequence(s, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t bad;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = valid_sequence(s, i, bad);
        if (n) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            // bad is at least 1, so the loop moves on even when the lead byte itself is invalid.
            i += bad;
        }
    }
    return out;
}

std::size_t utf8_complete_prefix(std::string_view s) {
    // Look back at most three bytes for a lead byte whose sequence is cut off.
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        // For the bytes 61 E2 82, back = 2 finds E2 at index 1 with bad = 2; 1 + 2 is the size, so
        // the result is 1.
        const std::size_t i = s.size() - back;
        std::size_t bad;
        const auto lead = static_cast<unsigned char>(s[i]);
        if (lead >= 0xC2 && lead <= 0xF4 && valid_sequence(s, i, bad) == 0 && i + bad == s.size())
            return i;
    }
    return s.size();
}

namespace {

// The characters with the White_Space property beyond ASCII, as UTF-8.
constexpr std::array<std::string_view, 19> WIDE_SPACES = {
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::size_t leading_white_space(std::string_view text) {
    if (text.empty()) return 0;
    if (ascii_space(text.front())) return 1;
    for (const auto w : WIDE_SPACES)
        if (text.starts_with(w)) return w.size();
    return 0;
}

// Each wide entry starts with a lead byte, so in valid UTF-8 a match at the end is a whole
// character and never the tail of a longer one.
std::size_t trailing_white_space(std::string_view text) {
    if (text.empty()) return 0;
    if (ascii_space(text.back())) return 1;
    for (const auto w : WIDE_SPACES)
        if (text.ends_with(w)) return w.size();
    return 0;
}

std::string_view trim_white_space(std::string_view text) {
    while (const std::size_t n = leading_white_space(text)) text.remove_prefix(n);
    while (const std::size_t n = trailing_white_space(text)) text.remove_suffix(n);
    return text;
}

// U+20AC takes the three-byte branch: E0 | 2, 80 | 02 and 80 | 2C give E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}
