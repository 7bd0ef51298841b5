#include "services/terminal_sessions.hpp"

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "services/output_text.hpp"
#include "services/pty_spawn.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <span>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t READ_CHUNK = 4096;
constexpr std::size_t OUTPUT_LIMIT = 1024 * 1024;
constexpr std::size_t OUTPUT_KEEP = 512 * 1024;

// What a session shares with its reader thread; freed by whichever of the two
// lets go last.
struct SessionIo {
    std::mutex mutex;
    std::string output;         // read from the terminal, not yet drained
    std::string pending_input;  // written by the page, not yet taken by the terminal
    int input_errno = 0;        // a failed background write, reported by the next write
    bool output_ended = false;
    bool closing = false;
    UniqueFd wake;  // eventfd: the session has new input or is going away

    // The shell. It is collected and signalled only under `mutex`, so a
    // signal never reaches a process that has been collected already and
    // whose id may since belong to another.
    pid_t child = -1;
    UniqueFd exit_fd;  // readable once the shell has ended
    bool reaped = false;

    void notify() const {
        const std::uint64_t one = 1;
        (void)!::write(wake.get(), &one, sizeof one);
    }
};

// Collects the shell if it has ended; call with the mutex held.
bool reap_locked(SessionIo& io) {
    if (io.reaped) return true;
    int status = 0;
    pid_t r;
    while ((r = waitpid(io.child, &status, WNOHANG)) < 0 && errno == EINTR) {}
    io.reaped = r == io.child || (r < 0 && errno == ECHILD);
    return io.reaped;
}

void append_output(SessionIo& io, const char* data, std::size_t n) {
    io.output.append(data, n);
    // A page that stops draining loses the oldest output, never the newest.
    if (io.output.size() > OUTPUT_LIMIT) io.output.erase(0, io.output.size() - OUTPUT_KEEP);
}

// Writes as much of `pending` as the terminal takes now; false on a failure
// other than a full terminal, with errno set.
bool push_input(int fd, std::string& pending) {
    std::size_t done = 0;
    bool ok = true;
    while (done < pending.size()) {
        const ssize_t n = ::write(fd, pending.data() + done, pending.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        ok = false;
        break;
    }
    pending.erase(0, done);
    return ok;
}

// Copies the terminal's output into the session's buffer until the output
// ends or the session goes away. It also feeds queued input to the terminal,
// so that a large paste never holds the GUI thread, and collects the shell as
// soon as it ends, so no zombie waits for the session to be stopped.
void reader_loop(UniqueFd master, std::shared_ptr<SessionIo> io) {
    char buf[READ_CHUNK];
    while (true) {
        bool want_write, watch_child;
        {
            std::lock_guard lock(io->mutex);
            // Let go of the terminal once it is of no more use, so the shell's
            // side sees the hang-up when the session goes.
            if (io->closing || io->output_ended) master.reset();
            want_write = !io->pending_input.empty();
            watch_child = io->exit_fd && !io->reaped;
        }
        if (!master && !watch_child) break;
        pollfd fds[3] = {
            {master.get(), static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0},
            {io->wake.get(), POLLIN, 0},
            {watch_child ? io->exit_fd.get() : -1, POLLIN, 0},
        };
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            (void)!::read(io->wake.get(), &count, sizeof count);
        }
        if (fds[2].revents) {
            std::lock_guard lock(io->mutex);
            reap_locked(*io);
        }
        if (fds[0].revents & POLLOUT) {
            std::lock_guard lock(io->mutex);
            if (!push_input(master.get(), io->pending_input)) {
                io->input_errno = errno;
                io->pending_input.clear();
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(master.get(), buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // 0 bytes, or EIO once no process holds the slave: the end of output.
            std::lock_guard lock(io->mutex);
            if (n <= 0) io->output_ended = true;
            else append_output(*io, buf, static_cast<std::size_t>(n));
        }
    }
}

struct NativeTerminalSession {
    UniqueFd master;  // also the input writer
    pid_t child = -1;
    std::shared_ptr<SessionIo> io;

    NativeTerminalSession() = default;
    NativeTerminalSession(NativeTerminalSession&&) = default;
    NativeTerminalSession& operator=(NativeTerminalSession&&) = delete;
    ~NativeTerminalSession() {
        if (!io) return;
        {
            std::lock_guard lock(io->mutex);
            io->closing = true;
        }
        io->notify();
    }
};

std::string not_found(const std::string& id) { return "Terminal session not found: " + id; }

std::string choose_shell() {
    if (const char* env = std::getenv("SHELL"); env && is_valid_utf8(env)) {
        const std::string_view trimmed = trim_white_space(env);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    struct stat st{};
    if (::stat("/bin/zsh", &st) == 0) return "/bin/zsh";
    return "/bin/bash";
}

std::string session_id() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return "term-" + std::to_string(getpid()) + "-" + std::to_string(ns);
}

// Hang-up first, so the shell can save its history; then, after about
// 200 ms, a kill.
std::expected<void, std::string> hang_up(SessionIo& io) {
    std::lock_guard lock(io.mutex);
    if (!reap_locked(io) && ::kill(io.child, SIGHUP) != 0) return std::unexpected(os_error(errno));
    return {};
}

bool ended(SessionIo& io) {
    std::lock_guard lock(io.mutex);
    return reap_locked(io);
}

// Gives hung-up shells five looks, 50 ms apart, to end; kills the rest.
void finish_hung_up(std::span<SessionIo* const> shells) {
    for (int check = 0; check < 5; ++check) {
        if (check > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (std::ranges::all_of(shells, [](SessionIo* io) { return ended(*io); })) return;
    }
    for (SessionIo* io : shells) {
        std::lock_guard lock(io->mutex);
        if (reap_locked(*io)) continue;
        (void)::kill(io->child, SIGKILL);
        // The reader thread collects it; without an exit notification, a
        // thread of its own does.
        if (!io->exit_fd) {
            io->reaped = true;
            reap_in_background(io->child);
        }
    }
}

std::expected<void, std::string> kill_child(SessionIo& io) {
    if (auto r = hang_up(io); !r) return r;
    SessionIo* const shells[] = {&io};
    finish_hung_up(shells);
    return {};
}

}  // namespace

namespace terminal_sessions {
struct Table {
    std::mutex mutex;
    std::map<std::string, NativeTerminalSession> sessions;
};
Table SESSIONS;
}  // namespace terminal_sessions

using terminal_sessions::SESSIONS;

std::expected<NativeTerminalInfo, std::string> native_terminal_start(const std::optional<std::string>& cwd,
                                                                     const std::optional<std::uint16_t>& cols,
                                                                     const std::optional<std::uint16_t>& rows) {
    const std::string shell = choose_shell();
    const PtySize size{rows.value_or(30), cols.value_or(120)};
    std::optional<std::string> dir;
    if (cwd && !trim_white_space(*cwd).empty()) dir = std::string(trim_white_space(*cwd));

    auto spawned = spawn_on_pty(shell, dir, size);
    if (!spawned) {
        const char* prefix =
            spawned.error().stage == PtyError::Open ? "Failed to open PTY: " : "Failed to spawn terminal shell: ";
        return std::unexpected(prefix + spawned.error().text);
    }
    NativeTerminalSession session;
    session.child = spawned->pid;
    session.master = std::move(spawned->master);
    UniqueFd exit_fd = std::move(spawned->exit_fd);

    // After a failure from here on the shell is left to the hang-up that
    // closing the master brings, and collected once it ends.
    const auto give_up = [&](std::string message) {
        session.master.reset();
        reap_in_background(session.child);
        return std::unexpected(std::move(message));
    };
    const int flags = fcntl(session.master.get(), F_GETFL);
    if (flags < 0 || fcntl(session.master.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return give_up("Failed to open terminal writer: " + os_error(errno));
    UniqueFd reader(fcntl(session.master.get(), F_DUPFD_CLOEXEC, 3));
    if (!reader) return give_up("Failed to open terminal reader: " + os_error(errno));
    auto io = std::make_shared<SessionIo>();
    io->wake.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!io->wake) return give_up("Failed to open terminal reader: " + os_error(errno));
    io->child = session.child;
    io->exit_fd = std::move(exit_fd);
    try {
        std::thread(reader_loop, std::move(reader), io).detach();
    } catch (const std::exception& e) {
        return give_up(std::string("Failed to start terminal reader: ") + e.what());
    }
    session.io = std::move(io);

    const std::string id = session_id();
    {
        std::lock_guard lock(SESSIONS.mutex);
        // An earlier session under the same id is released first.
        SESSIONS.sessions.erase(id);
        SESSIONS.sessions.emplace(id, std::move(session));
    }
    return NativeTerminalInfo{id, shell};
}

std::expected<void, std::string> native_terminal_write(const std::string& sessionId, const std::string& data) {
    std::lock_guard lock(SESSIONS.mutex);
    const auto it = SESSIONS.sessions.find(sessionId);
    if (it == SESSIONS.sessions.end()) return std::unexpected(not_found(sessionId));
    NativeTerminalSession& s = it->second;
    std::lock_guard io_lock(s.io->mutex);
    if (const int err = std::exchange(s.io->input_errno, 0))
        return std::unexpected("Failed to write terminal input: " + os_error(err));
    // Input goes out in order: straight to the terminal while nothing is
    // queued, the rest to the reader thread, which writes as the shell reads.
    if (s.io->pending_input.empty()) {
        std::string now = data;
        if (!push_input(s.master.get(), now)) return std::unexpected("Failed to write terminal input: " + os_error(errno));
        s.io->pending_input = std::move(now);
    } else {
        s.io->pending_input += data;
    }
    if (!s.io->pending_input.empty()) s.io->notify();
    return {};
}

std::expected<NativeTerminalOutput, std::string> native_terminal_drain(const std::string& sessionId) {
    std::lock_guard lock(SESSIONS.mutex);
    const auto it = SESSIONS.sessions.find(sessionId);
    if (it == SESSIONS.sessions.end()) return std::unexpected(not_found(sessionId));
    SessionIo& io = *it->second.io;
    std::lock_guard io_lock(io.mutex);
    NativeTerminalOutput result;
    if (io.output.empty()) return result;
    // A character whose last bytes have not arrived yet waits for the next
    // drain rather than turning into a replacement character.
    const std::size_t ready = io.output_ended ? io.output.size() : utf8_complete_prefix(io.output);
    result.output = lossy_utf8(std::string_view(io.output).substr(0, ready));
    io.output.erase(0, ready);
    return result;
}

std::expected<void, std::string> native_terminal_resize(const std::string& sessionId, const std::uint16_t& cols,
                                                        const std::uint16_t& rows) {
    std::lock_guard lock(SESSIONS.mutex);
    const auto it = SESSIONS.sessions.find(sessionId);
    if (it == SESSIONS.sessions.end()) return std::unexpected(not_found(sessionId));
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    if (ioctl(it->second.master.get(), TIOCSWINSZ, &ws) != 0)
        return std::unexpected("Failed to resize terminal: " + os_error(errno));
    return {};
}

std::expected<void, std::string> native_terminal_stop(const std::string& sessionId) {
    std::lock_guard lock(SESSIONS.mutex);
    auto node = SESSIONS.sessions.extract(sessionId);
    if (node.empty()) return std::unexpected(not_found(sessionId));
    const auto killed = kill_child(*node.mapped().io);
    node = {};
    if (!killed) return std::unexpected("Failed to stop terminal shell: " + killed.error());
    return {};
}

void stop_all_terminal_sessions() {
    std::map<std::string, NativeTerminalSession> sessions;
    {
        std::lock_guard lock(SESSIONS.mutex);
        sessions.swap(SESSIONS.sessions);
    }
    // All hang-ups go out first, so the shells end side by side.
    std::vector<SessionIo*> hung_up;
    for (auto& [id, session] : sessions)
        if (hang_up(*session.io)) hung_up.push_back(session.io.get());
    finish_hung_up(hung_up);
}
