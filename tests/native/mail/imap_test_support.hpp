#pragma once
// Real servers for the IMAP suites, started by the tests themselves: a
// private Dovecot (tests/fixtures/dovecot/) and the scripted fake IMAP server
// (tests/fixtures/imap/), both on 127.0.0.1 with certificates from a test CA
// made at run time and trusted through SSL_CERT_FILE.
#include "common/command.hpp"
#include "common/json.hpp"
#include "mail/imap_session_pool.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imaptest {

// The test CA (tests/fixtures/tls-ca/make-ca.sh) in a fresh temporary
// directory, made once per process; SSL_CERT_FILE names its CA and
// SSL_CERT_DIR an empty directory. Answers the directory.
const std::string& ca_dir();

std::string fixture(const std::string& relative);  // path under tests/fixtures/
std::string read_file(const std::string& path);

// A fixture program run with /usr/bin/python3 that prints "PORT <n>" first.
// Its standard input stays open until this object goes; closing it ends the
// program even if the test dies.
class FixtureProcess {
public:
    explicit FixtureProcess(std::vector<std::string> argv);
    ~FixtureProcess();
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;

    std::uint16_t port() const { return port_; }
    // One more line of its standard output; "" when none arrives in time.
    std::string read_line(int timeout_ms);
    void send_control(const std::string& line);

private:
    int pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    std::uint16_t port_ = 0;
    std::string pending_;
};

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
