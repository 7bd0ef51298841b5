/*
 * Starts a helper program as a child process and talks to it over two pipes, and prepares a
 * temporary certificate authority for TLS tests. Constructing a ServerProcess spawns the program
 * and blocks until it prints its port; destroying it closes the child's input, sends SIGTERM and
 * reaps it. test_ca_dir also changes the environment of the whole process, so it has to run before
 * a TLS library looks up its default certificate paths.
 */
#include "test_support.hpp"

#include "common/process.hpp"

#include <gtest/gtest.h>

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
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string& test_ca_dir() {
    static std::string dir;
    static std::once_flag once;
    // If the lambda throws, the flag stays unset and the next caller runs the setup again.
    std::call_once(once, [] {
        char tmpl[] = "/tmp/orlinde-tls-ca-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        auto r = run_process({"/bin/sh", fixture("tls-ca/make-ca.sh"), dir}, {.timeout = std::chrono::seconds(60)});
        if (!r || !r->success())
            throw std::runtime_error("make-ca.sh failed: " + (r ? r->status_text() + " " + r->err : r.error()));
        // Pointing SSL_CERT_DIR at a directory without certificates keeps lookups that honour it
        // away from the system's own authorities.
        const std::string empty = dir + "/empty-dir";
        mkdir(empty.c_str(), 0700);
        setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
        setenv("SSL_CERT_DIR", empty.c_str(), 1);
        // The directory is removed when the process ends.
        static struct Cleanup {
            ~Cleanup() { run_process({"rm", "-rf", dir}); }
        } cleanup;
    });
    return dir;
}

ServerProcess::ServerProcess(std::vector<std::string> argv) {
    int in_pipe[2];
    int out_pipe[2];
    // O_CLOEXEC keeps the original descriptors out of the child; the dup2 copies at 0 and 1 lose
    // the flag and survive. A child that inherited the write end of its own input would never see
    // end of file.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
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
    if (first.rfind("PORT ", 0) != 0) {
        throw std::runtime_error("fixture server " + argv[1] + " did not start (said \"" + first + "\")");
    }
    // "PORT 2525" has five characters before the number, so the rest parses as 2525.
    port_ = static_cast<std::uint16_t>(std::stoi(first.substr(5)));
}

std::string ServerProcess::read_line(int timeout_ms) {
    std::string line;
    // Reading one byte at a time leaves whatever follows the newline in the pipe for the next
    // call. The timeout starts afresh for each byte.
    char c;
    for (;;) {
        pollfd p{stdout_fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return "";
        if (::read(stdout_fd_, &c, 1) != 1) return "";
        if (c == '\n') return line;
        line += c;
    }
}

ServerProcess::~ServerProcess() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

}  // namespace testsupport
