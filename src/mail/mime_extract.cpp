/*
 * Parses raw message bytes with GMime and walks the resulting part tree to fill plain records. The
 * full path is in message_full_from_bytes: parse, read the headers, take the root part, then walk
 * the same tree twice, once for the bodies and once for the attachments. Both walks descend
 * through multiparts and treat anything else as a leaf, whose bytes come from decoded_raw_body.
 * Attachment ids are not stored in the tree but counted in walk order, so listing and lookup must
 * visit and count the same parts. Header lists and parts passed between these functions are
 * borrowed from the message, which must outlive them.
 */
#include "mail/mime_extract.hpp"

#include "common/utf8.hpp"
#include "mail/encoded_words.hpp"
#include "mail/transfer_encoding.hpp"

#include <cerrno>

namespace mail {

namespace {

// Changes A to Z alone, whatever the locale, so bytes above 127 pass through untouched and the
// result is fit for comparing media types and charset labels.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "type/subtype" in lower case, without parameters.
std::string media_type(GMimeObject* part) {
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    // A part without a content type takes the MIME default, which lets extract_bodies accept it as
    // plain text.
    if (!ct) return "text/plain";
    const char* type = g_mime_content_type_get_media_type(ct);
    const char* sub = g_mime_content_type_get_media_subtype(ct);
    return ascii_lower(std::string(type ? type : "") + "/" + (sub ? sub : ""));
}

std::optional<std::string> content_type_parameter(GMimeObject* part, const char* name) {
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    if (!ct) return std::nullopt;
    const char* v = g_mime_content_type_get_parameter(ct, name);
    if (!v) return std::nullopt;
    return lossy_utf8(v);
}

bool disposition_is_attachment(GMimeObject* part) {
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(part);
    return d && g_mime_content_disposition_is_attachment(d);
}

std::optional<std::string> disposition_parameter(GMimeObject* part, const char* name) {
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(part);
    if (!d) return std::nullopt;
    const char* v = g_mime_content_disposition_get_parameter(d, name);
    if (!v) return std::nullopt;
    return lossy_utf8(v);
}

std::string stream_bytes(GMimeStream* stream) {
    auto sink = glib::adopt(GMIME_STREAM_MEM(g_mime_stream_mem_new()));
    // The stream may already have been read, so it is rewound before copying; one that cannot be
    // rewound yields an empty string.
    if (g_mime_stream_reset(stream) == -1) return {};
    g_mime_stream_write_to_stream(stream, GMIME_STREAM(sink.get()));
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(sink.get());
    // The byte array belongs to the sink, so its contents are copied out before the sink is
    // released on return.
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// Keeps the encoded words in place for callers that decode them themselves. An absent header gives
// nullopt, while a header without a value gives an empty string.
std::optional<std::string> first_header_raw_value(GMimeHeaderList* headers, const char* name) {
    if (!headers) return std::nullopt;
    GMimeHeader* h = g_mime_header_list_get_header(headers, name);
    if (!h) return std::nullopt;
    const char* raw = g_mime_header_get_raw_value(h);
    return std::string(raw ? raw : "");
}

bool is_multipart(GMimeObject* part) { return GMIME_IS_MULTIPART(part); }

// Subparts of a multipart in order, borrowed.
template <typename F>
void for_each_subpart(GMimeObject* part, F&& f) {
    GMimeMultipart* mp = GMIME_MULTIPART(part);
    const int n = g_mime_multipart_get_count(mp);
    // The callback steers the loop: returning true ends it early, returning false moves on to the
    // next subpart.
    for (int i = 0; i < n; ++i)
        if (f(g_mime_multipart_get_part(mp, i))) return;
}

// Whether a parsed message's header lines ended with CRLF (as on the wire)
// rather than a bare LF.
bool uses_crlf(GMimeMessage* message) {
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    if (!headers || g_mime_header_list_get_count(headers) == 0) return true;
    // The raw value still carries its line end, so the first header stands for the whole block.
    // With no header or an empty value there is nothing to judge by, and CRLF is assumed.
    const char* raw = g_mime_header_get_raw_value(g_mime_header_list_get_header_at(headers, 0));
    const std::string_view v(raw ? raw : "");
    return v.empty() || v.ends_with("\r\n");
}

std::string attachment_id(std::uint32_t n) { return "att-" + std::to_string(n); }

std::uint32_t clamp_u32(std::size_t n) {
    // Saturates instead of wrapping: a 5 GiB body is reported as 4294967295 bytes, where a bare
    // cast would claim 1 GiB.
    return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
}

}  // namespace

std::expected<MimeMessage, std::string> parse_mime_message(std::string_view bytes) {
    GMimeParserOptions* options = gmime::parser_options();
    // A message of no bytes at all is an empty header block with no body.
    if (bytes.empty()) bytes = "\r\n";
    // The memory stream takes its own copy of the bytes, so the caller's buffer need not outlive
    // the parsed message.
    auto stream = glib::adopt(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    auto parser = glib::adopt(g_mime_parser_new_with_stream(stream.get()));
    GMimeMessage* message = g_mime_parser_construct_message(parser.get(), options);
    if (!message) return std::unexpected(std::string("Unable to parse the message: no header block found"));
    return glib::adopt(message);
}

GMimeHeaderList* message_headers(GMimeMessage* message) {
    return g_mime_object_get_header_list(GMIME_OBJECT(message));
}

GMimeObject* message_root(GMimeMessage* message) {
    if (!g_mime_message_get_mime_part(message)) {
        auto empty = glib::adopt(g_mime_text_part_new());
        // This changes the message itself, which takes its own reference to the part; releasing
        // the local one at the end of the block is therefore harmless, and a second call finds the
        // same part again.
        g_mime_message_set_mime_part(message, GMIME_OBJECT(empty.get()));
    }
    return g_mime_message_get_mime_part(message);
}

std::optional<std::string> first_header_value(GMimeHeaderList* headers, const char* name) {
    if (!headers) return std::nullopt;
    GMimeHeader* h = g_mime_header_list_get_header(headers, name);
    if (!h) return std::nullopt;
    const char* v = g_mime_header_get_value(h);
    return lossy_utf8(v ? v : "");
}

std::vector<NativeMailAddress> parse_address_header(const std::optional<std::string>& raw_value) {
    std::vector<NativeMailAddress> out;
    if (!raw_value) return out;
    const std::string joined = join_encoded_word_runs(*raw_value);
    auto list = glib::adopt(internet_address_list_parse(gmime::parser_options(), joined.c_str()));
    if (!list) return out;
    auto add_mailbox = [&](InternetAddress* a) {
        const char* name = internet_address_get_name(a);
        const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
        NativeMailAddress rec;
        // An empty display name is left absent, so a reader of the record need not tell "no name"
        // from "blank name".
        if (name && *name) rec.name = lossy_utf8(name);
        rec.email = lossy_utf8(addr ? addr : "");
        out.push_back(std::move(rec));
    };
    const int n = internet_address_list_length(list.get());
    for (int i = 0; i < n; ++i) {
        InternetAddress* a = internet_address_list_get_address(list.get(), i);
        // Groups are flattened one level: a group of two mailboxes adds two records in place, and
        // a group nested inside a group is skipped.
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            add_mailbox(a);
        } else if (INTERNET_ADDRESS_IS_GROUP(a)) {
            // Members count, the group's own name is dropped.
            InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a));
            const int m = members ? internet_address_list_length(members) : 0;
            for (int j = 0; j < m; ++j) {
                InternetAddress* member = internet_address_list_get_address(members, j);
                if (INTERNET_ADDRESS_IS_MAILBOX(member)) add_mailbox(member);
            }
        }
    }
    return out;
}

NativeMessageHeader message_header_from_parsed(std::string uid, std::vector<std::string> flags, std::uint32_t size,
                                               GMimeHeaderList* headers) {
    NativeMessageHeader h;
    auto from = parse_address_header(first_header_raw_value(headers, "From"));
    // Of several From addresses the first one counts. Without any, the record keeps its default,
    // an empty email and no name.
    if (!from.empty()) h.from = std::move(from.front());
    h.subject = decode_header_text(first_header_raw_value(headers, "Subject").value_or(""));
    h.to = parse_address_header(first_header_raw_value(headers, "To"));
    h.cc = parse_address_header(first_header_raw_value(headers, "Cc"));
    // The date stays text as the header gives it and falls back to an empty string, whereas the
    // two message id fields below stay absent when their header is missing.
    h.date = first_header_value(headers, "Date").value_or("");
    h.messageId = first_header_value(headers, "Message-ID");
    h.inReplyTo = first_header_value(headers, "In-Reply-To");
    h.uid = std::move(uid);
    h.flags = std::move(flags);
    h.size = size;
    return h;
}

std::string flag_to_string(std::string_view flag) {
    // System flags arrive in their usual spelling and stay as they are; only
    // the "may create keywords" marker has a text of its own.
    if (flag == "\\*") return "MayCreate";
    return std::string(flag);
}

std::string charset_to_utf8(std::string_view bytes, std::string_view charset) {
    const std::string label = ascii_lower(charset);
    if (label.empty() || label == "utf-8" || label == "utf8") return lossy_utf8(bytes);
    if (label == "us-ascii" || label == "ascii") {
        // Mislabelled UTF-8 is far more common than true 7-bit text with
        // stray 8-bit bytes; the latter reads best as Windows-1252.
        if (is_valid_utf8(bytes)) return std::string(bytes);
        // Recurses once at most, since this label matches neither branch above. A lone byte 0xE9
        // is not valid UTF-8, so it is read as Windows-1252 and becomes U+00E9, the bytes C3 A9.
        return charset_to_utf8(bytes, "windows-1252");
    }
    gmime::Iconv cd("UTF-8", label.c_str());
    if (!cd.valid()) return lossy_utf8(bytes);

    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        // iconv advances the input pointer and lowers in_left as it converts, even when it returns
        // an error, so each round resumes where the last one stopped.
        const std::size_t r = iconv(cd.get(), &in, &in_left, &dst, &dst_left);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r != static_cast<std::size_t>(-1)) break;
        // The output buffer is full, not the input bad. 10000 ASCII bytes in a single-byte charset
        // take three rounds, of 4096, 4096 and 1808 bytes.
        if (errno == E2BIG) continue;
        // An invalid or truncated sequence: one replacement character, then
        // carry on after the offending byte.
        out += "\xEF\xBF\xBD";
        ++in;
        --in_left;
        // Puts the converter back in its initial shift state, so a broken sequence in a stateful
        // charset does not colour what follows.
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    // A call without input writes out whatever the converter still holds back; without it the last
    // character could be lost.
    iconv(cd.get(), nullptr, nullptr, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    // iconv output is UTF-8 already; this only guards against a converter
    // that lets invalid bytes through.
    return is_valid_utf8(out) ? out : lossy_utf8(out);
}

std::expected<std::string, std::string> decoded_raw_body(GMimeObject* part) {
    if (GMIME_IS_MESSAGE_PART(part)) {
        GMimeMessage* embedded = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
        if (!embedded) return std::string();
        // The parser keeps header and content text as it found them; writing
        // with the wire's line ends gives back the embedded message's bytes.
        Owned<GMimeFormatOptions, g_mime_format_options_free> format(g_mime_format_options_new());
        g_mime_format_options_set_newline_format(format.get(), uses_crlf(embedded) ? GMIME_NEWLINE_FORMAT_DOS
                                                                                   : GMIME_NEWLINE_FORMAT_UNIX);
        auto sink = glib::adopt(GMIME_STREAM_MEM(g_mime_stream_mem_new()));
        g_mime_object_write_to_stream(GMIME_OBJECT(embedded), format.get(), GMIME_STREAM(sink.get()));
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(sink.get());
        return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
    }
    if (!GMIME_IS_PART(part)) return std::string();
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (!content) return std::string();
    GMimeStream* stream = g_mime_data_wrapper_get_stream(content);
    if (!stream) return std::string();
    // These bytes are still in their transfer encoding. Base64 and quoted-printable are undone
    // below and may fail, which is the error callers see; with other encodings the bytes are
    // returned as they stand.
    const std::string encoded = stream_bytes(stream);
    switch (g_mime_data_wrapper_get_encoding(content)) {
    case GMIME_CONTENT_ENCODING_BASE64: return decode_base64_strict(encoded);
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE: return decode_quoted_printable_strict(encoded);
    default: return encoded;
    }
}

std::expected<std::string, std::string> decoded_text_body(GMimeObject* part) {
    auto raw = decoded_raw_body(part);
    if (!raw) return raw;
    const auto charset = content_type_parameter(part, "charset");
    // A missing charset is treated as us-ascii, which still keeps valid UTF-8 intact.
    return charset_to_utf8(*raw, charset.value_or("us-ascii"));
}

void extract_bodies(GMimeObject* part, std::optional<std::string>& text, std::optional<std::string>& html) {
    if (is_multipart(part)) {
        for_each_subpart(part, [&](GMimeObject* sub) {
            extract_bodies(sub, text, html);
            return false;
        });
        return;
    }
    // An embedded message is no multipart and matches neither type, so its own text never becomes
    // the body of the outer message.
    const std::string type = media_type(part);
    std::optional<std::string>* slot = type == "text/html" ? &html : type == "text/plain" ? &text : nullptr;
    // The first part of each type wins, and an empty body that decodes also fills its slot,
    // because the test is for presence and not for content.
    if (!slot || *slot) return;
    // A body that cannot be decoded leaves the slot for a later part.
    if (auto body = decoded_text_body(part)) *slot = std::move(*body);
}

// A file name is enough, even on a part marked inline. Both the listing and the lookup use this
// test; if they differed, the ids would point at other parts.
bool is_attachment_part(GMimeObject* part) {
    return disposition_is_attachment(part) || disposition_parameter(part, "filename").has_value() ||
           content_type_parameter(part, "name").has_value();
}

void walk_attachments(GMimeObject* part, std::vector<NativeAttachmentPart>& out, std::uint32_t& counter) {
    if (is_multipart(part)) {
        for_each_subpart(part, [&](GMimeObject* sub) {
            walk_attachments(sub, out, counter);
            return false;
        });
        return;
    }
    if (!is_attachment_part(part)) return;
    // Counted before decoding, so a part that cannot be decoded still takes its id and is listed
    // with size 0. The caller starts the counter at zero, and the recursion shares it by
    // reference.
    ++counter;
    NativeAttachmentPart rec;
    rec.partId = attachment_id(counter);
    auto body = decoded_raw_body(part);
    rec.size = body ? clamp_u32(body->size()) : 0;
    rec.contentType = media_type(part);
    rec.filename = disposition_parameter(part, "filename");
    if (!rec.filename) rec.filename = content_type_parameter(part, "name");
    // A part that got here by its name alone, with no disposition at all, is also reported as
    // inline.
    rec.disposition = disposition_is_attachment(part) ? "attachment" : "inline";
    out.push_back(std::move(rec));
}

// The counter must start at the same value as in walk_attachments. With a text body, a PDF and an
// image in that order, the unnamed body is not counted, the PDF is "att-1", and asking for "att-2"
// ends at the image.
std::optional<std::vector<std::uint8_t>> find_attachment_bytes(GMimeObject* part, std::string_view part_id,
                                                               std::uint32_t& counter) {
    std::optional<std::vector<std::uint8_t>> found;
    // Returns true once the requested id was reached (found or not), which
    // stops the walk.
    auto visit = [&](auto&& self, GMimeObject* p) -> bool {
        if (is_multipart(p)) {
            bool stop = false;
            // The assignment both ends this loop and keeps the answer for the level above;
            // otherwise outer multiparts would go on walking after a match.
            for_each_subpart(p, [&](GMimeObject* sub) { return stop = self(self, sub); });
            return stop;
        }
        if (!is_attachment_part(p)) return false;
        ++counter;
        if (attachment_id(counter) != part_id) return false;
        // A part that fails to decode leaves the result empty, so the caller cannot tell it from
        // an unknown id.
        if (auto body = decoded_raw_body(p)) found.emplace(body->begin(), body->end());
        return true;
    };
    visit(visit, part);
    return found;
}

std::expected<NativeMessageFull, std::string> message_full_from_bytes(std::string uid, std::vector<std::string> flags,
                                                                      std::uint32_t size, std::string_view bytes) {
    auto message = parse_mime_message(bytes);
    if (!message) return std::unexpected(message.error());
    NativeMessageFull full;
    full.header = message_header_from_parsed(std::move(uid), std::move(flags), size, message_headers(message->get()));
    // Borrowed from the message, which stays alive until the function returns. For a message
    // without a body this supplies the empty part that the two walks below need.
    GMimeObject* root = message_root(message->get());
    extract_bodies(root, full.text, full.html);
    std::uint32_t counter = 0;
    walk_attachments(root, full.attachments, counter);
    full.raw = lossy_utf8(bytes);
    return full;
}

}  // namespace mail
