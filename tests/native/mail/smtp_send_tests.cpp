/*
 * Drives the SMTP client against real sockets: a Python server process with listeners of different
 * behaviour and, for bad input, a local listener that must not be touched. SmtpServer starts the
 * server once per suite and reads the listener ports from its output; afterwards the same output
 * carries one JSON event per line, which events_until() consumes. The tests share that stream, so
 * a test that delivers mail has to read up to its own "message" event or leave it to the next
 * test. Delivery is checked by comparing the file the server stored with the raw message that was
 * sent.
 */
#include "common/command.hpp"
#include "common/json.hpp"
#include "mail/smtp_client.hpp"
#include "mail/smtp_commands.hpp"
#include "mail/smtp_send.hpp"
#include "support/command_call.hpp"
#include "support/fixture_process.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::FixtureProcess;
using namespace std::chrono_literals;

namespace {

// CommandReplyIsTheRawMessage repeats the user and the password inside its JSON text, so a change
// here has to be made there too.
constexpr const char* USER = "sender@example.test";
constexpr const char* PASSWORD = "s3cret pass";

// The DATA of a "message" event, as the server received it.
std::string received(const Json& event) { return testsupport::read_file(event["file"].get<std::string>()); }

// One aiosmtpd process with all its listeners, for the whole suite.
class SmtpServer : public ::testing::Test {
protected:
    // The port of the first listener comes from port(), and seven more lines follow, each a
    // listener name, a blank and a value. All seven have to be read here, because events_until()
    // would try to parse a leftover line as JSON.
    static void SetUpTestSuite() {
        const auto& ca = testsupport::test_ca_dir();
        const std::string out = ca + "/received";
        ::mkdir(out.c_str(), 0700);
        server_ = new FixtureProcess({"/usr/bin/python3", testsupport::fixture("smtp/smtp-server.py"), ca, out});
        ports_["STARTTLS"] = std::to_string(server_->port());
        for (int i = 0; i < 7; ++i) {
            const std::string line = server_->read_line();
            const auto blank = line.find(' ');
            ASSERT_NE(blank, std::string::npos) << "fixture said: " << line;
            // Kept as text because the IMPLICIT465 line carries an address in place of a port
            // number, or "-" when port 465 could not be bound.
            ports_[line.substr(0, blank)] = line.substr(blank + 1);
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static std::uint16_t port(const std::string& listener) {
        return static_cast<std::uint16_t>(std::stoi(ports_.at(listener)));
    }

    // Events the server reported since the last call, up to and including the
    // first of the given kind (or all within a short wait when none comes).
    static std::vector<Json> events_until(const std::string& kind, int timeout_ms = 5000) {
        std::vector<Json> out;
        for (;;) {
            // The timeout counts for each line, not for the whole call, and an empty line means
            // that it ran out. The result can therefore be empty or end with an event of another
            // kind, which callers have to check.
            const std::string line = server_->read_line(timeout_ms);
            if (line.empty()) return out;
            out.push_back(Json::parse(line));
            if (out.back()["event"] == kind) return out;
        }
    }

    static SmtpAccountArgs account(std::uint16_t port, std::string host = "localhost") {
        return {std::move(host), port, USER, PASSWORD};
    }

    // The text is hard to carry: one line starts with a dot, one is a dot alone and would end the
    // data early if sent as it is, and a lone CR has to become a CRLF.
    static SmtpMessageArgs message() {
        SmtpMessageArgs m;
        m.fromName = "Sender Person";
        m.fromEmail = USER;
        m.to = {{std::string("Ann"), "ann@example.test"}};
        m.subject = "Grüße from the tests";
        m.text = "Hello Ann,\n.a line with a leading dot\n.\nbare CR\rend";
        return m;
    }

    static FixtureProcess* server_;
    static std::map<std::string, std::string> ports_;
};
FixtureProcess* SmtpServer::server_ = nullptr;
std::map<std::string, std::string> SmtpServer::ports_;

TEST_F(SmtpServer, StartTlsDeliversExactlyTheRawMessage) {
    auto m = message();
    m.cc = std::vector<MailAddressArg>{{std::nullopt, "carl@example.test"}};
    m.bcc = std::vector<MailAddressArg>{{std::string("Hidden"), "hidden@example.test"}};
    m.html = "<p>Hello <b>Ann</b></p>";
    m.inReplyTo = "<parent@example.test>";
    auto sent = native_smtp_send(account(port("STARTTLS")), m);
    ASSERT_TRUE(sent.has_value()) << sent.error();

    const auto events = events_until("message");
    ASSERT_FALSE(events.empty());
    const Json& msg = events.back();
    ASSERT_EQ(msg["event"], "message");
    EXPECT_EQ(msg["listener"], "starttls");
    // The client doubles leading dots and the server removes them again, so equality here covers
    // the stuffing, the end of the data and the returned copy at once.
    EXPECT_EQ(received(msg), sent->raw);
    EXPECT_EQ(msg["mail_from"], USER);
    EXPECT_EQ(msg["rcpt_tos"], Json::parse(R"(["ann@example.test","carl@example.test","hidden@example.test"])"));
    EXPECT_TRUE(msg["tls"].get<bool>());
    EXPECT_EQ(msg["user"], USER);

    // EHLO in plain text, then again under TLS; AUTH only under TLS.
    std::vector<std::pair<std::string, bool>> ehlos;
    std::vector<std::pair<std::string, bool>> auths;
    for (const auto& e : events) {
        if (e["event"] == "ehlo") ehlos.emplace_back(e["hostname"], e["tls"]);
        if (e["event"] == "auth") auths.emplace_back(e["mechanism"], e["tls"]);
    }
    // The second EHLO is needed because what the server announced before TLS no longer counts once
    // the connection is encrypted. The client names itself by an address literal in brackets.
    EXPECT_EQ(ehlos, (std::vector<std::pair<std::string, bool>>{{"[127.0.0.1]", false}, {"[127.0.0.1]", true}}));
    EXPECT_EQ(auths, (std::vector<std::pair<std::string, bool>>{{"PLAIN", true}}));

    EXPECT_EQ(sent->raw.find("Bcc"), std::string::npos);
    EXPECT_EQ(sent->raw.find("hidden@example.test"), std::string::npos);
    EXPECT_NE(sent->raw.find("\r\nIn-Reply-To: <parent@example.test>\r\n"), std::string::npos);
    EXPECT_EQ(sent->raw.find("References"), std::string::npos);
    EXPECT_NE(sent->raw.find("Subject: =?utf-8?b?"), std::string::npos);
    EXPECT_NE(sent->raw.find("\r\nDate: "), std::string::npos);
}

TEST_F(SmtpServer, Port465SpeaksTlsFromTheFirstByte) {
    // native_smtp_send() ties TLS from the first byte to port number 465, so this listener cannot
    // sit on some other free port. The fixture looks for a loopback address where 465 can be bound
    // and reports that address.
    const std::string address = ports_.at("IMPLICIT465");
    ASSERT_NE(address, "-") << "the fixture could not bind port 465 on any 127.0.0.x address; "
                               "the SMTP tests must run as root (or with CAP_NET_BIND_SERVICE)";
    auto m = message();
    m.to.clear();
    m.cc = std::vector<MailAddressArg>{{std::nullopt, "carl@example.test"}};
    auto sent = native_smtp_send(account(465, address), m);
    ASSERT_TRUE(sent.has_value()) << sent.error();
    const auto events = events_until("message");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["listener"], "implicit465");
    EXPECT_EQ(received(events.back()), sent->raw);
    EXPECT_EQ(sent->raw.find("\r\nTo:"), std::string::npos);
    EXPECT_NE(sent->raw.find("\r\nCc: carl@example.test\r\n"), std::string::npos);
    for (const auto& e : events) {
        if (e["event"] == "ehlo") {
            EXPECT_TRUE(e["tls"].get<bool>());
        }
    }
}

TEST_F(SmtpServer, ImplicitTlsAndAuthLogin) {
    for (const auto& [listener, mechanism] : {std::pair{"IMPLICIT", "PLAIN"}, std::pair{"LOGINONLY", "LOGIN"}}) {
        SCOPED_TRACE(listener);
        // These listeners expect TLS at once but are not reached on port 465, so the relay is
        // built by hand and its port replaced, where native_smtp_send() would have chosen by port.
        auto relay = smtp::make_relay("localhost", smtp::Security::ImplicitTls);
        ASSERT_TRUE(relay.has_value());
        relay->port = port(listener);
        relay->username = USER;
        relay->password = PASSWORD;
        // Goes past compose(): send_message() takes finished bytes and has to carry them over
        // unchanged, here with a dot alone right after the headers.
        const std::string raw = "Subject: x\r\n\r\n.\r\nbody\r\n";
        auto r = smtp::send_message(*relay, {USER, {"ann@example.test"}}, raw);
        ASSERT_TRUE(r.has_value()) << r.error();
        const auto events = events_until("message");
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(received(events.back()), raw);
        // Each auth event overwrites the flag, so the last attempt decides: it must have used the
        // expected mechanism and succeeded.
        bool authenticated = false;
        for (const auto& e : events)
            if (e["event"] == "auth") authenticated = e["mechanism"] == mechanism && e["ok"] == true;
        EXPECT_TRUE(authenticated);
    }
}

TEST_F(SmtpServer, LargeMessagesArriveIntact) {
    auto m = message();
    std::string html;
    // A round adds about 32 bytes, which makes some 94,000 paragraphs, each followed by a line
    // with a single dot. The message is far larger than a usual socket buffer, so a client that
    // stopped after one partial write would lose the rest.
    for (int i = 0; html.size() < 3'000'000; ++i) html += "<p>Zeile " + std::to_string(i) + " — äöü</p>\n.\n";
    m.html = html;
    auto sent = native_smtp_send(account(port("STARTTLS")), m);
    ASSERT_TRUE(sent.has_value()) << sent.error();
    const auto events = events_until("message", 30'000);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(received(events.back()), sent->raw);
}

TEST_F(SmtpServer, ServerAndConnectionFailures) {
    auto wrong_password = account(port("STARTTLS"));
    wrong_password.password = "wrong";
    // Adds the bad recipient after Ann, whose address is accepted elsewhere. One refusal has to
    // stop the whole message, so Ann gets nothing either.
    auto with_rcpt = [](std::string rcpt) {
        auto m = message();
        m.to.push_back({std::nullopt, std::move(rcpt)});
        return m;
    };
    // Replies of the server are quoted with their code, 451 as a transient error and 535 and 550
    // as permanent ones, while a failed TLS handshake is reported as a connection error. A missing
    // STARTTLS offer has to end the attempt, as going on would send the password unencrypted.
    const struct {
        const char* name;
        SmtpAccountArgs account;
        SmtpMessageArgs message;
        std::string error;
    } cases[] = {
        {"no STARTTLS offered", account(port("NOSTARTTLS")), message(),
         "SMTP send failed: the server does not offer STARTTLS"},
        {"certificate for another name, STARTTLS", account(port("WRONGNAMESTARTTLS")), message(),
         "SMTP send failed: Connection error: TLS handshake failed: certificate verify failed: hostname mismatch"},
        {"recipient refused", account(port("STARTTLS")), with_rcpt("refuse@example.test"),
         "SMTP send failed: permanent error (550): 5.1.1 <refuse@example.test>: Recipient address rejected"},
        {"recipient busy", account(port("STARTTLS")), with_rcpt("busy@example.test"),
         "SMTP send failed: transient error (451): 4.3.0 Mailbox busy, try again later"},
        {"wrong password", wrong_password, message(),
         "SMTP send failed: permanent error (535): 5.7.8 Authentication credentials invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = native_smtp_send(c.account, c.message);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
        // Nothing was delivered, and no password went out in the clear.
        for (const auto& e : events_until("message", 500)) {
            // No message is expected, so each row keeps reading until the server has been silent
            // for 500 ms. That also empties the stream before the next row.
            EXPECT_NE(e["event"], "message") << e.dump();
            if (e["event"] == "auth") {
                EXPECT_TRUE(e["tls"].get<bool>()) << e.dump();
            }
        }
    }

    {
        SCOPED_TRACE("certificate for another name, implicit TLS");
        auto relay = smtp::make_relay("localhost", smtp::Security::ImplicitTls);
        relay->port = port("WRONGNAME");
        auto r = smtp::send_message(*relay, {USER, {"ann@example.test"}}, "x\r\n");
        ASSERT_FALSE(r.has_value());
        // send_message() reports the bare error; the "SMTP send failed: " seen in the rows above
        // is put in front by native_smtp_send().
        EXPECT_EQ(r.error(), "Connection error: TLS handshake failed: certificate verify failed: hostname mismatch");
    }
    {
        SCOPED_TRACE("server that never greets");
        auto relay = smtp::make_relay("localhost", smtp::Security::StartTlsRequired);
        relay->port = port("SILENT");
        // The connection itself succeeds and then no greeting arrives, so it is the read that has
        // to give up. The short limit keeps the test quick.
        relay->timeout = 300ms;
        auto r = smtp::send_message(*relay, {USER, {"ann@example.test"}}, "x\r\n");
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "Connection error: read timed out");
    }
    {
        SCOPED_TRACE("nobody listening");
        // Finds a free port: bind to port 0, ask which number the system chose, close the socket
        // again. The socket was never put into the listening state, so a connection to that port
        // is refused.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(probe);
        // The literal address matches the socket above, whereas localhost could also resolve to
        // ::1. Error 111 is ECONNREFUSED on Linux.
        auto r = native_smtp_send(account(ntohs(addr.sin_port), "127.0.0.1"), message());
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "SMTP send failed: Connection error: Connection refused (os error 111)");
    }
}

// A listener nobody accepts on: any connection attempt would show up in its
// queue.
class Tripwire {
public:
    // Port 0 lets the system choose, and getsockname() tells the choice. Once listen() has been
    // called, the kernel completes connections without accept(), so a client would connect and
    // leave an entry in the queue.
    Tripwire() {
        // Non-blocking, or accept() in touched() would wait for a client when nobody has
        // connected.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~Tripwire() { ::close(fd_); }
    std::uint16_t port() const { return port_; }
    // Takes at most one connection from the queue and closes it, so a second one is still reported
    // by the next call. With an empty queue accept() returns -1 at once.
    bool touched() {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return false;
        ::close(c);
        return true;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST(SmtpSend, InvalidInputFailsBeforeAnyConnection) {
    auto base = [] {
        SmtpMessageArgs m;
        m.fromEmail = "ann@example.test";
        m.to = {{std::nullopt, "bob@example.test"}};
        m.cc = std::vector<MailAddressArg>{{std::nullopt, "carl@example.test"}};
        m.bcc = std::vector<MailAddressArg>{{std::nullopt, "dora@example.test"}};
        m.subject = "s";
        return m;
    };
    struct Case {
        const char* name;
        std::function<void(SmtpMessageArgs&)> change;
        std::string error;
    };
    // Addresses are checked in the order From, To, Cc, Bcc and the first bad one is reported,
    // which the early rows show by breaking two at once. The error quotes the address as given,
    // line breaks included. Even balanced angle brackets are refused, since the field takes a bare
    // address. In the last two rows no address is bad, and the message is stopped by compose()
    // with its own error text.
    const Case cases[] = {
        {"bad From wins over all", [](auto& m) { m.fromEmail = "nobody"; m.to[0].email = "x"; },
         "invalid address 'nobody': Missing domain or user"},
        {"To before Cc", [](auto& m) { m.to[0].email = "a@"; (*m.cc)[0].email = "b"; },
         "invalid address 'a@': Missing domain or user"},
        {"Cc before Bcc", [](auto& m) { (*m.cc)[0].email = "no-at-sign"; (*m.bcc)[0].email = "x"; },
         "invalid address 'no-at-sign': Missing domain or user"},
        {"Bcc checked too", [](auto& m) { (*m.bcc)[0].email = "a..b@example.test"; },
         "invalid address 'a..b@example.test': Invalid email user"},
        {"bad domain", [](auto& m) { m.to[0].email = "a@-bad-.test"; },
         "invalid address 'a@-bad-.test': Invalid email domain"},
        {"unbalanced bracket", [](auto& m) { m.to[0].email = "<a@example.test"; },
         "invalid address '<a@example.test': Unbalanced angle bracket"},
        {"balanced brackets", [](auto& m) { m.to[0].email = "<a@example.test>"; },
         "invalid address '<a@example.test>': Invalid input"},
        {"line break", [](auto& m) { m.to[0].email = "a@example.test\r\nRCPT TO:<x@y>"; },
         "invalid address 'a@example.test\r\nRCPT TO:<x@y>': Invalid input"},
        {"blank", [](auto& m) { m.to[0].email = "a b@example.test"; },
         "invalid address 'a b@example.test': Invalid input"},
        {"no recipients", [](auto& m) { m.to.clear(); m.cc.reset(); m.bcc = std::vector<MailAddressArg>{}; },
         "compose failed: missing destination address, invalid envelope"},
        {"In-Reply-To with a line break", [](auto& m) { m.inReplyTo = "<a@b>\r\nBcc: x@y"; },
         "compose failed: In-Reply-To must not contain a carriage return, line feed or NUL"},
    };
    Tripwire tripwire;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = base();
        c.change(m);
        auto r = native_smtp_send({"127.0.0.1", tripwire.port(), "u", "p"}, m);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
        EXPECT_FALSE(tripwire.touched());
    }

    // The port picks the kind of TLS and with it the first part of the error. The message from
    // base() is valid, so the host name alone is to blame: it is either empty or has a blank in
    // it.
    for (const auto& [port, prefix] : {std::pair{std::uint16_t{465}, "SMTP relay setup failed: "},
                                       std::pair{std::uint16_t{587}, "SMTP STARTTLS setup failed: "}}) {
        auto r = native_smtp_send({"", port, "u", "p"}, base());
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), std::string(prefix) + "empty host name");
        auto spaced = native_smtp_send({"mail .example.test", port, "u", "p"}, base());
        ASSERT_FALSE(spaced.has_value());
        EXPECT_EQ(spaced.error(), std::string(prefix) + "invalid host name 'mail .example.test'");
    }
}

TEST(SmtpSend, AddressesThatPass) {
    // The part before the @ may use a good deal of punctuation without quotes, and the domain may
    // be a single label or an address literal in brackets.
    for (const char* ok : {"a@example.test", "first.last+tag@sub.example.test", "x!#$%&'*+-/=?^_`{|}~@a-b.c",
                           "user@localhost", "user@[127.0.0.1]", "user@[IPv6:::1]"}) {
        SCOPED_TRACE(ok);
        EXPECT_TRUE(smtp::check_address(ok).has_value());
    }
    // A tab gives "Invalid input", whereas a quote or a non-ASCII letter before the @ is blamed on
    // the user part. The literal [1.2.3] fails for want of a fourth number.
    const struct {
        const char* address;
        const char* reason;
    } bad[] = {
        {"", "Missing domain or user"},
        {"@example.test", "Missing domain or user"},
        {".a@example.test", "Invalid email user"},
        {"ä@example.test", "Invalid email user"},
        {"a\"b@example.test", "Invalid email user"},
        {"a@exa_mple.test", "Invalid email domain"},
        {"a@example..test", "Invalid email domain"},
        {"a@[1.2.3]", "Invalid email domain"},
        {"a@b>", "Unbalanced angle bracket"},
        {"a\tb@example.test", "Invalid input"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.address);
        auto r = smtp::check_address(c.address);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.reason);
    }
}

// Argument decoding and the reply, through the command table.
TEST(SmtpSend, CommandDecodesArguments) {
    const auto commands = smtp_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].name, "native_smtp_send");
    // Passes the arguments as text, not as parsed JSON, so that a key given twice is still there
    // to be noticed.
    auto call = [&](const char* json) { return testsupport::call_text(commands, "native_smtp_send", json); };
    const std::string prefix_msg = "invalid args `message` for command `native_smtp_send`: ";
    const std::string prefix_acc = "invalid args `account` for command `native_smtp_send`: ";
    // Structures may come as objects or as arrays in field order. The account is decoded before
    // the message: the rows with "message":{} lack required fields there too, yet report the
    // account. 70000 exceeds the 65535 that a u16 holds, too few and too many elements have
    // different texts, and the unknown key "extra" is ignored.
    const struct {
        const char* args;
        std::string error;
    } cases[] = {
        {R"({"account":{"host":"h","port":1,"username":"u"},"message":{}})",
         prefix_acc + "missing field `password`"},
        {R"({"account":["h",1,"u"],"message":{}})",
         prefix_acc + "invalid length 3, expected struct SmtpAccountArgs with 4 elements"},
        {R"({"account":["h",1,"u","p","x"],"message":{}})",
         prefix_acc + "invalid length 5, expected fewer elements in array"},
        {R"({"account":"h","message":{}})", prefix_acc + "invalid type: string \"h\", expected struct SmtpAccountArgs"},
        {R"({"account":["h",70000,"u","p"],"message":{}})",
         prefix_acc + "invalid value: integer `70000`, expected u16"},
        {R"({"account":["h",1,"u","p"],"message":{"fromEmail":"a@b.c","to":[],"subject":"s","extra":1}})", ""},
        {R"({"account":["h",1,"u","p"],"message":{"fromEmail":"a@b.c","subject":"s"}})",
         prefix_msg + "missing field `to`"},
        {R"({"account":["h",1,"u","p"],"message":{"fromEmail":"a@b.c","to":[{"name":"x"}],"subject":"s"}})",
         prefix_msg + "missing field `email`"},
        {R"({"account":["h",1,"u","p"],"message":[null,"a@b.c",[],null,null,"s",null,null]})",
         prefix_msg + "invalid length 8, expected struct SmtpMessageArgs with 9 elements"},
        {R"({"account":["h",1,"u","p"],"message":{"fromEmail":"a@b.c","to":[["n"]],"subject":"s"}})",
         prefix_msg + "invalid length 1, expected struct MailAddressArg with 2 elements"},
        {R"({"account":["h",1,"u","p"]})", prefix_msg + "command native_smtp_send missing required key message"},
        {R"({"account":{"host":"a","host":"b","port":1,"username":"u","password":"p"},"message":{}})",
         prefix_acc + "duplicate field `host`"},
        {R"({"account":["h",1,"u","p"],"message":{"fromEmail":"a@b.c","to":[{"email":"x@b.c","email":"y@b.c"}],"subject":"s"}})",
         prefix_msg + "duplicate field `email`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = call(c.args);
        ASSERT_FALSE(r.has_value());
        if (c.error.empty()) {
            // Decoded fine: the empty recipient list stops it before sending.
            EXPECT_EQ(r.error(), "compose failed: missing destination address, invalid envelope");
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
    }

    // The array form carries the same record as the object form.
    SmtpMessageArgs from_array;
    // The positions are fromName, fromEmail, to, cc, bcc, subject, text, html, inReplyTo. A null
    // leaves an optional field unset, and the two mailboxes show that arrays and objects may be
    // mixed within one message.
    ASSERT_TRUE(decode_value(Json::parse(R"([null,"a@b.c",[["N","n@b.c"]],[{"email":"c@b.c"}],null,"s","t",null,"<r@b>"])"),
                             from_array));
    EXPECT_FALSE(from_array.fromName.has_value());
    EXPECT_EQ(from_array.to.size(), 1u);
    EXPECT_EQ(from_array.to[0].name, "N");
    ASSERT_TRUE(from_array.cc.has_value());
    EXPECT_EQ((*from_array.cc)[0].email, "c@b.c");
    EXPECT_FALSE(from_array.bcc.has_value());
    EXPECT_EQ(from_array.text, "t");
    EXPECT_EQ(from_array.inReplyTo, "<r@b>");
}

TEST_F(SmtpServer, CommandReplyIsTheRawMessage) {
    const std::string args = R"({"account":{"host":"localhost","port":)" + ports_.at("STARTTLS") +
                             R"(,"username":"sender@example.test","password":"s3cret pass"},
        "message":{"fromEmail":"sender@example.test","to":[{"email":"ann@example.test","name":null}],
                   "subject":"Über","text":"ünïcode text in a longer line"}})";
    auto r = testsupport::call_text(smtp_commands(), "native_smtp_send", args);
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_TRUE(r->is_object());
    ASSERT_EQ(r->size(), 1u);
    const std::string raw = (*r)["raw"];
    const auto events = events_until("message");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(received(events.back()), raw);
    EXPECT_TRUE(raw.starts_with("From: sender@example.test\r\nSubject: =?utf-8?b?w5xiZXI=?=\r\nTo: ann@example.test\r\n"));
    // A lone text has its transfer encoding in the main header, ahead of MIME-Version. With two
    // accented letters in the whole line, quoted-printable is chosen over base64.
    EXPECT_NE(raw.find("\r\nContent-Transfer-Encoding: quoted-printable\r\nMIME-Version: 1.0\r\nDate: "), std::string::npos);
}

}  // namespace
