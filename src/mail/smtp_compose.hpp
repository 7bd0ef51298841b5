#pragma once
// Composes an outgoing message byte for byte: headers in a fixed order,
// RFC 2047 encoded words for anything outside ASCII in the header texts,
// text bodies with CRLF line endings in 7bit, quoted-printable or base64.
// The result is 7-bit clean, so it needs no SMTP extension to travel.
#include "mail/smtp_address.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace smtp {

struct OutgoingMessage {
    Mailbox from;
    std::string subject;
    std::vector<Mailbox> to;
    std::vector<Mailbox> cc;
    std::vector<Mailbox> bcc;  // envelope only; never written into the text
    std::optional<std::string> in_reply_to;
    std::optional<std::string> text;
    std::optional<std::string> html;
};

struct Envelope {
    std::string from;
    std::vector<std::string> recipients;  // To, then Cc, then Bcc
};

struct Composed {
    std::string raw;  // CRLF line endings, ends with CRLF
    Envelope envelope;
};

// What makes two compositions of one message differ: the time and the
// unique tokens of the Message-ID and the multipart boundary (asked for in
// that order). Tests fix both.
struct ComposeEnv {
    std::chrono::system_clock::time_point now;
    std::function<std::string()> unique_token;
};
// The system clock and 128 random bits as hex.
ComposeEnv system_compose_env();

// Fails with "compose failed: <reason>".
std::expected<Composed, std::string> compose(const OutgoingMessage& message, const ComposeEnv& env);

// ---- pieces, exposed for their tests ----------------------------------------

// Standard base64 on one line.
std::string encode_base64(std::string_view data);
// "Mon, 14 Dec 2026 18:55:00 +0000", always UTC.
std::string format_date(std::chrono::system_clock::time_point when);
// "=?utf-8?b?...?=" words of at most 75 characters, joined by blanks; a word
// never ends inside a UTF-8 sequence.
std::string encoded_words(std::string_view text);
// Display name and address as they appear in an address header.
std::string format_mailbox(const Mailbox& mailbox);
// The Subject value: raw blank-separated runs, encoded words where needed.
std::string encode_subject(std::string_view subject);
// "Name: value" folded at blanks (never inside a quoted string or a word) so
// that lines stay within 76 characters where the words allow; ends with CRLF.
std::string header_line(std::string_view name, std::string_view value);
// CRLF, bare CR and bare LF all become CRLF.
std::string normalize_line_endings(std::string_view text);
std::string encode_base64_lines(std::string_view data);        // 76-character lines, no final CRLF
std::string encode_quoted_printable(std::string_view crlf_text);  // lines within 76 characters

}  // namespace smtp
