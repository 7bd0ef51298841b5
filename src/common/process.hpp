#pragma once
// Runs an external program directly (never through a shell), found along
// PATH, with an argument list; waits for it and collects its output.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ProcessOutput {
    int raw_status = 0;  // as returned by waitpid
    std::string out;     // standard output, raw bytes
    std::string err;     // standard error, raw bytes
    bool timed_out = false;

    bool success() const;
    // "exit status: N" or "signal: N (NAME)"
    std::string status_text() const;
};

struct ProcessOptions {
    std::optional<std::string> input;  // written to standard input, then closed
    // Killed (SIGKILL) when it runs longer; the output so far is kept.
    std::optional<std::chrono::milliseconds> timeout;
    // The child shares our standard input, output and error and nothing is
    // collected: the wait is for the program alone, not for helpers it leaves
    // running with those streams open (a browser that an opener starts).
    bool inherit_stdio = false;
    // At the time-out the child is left running (and reaped in the
    // background) instead of killed.
    bool detach_on_timeout = false;
    // Descriptors the child gets besides its standard streams: each of ours
    // (close-on-exec or not) becomes the given number (3 or more) in the
    // child, so it can be named to the program as "/dev/fd/N".
    std::vector<std::pair<int, int>> pass_fds;
};

// Fails only when the program cannot be started; the message is the OS error
// ("No such file or directory (os error 2)").
std::expected<ProcessOutput, std::string> run_process(const std::vector<std::string>& argv,
                                                      const ProcessOptions& options = {});

// Text form of a waitpid status, as in ProcessOutput::status_text.
std::string wait_status_text(int raw_status);
