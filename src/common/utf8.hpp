#pragma once
#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a code point (no check for surrogates).
void append_utf8(std::string& out, char32_t code_point);

// Appends `text` as a JSON string literal (as nlohmann's dump writes it: short
// escapes, other control characters as \u00xx, everything else as it is).
// False, leaving `out` as it was, when `text` is not valid UTF-8.
bool append_json_string(std::string& out, std::string_view text);

// Decodes bytes as UTF-8, putting one U+FFFD in place of each maximal invalid
// subsequence. The result is always valid UTF-8, so it can go into JSON.
std::string lossy_utf8(std::string_view bytes);

// Length of the longest prefix of `bytes` that does not end inside a UTF-8
// sequence which the following bytes could still complete.
std::size_t utf8_complete_prefix(std::string_view bytes);

// Length in bytes of the Unicode white-space character (the White_Space
// property: blanks, tabs, line breaks, no-break and ideographic spaces...)
// that begins / ends `text`, or 0.
std::size_t leading_white_space(std::string_view text);
std::size_t trailing_white_space(std::string_view text);

// `text` without Unicode white space at either end; invalid UTF-8 stops the
// trim like any other character.
std::string_view trim_white_space(std::string_view text);
