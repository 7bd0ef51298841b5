#include "imap_test_support.hpp"

#include "common/process.hpp"
#include "mail/imap_commands.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace imaptest {

std::string fixture(const std::string& relative) {
    return std::string(ORLINDE_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

std::string make_temp_dir(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    return tmpl;
}

void require_file(const std::string& path, const std::string& what) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error(what + " is missing: " + path);
}

}  // namespace

const std::string& ca_dir() {
    static std::string dir;
    static std::once_flag once;
    std::call_once(once, [] {
        require_file("/usr/bin/openssl", "the openssl program (package openssl)");
        dir = make_temp_dir("orlinde-imap-ca");
        auto r = run_process({"/bin/sh", fixture("tls-ca/make-ca.sh"), dir}, {.timeout = std::chrono::seconds(60)});
        if (!r || !r->success())
            throw std::runtime_error("make-ca.sh failed: " + (r ? r->status_text() + " " + r->err : r.error()));
        const std::string empty = dir + "/empty-dir";
        ::mkdir(empty.c_str(), 0700);
        ::setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
        ::setenv("SSL_CERT_DIR", empty.c_str(), 1);
        static struct Cleanup {
            ~Cleanup() { run_process({"rm", "-rf", dir}); }
        } cleanup;
    });
    return dir;
}

FixtureProcess::FixtureProcess(std::vector<std::string> argv) {
    require_file(argv[0], "the program " + argv[0]);
    int in_pipe[2];
    int out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    stdin_fd_ = in_pipe[1];
    stdout_fd_ = out_pipe[0];
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    pid_ = pid;
    const std::string first = read_line(60'000);
    if (!first.starts_with("PORT ")) {
        throw std::runtime_error("fixture " + argv[1] + " did not start: \"" + first + "\"");
    }
    port_ = static_cast<std::uint16_t>(std::stoi(first.substr(5)));
}

std::string FixtureProcess::read_line(int timeout_ms) {
    for (;;) {
        const auto lf = pending_.find('\n');
        if (lf != std::string::npos) {
            std::string line = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            return line;
        }
        pollfd p{stdout_fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return "";
        char buf[4096];
        const ssize_t n = ::read(stdout_fd_, buf, sizeof buf);
        if (n <= 0) return "";
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

void FixtureProcess::send_control(const std::string& line) {
    const std::string data = line + "\n";
    if (::write(stdin_fd_, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
        throw std::runtime_error("cannot write to the fixture");
}

FixtureProcess::~FixtureProcess() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    if (pid_ > 0) {
        // Closing its input asks it to clean up; give it a moment before a
        // signal does.
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_ || (r < 0 && errno != EINTR)) {
                pid_ = -1;
                break;
            }
            ::usleep(50'000);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

namespace {
std::string write_script(const Json& script) {
    const std::string dir = make_temp_dir("orlinde-fake-imap");
    const std::string path = dir + "/script.json";
    std::ofstream(path) << script.dump();
    return path;
}
}  // namespace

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
    static Dovecot dovecot(dovecot_workdir());
    return dovecot;
}

Dovecot::Dovecot(const std::string& workdir)
    : workdir_(workdir),
      process_({"/usr/bin/python3", fixture("dovecot/run-dovecot.py"), workdir, ca_dir() + "/localhost.pem",
                ca_dir() + "/localhost.key"}) {}

mail::ImapAccountArgs Dovecot::new_user() {
    if (next_user_ > DOVECOT_USERS) throw std::runtime_error("all Dovecot test users are taken");
    return {"127.0.0.1", port(), "user" + std::to_string(next_user_++), "secret"};
}

void clear_pool() {
    auto& pool = mail::imap_session_pool::POOL;
    std::lock_guard lock(pool.mutex);
    for (auto& [key, session] : pool.sessions) session.session.close();
    pool.sessions.clear();
}

cmd::Reply call(std::string_view name, const Json& args) {
    for (const auto& c : mail::imap_commands())
        if (c.name == name) return cmd::run(c, cmd::Call{c.name, &args, nullptr});
    throw std::runtime_error("no command " + std::string(name));
}

Json account_json(const mail::ImapAccountArgs& a) {
    return Json{{"host", a.host}, {"port", a.port}, {"username", a.username}, {"password", a.password}};
}

}  // namespace imaptest
