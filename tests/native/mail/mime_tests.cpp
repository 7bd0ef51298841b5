/*
 * Checks how raw message bytes become what the mail program shows: decoded headers, one text and
 * one HTML body, and a numbered attachment list. Whole messages come from fixture files, while
 * header and transfer decoding also get inline cases. full_of takes the path that builds the
 * complete record, and attachment takes the separate path that finds one part by its id. The two
 * must number parts alike, since an id from the listing is used for the lookup.
 */
#include "common/utf8.hpp"
#include "mail/encoded_words.hpp"
#include "mail/mime_extract.hpp"
#include "mail/transfer_encoding.hpp"

using namespace mail;

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Binary mode keeps CRLF and non-text bytes as they are in the file. A missing file is recorded
// with EXPECT, since ASSERT cannot be used in a function that returns a value, and the test goes
// on with an empty string.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ORLINDE_SOURCE_DIR) + "/tests/fixtures/mime/" + name, std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The uid, flags and size are supplied by the caller and not read from the message: 42 is not the
// length of a fixture, yet it comes back as the header's size. On failure an empty record keeps
// the calling test running.
NativeMessageFull full_of(const std::string& name) {
    auto r = message_full_from_bytes("7", {"\\Seen"}, 42, fixture(name));
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
    return r ? *r : NativeMessageFull{};
}

// The raw source is dropped because it would swamp the comparison; the tests check it separately.
Json json_of(const NativeMessageFull& m) {
    Json j = m;
    j.erase("raw");
    return j;
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::optional<std::vector<std::uint8_t>> attachment(const std::string& name, std::string_view id) {
    auto message = parse_mime_message(fixture(name));
    EXPECT_TRUE(message);
    // Starts at 0 for each lookup, which makes att-1 the first attachment, as in the listing.
    std::uint32_t counter = 0;
    return find_attachment_bytes(message_root(message->get()), id, counter);
}

}  // namespace

TEST(MimeExtract, MixedWithAlternativeAndAttachments) {
    const auto m = full_of("alternative-mixed.eml");
    const Json expected = Json::parse(R"({
      "header": {
        "uid": "7",
        "subject": "Quartalsbericht – Q3 und Anhang",
        "from": {"name": "Anna Müller", "email": "anna@example.org"},
        "to": [{"name": null, "email": "bob@example.net"},
               {"name": "Carol, C.", "email": "carol@example.net"},
               {"name": null, "email": "dave@example.net"}],
        "cc": [{"name": "Jörg", "email": "joerg@example.de"}],
        "date": "Tue, 2 Jan 2024 09:30:00 +0100",
        "messageId": "<q3-report@example.org>",
        "inReplyTo": "<question@example.net>",
        "flags": ["\\Seen"],
        "size": 42
      },
      "text": "Grüße aus dem Büro, der Bericht hängt an. Eine lange Zeile wird weich umbrochen.",
      "html": "<p>Grüße aus dem <b>Büro</b></p>",
      "attachments": [
        {"partId": "att-1", "contentType": "application/pdf", "filename": "report Q3.pdf", "size": 516, "disposition": "attachment"},
        {"partId": "att-2", "contentType": "image/png", "filename": "übersicht.png", "size": 776, "disposition": "attachment"}
      ]
    })");
    // Comparing indented dumps instead of the JSON values makes a mismatch show up as a difference
    // between lines.
    EXPECT_EQ(json_of(m).dump(2), expected.dump(2));
    EXPECT_EQ(m.raw, fixture("alternative-mixed.eml"));

    auto pdf = attachment("alternative-mixed.eml", "att-1");
    ASSERT_TRUE(pdf);
    // 9 bytes of first line, 500 of filler and 7 of trailer make 516, the size listed above: sizes
    // count decoded bytes, not the encoded text.
    EXPECT_EQ(*pdf, bytes_of("%PDF-1.4\n" + std::string(500, 'x') + "\n%%EOF\n"));
    auto png = attachment("alternative-mixed.eml", "att-2");
    ASSERT_TRUE(png);
    ASSERT_EQ(png->size(), 776u);
    // A byte of 255 cannot occur in UTF-8, so this fails if attachment data is ever passed through
    // a text conversion.
    EXPECT_EQ((*png)[255], 255);
}

// A message without a text or HTML part leaves that field unset, which is not the same as an empty
// body. Undecodable bytes turn into U+FFFD and do not fail the message. The Latin-1 case expects
// U+0080, not the euro sign that windows-1252 has at that position.
TEST(MimeExtract, BodiesAndAttachmentsOfTheCorpus) {
    struct Case {
        const char* file;
        std::optional<std::string> text;
        std::optional<std::string> html;
        const char* attachments;  // JSON
    } cases[] = {
        {"related-inline.eml", std::nullopt, "<html><body><img src=\"cid:logo@x\"></body></html>",
         R"([{"partId":"att-1","contentType":"image/gif","filename":"logo.gif","size":14,"disposition":"inline"}])"},
        {"latin1-qp.eml", "Café crème brûlée = 5 \u0080\r\n", std::nullopt, "[]"},
        {"koi8r-base64.eml", "Привет, мир", std::nullopt, "[]"},
        {"sjis-html.eml", std::nullopt, "<p>こんにちは</p>\r\n", "[]"},
        {"unknown-charset.eml", "plain é and stray \uFFFD\r\n", std::nullopt, "[]"},
        {"invalid-utf8.eml", "café then \uFFFD and \uFFFD\uFFFD\uFFFD end\r\n", std::nullopt, "[]"},
        // The broken base64 text is skipped, so the second text part is the
        // body; an attachment that does not decode is listed with size 0.
        {"broken-base64.eml", "second text ✓", std::nullopt,
         R"([{"partId":"att-1","contentType":"application/octet-stream","filename":"broken.bin","size":0,"disposition":"attachment"},
             {"partId":"att-2","contentType":"text/plain","filename":"notes.txt","size":0,"disposition":"inline"},
             {"partId":"att-3","contentType":"application/octet-stream","filename":"good.bin","size":4,"disposition":"inline"}])"},
        // An attached message is one leaf: its own bodies are not the outer
        // message's bodies.
        {"nested-rfc822.eml", "outer text", std::nullopt,
         R"([{"partId":"att-1","contentType":"message/rfc822","filename":"inner.eml","size":287,"disposition":"attachment"}])"},
        {"no-content-type.eml", "Just text, no Content-Type at all.\r\n", std::nullopt, "[]"},
        {"html-only.eml", std::nullopt, "<p>only html</p>\r\n", "[]"},
        {"no-text.eml", std::nullopt, std::nullopt,
         R"([{"partId":"att-1","contentType":"image/png","filename":"pic.png","size":3,"disposition":"inline"}])"},
        // The disposition does not keep a text part from being the body.
        {"text-attachment-first.eml", "attached log", std::nullopt,
         R"([{"partId":"att-1","contentType":"text/plain","filename":"log.txt","size":12,"disposition":"attachment"}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto m = full_of(c.file);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.html, c.html);
        EXPECT_EQ(Json(m.attachments).dump(), Json::parse(c.attachments).dump());
        EXPECT_TRUE(is_valid_utf8(m.raw));
        // The raw field is text, so invalid bytes are already replaced in it. Original attachment
        // bytes have to come from the message itself, as the attachment helper does, and not from
        // this field.
        EXPECT_EQ(m.raw, lossy_utf8(fixture(c.file)));
    }
}

// Parts that do not decode still use up a number: good.bin stays att-3 behind two broken ones, and
// its four bytes match the listed size of 4. An unknown or misspelt id gives the same empty result
// as a part that fails to decode.
TEST(MimeExtract, AttachmentBytesById) {
    struct Case {
        const char* file;
        const char* id;
        std::optional<std::vector<std::uint8_t>> bytes;
    } cases[] = {
        {"broken-base64.eml", "att-3", std::vector<std::uint8_t>{0, 1, 2, 255}},
        {"broken-base64.eml", "att-1", std::nullopt},  // listed, but does not decode
        {"broken-base64.eml", "att-2", std::nullopt},
        {"broken-base64.eml", "att-4", std::nullopt},
        {"broken-base64.eml", "att-03", std::nullopt},  // ids are plain decimal
        {"broken-base64.eml", "3", std::nullopt},
        {"no-text.eml", "att-1", std::vector<std::uint8_t>{0, 1, 2}},
        {"nested-rfc822.eml", "att-1", bytes_of(fixture("nested-rfc822.inner"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.id);
        EXPECT_EQ(attachment(c.file, c.id), c.bytes);
    }
}

TEST(MimeExtract, HeaderDecoding) {
    struct Case {
        // Some literals are split after a hex escape because such an escape takes in every hex
        // digit that follows: "\xdfe" would be one oversized escape, while "\xdf" "e" is the byte
        // and then the letter.
        const char* headers;
        const char* expected;  // JSON of the header record
    } cases[] = {
        // Raw Latin-1 bytes in headers are read as Latin-1, raw UTF-8 as UTF-8.
        {"From: J\xf6rg Stra\xdf" "e <joerg@example.de>\r\nTo: Ren\xe9" "e <renee@example.fr>\r\nSubject: Gr\xfc\xdf" "e aus K\xf6ln\r\n",
         R"({"uid":"1","subject":"Grüße aus Köln","from":{"name":"Jörg Straße","email":"joerg@example.de"},"to":[{"name":"Renée","email":"renee@example.fr"}],"cc":[],"date":"","messageId":null,"inReplyTo":null,"flags":[],"size":0})"},
        {"Subject: Gr\xc3\xbc\xc3\x9f" "e\r\nFrom: a@b.example, c@d.example\r\n",
         R"({"uid":"1","subject":"Grüße","from":{"name":null,"email":"a@b.example"},"to":[],"cc":[],"date":"","messageId":null,"inReplyTo":null,"flags":[],"size":0})"},
        // A From that is not an address gives an empty sender; a group gives
        // its members and never its name.
        {"From: not an address\r\nCc: Friends: x@y.example, \"Y\" <y@y.example>;\r\nDate:   Fri, 5 Jan 2024 10:00:00 GMT\r\n",
         R"({"uid":"1","subject":"","from":{"name":null,"email":""},"to":[],"cc":[{"name":null,"email":"x@y.example"},{"name":"Y","email":"y@y.example"}],"date":"Fri, 5 Jan 2024 10:00:00 GMT","messageId":null,"inReplyTo":null,"flags":[],"size":0})"},
        // The first header of a name counts, whatever its letter case.
        {"SUBJECT: first\r\nsubject: second\r\nmessage-id: <m@x>\r\nIN-REPLY-TO: <r@x>\r\n",
         R"({"uid":"1","subject":"first","from":{"name":null,"email":""},"to":[],"cc":[],"date":"","messageId":"<m@x>","inReplyTo":"<r@x>","flags":[],"size":0})"},
        // An empty header block parses into a message without headers.
        {"",
         R"({"uid":"1","subject":"","from":{"name":null,"email":""},"to":[],"cc":[],"date":"","messageId":null,"inReplyTo":null,"flags":[],"size":0})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        // The added CRLF is the blank line that ends the header block, so the empty case becomes a
        // message consisting of that line alone.
        auto message = parse_mime_message(std::string(c.headers) + "\r\n");
        ASSERT_TRUE(message) << message.error();
        const auto h = message_header_from_parsed("1", {}, 0, message_headers(message->get()));
        EXPECT_EQ(Json(h).dump(), Json::parse(c.expected).dump());
    }
}

// An underscore in a Q word is a blank, so "com:_" followed by "_You" gives two blanks, and the
// fold between the words adds none. In the split character case the first word ends in byte C3 and
// the second starts with A9. Neither is valid alone, so the bytes of the two words must be joined
// before they are converted to text. An ordinary fold, outside encoded words, leaves a single
// blank.
TEST(MimeExtract, EncodedWordsDecodeOneByOne) {
    struct Case {
        const char* raw;  // a header value as it stands after the colon
        const char* text;
    } cases[] = {
        // Folded over lines, one word per line: every word kept, the blanks
        // between words dropped, the blanks inside them kept.
        {" =?UTF-8?Q?MySurvey.com:_?=\r\n =?UTF-8?Q?_You_have_a_survey_waiting!_?=\r\n =?UTF-8?Q?_91123105?=",
         "MySurvey.com:  You have a survey waiting!  91123105"},
        // Base64 words each padded: decoded one by one, never as one run.
        {" =?UTF-8?B?TXlTdXJ2ZXkuY29tOiA=?=\r\n =?UTF-8?B?IFlvdSBoYXZlIGEgc3VydmV5IHdhaXRpbmchIA==?=\r\n"
         " =?UTF-8?B?IDkxMTIzMTA1?=",
         "MySurvey.com:  You have a survey waiting!  91123105"},
        // A character split between two words comes out whole.
        {" =?utf-8?b?Y2Fmww==?= =?utf-8?b?qSBjcsOobWU=?=", "café crème"},
        // Adjacent words in different charsets; a tab fold; a language.
        {" =?iso-8859-1?q?Gr=FC=DF?=\r\n\t=?utf-8*de?q?_aus_K=C3=B6ln?=", "Grüß aus Köln"},
        // Text between words keeps its blanks; raw Latin-1 text is read as such.
        {" Re: =?utf-8?q?caf=C3=A9?= and  =?utf-8?q?th=C3=A9?= !", "Re: café and  thé !"},
        {" Gr\xfc\xdf =?utf-8?q?x?=", "Grüß x"},
        // Words that do not decode stay as written, and so do the blanks
        // beside them.
        {" =?utf-8?q?bad=ZZ?= =?utf-8?x?abc?= =?utf-8?b?!!!?= end", "=?utf-8?q?bad=ZZ?= =?utf-8?x?abc?= =?utf-8?b?!!!?= end"},
        {" =?utf-8?q?unterminated", "=?utf-8?q?unterminated"},
        {" plain text\r\n folded", "plain text folded"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(decode_header_text(c.raw), c.text);
    }
}

// Takes the same decoding through a whole message, where the words also stand in display names and
// the addresses beside them must stay intact.
TEST(MimeExtract, FoldedEncodedWordsInAMessage) {
    auto message = parse_mime_message(fixture("folded-encoded-words.eml"));
    ASSERT_TRUE(message) << message.error();
    const auto h = message_header_from_parsed("1", {}, 0, message_headers(message->get()));
    EXPECT_EQ(h.subject, "MySurvey.com:  You have a survey waiting!  91123105");
    ASSERT_TRUE(h.from.name);
    EXPECT_EQ(*h.from.name, "Jörg Straße");
    EXPECT_EQ(h.from.email, "joerg@example.de");
    // ASSERT, because indexing an empty list below would be undefined.
    ASSERT_EQ(h.to.size(), 1u);
    EXPECT_EQ(h.to[0].name, "Renée Müller");
    EXPECT_EQ(h.to[0].email, "renee@example.fr");
}

// A header block that has content but no colon is an error, whereas an empty block parses. Just
// the presence of an error text is checked, so its wording may change.
TEST(MimeExtract, UnparsableHeaderBlockFails) {
    auto message = parse_mime_message("\x01\x02\x03 no colon here\r\n\r\n");
    ASSERT_FALSE(message);
    EXPECT_FALSE(message.error().empty());
}

// Of these flags \* alone gets another name; an unknown one such as \Custom passes through with
// its backslash. The first pair names its type so that the braced ones after it can take it over.
TEST(MimeExtract, FlagTexts) {
    for (auto [in, out] : {std::pair{"\\Seen", "\\Seen"}, {"\\Answered", "\\Answered"}, {"\\Flagged", "\\Flagged"},
                           {"\\Deleted", "\\Deleted"}, {"\\Draft", "\\Draft"}, {"\\Recent", "\\Recent"},
                           {"\\*", "MayCreate"}, {"$Forwarded", "$Forwarded"}, {"\\Custom", "\\Custom"}})
        EXPECT_EQ(flag_to_string(in), out);
}

// Four characters carry three bytes. "QQ" holds 12 bits, enough for the single byte A, so it
// decodes without padding, but once padding starts it has to be complete: "QQ=" fails. "QUJDR"
// fails because its last character carries 6 bits, less than a byte. Line breaks and blanks are
// skipped, and data after the padding is refused.
TEST(TransferEncoding, StrictBase64) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"", ""},
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QQ", "A"},  // missing padding is tolerated
        {"QU\r\nJD\r\n  ", "ABC"},
        {"QUJD=", std::nullopt},
        {"QQ=", std::nullopt},
        {"Q===", std::nullopt},
        {"QUJDR", std::nullopt},
        {"QUJ*", std::nullopt},
        {"QQ==QQ==", std::nullopt},
        {"QUJD=RA==", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto r = decode_base64_strict(c.in);
        if (c.out) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, *c.out);
        } else {
            ASSERT_FALSE(r);
            // The prefix alone is fixed here; the detail after it is free to change.
            EXPECT_TRUE(r.error().starts_with("Base64 decode error: ")) << r.error();
        }
    }
}

// An equals sign needs two hex digits, in either case, or a line end, before which blanks are
// allowed; at the very end of the input it counts as a soft break too. The result is bytes and not
// yet text: "caf=e9" gives a lone E9, which still has to be converted from the part's charset.
TEST(TransferEncoding, StrictQuotedPrintable) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"a=3Db", "a=b"},
        {"caf=e9", "caf\xe9"},
        {"soft=\r\nbreak", "softbreak"},
        {"soft=  \r\nbreak", "softbreak"},
        {"soft=\nbreak", "softbreak"},
        {"end=", "end"},
        {"8bit \xc3\xa9 passes", "8bit \xc3\xa9 passes"},
        {"bad =ZZ", std::nullopt},
        {"bad =4", std::nullopt},
        {"x=y", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto r = decode_quoted_printable_strict(c.in);
        if (c.out) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, *c.out);
        } else {
            // Reading error() below is valid just when there is no value, so a wrongly accepted
            // input has to stop the test here.
            ASSERT_FALSE(r);
            EXPECT_TRUE(r.error().starts_with("QuotedPrintable decode error: ")) << r.error();
        }
    }
}
