#pragma once
// Real servers for the IMAP suites, started by the tests themselves: a
// private Dovecot (tests/fixtures/dovecot/) and the scripted fake IMAP server
// (tests/fixtures/imap/), both on 127.0.0.1 with certificates from a test CA
// made at run time and trusted through SSL_CERT_FILE.
#include "common/command.hpp"
#include "common/json.hpp"
#include "mail/imap_session_pool.hpp"
#include "support/fixture_process.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imaptest {

using testsupport::fixture;
using testsupport::FixtureProcess;
using testsupport::read_file;
inline const std::string& ca_dir() { return testsupport::test_ca_dir(); }

// The scripted fake IMAP server (see tests/fixtures/imap/fake-imap.py).
class FakeImap {
public:
    explicit FakeImap(const Json& script, const std::string& cert = "localhost");
    ~FakeImap();
    FakeImap(const FakeImap&) = delete;
    FakeImap& operator=(const FakeImap&) = delete;
    std::uint16_t port() const { return process_.port(); }
    mail::ImapAccountArgs account(const std::string& password = "secret") const;

    // What clients sent since the last call, in order, as "<conn> C: <line>"
    // or "<conn> L: <literal>".
    std::vector<std::string> take_log();
    // Closes every open connection, as a server that dropped idle clients.
    void drop_connections();

private:
    std::string script_path_;
    FixtureProcess process_;
};

// The lines of a log without the connection numbers ("C: a1 LOGIN ...").
std::vector<std::string> wire(const std::vector<std::string>& log);
// How many logged lines contain `needle`.
int count(const std::vector<std::string>& log, const std::string& needle);

// A private Dovecot shared by all tests of the process, started on first use.
class Dovecot {
public:
    static Dovecot& instance();
    std::uint16_t port() const { return process_.port(); }
    // A user no other test of the process has had (an empty maildir),
    // password "secret".
    mail::ImapAccountArgs new_user();

private:
    explicit Dovecot(const std::string& workdir);
    std::string workdir_;
    FixtureProcess process_;
    int next_user_ = 1;
};

// Empties the session pool, so each test starts without pooled sessions
// even when the whole binary runs in one process.
void clear_pool();

// Runs a command of the IMAP fragment by name with a JSON argument object,
// as the channel does.
cmd::Reply call(std::string_view name, const Json& args);

// The account argument object for a command call.
Json account_json(const mail::ImapAccountArgs& a);

}  // namespace imaptest
