/*
 * Checks how mail is turned into the bytes that go over SMTP, first piece by piece (dates,
 * mailboxes, subjects, folding, body encodings) and then as whole messages from compose().
 * Expected bytes are written out as literals, which works because fixed_env() supplies the clock
 * and the tokens. unfold() and decode_words() undo one layer of encoding so that a test can
 * compare with its own input. The last test goes the other way: it uses the system environment and
 * has a Python script parse the result.
 */
#include "common/json.hpp"
#include "common/process.hpp"
#include "mail/smtp_client.hpp"
#include "mail/smtp_compose.hpp"
#include "support/fixture_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

using namespace std::chrono;
using smtp::Mailbox;

namespace {

// Gives compose() a frozen clock and predictable tokens: tok1, tok2 and so on. The counter sits
// behind a shared_ptr so that copies of the callable continue one sequence, and a new fixed_env()
// starts again at tok1. The 900 ms must vanish from the Date header, which is expected to read
// 18:55:07.
smtp::ComposeEnv fixed_env() {
    auto counter = std::make_shared<int>(0);
    return {sys_days{year{2026} / December / 14} + 18h + 55min + 7s + 900ms,
            [counter] { return "tok" + std::to_string(++*counter); }};
}

// Undoes header folding by removing each CRLF that a blank follows and keeping the blank, so
// "a\r\n b" becomes "a b". The CRLF that ends the header has no blank after it and stays.
std::string unfold(std::string s) {
    for (std::size_t at; (at = s.find("\r\n ")) != std::string::npos;) s.erase(at, 2);
    return s;
}

// Decodes "=?utf-8?b?...?=" words separated by blanks; fails the test on
// anything else.
std::string decode_words(const std::string& words) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t at = 0;
    while (at < words.size()) {
        if (words[at] == ' ') { ++at; continue; }
        EXPECT_EQ(words.compare(at, 10, "=?utf-8?b?"), 0) << words;
        const auto end = words.find("?=", at + 10);
        const std::string b64 = words.substr(at + 10, end - at - 10);
        unsigned buffer = 0;
        int bits = 0;
        for (const char c : b64) {
            if (c == '=') break;
            // Six bits go in per character, and a byte comes out as soon as eight are waiting. For
            // "w6k=" the values 48, 58 and 36 make 18 bits: C3 and A9, the two bytes of é, plus
            // two padding bits that are dropped.
            buffer = buffer << 6 | static_cast<unsigned>(alphabet.find(c));
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out += static_cast<char>(buffer >> bits & 0xFF);
            }
        }
        at = end + 2;
    }
    return out;
}

// Goes by lead bytes and continuation bytes, which is enough to notice a character cut in two. Of
// an é split in the middle, C3 fails because it wants a second byte, and A9 fails because it
// cannot lead.
bool valid_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Fractions of a second are dropped, not rounded: 18:55:00.999 still prints 18:55:00. The rows
// also cover the epoch and a leap day.
TEST(SmtpCompose, DatesAreUtcToTheSecond) {
    EXPECT_EQ(smtp::format_date(system_clock::time_point{}), "Thu, 01 Jan 1970 00:00:00 +0000");
    EXPECT_EQ(smtp::format_date(sys_days{year{2026} / December / 14} + 18h + 55min + 999ms),
              "Mon, 14 Dec 2026 18:55:00 +0000");
    EXPECT_EQ(smtp::format_date(sys_days{year{2024} / February / 29} + 23h + 59min + 59s),
              "Thu, 29 Feb 2024 23:59:59 +0000");
}

TEST(SmtpCompose, DisplayNamesAreBareQuotedOrEncoded) {
    // A missing name gives the bare address, while an empty one still gets the angle brackets with
    // a blank before them. Quotes and backslashes can stay in a quoted string, escaped; the rows
    // that hold a colon, slash, comma, apostrophe, line break or non-ASCII letter are encoded
    // whole. Left raw, the name with CRLF would start a Bcc header of its own.
    const struct {
        std::optional<std::string> name;
        std::string shown;
    } cases[] = {
        {std::nullopt, "ann@example.test"},
        {"Ann", "Ann <ann@example.test>"},
        {"Ann.B_Smith-Jones", "Ann.B_Smith-Jones <ann@example.test>"},
        {"", " <ann@example.test>"},
        {"Ann Smith", "\"Ann Smith\" <ann@example.test>"},
        {"Ann \"The\" C:\\", "=?utf-8?b?QW5uICJUaGUiIEM6XA==?= <ann@example.test>"},
        {"Say \"hi\" \\o/", "=?utf-8?b?U2F5ICJoaSIgXG8v?= <ann@example.test>"},
        {"Ann \"A\" \\ B", "\"Ann \\\"A\\\" \\\\ B\" <ann@example.test>"},
        {"Smith, Ann", "=?utf-8?b?U21pdGgsIEFubg==?= <ann@example.test>"},
        {"O'Brien", "=?utf-8?b?TydCcmllbg==?= <ann@example.test>"},
        {"Jürgen", "=?utf-8?b?SsO8cmdlbg==?= <ann@example.test>"},
        {"Evil\r\nBcc: x@y", "=?utf-8?b?RXZpbA0KQmNjOiB4QHk=?= <ann@example.test>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or("<none>"));
        EXPECT_EQ(smtp::format_mailbox(Mailbox{c.name, "ann@example.test"}), c.shown);
    }
}

TEST(SmtpCompose, SubjectEncodesOnlyTheRunsThatNeedIt) {
    const struct {
        std::string subject;
        std::string value;
    } cases[] = {
        {"Quarterly report", "Quarterly report"},
        {"", ""},
        {"Grüße aus Köln", "=?utf-8?b?R3LDvMOfZQ==?= aus =?utf-8?b?S8O2bG4=?="},
        // Adjacent encoded runs keep their blank inside the encoding, since
        // readers drop blanks between encoded words.
        {"Re: héllo wörld!", "Re: =?utf-8?b?aMOpbGxvIHfDtnJsZCE=?="},
        {"a  é  é  b", "a  =?utf-8?b?w6kgIMOp?=  b"},
        {"line\r\nBcc: evil@example.test", "=?utf-8?b?bGluZQ0KQmNjOg==?= evil@example.test"},
        {"tab\tstays", "tab\tstays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        EXPECT_EQ(smtp::encode_subject(c.subject), c.value);
    }
    // The literal above holds a NUL, which a C string would cut.
    EXPECT_EQ(smtp::encode_subject(std::string("nul\0here", 8)), "=?utf-8?b?bnVsAGhlcmU=?=");
}

TEST(SmtpCompose, EncodedWordsNeverSplitACharacterAndStayShort) {
    // The frame of an encoded word takes 12 of its 75 characters, and of the 63 left base64 can
    // use 60, which carry 45 bytes. The units é and 😀, two and four bytes long, do not divide 45
    // evenly, so cutting by byte count would split them.
    for (const std::string unit : {"é", "€", "😀", "aé", "a"}) {
        std::string text;
        while (text.size() < 200) text += unit;
        text += "\x01";  // forces encoding even for the ASCII case
        SCOPED_TRACE(unit);
        const std::string words = smtp::encoded_words(text);
        std::size_t at = 0;
        while (at < words.size()) {
            auto end = words.find(' ', at);
            if (end == std::string::npos) end = words.size();
            const std::string word = words.substr(at, end - at);
            EXPECT_LE(word.size(), 75u);
            // Each word is decoded by itself, since the joined comparison after the loop would not
            // notice a character split between two words.
            EXPECT_TRUE(valid_utf8(decode_words(word))) << word;
            at = end + 1;
        }
        EXPECT_EQ(decode_words(words), text);
    }
}

TEST(SmtpCompose, LongHeadersFoldAtBlanksOnly) {
    std::vector<Mailbox> many;
    std::string value;
    for (int i = 0; i < 12; ++i) {
        if (!value.empty()) value += ", ";
        // The shapes repeat every three entries: a quoted name for i = 0, an encoded one for i =
        // 1, the address alone for i = 2. Folding thus meets blanks inside quotes, between encoded
        // words and between mailboxes.
        value += smtp::format_mailbox(
            Mailbox{i % 3 == 0 ? std::optional<std::string>("Person Number " + std::to_string(i)) :
                    i % 3 == 1 ? std::optional<std::string>("Zoë Ünïcode " + std::to_string(i)) : std::nullopt,
                    "person" + std::to_string(i) + "@example.test"});
    }
    const std::string line = smtp::header_line("To", value);
    ASSERT_TRUE(line.ends_with("\r\n"));
    // Folding may only insert CRLF in front of blanks that are already there, so taking the CRLFs
    // out has to give back the exact value.
    EXPECT_EQ(unfold(line), "To: " + value + "\r\n");
    std::size_t start = 0;
    int lines = 0;
    for (std::size_t eol; (eol = line.find("\r\n", start)) != std::string::npos; start = eol + 2, ++lines) {
        const std::string l = line.substr(start, eol - start);
        EXPECT_LE(l.size(), 76u) << l;
        if (lines > 0) {
            EXPECT_EQ(l[0], ' ');
        }
        // A quoted name is never cut: quotes pair up on every line.
        EXPECT_EQ(std::count(l.begin(), l.end(), '"') % 2, 0) << l;
    }
    EXPECT_GT(lines, 4);

    // A word longer than the line stays whole on a line of its own.
    const std::string long_word(120, 'x');
    EXPECT_EQ(smtp::header_line("In-Reply-To", "<a@b> " + long_word), "In-Reply-To: <a@b>\r\n " + long_word + "\r\n");
    // A raw word too long for any header line is encoded, so it can be
    // spread over lines.
    const std::string huge(1200, 'k');
    const std::string subject = smtp::header_line("Subject", smtp::encode_subject("Re: " + huge));
    EXPECT_TRUE(unfold(subject).starts_with("Subject: Re: =?utf-8?b?"));
    // Cuts off "Subject: Re: ", 13 characters, and the final CRLF, 2 more, hence the 15. What is
    // left are encoded words with blanks between them, as decode_words() expects.
    EXPECT_EQ(decode_words(unfold(subject).substr(13, unfold(subject).size() - 15)), huge);
    for (std::size_t s = 0, e; (e = subject.find("\r\n", s)) != std::string::npos; s = e + 2) EXPECT_LE(e - s, 76u);

    // Runs of blanks unfold to the same runs.
    const std::string spaced = "a" + std::string(80, ' ') + "b";
    // Eighty blanks exceed a line of 76, and wherever the folds fall, no blank may be added or
    // lost.
    EXPECT_EQ(unfold(smtp::header_line("Subject", spaced)), "Subject: " + spaced + "\r\n");
}

TEST(SmtpCompose, BodyEncodings) {
    // A lone LF, a lone CR and a CRLF each count as one line break. After the d come LF, LF, CR
    // and CRLF, hence four CRLFs in the result.
    EXPECT_EQ(smtp::normalize_line_endings("a\nb\rc\r\nd\n\n\r\r\n"), "a\r\nb\r\nc\r\nd\r\n\r\n\r\n\r\n");

    // A line has room for 76 characters including the "=" of a soft break, so 100 letters split
    // into 75 and 25. Blanks and tabs at the end of a line or text are escaped because transport
    // may strip them there. The é after 74 letters needs six characters, which would make 80, so
    // it moves down whole.
    const struct {
        std::string in;
        std::string out;
    } qp[] = {
        {"a=b", "a=3Db"},
        {"trailing \r\nblank\t", "trailing=20\r\nblank=09"},
        {"inner blank stays", "inner blank stays"},
        {std::string(100, 'a'), std::string(75, 'a') + "=\r\n" + std::string(25, 'a')},
        // The escapes of one character stay together across a soft break.
        {std::string(74, 'a') + "é", std::string(74, 'a') + "=\r\n=C3=A9"},
        {"caf\xc3\xa9\r\n", "caf=C3=A9\r\n"},
        {std::string("nul\0", 4), "nul=00"},
    };
    for (const auto& c : qp) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(smtp::encode_quoted_printable(c.in), c.out);
    }

    EXPECT_EQ(smtp::encode_base64_lines(""), "");
    EXPECT_EQ(smtp::encode_base64_lines("hello"), "aGVsbG8=");
    // Six set bits are the last base64 letter, '/'. 120 bytes make 160 of them, broken into 76, 76
    // and 8, with no CRLF after the last line.
    const std::string b64 = smtp::encode_base64_lines(std::string(120, '\xff'));
    EXPECT_EQ(b64, std::string(76, '/') + "\r\n" + std::string(76, '/') + "\r\n" + std::string(8, '/'));
}

// The whole message, byte for byte, for each body form.
TEST(SmtpCompose, ExactMessages) {
    // The Message-ID is built from the first token, tok1, and the domain of this address; a
    // multipart message then uses tok2 for its boundary.
    const Mailbox ann{"Ann", "ann@example.test"};
    // ASCII text goes as 7bit, text with a few accents as quoted-printable, and mostly non-ASCII
    // text as base64: the nine bytes of 日本語 take 12 characters there instead of 27. A lone body
    // that lacks a final line break gets one, but a part inside multipart/alternative does not, as
    // the CRLF before the boundary belongs to the boundary. Content-Transfer-Encoding precedes
    // MIME-Version for a lone text and follows Content-Type for html and for parts.
    const struct {
        const char* name;
        smtp::OutgoingMessage message;
        std::string raw;
    } cases[] = {
        {"text only, every header",
         {.from = ann,
          .subject = "Hello",
          .to = {{"Bob Builder", "bob@example.test"}, {std::nullopt, "carl@example.test"}},
          .cc = {{std::nullopt, "dora@example.test"}},
          .bcc = {{"Hidden", "eve@example.test"}},
          .in_reply_to = "<orig@example.test>",
          .text = "Hi Bob,\nsee you.\n"},
         "From: Ann <ann@example.test>\r\n"
         "Subject: Hello\r\n"
         "To: \"Bob Builder\" <bob@example.test>, carl@example.test\r\n"
         "Cc: dora@example.test\r\n"
         "In-Reply-To: <orig@example.test>\r\n"
         "Message-ID: <tok1@example.test>\r\n"
         "Content-Transfer-Encoding: 7bit\r\n"
         "MIME-Version: 1.0\r\n"
         "Date: Mon, 14 Dec 2026 18:55:07 +0000\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"
         "Hi Bob,\r\nsee you.\r\n"},
        {"no body, only Cc, no name",
         {.from = {std::nullopt, "ann@example.test"}, .subject = "", .cc = {{std::nullopt, "dora@example.test"}}},
         "From: ann@example.test\r\n"
         "Subject: \r\n"
         "Cc: dora@example.test\r\n"
         "Message-ID: <tok1@example.test>\r\n"
         "Content-Transfer-Encoding: 7bit\r\n"
         "MIME-Version: 1.0\r\n"
         "Date: Mon, 14 Dec 2026 18:55:07 +0000\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"},
        {"non-ASCII text in quoted-printable, unterminated last line",
         {.from = ann, .subject = "Café", .to = {{std::nullopt, "bob@example.test"}}, .text = "Un café ?\nOui."},
         "From: Ann <ann@example.test>\r\n"
         "Subject: =?utf-8?b?Q2Fmw6k=?=\r\n"
         "To: bob@example.test\r\n"
         "Message-ID: <tok1@example.test>\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n"
         "MIME-Version: 1.0\r\n"
         "Date: Mon, 14 Dec 2026 18:55:07 +0000\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"
         "Un caf=C3=A9 ?\r\nOui.\r\n"},
        {"mostly non-ASCII text in base64",
         {.from = ann, .subject = "x", .to = {{std::nullopt, "bob@example.test"}}, .text = "日本語"},
         "From: Ann <ann@example.test>\r\n"
         "Subject: x\r\n"
         "To: bob@example.test\r\n"
         "Message-ID: <tok1@example.test>\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "MIME-Version: 1.0\r\n"
         "Date: Mon, 14 Dec 2026 18:55:07 +0000\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"
         "5pel5pys6Kqe\r\n"},
        {"html only",
         {.from = ann, .subject = "x", .to = {{std::nullopt, "bob@example.test"}}, .html = "<p>Hi</p>"},
         "From: Ann <ann@example.test>\r\n"
         "Subject: x\r\n"
         "To: bob@example.test\r\n"
         "Message-ID: <tok1@example.test>\r\n"
         "MIME-Version: 1.0\r\n"
         "Date: Mon, 14 Dec 2026 18:55:07 +0000\r\n"
         "Content-Type: text/html; charset=utf-8\r\n"
         "Content-Transfer-Encoding: 7bit\r\n"
         "\r\n"
         "<p>Hi</p>\r\n"},
        {"text and html",
         {.from = ann,
          .subject = "x",
          .to = {{std::nullopt, "bob@example.test"}},
          .text = "Hi\n",
          .html = "<p>Grüß Gott, wie geht es?</p>"},
         "From: Ann <ann@example.test>\r\n"
         "Subject: x\r\n"
         "To: bob@example.test\r\n"
         "Message-ID: <tok1@example.test>\r\n"
         "MIME-Version: 1.0\r\n"
         "Date: Mon, 14 Dec 2026 18:55:07 +0000\r\n"
         "Content-Type: multipart/alternative; boundary=\"=_tok2\"\r\n"
         "\r\n"
         "--=_tok2\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Content-Transfer-Encoding: 7bit\r\n"
         "\r\n"
         "Hi\r\n"
         "\r\n"
         "--=_tok2\r\n"
         "Content-Type: text/html; charset=utf-8\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n"
         "\r\n"
         "<p>Gr=C3=BC=C3=9F Gott, wie geht es?</p>\r\n"
         "--=_tok2--\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto composed = smtp::compose(c.message, fixed_env());
        ASSERT_TRUE(composed.has_value()) << composed.error();
        EXPECT_EQ(composed->raw, c.raw);
        EXPECT_EQ(composed->raw.find("Bcc"), std::string::npos);
    }
}

TEST(SmtpCompose, EnvelopeListsToThenCcThenBcc) {
    smtp::OutgoingMessage m{.from = {"Ann", "ann@example.test"},
                            .subject = "s",
                            .to = {{std::nullopt, "t1@x.test"}, {std::nullopt, "t2@x.test"}},
                            .cc = {{std::nullopt, "c1@x.test"}},
                            .bcc = {{"B", "b1@x.test"}, {std::nullopt, "b2@x.test"}}};
    auto composed = smtp::compose(m, fixed_env());
    ASSERT_TRUE(composed.has_value()) << composed.error();
    // The envelope carries bare addresses without display names, and it is where the Bcc
    // recipients have to appear, since the headers leave them out.
    EXPECT_EQ(composed->envelope.from, "ann@example.test");
    EXPECT_EQ(composed->envelope.recipients,
              (std::vector<std::string>{"t1@x.test", "t2@x.test", "c1@x.test", "b1@x.test", "b2@x.test"}));
}

TEST(SmtpCompose, RefusesWhatCannotBeSent) {
    smtp::OutgoingMessage nobody{.from = {std::nullopt, "ann@example.test"}, .subject = "s", .text = "t"};
    auto r = smtp::compose(nobody, fixed_env());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "compose failed: missing destination address, invalid envelope");

    // Names and subjects with line breaks get encoded, but this value goes into its header as it
    // is, so the same bytes have to stop the message. The length 6 keeps the NUL after the five
    // characters of <a@b>.
    for (const std::string& bad :
         std::vector<std::string>{"<a@b>\r\nBcc: x@y", "<a@b>\n", "<a@b>\r", std::string("<a@b>\0", 6)}) {
        smtp::OutgoingMessage m{.from = {std::nullopt, "ann@example.test"},
                                .subject = "s",
                                .to = {{std::nullopt, "bob@example.test"}},
                                .in_reply_to = bad};
        auto refused = smtp::compose(m, fixed_env());
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "compose failed: In-Reply-To must not contain a carriage return, line feed or NUL");
    }
}

TEST(SmtpCompose, BoundaryAvoidsTheBodies) {
    smtp::OutgoingMessage m{.from = {std::nullopt, "ann@example.test"},
                            .subject = "s",
                            .to = {{std::nullopt, "bob@example.test"}},
                            .text = "quoting --=_tok2 in the text",
                            .html = "<p>x</p>"};
    auto composed = smtp::compose(m, fixed_env());
    ASSERT_TRUE(composed.has_value()) << composed.error();
    // The Message-ID uses tok1. The next candidate, =_tok2, occurs in the text after two dashes,
    // where it could pass for a boundary, so tok3 is taken.
    EXPECT_NE(composed->raw.find("boundary=\"=_tok3\""), std::string::npos) << composed->raw;
}

TEST(SmtpCompose, DotStuffing) {
    // A line that starts with a dot gets one more, since the server takes a dot alone on a line as
    // the end of the data; that end marker is then appended. The dot in "b." is left alone.
    EXPECT_EQ(smtp::dot_stuff(".a\r\nb.\r\n.\r\n..\r\n"), "..a\r\nb.\r\n..\r\n...\r\n.\r\n");
    EXPECT_EQ(smtp::dot_stuff("x\r\n"), "x\r\n.\r\n");
}

// What a real mail reader makes of the composed bytes.
TEST(SmtpCompose, AMailParserReadsBackWhatWasGiven) {
    const std::string long_subject =
        "Ünïcödé subject that goes on and on — with “quotes”, emoji 😀😀 and enough length to need folding twice";
    // The 300 letters force soft line breaks, the equals signs have to be escaped, and the leading
    // dot must come through single, because stuffing belongs to sending and not to composing.
    const std::string text = "First line\nSecond line with é and =equals=\n.leading dot\n" + std::string(300, 'w') + "\n";
    const std::string html = "<p>Hällo</p>\n<p>" + std::string(200, 'h') + "</p>";
    smtp::OutgoingMessage m{.from = {"Zoë d'Arc", "zoe@example.test"},
                            .subject = long_subject,
                            .to = {{"Smith, Ann", "ann@example.test"}, {"Bob \"B\" Builder", "bob@example.test"}},
                            .cc = {{std::nullopt, "carl@example.test"}},
                            .bcc = {{std::nullopt, "hidden@example.test"}},
                            .in_reply_to = "<parent.1@example.test>",
                            .text = text,
                            .html = html};
    auto composed = smtp::compose(m, smtp::system_compose_env());
    ASSERT_TRUE(composed.has_value()) << composed.error();
    if (getenv("SHOW_RAW")) std::cerr << composed->raw;
    for (const char c : composed->raw) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "8-bit byte in the message";

    auto run = run_process({"/usr/bin/python3", testsupport::fixture("smtp/parse-message.py")},
                           {.input = composed->raw, .timeout = std::chrono::seconds(30)});
    ASSERT_TRUE(run.has_value()) << run.error();
    ASSERT_TRUE(run->success()) << run->err;
    const Json parsed = Json::parse(run->out);
    EXPECT_EQ(parsed["subject"], long_subject);
    EXPECT_EQ(parsed["from"], "Zoë d'Arc <zoe@example.test>");
    // The comma is part of the first name. Sent raw and unquoted, it would have made the parser
    // see one address too many.
    EXPECT_EQ(parsed["to"], "\"Smith, Ann\" <ann@example.test>, \"Bob \\\"B\\\" Builder\" <bob@example.test>");
    EXPECT_EQ(parsed["cc"], "carl@example.test");
    EXPECT_TRUE(parsed["bcc"].is_null());
    EXPECT_EQ(parsed["inReplyTo"], "<parent.1@example.test>");
    EXPECT_TRUE(parsed["messageId"].get<std::string>().ends_with("@example.test>"));
    EXPECT_EQ(parsed["contentType"], "multipart/alternative");
    ASSERT_EQ(parsed["parts"].size(), 2u);
    EXPECT_EQ(parsed["parts"][0]["type"], "text/plain");
    EXPECT_EQ(parsed["parts"][1]["type"], "text/html");
    // The texts arrive with CRLF line endings; the CRLF before a boundary is
    // the boundary's.
    EXPECT_EQ(parsed["parts"][0]["text"], smtp::normalize_line_endings(text));
    EXPECT_EQ(parsed["parts"][1]["text"], smtp::normalize_line_endings(html));
    // A lenient parser can return the right texts from a malformed message, so its list of defects
    // has to be empty as well.
    EXPECT_TRUE(parsed["defects"].empty()) << parsed["defects"].dump();
}

}  // namespace
