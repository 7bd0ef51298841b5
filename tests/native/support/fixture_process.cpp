/*
 * Runs fixture programs as child processes and sets up what they need: checked paths, temporary
 * directories and a test certificate authority. A FixtureProcess is usable once its constructor
 * has received the ready line; after that, lines go in through send_control and come out through
 * read_line, which buffers surplus output in pending_. The destructor first lets the child leave
 * by itself and only then signals it. test_ca_dir sets environment variables for the whole
 * process, so call it before TLS code loads its default certificate paths.
 */
#include "support/fixture_process.hpp"

#include "common/process.hpp"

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

namespace testsupport {

std::string fixture(const std::string& relative) {
    return std::string(ORLINDE_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Without this check a missing file would look like an empty one.
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string make_temp_dir(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    // mkdtemp replaces the six X characters inside the string itself, so tmpl holds the real path
    // afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    return tmpl;
}

void require_file(const std::string& path, const std::string& what) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error(what + " is missing: " + path);
}

const std::string& test_ca_dir() {
    static std::string dir;
    static std::once_flag once;
    std::call_once(once, [] {
        // Checked before the directory is made, so a missing program leaves nothing behind in
        // /tmp.
        require_file("/usr/bin/openssl", "the openssl program (package openssl)");
        dir = make_temp_dir("orlinde-test-ca");
        auto r = run_process({"/bin/sh", fixture("tls-ca/make-ca.sh"), dir}, {.timeout = std::chrono::seconds(60)});
        if (!r || !r->success())
            throw std::runtime_error("make-ca.sh failed: " + (r ? r->status_text() + " " + r->err : r.error()));
        const std::string empty = dir + "/empty-dir";
        ::mkdir(empty.c_str(), 0700);
        ::setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
        ::setenv("SSL_CERT_DIR", empty.c_str(), 1);
        // Created only after the setup has succeeded. Static objects are destroyed in reverse
        // order, so dir still holds its path when this destructor uses it.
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
    // The pointers refer to the strings in argv, which must stay unchanged until posix_spawn
    // returns; the null pointer marks the end of the list.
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
    ready_line_ = read_line(60'000);
    if (ready_line_.empty()) {
        std::string command;
        for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
        throw std::runtime_error("fixture did not start: " + command);
    }
    // "PORT 8025" gives 8025. For another ready line port_ stays 0 and the caller reads
    // ready_line() instead.
    if (ready_line_.starts_with("PORT ")) port_ = static_cast<std::uint16_t>(std::stoi(ready_line_.substr(5)));
}

// Serves lines from pending_ first and reads more only when it holds no newline. If "a\nb"
// arrives, "a" is returned and "b" waits for its newline, even across a timeout. The timeout
// applies to each poll, not to the whole line, and an empty line gives the same "" as a timeout or
// end of file.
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
    // A partial write counts as a failure too, since the fixture would be left with half a line.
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
            // waitpid answers 0 while the child still runs. The loop makes 100 tries 50 ms apart,
            // about 5 seconds; an error other than EINTR means there is nothing left to wait for.
            // Setting pid_ to -1 skips the signal below.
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

}  // namespace testsupport
