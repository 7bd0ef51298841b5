#pragma once
// Turns message bytes into the records the Mail app receives: a header
// summary, the first plain and HTML bodies, the attachment list with part ids
// ("att-1", "att-2", ... in depth-first order) and an attachment's bytes.
#include "common/json.hpp"
#include "mail/gmime_handles.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

struct NativeMailAddress {
    std::optional<std::string> name;
    std::string email;
};
ORLINDE_RECORD(NativeMailAddress, name, email)

struct NativeMessageHeader {
    std::string uid;
    std::string subject;
    NativeMailAddress from;
    std::vector<NativeMailAddress> to;
    std::vector<NativeMailAddress> cc;
    std::string date;
    std::optional<std::string> messageId;
    std::optional<std::string> inReplyTo;
    std::vector<std::string> flags;
    std::uint32_t size = 0;
};
ORLINDE_RECORD(NativeMessageHeader, uid, subject, from, to, cc, date, messageId, inReplyTo, flags, size)

struct NativeAttachmentPart {
    std::string partId;
    std::string contentType;
    std::optional<std::string> filename;
    std::uint32_t size = 0;
    std::string disposition;
};
ORLINDE_RECORD(NativeAttachmentPart, partId, contentType, filename, size, disposition)

struct NativeMessageFull {
    NativeMessageHeader header;
    std::optional<std::string> text;
    std::optional<std::string> html;
    std::string raw;
    std::vector<NativeAttachmentPart> attachments;
};
ORLINDE_RECORD(NativeMessageFull, header, text, html, raw, attachments)

using MimeMessage = glib::ObjectPtr<GMimeMessage>;

// Parses message bytes (or a header block followed by CRLF). Header bytes
// that are not UTF-8 are read as Latin-1; an empty header block parses into a
// message without headers.
std::expected<MimeMessage, std::string> parse_mime_message(std::string_view bytes);

// The top-level header list of a parsed message.
GMimeHeaderList* message_headers(GMimeMessage* message);

// The root part of a parsed message (never null: a message without a body
// gets an empty text/plain part).
GMimeObject* message_root(GMimeMessage* message);

// The first header of that name (ASCII case ignored), decoded: unfolded,
// encoded words turned into text; absent when there is no such header.
std::optional<std::string> first_header_value(GMimeHeaderList* headers, const char* name);

NativeMessageHeader message_header_from_parsed(std::string uid, std::vector<std::string> flags, std::uint32_t size,
                                               GMimeHeaderList* headers);

// Takes the header's undecoded value: the address parser decodes encoded
// words per display name itself, so an encoded comma cannot split an address.
std::vector<NativeMailAddress> parse_address_header(const std::optional<std::string>& raw_value);

std::string flag_to_string(std::string_view flag);

void extract_bodies(GMimeObject* part, std::optional<std::string>& text, std::optional<std::string>& html);
void walk_attachments(GMimeObject* part, std::vector<NativeAttachmentPart>& out, std::uint32_t& counter);
bool is_attachment_part(GMimeObject* part);
std::optional<std::vector<std::uint8_t>> find_attachment_bytes(GMimeObject* part, std::string_view part_id,
                                                               std::uint32_t& counter);

// The part's body with its transfer encoding undone (no charset conversion).
// A message/rfc822 part is a leaf whose body is the embedded message.
std::expected<std::string, std::string> decoded_raw_body(GMimeObject* part);

// The part's body decoded and converted from its charset to UTF-8.
std::expected<std::string, std::string> decoded_text_body(GMimeObject* part);

// Converts bytes in the named charset to UTF-8; an unknown label is read as
// UTF-8, and undecodable bytes become U+FFFD.
std::string charset_to_utf8(std::string_view bytes, std::string_view charset);

// A fetched message as the Mail app reads it: the header summary from the
// given uid, flags and size, the first plain and HTML bodies, the attachment
// list and the source as text. Fails with the parser's cause.
std::expected<NativeMessageFull, std::string> message_full_from_bytes(std::string uid, std::vector<std::string> flags,
                                                                      std::uint32_t size, std::string_view bytes);

}  // namespace mail
