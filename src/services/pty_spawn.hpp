#pragma once
// Starts a program on a fresh pseudo-terminal.
#include "common/unique_fd.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <sys/types.h>

struct PtySize {
    std::uint16_t rows = 0;
    std::uint16_t cols = 0;
};

struct SpawnedPty {
    UniqueFd master;  // close-on-exec, blocking
    pid_t pid = -1;
    UniqueFd exit_fd;  // readable once the child has ended; absent on old kernels
};

struct PtyError {
    enum Stage { Open, Spawn } stage;
    std::string text;
};

// Opens a pseudo-terminal of `size` and starts `program` (no arguments) on
// it in a new session, with the slave as its controlling terminal and
// standard streams. The working directory is `cwd` when that names a
// directory, else the user's home. The environment is this process's, plus
// SHELL from the account entry and TERM=xterm-256color where they are unset.
// A program that cannot be executed is reported here, not as a dead shell.
std::expected<SpawnedPty, PtyError> spawn_on_pty(const std::string& program, const std::optional<std::string>& cwd,
                                                 PtySize size);

// Collects `pid` on a detached thread once it ends, so it leaves no zombie.
void reap_in_background(pid_t pid);
