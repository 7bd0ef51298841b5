// The eleven IMAP commands end to end against a real Dovecot, through the
// command binding as the channel calls them.
#include "imap_test_support.hpp"
#include "mail/mime_extract.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mail;
using namespace imaptest;

namespace {

// Each test works as a mail user of its own and starts with an empty connection pool, so
// mailboxes, UIDs and sessions do not carry over. `ok` and `error` add the account to the
// arguments, run the command and check that it went the expected way.
class ImapDovecot : public ::testing::Test {
protected:
    void SetUp() override {
        clear_pool();
        account_ = Dovecot::instance().new_user();
    }
    void TearDown() override { clear_pool(); }

    Json account() const { return account_json(account_); }

    // A failure is recorded here and the result is then null, so the test goes on. Commands
    // without a result also return null, which is why the tests can check `is_null` on top.
    Json ok(std::string_view command, Json args) {
        args["account"] = account();
        auto r = call(command, args);
        EXPECT_TRUE(r) << command << ": " << (r ? "" : r.error());
        return r ? *r : Json();
    }
    // The error, without the timing Dovecot appends to its texts
    // (" (0.001 + 0.000 secs).").
    std::string error(std::string_view command, Json args) {
        args["account"] = account();
        auto r = call(command, args);
        EXPECT_FALSE(r) << command << " succeeded: " << (r ? r->dump() : "");
        // An unexpected success yields an empty string, so the caller's comparison with the error
        // text fails as well.
        if (r) return {};
        std::string e = r.error();
        // Cuts only when the text really ends in the timing: "No such box (0.001 + 0.000 secs)."
        // becomes "No such box", while other texts with a bracket stay whole.
        if (const auto at = e.rfind(" ("); at != std::string::npos && e.ends_with(" secs).")) e.erase(at);
        return e;
    }
    Json messages(const std::string& mailbox, std::uint32_t limit = 50) {
        return ok("native_imap_list_messages", {{"mailbox", mailbox}, {"limit", limit}});
    }
    // Mailbox records sorted by name (the server chooses the order).
    Json mailboxes() {
        Json list = ok("native_imap_list_mailboxes", Json::object());
        std::vector<Json> items(list.begin(), list.end());
        std::sort(items.begin(), items.end(),
                  [](const Json& a, const Json& b) { return a["name"].get<std::string>() < b["name"].get<std::string>(); });
        return Json(items);
    }

    ImapAccountArgs account_;
};

std::string corpus(const std::string& name) { return read_file(fixture("mime/" + name)); }

// Keeps the order of the list, so a comparison checks the sorting as well as the content.
std::vector<std::string> uids_of(const Json& list) {
    std::vector<std::string> out;
    for (const auto& h : list) out.push_back(h["uid"].get<std::string>());
    return out;
}

}  // namespace

TEST_F(ImapDovecot, MailboxesAreCreatedListedRenamedAndDeleted) {
    // The parent comes before its child. The last two names check that an encoded name passes
    // through unchanged and that quotes and backslashes, which IMAP must escape in quoted strings,
    // survive the round trip.
    for (const char* name : {"Archive", "Archive/Projects", "Entw&APw-rfe", "Say \"hi\" \\ there"})
        ok("native_imap_create_mailbox", {{"name", name}});
    // The whole record is compared as text, so an additional field or attribute would fail too.
    // Archive reports children because Archive/Projects exists.
    EXPECT_EQ(mailboxes().dump(), Json::parse(R"([
      {"name":"Archive","path":"Archive","attributes":["\\HasChildren"],"delimiter":"/"},
      {"name":"Archive/Projects","path":"Archive/Projects","attributes":["\\HasNoChildren"],"delimiter":"/"},
      {"name":"Entw&APw-rfe","path":"Entw&APw-rfe","attributes":["\\HasNoChildren"],"delimiter":"/"},
      {"name":"INBOX","path":"INBOX","attributes":["\\HasNoChildren"],"delimiter":"/"},
      {"name":"Say \"hi\" \\ there","path":"Say \"hi\" \\ there","attributes":["\\HasNoChildren"],"delimiter":"/"}
    ])").dump());

    EXPECT_EQ(error("native_imap_create_mailbox", {{"name", "Archive"}}),
              "IMAP CREATE Archive failed: No Response: Mailbox already exists");

    // Renaming moves a child within its parent and also takes a source name that needs escaping.
    EXPECT_TRUE(ok("native_imap_rename_mailbox", {{"from", "Archive/Projects"}, {"to", "Archive/Done"}}).is_null());
    EXPECT_TRUE(ok("native_imap_rename_mailbox", {{"from", "Say \"hi\" \\ there"}, {"to", "Plain"}}).is_null());
    EXPECT_TRUE(ok("native_imap_delete_mailbox", {{"name", "Entw&APw-rfe"}}).is_null());
    std::vector<std::string> names;
    for (const auto& m : mailboxes()) names.push_back(m["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Archive", "Archive/Done", "INBOX", "Plain"}));

    EXPECT_EQ(error("native_imap_delete_mailbox", {{"name", "Nope"}}),
              "IMAP DELETE Nope failed: No Response: Mailbox doesn't exist: Nope");
    EXPECT_EQ(error("native_imap_rename_mailbox", {{"from", "Nope"}, {"to", "X"}}),
              "IMAP RENAME Nope -> X failed: No Response: Mailbox doesn't exist: Nope");
}

// The expected records are built by running the same bytes through the MIME code directly, so the
// test shows that the trip through the server changes nothing.
TEST_F(ImapDovecot, MessagesAreAppendedListedAndFetched) {
    const std::string first = corpus("alternative-mixed.eml");
    const std::string second = corpus("latin1-qp.eml");
    const std::string third = corpus("nested-rfc822.eml");
    EXPECT_TRUE(messages("INBOX").empty());
    EXPECT_TRUE(ok("native_imap_append", {{"mailbox", "INBOX"}, {"content", first}, {"flags", {"\\Seen", "\\Flagged"}}})
                    .is_null());
    ok("native_imap_append", {{"mailbox", "INBOX"}, {"content", second}, {"flags", Json::array()}});
    ok("native_imap_append", {{"mailbox", "INBOX"}, {"content", third}, {"flags", {"\\seen"}}});

    Json list = messages("INBOX");
    // The newest message comes first, so list index 0 is UID 3 and index 2 is UID 1.
    EXPECT_EQ(uids_of(list), (std::vector<std::string>{"3", "2", "1"}));
    // The size passed is the full length of the message, as the server would report it.
    auto header_of = [](const std::string& uid, std::vector<std::string> flags, const std::string& bytes) {
        auto m = message_full_from_bytes(uid, std::move(flags), static_cast<std::uint32_t>(bytes.size()), bytes);
        EXPECT_TRUE(m);
        return Json(m->header);
    };
    // The session had INBOX selected when they arrived, so none is \Recent
    // for the SELECT of the list.
    EXPECT_EQ(list[2].dump(), header_of("1", {"\\Seen"}, first).dump());
    EXPECT_EQ(list[2]["subject"], "Quartalsbericht – Q3 und Anhang");
    // Of the flags given on append, only the exact "\Seen" shows up: message 1 was also given
    // "\Flagged" but lists "\Seen" alone, and message 3, given "\seen" in lower case, lists none.
    EXPECT_EQ(list[0].dump(), header_of("3", {}, third).dump());

    EXPECT_EQ(uids_of(messages("INBOX", 1)), std::vector<std::string>{"3"});
    // A limit of 0 acts like 1 and returns the newest message, not an empty list and not all of
    // them.
    EXPECT_EQ(uids_of(messages("INBOX", 0)), std::vector<std::string>{"3"});
    EXPECT_EQ(uids_of(messages("INBOX", 2)), (std::vector<std::string>{"3", "2"}));

    Json full = ok("native_imap_fetch_message", {{"mailbox", "INBOX"}, {"uid", "1"}});
    auto expected = message_full_from_bytes("1", {"\\Seen"}, static_cast<std::uint32_t>(first.size()), first);
    ASSERT_TRUE(expected);
    EXPECT_EQ(full.dump(), Json(*expected).dump());
    EXPECT_EQ(full["attachments"].size(), 2u);

    // Fetching does not mark a message read.
    full = ok("native_imap_fetch_message", {{"mailbox", "INBOX"}, {"uid", "2"}});
    // U+0080 stays a control character; it does not turn into the euro sign that Windows-1252 has
    // at 0x80.
    EXPECT_EQ(full["text"], "Café crème brûlée = 5 \u0080\r\n");
    // Index 1 is UID 2, the message just fetched, and it still has no "\Seen".
    EXPECT_EQ(messages("INBOX")[1]["flags"], Json::array());

    Json bytes = ok("native_imap_fetch_attachment", {{"mailbox", "INBOX"}, {"uid", "1"}, {"partId", "att-2"}});
    ASSERT_EQ(bytes.size(), 776u);
    // Attachments arrive as an array of numbers from 0 to 255. A byte taken as signed would show
    // up here as -1.
    EXPECT_EQ(bytes[255], 255);
    bytes = ok("native_imap_fetch_attachment", {{"mailbox", "INBOX"}, {"uid", "3"}, {"partId", "att-1"}});
    std::string inner;
    // Turns the numbers back into bytes, so that the attached message can be compared with its
    // file exactly.
    for (const auto& b : bytes) inner.push_back(static_cast<char>(b.get<int>()));
    EXPECT_EQ(inner, read_file(fixture("mime/nested-rfc822.inner")));

    // Message 1 has two attachments, att-1 and att-2, so att-3 is the first id past the end.
    EXPECT_EQ(error("native_imap_fetch_attachment", {{"mailbox", "INBOX"}, {"uid", "1"}, {"partId", "att-3"}}),
              "attachment part 'att-3' not found");
    // An unknown UID is no error to the server, so this text has no IMAP prefix, unlike the one
    // for a missing mailbox below.
    EXPECT_EQ(error("native_imap_fetch_message", {{"mailbox", "INBOX"}, {"uid", "99"}}), "message not found");
    EXPECT_EQ(error("native_imap_fetch_message", {{"mailbox", "Nope"}, {"uid", "1"}}),
              "IMAP SELECT Nope failed: No Response: Mailbox doesn't exist: Nope");
    EXPECT_EQ(error("native_imap_append", {{"mailbox", "Nope"}, {"content", "x"}, {"flags", Json::array()}}),
              "IMAP APPEND to Nope failed: Could not append mail to mailbox");
}

TEST_F(ImapDovecot, FlagsMoveAndExpunge) {
    // Appended in this order to a new user's INBOX, the four messages get UIDs 1 to 4.
    for (const char* subject : {"one", "two", "three", "four"})
        ok("native_imap_append", {{"mailbox", "INBOX"},
                                  {"content", std::string("Subject: ") + subject + "\r\n\r\nbody\r\n"},
                                  {"flags", Json::array()}});
    ok("native_imap_create_mailbox", {{"name", "Archive"}});
    // A fresh session, so that no message is \Recent in what follows.
    clear_pool();

    EXPECT_TRUE(ok("native_imap_store_flags", {{"mailbox", "INBOX"}, {"uids", {"1", "2"}},
                                               {"add", {"\\Seen", "\\Flagged", "$Work"}}, {"remove", Json::array()}})
                    .is_null());
    // Removes the flag from message 2 only, to show that message 1 keeps it and that the other
    // flags of message 2 stay.
    ok("native_imap_store_flags",
       {{"mailbox", "INBOX"}, {"uids", {"2"}}, {"add", Json::array()}, {"remove", {"\\Flagged"}}});
    Json list = messages("INBOX");
    // Index 3 is UID 1, since the newest comes first. The flags are listed in another order than
    // they were added in, so the expected order is not that of the request.
    EXPECT_EQ(list[3]["flags"], Json::array({"\\Flagged", "\\Seen", "$Work"}));
    EXPECT_EQ(list[2]["flags"], Json::array({"\\Seen", "$Work"}));
    EXPECT_EQ(list[1]["flags"], Json::array());

    // The bracket would end the flag list inside the STORE command, so the flag is refused. The
    // error shows it quoted, with its backslash doubled.
    EXPECT_EQ(error("native_imap_store_flags",
                    {{"mailbox", "INBOX"}, {"uids", {"1"}}, {"add", {"\\Seen)"}}, {"remove", Json::array()}}),
              "IMAP STORE +FLAGS failed: Invalid flag in input: \"\\\\Seen)\"");

    EXPECT_TRUE(ok("native_imap_move", {{"mailbox", "INBOX"}, {"uids", {"1", "3"}}, {"dest", "Archive"}}).is_null());
    EXPECT_EQ(uids_of(messages("INBOX")), (std::vector<std::string>{"4", "2"}));
    list = messages("Archive");
    ASSERT_EQ(list.size(), 2u);
    // "three" comes first because it was copied after "one" and so has the higher UID in Archive.
    // The subjects are compared because the messages get new UIDs there.
    EXPECT_EQ(list[0]["subject"], "three");
    EXPECT_EQ(list[1]["subject"], "one");

    // Expunge removes what is marked "\Deleted", so UID 4 goes and the unmarked UID 2 stays.
    ok("native_imap_store_flags", {{"mailbox", "INBOX"}, {"uids", {"4"}}, {"add", {"\\Deleted"}}, {"remove", Json::array()}});
    EXPECT_TRUE(ok("native_imap_expunge", {{"mailbox", "INBOX"}}).is_null());
    EXPECT_EQ(uids_of(messages("INBOX")), std::vector<std::string>{"2"});

    // The error names UID COPY, the step of the move that fails when the destination does not
    // exist.
    EXPECT_EQ(error("native_imap_move", {{"mailbox", "INBOX"}, {"uids", {"2"}}, {"dest", "Nope"}}),
              "IMAP UID COPY to Nope failed: No Response: Mailbox doesn't exist: Nope");
}

TEST_F(ImapDovecot, LoginByHostNameAndWrongPassword) {
    Json by_name = account();
    by_name["host"] = "localhost";
    // Uses `call` directly, because `ok` and `error` would replace the changed account with the
    // fixture's own.
    auto r = call("native_imap_list_mailboxes", {{"account", by_name}});
    ASSERT_TRUE(r) << r.error();
    // A new user has INBOX and nothing else.
    EXPECT_EQ(r->size(), 1u);

    Json wrong = account();
    wrong["password"] = "wrong";
    // The login above may have left a session in the pool; with the pool empty, the wrong password
    // has to go through a real login.
    clear_pool();
    r = call("native_imap_list_mailboxes", {{"account", wrong}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "IMAP login failed: No Response: Authentication failed.");

    // An account without a user name is turned down while the arguments are read, so the error
    // names the argument, the command and the field instead of an IMAP step.
    r = call("native_imap_list_mailboxes", {{"account", {{"host", "127.0.0.1"}, {"port", 993u}}}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid args `account` for command `native_imap_list_mailboxes`: missing field `username`");
}
