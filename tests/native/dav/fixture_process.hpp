/*
 * Spawns a child with pipes on its standard input and output, hands the caller the first line the
 * child prints, and reaps the child in stop(). The pid and the two pipe ends kept here tie the
 * methods together, and -1 in any of them means there is nothing to release. Call stop() before
 * starting again on the same object, because start() overwrites all three.
 */
#pragma once
// A helper server started by a test: it prints one line when ready and runs
// until its standard input closes, so it also ends when the test dies.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class FixtureProcess {
public:
    FixtureProcess() = default;
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;
    ~FixtureProcess() { stop(); }

    // Starts argv[0] (an absolute path) and waits for its first line.
    std::optional<std::string> start(const std::vector<std::string>& argv,
                                     std::chrono::seconds wait = std::chrono::seconds(20)) {
        int in[2], out[2];
        // Close-on-exec matters for in[1]: a child holding a copy of that write end would never
        // see its own input close. The dup2 actions below give it descriptors 0 and 1 without the
        // flag.
        if (pipe2(in, O_CLOEXEC) != 0) return std::nullopt;
        if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        // Stored before the spawn result is checked, so stop() closes them after a failed spawn
        // too.
        stdin_ = in[1];
        stdout_ = out[0];
        if (rc != 0) {
            pid_ = -1;
            return std::nullopt;
        }
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{stdout_, POLLIN, 0};
            // A timeout or an interrupted poll just loops; the deadline check above ends the wait.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(stdout_, buf, sizeof buf);
            // Zero means the child closed its output before finishing a line.
            if (n <= 0) return std::nullopt;
            line.append(buf, static_cast<std::size_t>(n));
        }
        return line.substr(0, line.find('\n'));
    }

    void stop() {
        if (stdin_ >= 0) ::close(stdin_);
        if (stdout_ >= 0) ::close(stdout_);
        stdin_ = stdout_ = -1;
        if (pid_ <= 0) return;
        // Up to 100 checks 50 ms apart give the child about 5 seconds to exit before it is killed.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            usleep(50000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};
