/*
 * Starts a program with posix_spawnp and turns its end into a ProcessOutput. With shared streams
 * run_process hands over to wait_child, which watches the pid alone. Otherwise one poll loop feeds
 * the input and gathers both outputs together, because serving the pipes one after another could
 * leave parent and child each blocked on a full pipe. The child is reaped after that loop, so its
 * status is filled in last.
 */
#include "common/process.hpp"
#include "common/os_error.hpp"
#include "common/unique_fd.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

extern char** environ;

std::string wait_status_text(int raw) {
    if (WIFEXITED(raw)) return "exit status: " + std::to_string(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) {
        const int sig = WTERMSIG(raw);
        // Signal 9 gives "KILL" and so "signal: 9 (SIGKILL)"; a number without a name gives null
        // and stays bare.
        const char* abbrev = sigabbrev_np(sig);
        std::string text = "signal: " + std::to_string(sig);
        if (abbrev) text += std::string(" (SIG") + abbrev + ")";
        if (WCOREDUMP(raw)) text += " (core dumped)";
        return text;
    }
    return "unrecognized wait status: " + std::to_string(raw);
}

// The time-out is asked first because a detached child leaves raw_status at its initial 0, which
// would read as success.
bool ProcessOutput::success() const { return !timed_out && WIFEXITED(raw_status) && WEXITSTATUS(raw_status) == 0; }
std::string ProcessOutput::status_text() const { return timed_out ? "timed out" : wait_status_text(raw_status); }

namespace {

// Waits for a child that shares our streams, polling so the time-out holds.
ProcessOutput wait_child(pid_t pid, const ProcessOptions& options) {
    using clock = std::chrono::steady_clock;
    const auto deadline = options.timeout ? std::optional(clock::now() + *options.timeout) : std::nullopt;
    ProcessOutput result;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        // Without a deadline the wait may block. With one, WNOHANG answers 0 while the child runs,
        // and the loop sleeps 1, 2, 4 and so on up to 50 ms between looks.
        const pid_t r = waitpid(pid, &status, deadline ? WNOHANG : 0);
        if (r == pid) {
            result.raw_status = status;
            return result;
        }
        if (r < 0 && errno != EINTR) return result;
        if (r == 0 && deadline && clock::now() >= *deadline) break;
        if (r == 0) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
    }
    result.timed_out = true;
    if (options.detach_on_timeout) {
        // The thread holds a copy of the pid and nothing else, so it can outlive this call;
        // without its waitpid the child would stay a zombie after its exit.
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }).detach();
        return result;
    }
    // The child may have ended a moment ago, but until it is reaped its pid is not reused, so the
    // signal cannot reach another process.
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result.raw_status = status;
    return result;
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process(const std::vector<std::string>& argv,
                                                      const ProcessOptions& options) {
    if (argv.empty()) return std::unexpected(os_error(EINVAL));
    Pipe in, out, err;
    if (!options.inherit_stdio) {
        for (Pipe* p : {&in, &out, &err}) {
            auto opened = open_pipe();
            if (!opened) return std::unexpected(os_error(opened.error()));
            *p = std::move(*opened);
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.inherit_stdio) {
        // The pipe ends themselves are close-on-exec and vanish in the child; the duplicates made
        // at 0, 1 and 2 do not carry that flag.
        posix_spawn_file_actions_adddup2(&actions, in.read.get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
    }
    // A descriptor already at its number in the child would stay
    // close-on-exec through dup2; a copy elsewhere first lets dup2 clear it.
    std::vector<UniqueFd> copies;
    for (auto [ours, theirs] : options.pass_fds) {
        if (ours == theirs) {
            // Asks for number 3 or higher, so that the copy does not land on a standard stream.
            UniqueFd copy(fcntl(ours, F_DUPFD_CLOEXEC, 3));
            if (!copy) {
                posix_spawn_file_actions_destroy(&actions);
                return std::unexpected(os_error(errno));
            }
            ours = copy.get();
            // Kept until the function returns, since the spawn action knows the copy by its number
            // only.
            copies.push_back(std::move(copy));
        }
        posix_spawn_file_actions_adddup2(&actions, ours, theirs);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling even though we ignore SIGPIPE.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A signal mask survives exec, so the child is given an empty one whatever the calling thread
    // has blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The two attributes set above are ignored unless their flags are given here.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the spawn call; the list has to end
    // in null.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number, so errno is not consulted here.
    if (rc != 0) return std::unexpected(os_error(rc));
    if (options.inherit_stdio) return wait_child(pid, options);
    // Our copies of the child's ends have to go: while a write end stays open here, reading that
    // pipe cannot report its end.
    in.read.reset();
    out.write.reset();
    err.write.reset();

    ProcessOutput result;
    const std::string input = options.input.value_or("");
    std::size_t written = 0;
    // With nothing to send, closing at once gives the child end-of-file. Otherwise non-blocking
    // mode makes a large write partial instead of stalling the loop that also drains the output.
    if (input.empty()) in.write.reset();
    else fcntl(in.write.get(), F_SETFL, O_NONBLOCK);

    using clock = std::chrono::steady_clock;
    const auto deadline = options.timeout ? std::optional(clock::now() + *options.timeout) : std::nullopt;
    char buf[65536];
    while (out.read || err.read) {
        pollfd fds[3];
        int n = 0;
        if (out.read) fds[n++] = {out.read.get(), POLLIN, 0};
        if (err.read) fds[n++] = {err.read.get(), POLLIN, 0};
        if (in.write) fds[n++] = {in.write.get(), POLLOUT, 0};
        int wait_ms = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock::now()).count();
            // Handled before poll is called, because a negative wait would mean no limit at all. A
            // remainder under one millisecond truncates to 0 and counts as expired.
            if (left <= 0) {
                kill(pid, SIGKILL);
                result.timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(left);
        }
        if (poll(fds, n, wait_ms) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // Hang-up and error bits arrive unasked, so any bit counts; the read or write that
            // follows finds out what happened.
            if (!fds[i].revents) continue;
            if (fds[i].fd == in.write.get()) {
                const ssize_t w = ::write(in.write.get(), input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // A real failure, such as the child having closed its input, counts as all
                // written: the pipe is closed and the output is still collected.
                if (w < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
                if (written >= input.size()) in.write.reset();
                continue;
            }
            UniqueFd& source = fds[i].fd == out.read.get() ? out.read : err.read;
            std::string& sink = &source == &out.read ? result.out : result.err;
            const ssize_t r = ::read(source.get(), buf, sizeof buf);
            if (r > 0) sink.append(buf, static_cast<std::size_t>(r));
            else if (r == 0 || (errno != EINTR && errno != EAGAIN)) source.reset();
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result.raw_status = status;
    return result;
}
