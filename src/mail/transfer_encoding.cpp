/*
 * Decodes base64 and quoted-printable text in a single pass each. Malformed input ends the
 * decoding with an error text, usually naming the offset, instead of being skipped or passed
 * through. The two decoders are independent and share no mutable state, only constant data and
 * small helpers.
 */
#include "mail/transfer_encoding.hpp"

#include <array>
#include <cstdint>

namespace mail {

namespace {

// Maps each byte to its six-bit value, or to -1 outside the alphabet, since 0 is the value of "A".
constexpr std::array<std::int8_t, 256> base64_table() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto BASE64 = base64_table();

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string describe_byte(unsigned char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string s = "0x";
    s += hex[c >> 4];
    s += hex[c & 15];
    return s;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::expected<std::string, std::string> decode_base64_strict(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size() / 4 * 3);
    std::uint32_t group = 0;
    int filled = 0;   // characters of the current group of four
    int padding = 0;  // "=" seen so far
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        // Blanks and line breaks may stand anywhere, even inside a group, and do not count towards
        // it.
        if (is_blank(c)) continue;
        if (c == '=') {
            // Padding may only complete a group of two or three characters.
            if (filled + padding < 2 || filled + padding >= 4)
                return std::unexpected("Base64 decode error: misplaced padding at offset " + std::to_string(i));
            ++padding;
            continue;
        }
        // The cast matters where char is signed: a byte above 0x7F would otherwise give a negative
        // index.
        const int v = BASE64[static_cast<unsigned char>(c)];
        if (v < 0)
            return std::unexpected("Base64 decode error: invalid byte " + describe_byte(static_cast<unsigned char>(c)) +
                                   " at offset " + std::to_string(i));
        if (padding > 0)
            return std::unexpected("Base64 decode error: data after padding at offset " + std::to_string(i));
        // Six bits per character, first one highest: "TWFu" is 19, 22, 5, 46, which makes
        // 0x4D616E, the bytes of "Man".
        group = (group << 6) | static_cast<std::uint32_t>(v);
        if (++filled == 4) {
            out.push_back(static_cast<char>((group >> 16) & 0xFF));
            out.push_back(static_cast<char>((group >> 8) & 0xFF));
            out.push_back(static_cast<char>(group & 0xFF));
            group = 0;
            filled = 0;
        }
    }
    // "TQ=" fails here with 2 + 1. Leaving the padding out altogether is accepted: "TQ" decodes
    // like "TQ==".
    if (padding > 0 && filled + padding != 4)
        return std::unexpected(std::string("Base64 decode error: incomplete padding"));
    switch (filled) {
    case 0: break;
    // One character carries six bits, too few for a byte.
    case 1: return std::unexpected(std::string("Base64 decode error: a final group of one character"));
    case 2:
        // Two characters hold 12 bits: "TQ" is 0x4D0, and shifting out the low four leaves 0x4D,
        // "M".
        out.push_back(static_cast<char>((group >> 4) & 0xFF));
        break;
    case 3:
        // Three characters hold 18 bits: two bytes and two bits that are dropped.
        out.push_back(static_cast<char>((group >> 10) & 0xFF));
        out.push_back(static_cast<char>((group >> 2) & 0xFF));
        break;
    }
    return out;
}

std::expected<std::string, std::string> decode_quoted_printable_strict(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c != '=') {
            out.push_back(c);
            continue;
        }
        // "=3D" gives 3 * 16 + 13 = 61, which is "=". Lower-case digits count too.
        if (i + 2 < encoded.size() && hex_value(encoded[i + 1]) >= 0 && hex_value(encoded[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(encoded[i + 1]) * 16 + hex_value(encoded[i + 2])));
            i += 2;
            continue;
        }
        // A soft line break: "=", optional transport padding, then the line end
        // (or the end of the body).
        std::size_t j = i + 1;
        while (j < encoded.size() && (encoded[j] == ' ' || encoded[j] == '\t')) ++j;
        // Only blanks follow the "=", so the body ends in a soft break that adds nothing.
        if (j == encoded.size()) break;
        if (encoded[j] == '\n') {
            // Stops on the LF itself; the loop's own increment steps past it.
            i = j;
            continue;
        }
        if (encoded[j] == '\r' && j + 1 < encoded.size() && encoded[j + 1] == '\n') {
            i = j + 1;
            continue;
        }
        if (encoded[j] == '\r' && j + 1 == encoded.size()) break;
        // Reached by "=G1", for example; the offset is that of the "=".
        return std::unexpected("QuotedPrintable decode error: invalid escape at offset " + std::to_string(i));
    }
    return out;
}

}  // namespace mail
