#pragma once
// Small pieces of HTTP syntax shared by the request logic and its client.
#include <string_view>
#include <utility>
#include <vector>

namespace dav_http {

// RFC 9110 token characters: what methods and header names are made of.
inline bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

inline bool is_token(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!is_token_char(c)) return false;
    return true;
}

// Header names compare without regard to ASCII letter case.
inline bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

template <typename Headers>
bool has_header(const Headers& headers, std::string_view name) {
    for (const auto& h : headers)
        if (same_name(h.first, name)) return true;
    return false;
}

}  // namespace dav_http
