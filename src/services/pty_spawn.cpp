#include "services/pty_spawn.hpp"

#include "common/os_error.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/close_range.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>
#include <vector>

extern char** environ;

namespace {

struct Account {
    std::string home;
    std::string shell;
};

std::optional<Account> account_entry() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == ERANGE) buf.resize(buf.size() * 2);
    if (!found) return std::nullopt;
    return Account{pw.pw_dir ? pw.pw_dir : "", pw.pw_shell ? pw.pw_shell : ""};
}

std::optional<std::string> home_directory(const std::optional<Account>& account) {
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    if (account && !account->home.empty()) return account->home;
    return std::nullopt;
}

bool is_executable_file(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file to execute: a name with a slash as it is, a bare name searched
// along PATH. The search happens here because execvp is not safe after fork.
std::expected<std::string, std::string> resolve_program(const std::string& program) {
    if (program.empty()) return std::unexpected(os_error(ENOENT));
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + program;
        if (is_executable_file(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return std::unexpected(program + " was not found along PATH");
}

std::vector<std::string> child_environment(const std::optional<Account>& account) {
    std::vector<std::string> env;
    bool has_shell = false, has_term = false;
    for (char** e = environ; e && *e; ++e) {
        env.emplace_back(*e);
        has_shell = has_shell || env.back().starts_with("SHELL=");
        has_term = has_term || env.back().starts_with("TERM=");
    }
    if (!has_shell && account && !account->shell.empty()) env.push_back("SHELL=" + account->shell);
    if (!has_term) env.emplace_back("TERM=xterm-256color");
    return env;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void child_fail(int report_fd, int err) {
    const char* p = reinterpret_cast<const char*>(&err);
    std::size_t left = sizeof err;
    while (left > 0) {
        const ssize_t n = ::write(report_fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    _exit(127);
}

[[noreturn]] void child_exec(int slave, int report_fd, const char* file, char* const argv[], char* const envp[],
                             const char* dir, int fd_limit) {
    if (login_tty(slave) != 0) child_fail(report_fd, errno);
    // Handlers and ignored signals of this program must not leak into the
    // shell: an ignored SIGPIPE or a blocked SIGINT would survive the exec.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) (void)sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    // Whatever another part of the program opened without close-on-exec
    // (a socket, another session's terminal) stays out of the shell.
    if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < fd_limit; ++fd) {
            const int flags = fcntl(fd, F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC)) (void)fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
    if (dir) (void)chdir(dir);
    execve(file, argv, envp);
    child_fail(report_fd, errno);
}

}  // namespace

std::expected<SpawnedPty, PtyError> spawn_on_pty(const std::string& program, const std::optional<std::string>& cwd,
                                                 PtySize size) {
    winsize ws{};
    ws.ws_row = size.rows;
    ws.ws_col = size.cols;
    int master_raw = -1, slave_raw = -1;
    if (openpty(&master_raw, &slave_raw, nullptr, nullptr, &ws) != 0)
        return std::unexpected(PtyError{PtyError::Open, os_error(errno)});
    UniqueFd master(master_raw), slave(slave_raw);
    if (fcntl(master.get(), F_SETFD, FD_CLOEXEC) != 0 || fcntl(slave.get(), F_SETFD, FD_CLOEXEC) != 0)
        return std::unexpected(PtyError{PtyError::Open, os_error(errno)});

    // Everything the child needs is prepared before fork: after it, the child
    // of a threaded program may only make async-signal-safe calls.
    const auto account = account_entry();
    const auto file = resolve_program(program);
    if (!file) return std::unexpected(PtyError{PtyError::Spawn, file.error()});
    std::optional<std::string> dir;
    std::error_code ec;
    if (cwd && std::filesystem::is_directory(*cwd, ec)) dir = *cwd;
    else dir = home_directory(account);
    std::vector<std::string> env = child_environment(account);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    rlimit lim{};
    const int fd_limit = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < 1u << 20
                             ? static_cast<int>(lim.rlim_cur)
                             : 1 << 20;

    // The exec closes the report pipe's write end; a failed exec writes its
    // errno there first, so the parent learns the outcome at once.
    auto report = open_pipe();
    if (!report) return std::unexpected(PtyError{PtyError::Spawn, os_error(report.error())});

    const pid_t pid = fork();
    if (pid < 0) return std::unexpected(PtyError{PtyError::Spawn, os_error(errno)});
    if (pid == 0)
        child_exec(slave.get(), report->write.get(), file->c_str(), argv, envp.data(), dir ? dir->c_str() : nullptr,
                   fd_limit);

    // Only the shell and its descendants hold the slave from here on, so the
    // master sees the end of output once they are all gone.
    slave.reset();
    report->write.reset();
    int child_errno = 0;
    std::size_t got = 0;
    while (got < sizeof child_errno) {
        const ssize_t n = ::read(report->read.get(), reinterpret_cast<char*>(&child_errno) + got, sizeof child_errno - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == sizeof child_errno) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return std::unexpected(PtyError{PtyError::Spawn, program + ": " + os_error(child_errno)});
    }
    return SpawnedPty{std::move(master), pid, UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)))};
}

void reap_in_background(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }).detach();
    } catch (...) {
        // No thread to spare: collect it now if it is already gone.
        int status = 0;
        (void)waitpid(pid, &status, WNOHANG);
    }
}
