// The IMAP commands against the scripted fake server: exact wire lines,
// session reuse, retries, dropped connections and injected refusals.
#include "imap_test_support.hpp"
#include "mail/imap_commands.hpp"
#include "mail/imap_mailbox_commands.hpp"
#include "mail/imap_message_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace mail;
using namespace imaptest;

namespace {

// UID 4 is sequence number 1 in the default INBOX. Its subject, Four, is what the reconnect test
// looks for to prove that the message came back after the dropped connection.
const std::string MESSAGE_4 =
    "From: Anna <anna@example.org>\r\nTo: bob@example.net\r\nSubject: Four\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
    "Message-ID: <four@example.org>\r\n\r\nBody four\r\n";
// A multipart message of 256 bytes, the size expected in the result records. Its second part is
// base64: AAEC decodes to the three bytes 0, 1 and 2, which is why the attachment is expected with
// size 3 and contents [0,1,2]. A changed character here has to be followed in those expectations.
const std::string MESSAGE_7 =
    "From: carol@example.net\r\nSubject: Seven\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nSeven\r\n"
    "--b\r\nContent-Type: application/octet-stream; name=\"x.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "AAEC\r\n--b--\r\n";
// The smallest message: no From, To or Date, so the result records show an empty address, null
// names and ids, and an empty date. It is 23 bytes long: 13 for the subject text, 4 for two line
// ends, 4 for the body and 2 for the last line end.
const std::string MESSAGE_9 = "Subject: Nine\r\n\r\nnine\r\n";

// Builds the default server script, in which UIDs 4, 7 and 9 sit at sequence numbers 1, 2 and 3.
// The gaps between the UIDs make a mix-up of the two numberings visible: a list of all three goes
// out as FETCH 1:3, while a fetch of one message names UID 7.
Json inbox_script(Json extra = Json::object()) {
    Json script = {
        {"mailboxes",
         {{"INBOX",
           Json::array({{{"uid", 4}, {"flags", Json::array({"\\Seen"})}, {"message", MESSAGE_4}},
                        {{"uid", 7}, {"flags", Json::array({"\\Flagged", "$Work"})}, {"message", MESSAGE_7}},
                        {{"uid", 9}, {"flags", Json::array()}, {"message", MESSAGE_9}}})},
          {"Archive", Json::array()},
          {"Other", Json::array()}}},
    };
    // Merges at the top level alone: a key in extra replaces the whole default value. Passing
    // "mailboxes" therefore drops Archive and Other as well as the three INBOX messages, while
    // "rules" or "capability" leaves the mailboxes as they are.
    for (auto& [k, v] : extra.items()) script[k] = v;
    return script;
}

// The session pool is shared by the whole process, so it is emptied on both sides of a test. A
// session left over from an earlier one would change the number of LOGIN lines, the tags, and
// whether a failing command gets a second attempt.
class ImapFake : public ::testing::Test {
protected:
    void SetUp() override { clear_pool(); }
    void TearDown() override { clear_pool(); }
};

// Turns a result into one comparable text: a fixed ok marker on success, else the error itself. A
// failed expectation then prints the real error instead of a bare false. The value is never
// touched, so any T will do, void included.
template <typename T>
std::string error_of(const std::expected<T, std::string>& r) {
    return r ? std::string("<ok>") : r.error();
}

}  // namespace

// All steps run on one session, so the tags go on from a1 to a20 and each step depends on the
// mailbox the earlier ones left selected. Inserting, removing or reordering a step shifts the tags
// of those after it and may add or remove a SELECT.
TEST_F(ImapFake, WireLinesOfEveryCommand) {
    FakeImap server(inbox_script());
    const auto account = server.account();
    const std::vector<std::string> none;

    // One command and the exact lines it may put on the wire. A few numbers follow from the
    // script: with three messages a limit of 50 asks for 1:3 and a limit of 1 for 3:3, the last
    // one, and the APPEND literal is announced as {18} because the text is 12 + 4 + 2 bytes long.
    struct Step {
        std::function<std::string()> run;  // "" on success, else the error
        std::vector<std::string> wire;
    } steps[] = {
        {[&] { return error_of(native_imap_list_mailboxes(account)); },
         {"C: a1 LOGIN \"user\" \"secret\"", "C: a2 LIST \"\" *"}},
        {[&] { return error_of(native_imap_list_messages(account, "INBOX", 50)); },
         {"C: a3 SELECT \"INBOX\"", "C: a4 FETCH 1:3 (UID FLAGS RFC822.SIZE RFC822.HEADER)"}},
        // The message list selects every time; the other commands only when
        // another mailbox is cached.
        {[&] { return error_of(native_imap_list_messages(account, "INBOX", 1)); },
         {"C: a5 SELECT \"INBOX\"", "C: a6 FETCH 3:3 (UID FLAGS RFC822.SIZE RFC822.HEADER)"}},
        {[&] { return error_of(native_imap_fetch_message(account, "INBOX", "7")); },
         {"C: a7 UID FETCH 7 (UID FLAGS RFC822.SIZE BODY.PEEK[])"}},
        {[&] { return error_of(native_imap_fetch_attachment(account, "INBOX", "7", "att-1")); },
         {"C: a8 UID FETCH 7 (UID BODY.PEEK[])"}},
        {[&] { return error_of(native_imap_store_flags(account, "INBOX", {"4", "7"}, {"\\Seen"}, {"\\Flagged"})); },
         {"C: a9 UID STORE 4,7 +FLAGS (\\Seen)", "C: a10 UID STORE 4,7 -FLAGS (\\Flagged)"}},
        {[&] { return error_of(native_imap_store_flags(account, "INBOX", {"9"}, {"\\Answered", "$Label1"}, {})); },
         {"C: a11 UID STORE 9 +FLAGS (\\Answered $Label1)"}},
        {[&] { return error_of(native_imap_store_flags(account, "INBOX", {"9"}, {}, {})); }, {}},
        {[&] { return error_of(native_imap_expunge(account, "INBOX")); }, {"C: a12 EXPUNGE"}},
        {[&] { return error_of(native_imap_move(account, "INBOX", {"9"}, "Archive")); },
         {"C: a13 UID MOVE 9 \"Archive\""}},
        // Only entries that are exactly "\Seen" survive, once each.
        {[&] { return error_of(native_imap_append(account, "Archive", "Subject: new\r\n\r\nhi", {"\\Seen", "\\Flagged", "\\seen", "\\Seen"})); },
         {"C: a14 APPEND \"Archive\" (\\Seen \\Seen) {18}", "L: b'Subject: new\\r\\n\\r\\nhi'", "C: "}},
        {[&] { return error_of(native_imap_append(account, "Archive", "x", {})); },
         {"C: a15 APPEND \"Archive\" () {1}", "L: b'x'", "C: "}},
        {[&] { return error_of(native_imap_create_mailbox(account, "Say \"hi\" \\ there")); },
         {"C: a16 CREATE \"Say \\\"hi\\\" \\\\ there\""}},
        {[&] { return error_of(native_imap_rename_mailbox(account, "Say \"hi\" \\ there", "Archive/Projects")); },
         {"C: a17 RENAME \"Say \\\"hi\\\" \\\\ there\" \"Archive/Projects\""}},
        {[&] { return error_of(native_imap_delete_mailbox(account, "Archive/Projects")); },
         {"C: a18 DELETE \"Archive/Projects\""}},
        // DELETE forgot the selection, so INBOX is selected again.
        {[&] { return error_of(native_imap_expunge(account, "INBOX")); }, {"C: a19 SELECT \"INBOX\"", "C: a20 EXPUNGE"}},
    };
    int i = 0;
    for (auto& step : steps) {
        // The trace counts from 0, so step 7 is the flag update with nothing to add or remove,
        // which must succeed without sending a line.
        SCOPED_TRACE("step " + std::to_string(i++));
        EXPECT_EQ(step.run(), "<ok>");
        // Taking the log also empties it, so each step is compared with its own lines. It has to
        // be taken even for a step that sends nothing, or stray lines would be blamed on the next
        // step.
        EXPECT_EQ(wire(server.take_log()), step.wire);
    }
}

// Checks the JSON that callers of the named commands receive, where the step table above looks at
// the lines sent. The dumps are compared as text, so a missing, extra or differently typed field
// fails the test.
TEST_F(ImapFake, ResultRecords) {
    // The rule's text fits the full message fetch but not the attachment fetch, whose line goes on
    // with BODY.PEEK after UID. The injected line reports new flags for sequence number 1, which
    // is UID 4; they must not show up in the record of UID 7.
    FakeImap server(inbox_script({{"rules", Json::array({{{"command", "UID FETCH 7 (UID FLAGS"},
                                                          // a flag update of another message first
                                                          {"before", "* 1 FETCH (FLAGS (\\Seen \\Answered))\r\n"}}})}}));
    const Json account = account_json(server.account());

    auto list = call("native_imap_list_messages", {{"account", account}, {"mailbox", "INBOX"}, {"limit", 2u}});
    ASSERT_TRUE(list) << list.error();
    // A limit of 2 keeps the two newest messages and lists them newest first: 9, then 7, with 4
    // left out. The sizes are those of the complete messages, 23 and 256 bytes, not of the headers
    // that were fetched.
    EXPECT_EQ(list->dump(), Json::parse(R"([
      {"uid":"9","subject":"Nine","from":{"name":null,"email":""},"to":[],"cc":[],"date":"","messageId":null,
       "inReplyTo":null,"flags":[],"size":23},
      {"uid":"7","subject":"Seven","from":{"name":null,"email":"carol@example.net"},"to":[],"cc":[],"date":"",
       "messageId":null,"inReplyTo":null,"flags":["\\Flagged","$Work"],"size":256}
    ])").dump());

    auto full = call("native_imap_fetch_message", {{"account", account}, {"mailbox", "INBOX"}, {"uid", "7"}});
    ASSERT_TRUE(full) << full.error();
    // The raw field must be the unchanged message text, so the expected value is made by dumping
    // MESSAGE_7 as a JSON string, which escapes its quotes and line ends. The attachment part has
    // no Content-Disposition header and is expected as inline, and its size is counted after
    // base64 decoding.
    EXPECT_EQ(full->dump(), Json::parse(R"({
      "header":{"uid":"7","subject":"Seven","from":{"name":null,"email":"carol@example.net"},"to":[],"cc":[],
                "date":"","messageId":null,"inReplyTo":null,"flags":["\\Flagged","$Work"],"size":256},
      "text":"Seven","html":null,"raw":)" + Json(MESSAGE_7).dump() + R"(,
      "attachments":[{"partId":"att-1","contentType":"application/octet-stream","filename":"x.bin","size":3,
                      "disposition":"inline"}]
    })").dump());

    auto bytes = call("native_imap_fetch_attachment",
                      {{"account", account}, {"mailbox", "INBOX"}, {"uid", "7"}, {"partId", "att-1"}});
    ASSERT_TRUE(bytes) << bytes.error();
    // Attachment bytes cross the JSON border as an array of numbers, not as base64 text.
    EXPECT_EQ(bytes->dump(), "[0,1,2]");

    auto boxes = call("native_imap_list_mailboxes", {{"account", account}});
    ASSERT_TRUE(boxes) << boxes.error();
    EXPECT_EQ(boxes->dump(), Json::parse(R"([
      {"name":"INBOX","path":"INBOX","attributes":[],"delimiter":"/"},
      {"name":"Archive","path":"Archive","attributes":[],"delimiter":"/"},
      {"name":"Other","path":"Other","attributes":[],"delimiter":"/"}])").dump());

    for (const char* name : {"native_imap_expunge"}) {
        auto r = call(name, {{"account", account}, {"mailbox", "INBOX"}});
        ASSERT_TRUE(r) << r.error();
        // A command with no result of its own answers JSON null on success.
        EXPECT_TRUE(r->is_null());
    }
}

// Mailbox names pass through undecoded, so the first one keeps its modified UTF-7 form. Two
// attributes do change: \Noselect and \Noinferiors, in whatever case they arrive here, come out as
// \NoSelect and \NoInferiors, while \HasNoChildren and \Sent stay as sent. A NIL delimiter becomes
// null.
TEST_F(ImapFake, MailboxListKeepsServerTextsAndAttributeSpelling) {
    // The "list" key supplies the LIST answers word for word. The third one sends its name as a
    // literal: {5} covers exactly A, a space, a quote, B and a quote, so the quotes belong to the
    // name and need no escaping.
    FakeImap server(inbox_script({{"list", Json::array({"* LIST (\\Noselect \\HasNoChildren) \"/\" Entw&APw-rfe",
                                                        "* LIST (\\NoSelect \\Noinferiors \\Sent) NIL \"Sent Items\"",
                                                        "* LIST () \".\" {5}\r\nA \"B\""})}}));
    auto boxes = call("native_imap_list_mailboxes", {{"account", account_json(server.account())}});
    ASSERT_TRUE(boxes) << boxes.error();
    EXPECT_EQ(boxes->dump(), Json::parse(R"([
      {"name":"Entw&APw-rfe","path":"Entw&APw-rfe","attributes":["\\NoSelect","\\HasNoChildren"],"delimiter":"/"},
      {"name":"Sent Items","path":"Sent Items","attributes":["\\NoSelect","\\NoInferiors","\\Sent"],"delimiter":null},
      {"name":"A \"B\"","path":"A \"B\"","attributes":[],"delimiter":"."}])").dump());
}

// The pool must tell sessions apart by password and by port as well as by user, or a command could
// run with the rights of a login its caller never made.
TEST_F(ImapFake, PoolReusesOneSessionPerAccountAndPassword) {
    FakeImap server(inbox_script());
    FakeImap second(inbox_script());
    const auto account = server.account();

    ASSERT_TRUE(native_imap_fetch_message(account, "INBOX", "4"));
    ASSERT_TRUE(native_imap_fetch_message(account, "INBOX", "7"));
    ASSERT_TRUE(native_imap_list_mailboxes(account));
    auto log = server.take_log();
    EXPECT_EQ(count(log, "LOGIN"), 1);
    // Both fetches use INBOX, so the second one relies on the remembered selection, and LIST needs
    // none. Three commands therefore cost one LOGIN and one SELECT.
    EXPECT_EQ(count(log, "SELECT"), 1);

    // Another password never rides on the session the first one opened.
    auto other_password = account;
    // Only the password differs from the pooled session. If the pool did not compare it, the next
    // LIST would ride on the open session and succeed with a wrong password.
    other_password.password = "other";
    EXPECT_EQ(error_of(native_imap_list_mailboxes(other_password)),
              "IMAP login failed: No Response: Authentication failed.");
    log = server.take_log();
    EXPECT_EQ(count(log, "LOGIN \"user\" \"other\""), 1);
    // The refused login ends the command before its own line is sent.
    EXPECT_EQ(count(log, "LIST"), 0);
    ASSERT_TRUE(native_imap_list_mailboxes(account));
    EXPECT_EQ(count(server.take_log(), "LOGIN"), 0) << "the first password's session is still pooled";

    // The same user on another port is another session.
    ASSERT_TRUE(native_imap_list_mailboxes(second.account()));
    EXPECT_EQ(count(second.take_log(), "LOGIN"), 1);
    ASSERT_TRUE(native_imap_list_mailboxes(account));
    EXPECT_EQ(count(server.take_log(), "LOGIN"), 0);
}

TEST_F(ImapFake, DroppedIdleConnectionIsReplacedSilently) {
    FakeImap server(inbox_script());
    const auto account = server.account();
    ASSERT_TRUE(native_imap_fetch_message(account, "INBOX", "4"));
    server.take_log();
    // The pooled session stays in the pool and does not know yet that its connection is gone. The
    // next command finds out when it uses it.
    server.drop_connections();

    auto r = native_imap_fetch_message(account, "INBOX", "4");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->header.subject, "Four");
    const auto log = server.take_log();
    // Raw log entries begin with the connection number, which wire() leaves out. The 2 shows that
    // this is the second connection, and the tag starts again at a1.
    EXPECT_EQ(count(log, "2 C: a1 LOGIN"), 1);
    EXPECT_EQ(count(log, "2 C: a2 SELECT \"INBOX\""), 1) << "a new session has nothing selected";
}

// The number of attempts depends on the pool. A command that takes a pooled session gets a second
// try on a new login, since the old session may have gone stale; a command that had to log in
// itself fails at once. Each part below therefore takes care whether something is pooled before it
// starts.
TEST_F(ImapFake, FailuresOnAPooledSessionAreRetriedOnceOnAFreshOne) {
    FakeImap server(inbox_script());
    const auto account = server.account();

    // No pooled session: one attempt.
    EXPECT_EQ(error_of(native_imap_list_messages(account, "Nope", 10)),
              "IMAP SELECT Nope failed: No Response: Mailbox doesn't exist: Nope");
    auto log = server.take_log();
    EXPECT_EQ(count(log, "SELECT"), 1);
    // A session whose command failed is logged out and not put back into the pool.
    EXPECT_EQ(count(log, "LOGOUT"), 1);

    // Pooled: the first failure is swallowed, the second one's text returned.
    ASSERT_TRUE(native_imap_list_mailboxes(account));
    server.take_log();
    EXPECT_EQ(error_of(native_imap_fetch_message(account, "Nope", "4")),
              "IMAP SELECT Nope failed: No Response: Mailbox doesn't exist: Nope");
    log = server.take_log();
    EXPECT_EQ(count(log, "SELECT \"Nope\""), 2);
    // The first SELECT ran on the session pooled just above, whose own LOGIN was cleared from the
    // log. The one LOGIN counted here belongs to the second attempt.
    EXPECT_EQ(count(log, "LOGIN"), 1);
    // Both the pooled session and its replacement ended in a failure, so both are logged out. That
    // leaves the pool empty, which the single FETCH expected next relies on.
    EXPECT_EQ(count(log, "LOGOUT"), 2);

    EXPECT_EQ(error_of(native_imap_fetch_message(account, "INBOX", "99")), "message not found");
    EXPECT_EQ(count(server.take_log(), "UID FETCH 99"), 1) << "nothing was pooled after the failure";
    ASSERT_TRUE(native_imap_list_mailboxes(account));
    EXPECT_EQ(error_of(native_imap_fetch_message(account, "INBOX", "99")), "message not found");
    // The same missing UID now costs two FETCH lines, because the LIST before it left a session in
    // the pool. A message that isn't there counts as a failure like any other and is looked for
    // again on a fresh session.
    EXPECT_EQ(count(server.take_log(), "UID FETCH 99"), 2);

    // An empty uid sends no FETCH at all.
    EXPECT_EQ(error_of(native_imap_fetch_message(account, "INBOX", "")), "message not found");
    EXPECT_EQ(count(server.take_log(), "FETCH"), 0);
    // Message 7 has one attachment, att-1. Part ids are compared as text and not as numbers, so
    // att-01 in the next check is not another way to write att-1.
    EXPECT_EQ(error_of(native_imap_fetch_attachment(account, "INBOX", "7", "att-2")), "attachment part 'att-2' not found");
    EXPECT_EQ(error_of(native_imap_fetch_attachment(account, "INBOX", "7", "att-01")),
              "attachment part 'att-01' not found");
}

// Covers how a refusal turns into the error text: the command, then No Response or Bad Response,
// then the server's words. A leading response code is cut off, so "[ALREADYEXISTS] Mailbox exists"
// leaves "Mailbox exists". APPEND is the exception and gives a fixed text in place of the
// server's.
TEST_F(ImapFake, InjectedRefusalsBecomeTheCause) {
    FakeImap server(inbox_script({{"rules", Json::array({
                                                {{"command", "LIST"}, {"action", "bad"}, {"text", "Error in IMAP command LIST: nope"}},
                                                {{"command", "CREATE"}, {"action", "no"}, {"text", "[ALREADYEXISTS] Mailbox exists"}},
                                                {{"command", "APPEND"}, {"action", "no"}, {"text", "[TRYCREATE] no"}},
                                                {{"command", "EXPUNGE"}, {"action", "no"}, {"text", "read-only"}},
                                                {{"command", "UID STORE"}, {"action", "no"}, {"text", "read-only"}},
                                                {{"command", "RENAME"}, {"action", "no"}, {"text", "nope"}},
                                                {{"command", "DELETE"}, {"action", "no"}, {"text", "nope"}},
                                            })}}));
    const auto account = server.account();
    // The three flag updates differ on purpose. With flags to add and to remove, the refused
    // +FLAGS is reported and ends the command; with flags to remove alone, -FLAGS is reported.
    struct Case {
        std::function<std::string()> run;
        std::string error;
    } cases[] = {
        {[&] { return error_of(native_imap_list_mailboxes(account)); },
         "IMAP LIST failed: Bad Response: Error in IMAP command LIST: nope"},
        {[&] { return error_of(native_imap_create_mailbox(account, "Archive")); },
         "IMAP CREATE Archive failed: No Response: Mailbox exists"},
        {[&] { return error_of(native_imap_append(account, "INBOX", "x", {})); },
         "IMAP APPEND to INBOX failed: Could not append mail to mailbox"},
        {[&] { return error_of(native_imap_expunge(account, "INBOX")); }, "IMAP EXPUNGE failed: No Response: read-only"},
        {[&] { return error_of(native_imap_store_flags(account, "INBOX", {"4"}, {"\\Seen"}, {"\\Flagged"})); },
         "IMAP STORE +FLAGS failed: No Response: read-only"},
        {[&] { return error_of(native_imap_store_flags(account, "INBOX", {"4"}, {}, {"\\Flagged"})); },
         "IMAP STORE -FLAGS failed: No Response: read-only"},
        {[&] { return error_of(native_imap_store_flags(account, "INBOX", {}, {"\\Seen"}, {})); },
         "IMAP STORE +FLAGS failed: No Response: read-only"},
        {[&] { return error_of(native_imap_rename_mailbox(account, "A", "B")); },
         "IMAP RENAME A -> B failed: No Response: nope"},
        {[&] { return error_of(native_imap_delete_mailbox(account, "A")); }, "IMAP DELETE A failed: No Response: nope"},
    };
    // Each case fails and so leaves no pooled session, which means that the next one logs in
    // afresh and makes a single attempt. That is why the count below expects the empty set once
    // and not twice.
    for (auto& c : cases) EXPECT_EQ(c.run(), c.error);
    // The empty uid list still goes out as an (empty) set.
    EXPECT_EQ(count(server.take_log(), "UID STORE  +FLAGS (\\Seen)"), 1);
}

// IMAP commands end at a line break and split at spaces, so a uid such as "4\r\nA1 DELETE INBOX"
// would otherwise carry a second command to the server. The input has to be checked before the
// first line goes out, not line by line.
TEST_F(ImapFake, ForbiddenInputIsRefusedBeforeAnythingIsSent) {
    FakeImap server(inbox_script());
    const auto account = server.account();
    ASSERT_TRUE(native_imap_list_mailboxes(account));
    server.take_log();
    // The errors repeat the input unchanged, so some expected texts contain real line breaks. The
    // name with a zero byte is built with its length, 3, because a plain C string would end after
    // the a. The third case has a good flag to add and a bad one to remove: the bad one must stop
    // the command before +FLAGS is sent.
    struct Case {
        std::function<std::string()> run;
        std::string error;
    } cases[] = {
        {[&] { return error_of(native_imap_fetch_message(account, "IN\nBOX", "4")); },
         "IMAP SELECT IN\nBOX failed: Invalid character in input: '\\n'"},
        {[&] { return error_of(native_imap_create_mailbox(account, std::string("a\0b", 3))); },
         "IMAP CREATE " + std::string("a\0b", 3) + " failed: Invalid character in input: '\\0'"},
        {[&] { return error_of(native_imap_store_flags(account, "INBOX", {"4"}, {"\\Seen"}, {"\\Flagged) \\Seen"})); },
         "IMAP STORE -FLAGS failed: Invalid flag in input: \"\\\\Flagged) \\\\Seen\""},
        {[&] { return error_of(native_imap_store_flags(account, "INBOX", {"4\r\nA1 DELETE INBOX"}, {"\\Seen"}, {})); },
         "IMAP STORE +FLAGS failed: Invalid character in input: '\\r'"},
        {[&] { return error_of(native_imap_move(account, "INBOX", {"1:*"}, "Arch\rive")); },
         "IMAP UID COPY to Arch\rive failed: Invalid character in input: '\\r'"},
        {[&] { return error_of(native_imap_move(account, "INBOX", {"4 7"}, "Archive")); },
         "IMAP UID COPY to Archive failed: Invalid character in input: ' '"},
        {[&] { return error_of(native_imap_fetch_attachment(account, "INBOX", "4 (BODY[])", "att-1")); },
         "IMAP UID FETCH failed: Invalid character in input: ' '"},
        {[&] { return error_of(native_imap_rename_mailbox(account, "A", "B\nC")); },
         "IMAP RENAME A -> B\nC failed: Invalid character in input: '\\n'"},
        {[&] { return error_of(native_imap_append(account, "IN\rBOX", "x", {})); },
         "IMAP APPEND to IN\rBOX failed: Invalid character in input: '\\r'"},
    };
    for (auto& c : cases) EXPECT_EQ(c.run(), c.error);
    const auto log = server.take_log();
    // SELECT is in the list too: a bad uid or flag must be found before the mailbox is even
    // selected.
    for (const char* verb : {"SELECT", "STORE", "COPY", "MOVE", "FETCH", "CREATE", "RENAME", "APPEND"})
        EXPECT_EQ(count(log, verb), 0) << verb;
}

// The opposite of the retry rule: once the server has accepted one line of a command, running the
// whole command again could apply that part twice. The failure is then returned at once, even
// though a pooled session was used.
TEST_F(ImapFake, AcknowledgedChangesAreNeverRepeated) {
    // The two rules break different commands at their second change. For UID 4 the copy goes
    // through and setting \Deleted is refused; for UID 7 the +FLAGS goes through and the
    // connection closes at -FLAGS.
    FakeImap server(inbox_script({{"capability", "IMAP4rev1 UIDPLUS"},
                                  {"rules", Json::array({{{"command", "UID STORE 4 +FLAGS (\\Deleted)"},
                                                          {"action", "no"}, {"text", "quota"}},
                                                         {{"command", "UID STORE 7 -FLAGS"},
                                                          {"action", "close"}}})}}));
    const auto account = server.account();
    // A session must be in the pool first. Without one a failure would not be retried in any case,
    // and the checks below would pass without proving anything.
    ASSERT_TRUE(native_imap_list_mailboxes(account));
    server.take_log();

    // The copy was accepted; marking the originals fails: reported at once,
    // or the message would be copied twice.
    EXPECT_EQ(error_of(native_imap_move(account, "INBOX", {"4"}, "Archive")),
              "IMAP STORE \\Deleted failed: No Response: quota");
    auto log = server.take_log();
    EXPECT_EQ(count(log, "UID COPY 4 \"Archive\""), 1);
    // A retry would have needed a fresh session, so the missing LOGIN shows, along with the single
    // COPY, that none was tried.
    EXPECT_EQ(count(log, "LOGIN"), 0);

    // +FLAGS was accepted, then the connection died during -FLAGS.
    ASSERT_TRUE(native_imap_list_mailboxes(account));
    server.take_log();
    EXPECT_EQ(error_of(native_imap_store_flags(account, "INBOX", {"7"}, {"\\Seen"}, {"\\Flagged"})),
              "IMAP STORE -FLAGS failed: Connection Lost");
    log = server.take_log();
    EXPECT_EQ(count(log, "+FLAGS"), 1);
    // Not even a lost connection brings a retry here, although the same loss before the first
    // acknowledged line would.
    EXPECT_EQ(count(log, "LOGIN"), 0);
}

TEST_F(ImapFake, UnacknowledgedWorkIsRetriedOnAFreshSession) {
    // The first connection dies before answering the APPEND and the STORE:
    // nothing was acknowledged, so each command runs again and succeeds.
    FakeImap server(inbox_script({{"rules", Json::array({{{"command", "APPEND"}, {"conn", 1}, {"action", "swallow"}},
                                                         {{"command", "UID STORE"}, {"conn", 2}, {"action", "close"}}})}}));
    const auto account = server.account();
    ASSERT_TRUE(native_imap_list_mailboxes(account));
    auto r = native_imap_append(account, "Archive", "Subject: twice\r\n\r\n", {});
    EXPECT_TRUE(r) << r.error();
    auto log = server.take_log();
    EXPECT_EQ(count(log, "APPEND"), 2);
    // The lost completion made the server store it twice; that is the price
    // of a retry when the answer never came.
    auto archive = native_imap_list_messages(account, "Archive", 10);
    ASSERT_TRUE(archive) << archive.error();
    // The swallowed APPEND was carried out although its answer was withheld, so the repeated one
    // adds a second copy.
    EXPECT_EQ(archive->size(), 2u);

    r = native_imap_store_flags(account, "INBOX", {"4"}, {"\\Flagged"}, {});
    EXPECT_TRUE(r) << r.error();
    log = server.take_log();
    EXPECT_EQ(count(log, "UID STORE 4 +FLAGS (\\Flagged)"), 2);
}

// A server without MOVE gets copy, mark as deleted, expunge. With UIDPLUS the expunge can name the
// moved UIDs; without it, plain EXPUNGE removes whatever is marked in the mailbox, including
// messages that were marked before the move.
TEST_F(ImapFake, MoveFallbackExpungesOnlyTheMovedMessagesWithUidplus) {
    for (const bool uidplus : {true, false}) {
        SCOPED_TRACE(uidplus ? "with UIDPLUS" : "without UIDPLUS");
        // Both rounds run inside one test, so the fixture does not empty the pool between them.
        clear_pool();
        FakeImap server(inbox_script({{"capability", uidplus ? "IMAP4rev1 UIDPLUS" : "IMAP4rev1"},
                                      // Capabilities are asked for when LOGIN does not tell them.
                                      {"login_capability", false}}));
        const auto account = server.account();
        // Message 9 was marked deleted by the user and not expunged.
        ASSERT_TRUE(native_imap_store_flags(account, "INBOX", {"9"}, {"\\Deleted"}, {}));
        server.take_log();

        auto r = native_imap_move(account, "INBOX", {"4", "7"}, "Archive");
        ASSERT_TRUE(r) << r.error();
        // The move starts at a4 because LOGIN, SELECT and the STORE for message 9 took a1 to a3.
        // UID MOVE is tried first and refused, and CAPABILITY is asked for only when the kind of
        // expunge has to be chosen.
        std::vector<std::string> expected = {
            "C: a4 UID MOVE 4,7 \"Archive\"", "C: a5 UID COPY 4,7 \"Archive\"",
            "C: a6 UID STORE 4,7 +FLAGS (\\Deleted)", "C: a7 CAPABILITY",
            uidplus ? "C: a8 UID EXPUNGE 4,7" : "C: a8 EXPUNGE"};
        EXPECT_EQ(wire(server.take_log()), expected);

        auto inbox = native_imap_list_messages(account, "INBOX", 10);
        ASSERT_TRUE(inbox) << inbox.error();
        // Message 9 is the difference: it survives UID EXPUNGE 4,7 but goes with the plain
        // EXPUNGE, so one message or none is left in INBOX.
        EXPECT_EQ(inbox->size(), uidplus ? 1u : 0u);
        auto archive = native_imap_list_messages(account, "Archive", 10);
        ASSERT_TRUE(archive) << archive.error();
        EXPECT_EQ(archive->size(), 2u);
    }
}

TEST_F(ImapFake, RenameAndDeleteForgetTheSelectedMailbox) {
    FakeImap server(inbox_script());
    const auto account = server.account();
    ASSERT_TRUE(native_imap_fetch_message(account, "INBOX", "4"));
    ASSERT_TRUE(native_imap_rename_mailbox(account, "Other", "Other2"));
    ASSERT_TRUE(native_imap_fetch_message(account, "INBOX", "4"));
    ASSERT_TRUE(native_imap_delete_mailbox(account, "Other2"));
    ASSERT_TRUE(native_imap_fetch_message(account, "INBOX", "4"));
    // One SELECT for each fetch. The remembered selection is dropped after a rename and after a
    // delete even though INBOX was not the mailbox they named.
    EXPECT_EQ(count(server.take_log(), "SELECT \"INBOX\""), 3);
}

TEST_F(ImapFake, FailedSelectForgetsTheCachedMailbox) {
    // A failed SELECT leaves the server with nothing selected, so the cache
    // must not keep naming the old mailbox.
    FakeImap server(inbox_script());
    // Logs in directly and wraps the client by hand, so that no pool and no retry stands between
    // the test and the selection cache.
    auto client = imap_login(server.account());
    ASSERT_TRUE(client) << client.error();
    // The second member is the cached mailbox name; nullopt means that nothing is selected on this
    // session yet.
    PooledImap imap{std::move(*client), std::nullopt};
    ASSERT_TRUE(imap.ensure_selected("INBOX"));
    ASSERT_TRUE(imap.ensure_selected("INBOX"));
    EXPECT_EQ(error_of(imap.ensure_selected("Gone")), "IMAP SELECT Gone failed: No Response: Mailbox doesn't exist: Gone");
    ASSERT_TRUE(imap.ensure_selected("INBOX"));
    // The first call selects INBOX, the second is answered from the cache, and the last one
    // selects again because the failed SELECT in between cleared it.
    EXPECT_EQ(count(server.take_log(), "SELECT \"INBOX\""), 2);
}

// A server may report flag changes of other messages in the middle of an answer. Such lines are
// FETCH responses too, so the reader has to tell them from the ones it asked for, by what they
// contain and by their UID.
TEST_F(ImapFake, UnsolicitedFetchResponsesAreNotMessages) {
    FakeImap server(inbox_script({{"rules", Json::array({{{"command", "FETCH 1:3"},
                                                          {"before", "* 2 FETCH (FLAGS (\\Seen))\r\n"}},
                                                         {{"command", "UID FETCH 9"},
                                                          {"before", "* 1 FETCH (UID 4 FLAGS (\\Deleted))\r\n"}}})}}));
    const auto account = server.account();
    auto list = native_imap_list_messages(account, "INBOX", 10);
    ASSERT_TRUE(list) << list.error();
    // Three, not four: the extra line for sequence number 2 carries flags but no UID and no
    // header, so it makes no list entry.
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].uid, "9");
    EXPECT_EQ((*list)[2].uid, "4");

    auto full = native_imap_fetch_message(account, "INBOX", "9");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->header.subject, "Nine");
    // The line injected before the answer belongs to UID 4. Taking the first FETCH response as the
    // answer would give message 9 the \Deleted flag.
    EXPECT_EQ(full->header.flags, std::vector<std::string>{});
}

// One header that can't be parsed is reported as an error for the entire list; the good message
// beside it is not returned with a gap or an empty entry in place of the other.
TEST_F(ImapFake, UnparsableHeaderFailsTheWholeList) {
    FakeImap server(inbox_script({{"mailboxes", {{"INBOX", Json::array({
                                                               {{"uid", 1}, {"message", "Subject: ok\r\n\r\nx"}},
                                                               {{"uid", 2}, {"message", "\x01\x02 junk\r\n\r\nx"}},
                                                           })}}}}));
    auto r = native_imap_list_messages(server.account(), "INBOX", 10);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("parse header failed: ")) << r.error();
}

// Each block starts its own server and has nothing pooled for it, so the failures come from a
// single attempt. The errors name the stage that was reached: connect, TLS handshake, login or
// SELECT.
TEST_F(ImapFake, ConnectionFailures) {
    ca_dir();
    {
        // A null greeting makes the server say nothing and close. Waiting for the greeting is part
        // of connecting, so the loss is reported as a connect failure and not as a login failure.
        FakeImap server(inbox_script({{"greeting", nullptr}}));
        EXPECT_EQ(error_of(native_imap_list_mailboxes(server.account())),
                  "IMAP connect to 127.0.0.1:" + std::to_string(server.port()) + " failed: Connection Lost");
    }
    {
        // A plain-text server (as on port 143) is still spoken to with TLS.
        FakeImap server(inbox_script({{"mode", "plain"}}));
        const auto r = error_of(native_imap_list_mailboxes(server.account()));
        EXPECT_TRUE(r.starts_with("IMAP connect to 127.0.0.1:" + std::to_string(server.port()) +
                                  " failed: TLS handshake failed: "))
            << r;
    }
    // Both certificates must fail the check in the TLS handshake. Just the start of the error is
    // compared, since the reason after "certificate verify failed" may differ between the two.
    for (const char* cert : {"other-name", "rogue"}) {
        FakeImap server(inbox_script(), cert);
        const auto r = error_of(native_imap_list_mailboxes(server.account()));
        EXPECT_TRUE(r.starts_with("IMAP connect to 127.0.0.1:" + std::to_string(server.port()) +
                                  " failed: TLS handshake failed: certificate verify failed"))
            << r;
        EXPECT_EQ(count(server.take_log(), "LOGIN"), 0) << "no password goes to an unverified server";
    }
    {
        FakeImap server(inbox_script());
        auto account = server.account();
        account.port = 1;
        const auto r = error_of(native_imap_list_mailboxes(account));
        EXPECT_TRUE(r.starts_with("IMAP connect to 127.0.0.1:1 failed: Connection refused")) << r;
        account = server.account("wrong");
        EXPECT_EQ(error_of(native_imap_list_mailboxes(account)), "IMAP login failed: No Response: Authentication failed.");
        // The attempt on port 1 never reached this server, so the one LOGIN comes from the wrong
        // password, which is not tried a second time.
        EXPECT_EQ(count(server.take_log(), "LOGIN"), 1);
    }
    {
        FakeImap server(inbox_script({{"rules", Json::array({{{"command", "SELECT"}, {"action", "close"}}})}}));
        EXPECT_EQ(error_of(native_imap_expunge(server.account(), "INBOX")), "IMAP SELECT INBOX failed: Connection Lost");
    }
}

// On POSIX systems, writing to a connection that the peer has closed raises SIGPIPE, which by
// default ends the process. The append must come back with an error instead. The rule is bound to
// connection 1, so the command after it meets a normal server.
TEST_F(ImapFake, PeerClosingDuringALargeAppendDoesNotEndTheProcess) {
    // The server asks for the literal and hangs up while 8 MiB are on the way.
    FakeImap server(inbox_script({{"rules", Json::array({{{"command", "APPEND"}, {"conn", 1}, {"action", "raw"},
                                                          {"text", "+ go\r\n"}, {"close_after", true}}})}}));
    // The text has to be far larger than the socket buffers. A small one would be handed over
    // completely before the server hangs up, and the write would never meet the closed connection.
    const std::string big = "Subject: big\r\n\r\n" + std::string(8 * 1024 * 1024, 'x');
    auto r = native_imap_append(server.account(), "INBOX", big, {});
    ASSERT_FALSE(r);
    // The cause is left open, because the loss may show up in different ways depending on how far
    // the write had got.
    EXPECT_TRUE(r.error().starts_with("IMAP APPEND to INBOX failed: ")) << r.error();
    // Still alive, and the next command works on a new connection.
    EXPECT_TRUE(native_imap_list_mailboxes(server.account()));
}

TEST_F(ImapFake, KeepAliveSweepNoopsIdleSessionsAndDropsDeadOnes) {
    FakeImap server(inbox_script());
    FakeImap other(inbox_script());
    ASSERT_TRUE(native_imap_fetch_message(server.account(), "INBOX", "4"));
    ASSERT_TRUE(native_imap_list_mailboxes(other.account()));
    server.take_log();
    other.take_log();

    imap_keepalive_sweep();
    // The tags prove that the sweep used the pooled sessions: LOGIN, SELECT and FETCH took a1 to
    // a3 on this server, so NOOP is a4. The other session had sent just LOGIN and LIST, so its
    // NOOP is a3.
    EXPECT_EQ(wire(server.take_log()), std::vector<std::string>{"C: a4 NOOP"});
    EXPECT_EQ(wire(other.take_log()), std::vector<std::string>{"C: a3 NOOP"});

    other.drop_connections();
    imap_keepalive_sweep();
    EXPECT_EQ(count(server.take_log(), "NOOP"), 1);
    {
        // The pool is shared with the keep-alive thread, so its mutex is held while the sessions
        // are counted. The block gives it back before the next command needs the pool.
        std::lock_guard lock(imap_session_pool::POOL.mutex);
        EXPECT_EQ(imap_session_pool::POOL.sessions.size(), 1u);
    }
    // The kept session still has INBOX selected.
    ASSERT_TRUE(native_imap_fetch_message(server.account(), "INBOX", "7"));
    EXPECT_EQ(count(server.take_log(), "SELECT"), 0);
}

// Slow: the real thread's first sweep comes a minute after the first command.
TEST_F(ImapFake, KeepAliveThreadSweepsAfterAMinute) {
    FakeImap server(inbox_script());
    ASSERT_TRUE(native_imap_list_mailboxes(server.account()));
    server.take_log();
    // Read after the command, whose session had already started the minute. The elapsed time can
    // therefore come out slightly below the interval, which is what the two seconds of slack in
    // the last check are for.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> log;
    while (std::chrono::steady_clock::now() - start < IMAP_KEEPALIVE_INTERVAL + std::chrono::seconds(15)) {
        auto more = server.take_log();
        // Every take empties the server's log, so the pieces are gathered here; otherwise a NOOP
        // seen in one round would be gone when the final count is made.
        log.insert(log.end(), more.begin(), more.end());
        if (count(log, "NOOP") > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(count(log, "NOOP"), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, IMAP_KEEPALIVE_INTERVAL - std::chrono::seconds(2));
}

// Slow: a server that stops answering fails the command after the I/O
// time-out instead of holding the GUI thread forever.
TEST_F(ImapFake, SilentServerTimesOut) {
    FakeImap server(inbox_script({{"rules", Json::array({{{"command", "SELECT"}, {"action", "hang"}}})}}));
    const auto start = std::chrono::steady_clock::now();
    // With nothing pooled there is one attempt, so the command lasts about one time-out. On a
    // pooled session a retry could double the wait.
    EXPECT_EQ(error_of(native_imap_expunge(server.account(), "INBOX")), "IMAP SELECT INBOX failed: read timed out");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, IMAP_STREAM_OPTIONS.io_timeout - std::chrono::seconds(1));
    EXPECT_LT(took, IMAP_STREAM_OPTIONS.io_timeout + std::chrono::seconds(20));
}

// ---- what one command may gather -------------------------------------------

TEST_F(ImapFake, ResponseBoundsEndACommandAndTheSession) {
    // The completion line counts as a response: 49 untagged lines and the completion make 50 and
    // pass, while 50 and the completion make 51 and fail. Three NOOPs with 40 lines each also
    // pass, since the count starts again with each command.
    const ImapLimits limits{.responses = 50, .bytes = 4096};
    // A short I/O time-out: a client that tried to read an announced literal
    // past the bound would fail with a time-out instead of the bound's text.
    const StreamOptions options{std::chrono::seconds(10), std::chrono::seconds(5)};
    // 5 characters in front, 113 x and the line end make 120 bytes. Forty of these are 4800 bytes,
    // past the bound of 4096, but only 40 responses, so this case can trip nothing but the byte
    // bound.
    const std::string line_of_120 = "* OK " + std::string(113, 'x') + "\r\n";
    // The two literal cases test when bytes are counted. An announced {5000} must fail on the
    // announcement, as its contents are never sent; two literals of 3000 each fit alone but add up
    // to more than 4096 within one response.
    struct Case {
        const char* what;
        Json rule;
        int noops;           // NOOPs sent, each answered under the rule
        std::string error;   // "" when every NOOP succeeds
    } cases[] = {
        {"49 untagged and the completion", {{"action", "flood"}, {"text", "* OK x\r\n"}, {"count", 49}}, 1, ""},
        {"the bound is per command", {{"action", "flood"}, {"text", "* OK x\r\n"}, {"count", 40}}, 3, ""},
        {"50 untagged and the completion", {{"action", "flood"}, {"text", "* OK x\r\n"}, {"count", 50}}, 1,
         "the server sent more than 50 responses to one command"},
        {"lines past the byte bound", {{"action", "flood"}, {"text", line_of_120}, {"count", 40}}, 1,
         "the server sent more than 4096 bytes in answer to one command"},
        {"a literal past the byte bound, never read",
         {{"action", "raw"}, {"text", "* 1 FETCH (BODY[] {5000}\r\n"}}, 1,
         "the server sent more than 4096 bytes in answer to one command"},
        {"literals of one response add up",
         {{"action", "raw"}, {"text", "* 1 FETCH (BODY[1] {3000}\r\n" + std::string(3000, 'a') + " BODY[2] {3000}\r\n"}},
         1, "the server sent more than 4096 bytes in answer to one command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json rule = c.rule;
        // The cases leave out the command because it is the same for all of them; without it the
        // rule would not be tied to the NOOPs sent below.
        rule["command"] = "NOOP";
        FakeImap server(inbox_script({{"rules", Json::array({rule})}}));
        // Connects without the pool, so that the small limits apply and no retry can hide the
        // first error.
        auto client = ImapClient::connect("localhost", server.port(), options, limits);
        ASSERT_TRUE(client) << client.error();
        ASSERT_TRUE(client->login("user", "secret"));
        std::string error;
        for (int i = 0; i < c.noops && error.empty(); ++i)
            if (auto r = client->noop(); !r) error = r.error();
        EXPECT_EQ(error, c.error);
        // The flag tells a broken bound from other failures, and must stay false when all NOOPs
        // succeeded.
        EXPECT_EQ(client->over_limit(), !c.error.empty());
        if (c.error.empty()) continue;
        // Nothing more is said on a session that was cut off.
        server.take_log();
        // The client closes the session itself after a broken bound. A later command fails at
        // once, and the empty log shows that it sent nothing.
        EXPECT_EQ(error_of(client->noop()), "Connection Lost");
        EXPECT_TRUE(wire(server.take_log()).empty());
    }
}

TEST_F(ImapFake, FloodedCommandIsNotRetriedAndItsSessionIsDropped) {
    // A million untagged lines and the completion are one more than the default bound of 1,000,000
    // responses. The rule works once, so a retry would succeed and hide the error; that makes the
    // retry visible if it ever happens.
    FakeImap server(inbox_script({{"rules", Json::array({{{"command", "LIST"}, {"times", 1}, {"action", "flood"},
                                                          {"text", "* OK flood\r\n"}, {"count", 1'000'000}}})}}));
    const auto account = server.account();
    // Leaves a session in the pool. A failure on a pooled session is normally retried, so this is
    // the case in which the missing retry means something.
    ASSERT_TRUE(native_imap_create_mailbox(account, "Pooled"));
    server.take_log();

    auto r = native_imap_list_mailboxes(account);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "IMAP LIST failed: the server sent more than 1000000 responses to one command");
    EXPECT_EQ(count(server.take_log(), "LOGIN"), 0);
    {
        std::lock_guard lock(imap_session_pool::POOL.mutex);
        // The cut-off session may still have flood lines waiting to be read, which a later command
        // would take for its own answer, so it must not go back into the pool.
        EXPECT_TRUE(imap_session_pool::POOL.sessions.empty());
    }
    ASSERT_TRUE(native_imap_list_mailboxes(account));
    EXPECT_EQ(count(server.take_log(), "LOGIN"), 1);
}

// ---- off the calling thread --------------------------------------------------

namespace {

// Starts a command of the IMAP fragment as the channel does and collects its
// answers, in the order they come, under a label.
class Answers {
public:
    // Looks the command up by its name and returns without waiting for the answer. The callback
    // copies the label but keeps a plain pointer to this object, so the object has to outlive the
    // answers it waits for.
    void start(const std::string& label, std::string_view name, const Json& args) {
        for (const auto& c : imap_commands()) {
            if (c.name != name) continue;
            auto held = std::make_shared<Json>(args);
            c.start(cmd::Call{c.name, held.get(), nullptr, nullptr}, cmd::keys_of(c), [this, label](cmd::Reply r) {
                // Answers may arrive on other threads, and from several commands at once, so the
                // list is changed and read under the mutex.
                std::lock_guard lock(mutex_);
                order_.push_back(label + (r ? " ok" : " " + r.error()));
                changed_.notify_all();
            });
            return;
        }
        // Reached when no name matched, as the loop returns after starting a command. FAIL leaves
        // the function with a plain return, which is why start returns void.
        FAIL() << "no command " << name;
    }
    // The answers once there are `n` of them (or what came within a minute).
    std::vector<std::string> wait_for(std::size_t n) {
        std::unique_lock lock(mutex_);
        // The condition is checked before the first wait, so answers that came earlier are not
        // missed. A time-out is not reported here; the caller sees it as a list that is too short.
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return order_.size() >= n; });
        return order_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> order_;
};

}  // namespace

// Commands of one account wait for each other, while another account is served independently. One
// hung server must neither block the other account nor make the waiting command open a second
// session beside the first.
TEST_F(ImapFake, CommandsOfOneAccountRunInOrderWhileOthersGoOn) {
    // The first connection's LIST never answers until the server drops it.
    FakeImap server(inbox_script({{"rules", Json::array({{{"command", "LIST"}, {"conn", 1}, {"action", "hang"}}})}}));
    FakeImap other_server(inbox_script());
    const Json slow = {{"account", account_json(server.account())}};
    const Json other_user = account_json(other_server.account());
    Answers answers;
    answers.start("slow list", "native_imap_list_mailboxes", slow);
    answers.start("slow create", "native_imap_create_mailbox", {{"account", slow["account"]}, {"name", "Later"}});
    answers.start("other list", "native_imap_list_mailboxes", {{"account", other_user}});
    // Every start returned at once; the other account is served meanwhile.
    EXPECT_EQ(answers.wait_for(1), std::vector<std::string>{"other list ok"});
    // The slow LIST has reached the server and hangs there (on a busy machine
    // its lane may start after the other account is served); the create waits
    // behind it instead of riding a second session beside it.
    int lists = 0;
    int creates = 0;
    // Waits up to 30 seconds, 600 rounds of 50 ms, for the LIST to arrive. The counts are added up
    // because each take empties the log, and CREATE is counted in the same piece so that an early
    // one isn't lost.
    for (int i = 0; i < 600 && lists == 0; ++i) {
        const auto log = server.take_log();
        lists += count(log, "LIST");
        creates += count(log, "CREATE");
        if (lists == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(lists, 1);
    EXPECT_EQ(creates, 0);
    // Frees the hanging LIST. It had no pooled session, so it fails without a retry, and the
    // create then runs on a second connection, where the rule for connection 1 no longer applies.
    server.drop_connections();
    // The vector stands in parentheses because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(answers.wait_for(3), (std::vector<std::string>{"other list ok", "slow list IMAP LIST failed: Connection Lost",
                                                              "slow create ok"}));
    const auto log = wire(server.take_log());
    EXPECT_EQ(count(log, "CREATE"), 1);
}

// The sweep must not hold the pool's mutex while it waits for a NOOP to be answered, or one silent
// server would stop the commands of all accounts.
TEST_F(ImapFake, KeepAliveOfAHungSessionHoldsNoOtherAccount) {
    FakeImap server(inbox_script({{"rules", Json::array({{{"command", "NOOP"}, {"conn", 1}, {"action", "hang"}}})}}));
    // The same server under another user name is a separate account for the pool, so it gets its
    // own connection and does not meet the rule for connection 1.
    auto other = server.account();
    other.username = "other";
    ASSERT_TRUE(native_imap_list_mailboxes(server.account()));
    // Written by the sweep thread and read by the test while that thread is still running, hence
    // atomic.
    std::atomic<bool> swept{false};
    std::thread sweep([&] {
        imap_keepalive_sweep();
        swept = true;
    });
    // The sweep is stuck on the first account's NOOP; the pool still serves
    // the other account, before the NOOP ends.
    for (int i = 0; i < 600 && count(server.take_log(), "NOOP") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // EXPECT and not ASSERT: an early return here would destroy a thread that has not been joined,
    // which ends the process.
    EXPECT_TRUE(native_imap_list_mailboxes(other));
    EXPECT_FALSE(swept);
    // Has to come before the join, which otherwise would wait for the hanging NOOP to time out.
    server.drop_connections();
    sweep.join();
    std::lock_guard lock(imap_session_pool::POOL.mutex);
    EXPECT_EQ(imap_session_pool::POOL.sessions.size(), 1u);  // the other account's
}
