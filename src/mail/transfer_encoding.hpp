#pragma once
// Strict content-transfer decoding. Mail readers commonly skip characters
// they cannot decode; here a body that does not decode is an error, so a
// damaged attachment is reported as unreadable instead of being handed out
// as silently corrupted bytes.
#include <expected>
#include <string>
#include <string_view>

namespace mail {

// Base64 with whitespace (blank, tab, CR, LF) ignored. Any other character
// outside the alphabet, data after the padding, misplaced padding or a final
// group of a single character fails with "Base64 decode error: ...".
std::expected<std::string, std::string> decode_base64_strict(std::string_view encoded);

// Quoted-printable: "=" must start a soft line break (optionally after
// trailing blanks) or two hexadecimal digits; anything else fails with
// "QuotedPrintable decode error: ...".
std::expected<std::string, std::string> decode_quoted_printable_strict(std::string_view encoded);

}  // namespace mail
