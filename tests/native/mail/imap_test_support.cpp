/*
 * Runs the two test servers as Python child processes and gives the suites accounts that point at
 * them. A FakeImap gets its script through a file and reports client traffic on a pipe, which
 * take_log and drop_connections both read. Dovecot is started once and hands out prepared users.
 * clear_pool resets the client side, whose sessions live in a global pool and would otherwise
 * outlast a test.
 */
#include "imap_test_support.hpp"

#include "common/process.hpp"
#include "mail/imap_commands.hpp"
#include "support/command_call.hpp"

#include <fstream>
#include <mutex>
#include <stdexcept>

namespace imaptest {

using testsupport::make_temp_dir;
using testsupport::require_file;

namespace {
std::string write_script(const Json& script) {
    const std::string dir = make_temp_dir("orlinde-fake-imap");
    const std::string path = dir + "/script.json";
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the server is given its path.
    std::ofstream(path) << script.dump();
    return path;
}
}  // namespace

// Members are built in declaration order: script_path_ has to stay ahead of process_, or the
// server would be started with a string that does not exist yet.
FakeImap::FakeImap(const Json& script, const std::string& cert)
    : script_path_(write_script(script)),
      process_({"/usr/bin/python3", fixture("imap/fake-imap.py"), ca_dir() + "/" + cert + ".pem",
                ca_dir() + "/" + cert + ".key", script_path_}) {}

FakeImap::~FakeImap() {
    const auto slash = script_path_.rfind('/');
    run_process({"rm", "-rf", script_path_.substr(0, slash)});
}

mail::ImapAccountArgs FakeImap::account(const std::string& password) const {
    return {"127.0.0.1", port(), "user", password};
}

std::vector<std::string> FakeImap::take_log() {
    std::vector<std::string> out;
    // The server logs a line before it answers it, so whatever a finished
    // command sent is already in the pipe.
    for (;;) {
        std::string line = process_.read_line(150);
        if (line.empty()) return out;
        out.push_back(std::move(line));
    }
}

// Log lines read while waiting for the confirmation are thrown away, so a test that needs them has
// to call take_log first. After 100 reads without it the call throws.
void FakeImap::drop_connections() {
    process_.send_control("DROP");
    for (int i = 0; i < 100; ++i)
        if (process_.read_line(100) == "DROPPED") return;
    throw std::runtime_error("the fake IMAP server did not drop its connections");
}

std::vector<std::string> wire(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const auto& line : log) {
        const auto sp = line.find(' ');
        out.push_back(sp == std::string::npos ? line : line.substr(sp + 1));
    }
    return out;
}

int count(const std::vector<std::string>& log, const std::string& needle) {
    int n = 0;
    for (const auto& line : log)
        if (line.find(needle) != std::string::npos) ++n;
    return n;
}

namespace {
constexpr int DOVECOT_USERS = 64;

std::string dovecot_workdir() {
    const std::string dir = make_temp_dir("orlinde-dovecot");
    // Dovecot looks at a changed passwd file at most once a second, so the
    // users are all there before it starts rather than added per test.
    std::ofstream passwd(dir + "/passwd");
    for (int i = 1; i <= DOVECOT_USERS; ++i) passwd << "user" << i << ":{PLAIN}secret::::::\n";
    return dir;
}
}  // namespace

Dovecot& Dovecot::instance() {
    require_file("/usr/sbin/dovecot", "Dovecot (package dovecot-imapd)");
    // Built on the first call and shared afterwards; if the constructor throws, the next call
    // tries again.
    static Dovecot dovecot(dovecot_workdir());
    return dovecot;
}

Dovecot::Dovecot(const std::string& workdir)
    : workdir_(workdir),
      process_({"/usr/bin/python3", fixture("dovecot/run-dovecot.py"), workdir, ca_dir() + "/localhost.pem",
                ca_dir() + "/localhost.key"}) {}

// Users are numbered from 1 and not given back, so the 65th call in a process throws. The limit is
// the same constant that fills the passwd file.
mail::ImapAccountArgs Dovecot::new_user() {
    if (next_user_ > DOVECOT_USERS) throw std::runtime_error("all Dovecot test users are taken");
    return {"127.0.0.1", port(), "user" + std::to_string(next_user_++), "secret"};
}

void clear_pool() {
    auto& pool = mail::imap_session_pool::POOL;
    // Held over both steps, so that sessions are closed and removed as one change for other
    // holders of this mutex.
    std::lock_guard lock(pool.mutex);
    for (auto& [key, session] : pool.sessions) session.session.close();
    pool.sessions.clear();
}

cmd::Reply call(std::string_view name, const Json& args) { return testsupport::call(mail::imap_commands(), name, args); }

Json account_json(const mail::ImapAccountArgs& a) {
    return Json{{"host", a.host}, {"port", a.port}, {"username", a.username}, {"password", a.password}};
}

}  // namespace imaptest
