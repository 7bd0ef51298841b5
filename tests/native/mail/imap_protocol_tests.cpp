/*
 * Checks the text layer of the IMAP client without a server: arguments are quoted or refused on
 * the way out, server lines are parsed on the way in, and account records are decoded and turned
 * into keys. Table tests fold each result into one string, so values and error messages share a
 * column. The status, FETCH and LIST parsers have three outcomes: an error, an empty optional for
 * a line of another kind, and a record.
 */
#include "mail/imap_commands.hpp"
#include "mail/imap_mailbox_commands.hpp"
#include "mail/imap_message_commands.hpp"
#include "mail/imap_protocol.hpp"
#include "mail/imap_session_pool.hpp"
#include "support/command_call.hpp"

#include <gtest/gtest.h>

using namespace mail;

namespace {

// Calling error() on a result that holds a value is undefined, so success gets a marker text and
// callers can use this on either outcome.
template <typename T>
std::string error_of(const std::expected<T, std::string>& r) {
    return r ? std::string("<ok>") : r.error();
}

}  // namespace

// CR, LF and NUL are refused instead of escaped, because an IMAP quoted string cannot carry them
// and a line break would end the command early. Quotes and backslashes gain a backslash; UTF-8
// passes unchanged.
TEST(ImapArguments, QuotedStrings) {
    struct Case {
        // A std::string because one case has a NUL inside: built with length 3 it keeps all three
        // bytes, where a C string would stop after the a.
        std::string in;
        std::string out;  // the wire form, or the error
    } cases[] = {
        {"INBOX", "\"INBOX\""},
        {"", "\"\""},
        {"Say \"hi\"", "\"Say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"Entw&APw-rfe", "\"Entw&APw-rfe\""},
        {"Grüße", "\"Grüße\""},
        {"a\nb", "Invalid character in input: '\\n'"},
        {"a\rb", "Invalid character in input: '\\r'"},
        {std::string("a\0b", 3), "Invalid character in input: '\\0'"},
    };
    for (const auto& c : cases) {
        auto r = imap_quote(c.in);
        EXPECT_EQ(r ? *r : r.error(), c.out) << c.in;
    }
}

// The set check names the first character it refuses, so "4\r\n" is reported for its CR, and it
// names a whole UTF-8 character rather than one byte of it.
TEST(ImapArguments, SequenceSetsAndFlags) {
    struct Case {
        std::string in;
        std::string error;  // "" when accepted
    } sets[] = {
        {"4", ""},
        {"4,7", ""},
        {"1:*", ""},
        {"", ""},  // an empty set is the caller's business (FETCH sends nothing)
        {"4 7", "Invalid character in input: ' '"},
        {"4\t7", "Invalid character in input: '\\t'"},
        {"4\r\n", "Invalid character in input: '\\r'"},
        {"4)", "Invalid character in input: ')'"},
        {"1 (BODY[])", "Invalid character in input: ' '"},
        {"é", "Invalid character in input: 'é'"},
    };
    for (const auto& c : sets) {
        auto r = check_sequence_set(c.in);
        EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.in;
    }
    // Flags are refused in two ways: a control character is named by itself, while another
    // malformed flag is quoted whole with its backslashes doubled. The control character wins, as
    // "\Seen" with a newline shows.
    Case flags[] = {
        {"\\Seen", ""},
        {"\\Flagged", ""},
        {"$Forwarded", ""},
        {"Junk", ""},
        {"\\Seen\n", "Invalid character in input: '\\n'"},
        {std::string("\\Seen\0", 6), "Invalid character in input: '\\0'"},
        {"\\Seen)", "Invalid flag in input: \"\\\\Seen)\""},
        {"\\Seen \\Deleted", "Invalid flag in input: \"\\\\Seen \\\\Deleted\""},
        {"\\", "Invalid flag in input: \"\\\\\""},
        {"", "Invalid flag in input: \"\""},
        {"\\*", "Invalid flag in input: \"\\\\*\""},
        {"{5}", "Invalid flag in input: \"{5}\""},
        {"Grüße", "Invalid flag in input: \"Grüße\""},
    };
    for (const auto& c : flags) {
        auto r = check_flag(c.in);
        EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.in;
    }
}

// Status words match in either letter case, as "bad" shows. An unknown word after a tag is an
// error, while untagged data and a continuation line give "none".
TEST(ImapResponses, StatusResponses) {
    struct Case {
        std::string in;
        std::string expected;  // tag|status|code|text, "-" for none, or the error
    } cases[] = {
        {"a1 OK Logged in\r\n", "a1|0|-|Logged in"},
        {"a2 NO [NONEXISTENT] Mailbox doesn't exist: X\r\n", "a2|1||NONEXISTENT|Mailbox doesn't exist: X"},
        {"a3 bad Error in IMAP command\r\n", "a3|2|-|Error in IMAP command"},
        {"a4 OK\r\n", "a4|0|-|"},
        {"* OK [CAPABILITY IMAP4rev1 UIDPLUS] ready\r\n", "*|0||CAPABILITY IMAP4rev1 UIDPLUS|ready"},
        {"* BYE Logging out\r\n", "*|3|-|Logging out"},
        {"* 3 EXISTS\r\n", "none"},
        {"+ go ahead\r\n", "none"},
        {"a5 MAYBE something\r\n", "Unable to parse status response"},
        {"garbage\r\n", "Unable to parse status response"},
        {"a6 NO caf\xe9\r\n", "a6|1|-|caf\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        auto r = parse_status_response(c.in);
        std::string got;
        if (!r) got = r.error();
        else if (!*r) got = "none";
        else {
            // A code brings a bar of its own: a2 gives "a2|1||NONEXISTENT|..." and a1, without a
            // code, gives "a1|0|-|Logged in". The number is the enum value, so reordering the
            // status enum breaks this table.
            const auto& s = **r;
            got = s.tag + "|" + std::to_string(static_cast<int>(s.status)) + "|" + (s.code.empty() ? "-" : "|" + s.code) +
                  "|" + s.text;
        }
        EXPECT_EQ(got, c.expected) << c.in;
    }
}

TEST(ImapResponses, FetchResponses) {
    // The 14 octets of the literal are the ten of "Subject: x" plus two CRLF pairs; the
    // parenthesis after them closes the FETCH list.
    auto r = parse_fetch_response(
        "* 12 FETCH (UID 40 FLAGS (\\Seen $Forwarded) RFC822.SIZE 1234 RFC822.HEADER {14}\r\nSubject: x\r\n\r\n)\r\n");
    ASSERT_TRUE(r && *r) << error_of(r);
    EXPECT_EQ((*r)->seq, 12u);
    EXPECT_EQ((*r)->uid, 40u);
    EXPECT_EQ((*r)->flags, (std::vector<std::string>{"\\Seen", "$Forwarded"}));
    EXPECT_EQ((*r)->size, 1234u);
    EXPECT_EQ((*r)->header, "Subject: x\r\n\r\n");

    // Literals may hold anything, parentheses and CRLF included; items the
    // program never asks for are skipped.
    r = parse_fetch_response(
        "* 1 FETCH (INTERNALDATE \"17-Jul-1996 02:44:25 -0700\" MODSEQ (12) BODY[] {9}\r\n) (\r\n\"{3}"
        " ENVELOPE (NIL \"s\" ((\"a\" NIL \"b\" \"c\")) NIL NIL NIL NIL NIL NIL NIL) UID 7)\r\n");
    ASSERT_TRUE(r && *r) << error_of(r);
    // The nine octets are ") (", a CRLF, a quote and "{3}". That "{3}" is data; read as another
    // literal marker it would swallow what follows, UID 7 included.
    EXPECT_EQ((*r)->body, ") (\r\n\"{3}");
    EXPECT_EQ((*r)->uid, 7u);
    // Without a FLAGS item the field stays unset, while FLAGS () below gives an empty list, so
    // unknown flags and no flags remain distinct.
    EXPECT_FALSE((*r)->flags);

    r = parse_fetch_response("* 2 FETCH (BODY[TEXT] \"quoted \\\"text\\\"\" RFC822.HEADER NIL FLAGS ())\r\n");
    ASSERT_TRUE(r && *r) << error_of(r);
    EXPECT_EQ((*r)->text, "quoted \"text\"");
    EXPECT_FALSE((*r)->header);
    EXPECT_EQ((*r)->flags, std::vector<std::string>{});

    EXPECT_FALSE(*parse_fetch_response("* 3 EXISTS\r\n"));
    EXPECT_FALSE(*parse_fetch_response("* OK [UIDNEXT 5] FETCH later\r\n"));
    // In turn: no parenthesised list, a UID that is no number, a literal announcing 20 octets with
    // 8 left, and a list that is not closed.
    for (const char* bad : {"* 1 FETCH UID 4\r\n", "* 1 FETCH (UID x)\r\n", "* 1 FETCH (BODY[] {20}\r\nshort)\r\n",
                            "* 1 FETCH (UID 4\r\n"}) {
        auto b = parse_fetch_response(bad);
        EXPECT_EQ(error_of(b), "Encountered unexpected parse response") << bad;
    }
}

// Names keep their wire form, so Entw&APw-rfe is not decoded. A name that is not UTF-8 is an
// error, unlike the text of a status response, since a name with replaced characters would no
// longer match the server's mailbox.
TEST(ImapResponses, ListResponses) {
    struct Case {
        std::string in;
        std::string expected;  // attributes|delimiter|name, or the error
    } cases[] = {
        {"* LIST (\\HasNoChildren) \"/\" INBOX\r\n", "\\HasNoChildren|/|INBOX"},
        {"* LIST (\\Noselect \\HasChildren) \".\" \"Sent Items\"\r\n", "\\Noselect \\HasChildren|.|Sent Items"},
        {"* LIST () NIL \"a \\\"b\\\" \\\\c\"\r\n", "|NIL|a \"b\" \\c"},
        {"* LIST (\\Marked) \"/\" {8}\r\nweird\r\n\"\r\n", "\\Marked|/|weird\r\n\""},
        {"* LIST (\\Sent) \"/\" Entw&APw-rfe\r\n", "\\Sent|/|Entw&APw-rfe"},
        {"* LIST () \"/\" \"caf\xe9\"\r\n", "Unable to parse data as UTF-8 text"},
        {"* LIST \"/\" INBOX\r\n", "Encountered unexpected parse response"},
        {"* LSUB () \"/\" INBOX\r\n", "none"},
    };
    for (const auto& c : cases) {
        auto r = parse_list_response(c.in);
        std::string got;
        if (!r) got = r.error();
        else if (!*r) got = "none";
        else {
            std::string attrs;
            for (const auto& a : (*r)->attributes) attrs += (attrs.empty() ? "" : " ") + a;
            got = attrs + "|" + (*r)->delimiter.value_or("NIL") + "|" + (*r)->name;
        }
        EXPECT_EQ(got, c.expected) << c.in;
    }
}

TEST(ImapResponses, ExistsCapabilitiesAndLiteralMarkers) {
    EXPECT_EQ(parse_exists("* 172 EXISTS\r\n"), 172u);
    EXPECT_EQ(parse_exists("* 0 exists\r\n"), 0u);
    EXPECT_FALSE(parse_exists("* 3 RECENT\r\n"));
    // Does not fit 32 bits, so the result is empty rather than a wrapped count.
    EXPECT_FALSE(parse_exists("* 99999999999 EXISTS\r\n"));
    EXPECT_EQ(parse_capability_response("* CAPABILITY IMAP4rev1 uidplus MOVE\r\n"),
              (std::vector<std::string>{"IMAP4REV1", "UIDPLUS", "MOVE"}));
    EXPECT_EQ(parse_capability_code("CAPABILITY IMAP4rev1 UIDPLUS"),
              (std::vector<std::string>{"IMAP4REV1", "UIDPLUS"}));
    EXPECT_FALSE(parse_capability_code("CAPABILITYX"));
    EXPECT_FALSE(parse_capability_code("READ-WRITE"));
    EXPECT_EQ(trailing_literal_size("* 1 FETCH (BODY[] {123}"), 123u);
    EXPECT_EQ(trailing_literal_size("* 1 FETCH (BODY[] {123+}\r\n"), 123u);
    EXPECT_EQ(trailing_literal_size("* LIST () \"/\" {0}"), 0u);
    EXPECT_FALSE(trailing_literal_size("* OK done"));
    EXPECT_FALSE(trailing_literal_size("* OK {abc}"));
    EXPECT_FALSE(trailing_literal_size("* OK {}"));
}

// The set runs from exists - limit + 1 to exists: 100 messages with limit 20 start at 81. Limit 0
// acts as 1, and a limit above the message count starts at 1 instead of wrapping below zero.
TEST(ImapMessages, NewestMessagesSet) {
    struct Case {
        std::uint32_t exists, limit;
        const char* set;
    } cases[] = {
        {3, 50, "1:3"},      {100, 20, "81:100"}, {100, 1, "100:100"},     {100, 0, "100:100"},
        {100, 100, "1:100"}, {100, 101, "1:100"}, {5, UINT32_MAX, "1:5"}, {UINT32_MAX, 2, "4294967294:4294967295"},
    };
    for (const auto& c : cases) EXPECT_EQ(newest_messages_set(c.exists, c.limit), c.set) << c.exists << " " << c.limit;
}

// The match is by exact spelling: \Noselect becomes \NoSelect, but \NOSELECT stays as it came.
TEST(ImapMailboxes, AttributeTexts) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"\\Noinferiors", "\\NoInferiors"}, {"\\Noselect", "\\NoSelect"}, {"\\Marked", "\\Marked"},
        {"\\Unmarked", "\\Unmarked"},       {"\\NoSelect", "\\NoSelect"}, {"\\NOSELECT", "\\NOSELECT"},
        {"\\HasChildren", "\\HasChildren"}, {"\\Sent", "\\Sent"},
    };
    for (const auto& c : cases) EXPECT_EQ(name_attr_to_string(c.in), c.out);
}

// An object is read by field name and its unknown fields are ignored; an array is read by position
// and needs four elements. Port 70000 is above 65535 and is refused, not cut down.
TEST(ImapAccount, DecodesObjectOrArray) {
    struct Case {
        const char* json;
        std::string expected;  // host|port|user|password, or the error
    } cases[] = {
        {R"({"host":"h","port":993,"username":"u","password":"p","extra":1})", "h|993|u|p"},
        {R"(["h", 143, "u", "p"])", "h|143|u|p"},
        {R"(["h", 143, "u"])", "invalid length 3, expected struct ImapAccountArgs with 4 elements"},
        {R"({"host":"h","port":993,"password":"p"})", "missing field `username`"},
        {R"({"host":"h","port":70000,"username":"u","password":"p"})", "invalid value: integer `70000`, expected u16"},
        {R"("h")", "invalid type: string \"h\", expected struct ImapAccountArgs"},
    };
    for (const auto& c : cases) {
        ImapAccountArgs a;
        auto r = decode_value(Json::parse(c.json), a);
        const std::string got =
            r ? a.host + "|" + std::to_string(a.port) + "|" + a.username + "|" + a.password : r.error();
        EXPECT_EQ(got, c.expected) << c.json;
    }
}

TEST(ImapAccount, FieldGivenTwiceIsRefusedBeforeAnyConnection) {
    // The arguments go in as text so that both host fields reach the decoder. The expected error
    // comes from decoding, so nothing has to listen on port 1.
    const auto r = testsupport::call_text(
        imap_commands(), "native_imap_list_mailboxes",
        R"({"account":{"host":"a","host":"b","port":1,"username":"u","password":"p"}})");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid args `account` for command `native_imap_list_mailboxes`: duplicate field `host`");
}

TEST(ImapAccount, KeySeparatesHostPortUserAndPassword) {
    const ImapAccountArgs base{"h", 993, "u", "p"};
    const std::string key = imap_account_key(base);
    // The eight bytes are h, NUL, 993, NUL, u, NUL. The separators keep neighbouring fields apart:
    // without them host "h9" with port 93 would read like "h" with 993.
    EXPECT_TRUE(key.starts_with(std::string("h\0" "993\0u\0", 8))) << key;
    EXPECT_EQ(key.find("p", 8), std::string::npos) << "the password must not be in the key";
    EXPECT_EQ(imap_account_key(base), key);
    // Each account differs from the base in one field, so a key that ignored port, password, user
    // or host would fail here.
    for (const ImapAccountArgs& other : {ImapAccountArgs{"h", 143, "u", "p"}, ImapAccountArgs{"h", 993, "u", "q"},
                                         ImapAccountArgs{"h", 993, "v", "p"}, ImapAccountArgs{"g", 993, "u", "p"}})
        EXPECT_NE(imap_account_key(other), key);
}
