/*
 * Runs terminal sessions with real shells and fixture scripts and checks them from two sides: by
 * what the program in the terminal prints, and by what /proc shows of processes, threads and
 * descriptors. Session picks the program through SHELL, gathers drained output in one string and
 * matches patterns against it. Output arrives at any time and in any pieces, so tests poll with a
 * limit instead of expecting one drain to hold an answer. Tests for leftovers count threads or
 * descriptors before a session starts and compare afterwards, which works only if nothing else in
 * the process starts or ends threads meanwhile.
 */
#include "fake_programs.hpp"
#include "services/terminal_commands.hpp"
#include "services/terminal_sessions.hpp"
#include "support/command_call.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::string PTY_FIXTURES = std::string(ORLINDE_SOURCE_DIR) + "/tests/fixtures/pty/";

cmd::Reply call(std::string_view name, const Json& args) { return testsupport::call(terminal_commands(), name, args); }

std::size_t count_entries(const char* dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}
// The kernel keeps one entry here for each thread of the process.
std::size_t thread_count() { return count_entries("/proc/self/task"); }
// The count includes the descriptor that reading the directory itself opens. It is there in each
// count, so comparisons still hold.
std::size_t fd_count() { return count_entries("/proc/self/fd"); }

template <typename F>
bool eventually(F done, std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last look after the limit, for a condition that came true during the final sleep. `done`
    // may therefore be called once more than the loop suggests, which matters when it drains.
    return done();
}

// Starts a session whose "shell" is `program` and stops it when dropped.
class Session {
public:
    // The guard sets SHELL before the constructor body starts the session, and keeps it set for as
    // long as the object lives.
    explicit Session(const std::string& program, Json args = Json::object()) : shell_("SHELL", program.c_str()) {
        const auto info = call("native_terminal_start", args);
        // A constructor has no reply to give, so a failed start becomes an exception. The
        // destructor then does not run, but the guard, already built, still restores SHELL.
        if (!info) throw std::runtime_error(info.error());
        id_ = (*info)["sessionId"];
        shell_text_ = (*info)["shell"];
    }
    ~Session() {
        // The result is dropped because the session may already have been ended by other means,
        // such as stop_all_terminal_sessions.
        if (!stopped_) (void)native_terminal_stop(id_);
    }
    const std::string& id() const { return id_; }
    const std::string& shell() const { return shell_text_; }

    std::string drain() {
        const auto out = native_terminal_drain(id_);
        if (!out) throw std::runtime_error(out.error());
        // A drain takes the output away from the session, so each piece is kept here. Otherwise a
        // pattern split across two drains would never match.
        seen_ += out->output;
        return out->output;
    }
    // Drains until the output so far matches `pattern`; answers its first group.
    std::string wait_for(const std::string& pattern, std::chrono::milliseconds limit = 10s) {
        const std::regex re(pattern);
        std::smatch m;
        const bool found = eventually([&] {
            drain();
            // Searches all that was gathered, including text from before this call. The match
            // points into seen_, so nothing may be drained between a successful search and the use
            // of `m`.
            return std::regex_search(seen_, m, re);
        }, limit);
        if (!found) throw std::runtime_error("no " + pattern + " in terminal output: " + seen_);
        // A pattern without a group, such as READY, answers with the whole match.
        return m.size() > 1 ? m[1].str() : m[0].str();
    }
    void write(const std::string& data) {
        const auto r = native_terminal_write(id_, data);
        if (!r) throw std::runtime_error(r.error());
    }
    std::string ask(const std::string& command, const std::string& pattern) {
        // Forgets earlier answers first. Asked for the size a second time, the old "30 120" would
        // otherwise match before the new line arrives.
        seen_.clear();
        write(command + "\n");
        return wait_for(pattern);
    }
    std::expected<void, std::string> stop() {
        // Set before the call, so the destructor does not stop the session again, even when this
        // stop fails.
        stopped_ = true;
        return native_terminal_stop(id_);
    }
    std::string& seen() { return seen_; }

private:
    EnvGuard shell_;
    std::string id_, shell_text_, seen_;
    bool stopped_ = false;
};

// A process that has ended but has not been waited for keeps its entry in /proc, so "gone" means
// collected as well as dead.
bool process_gone(pid_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

}  // namespace

TEST(Terminal, ShellSizeDefaultsAndResize) {
    const std::string shell = PTY_FIXTURES + "command-shell.sh";
    {
        Session s(shell);
        s.wait_for("READY");
        // The script answers rows first, then columns: the defaults are 30 rows and 120 columns.
        EXPECT_EQ(s.ask("size", R"(SIZE=(\d+ \d+)\.)"), "30 120");
        // The arguments go the other way round, columns before rows, so 100 and 40 are answered as
        // "40 100".
        ASSERT_TRUE(native_terminal_resize(s.id(), 100, 40));
        EXPECT_EQ(s.ask("size", R"(SIZE=(\d+ \d+)\.)"), "40 100");
        // Zero is passed on as it is and not replaced by the defaults.
        ASSERT_TRUE(call("native_terminal_resize", {{"sessionId", s.id()}, {"cols", 0u}, {"rows", 0u}}));
        EXPECT_EQ(s.ask("size", R"(SIZE=(\d+ \d+)\.)"), "0 0");
    }
    {
        // Each side has its own default: with only the rows given, the columns stay at 120.
        Session s(shell, {{"rows", 12u}});
        EXPECT_EQ(s.ask("size", R"(SIZE=(\d+ \d+)\.)"), "12 120");
    }
    {
        Session s(shell, {{"cols", 33u}, {"rows", 7u}, {"cwd", nullptr}});
        EXPECT_EQ(s.ask("size", R"(SIZE=(\d+ \d+)\.)"), "7 33");
    }
    // 70000 is more than the 65535 that a terminal size field can hold. The call must be refused
    // by argument name, not wrapped to a smaller number.
    const auto bad = call("native_terminal_start", {{"cols", 70000u}});
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("invalid args `cols` for command `native_terminal_start`"), std::string::npos);
}

TEST(Terminal, ShellChoiceAndEnvironment) {
    const std::string shell = PTY_FIXTURES + "command-shell.sh";
    {
        // The program is the trimmed text; the environment passes unchanged.
        EnvGuard term("TERM", nullptr);
        Session s("  " + shell + " \t");
        EXPECT_EQ(s.shell(), shell);
        EXPECT_TRUE(s.id().starts_with("term-" + std::to_string(getpid()) + "-")) << s.id();
        // TERM was unset, so the session supplies a value. The block below shows that one already
        // set is kept.
        EXPECT_EQ(s.ask("env", R"((TERM=.*?\.) SHELL)"), "TERM=xterm-256color.");
        // Trimming affects only which program is run; the shell still sees the text with its
        // spaces. The terminal turns a line feed into carriage return and line feed, hence the \r
        // in the pattern.
        EXPECT_EQ(s.ask("env", R"(SHELL=(.*)\.\r)"), "  " + shell + " \t");
    }
    {
        EnvGuard term("TERM", "vt100");
        Session s(shell);
        EXPECT_EQ(s.ask("env", R"((TERM=.*?\.) SHELL)"), "TERM=vt100.");
    }
    // A SHELL of spaces counts as unset; the shell then gets SHELL from the
    // account entry. (An empty home keeps the user's start-up files out.)
    TempDir home;
    EnvGuard h("HOME", home.path().c_str());
    // Repeats the expected order of choice: zsh where it is installed, otherwise bash.
    const std::string fallback = std::filesystem::exists("/bin/zsh") ? "/bin/zsh" : "/bin/bash";
    Session s("   ");
    EXPECT_EQ(s.shell(), fallback);
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    {
        // The started shell saw the environment at start, where SHELL was blank.
        s.write("echo \"SHELLVAR=[$SHELL]\"\n");
        // The terminal echoes the typed command, which contains "[$SHELL]". Leaving the dollar
        // sign out of the group makes the pattern skip that echo and wait for the expanded line.
        EXPECT_EQ(s.wait_for(R"(SHELLVAR=\[([^\]$]*)\])"), "   ");
    }
    EnvGuard unset("SHELL", nullptr);
    // Started directly, because the Session class always gives SHELL a value and the case here is
    // an unset one.
    const auto info = native_terminal_start(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->shell, fallback);
    ASSERT_TRUE(native_terminal_write(info->sessionId, "echo \"SHELLVAR=[$SHELL]\"\n"));
    std::string seen;
    const std::regex re(R"(SHELLVAR=\[([^\]$]*)\])");
    std::smatch m;
    ASSERT_TRUE(eventually([&] {
        seen += native_terminal_drain(info->sessionId)->output;
        return std::regex_search(seen, m, re);
    })) << seen;
    // The blank SHELL above was passed on as it stood, but with none at all the shell fills in the
    // one from the account entry.
    EXPECT_EQ(m[1].str(), pw->pw_shell);
    ASSERT_TRUE(native_terminal_stop(info->sessionId));
}

TEST(Terminal, WorkingDirectory) {
    TempDir home, work;
    EnvGuard h("HOME", home.path().c_str());
    const std::string shell = PTY_FIXTURES + "command-shell.sh";
    // Resolves symbolic links, so a temporary directory reached through a link still compares
    // equal to the path that the shell reports.
    const auto real = [](const std::filesystem::path& p) { return std::filesystem::canonical(p).string(); };
    // A directory that is blank, missing or really a file falls back to HOME without an error. A
    // usable one is trimmed first.
    struct Case { Json args; std::string cwd; } cases[] = {
        {Json::object(), real(home.path())},
        {{{"cwd", "   "}}, real(home.path())},
        {{{"cwd", "/nonexistent/dir"}}, real(home.path())},
        {{{"cwd", PTY_FIXTURES + "command-shell.sh"}}, real(home.path())},
        {{{"cwd", "  " + work.path().string() + "  "}}, real(work.path())},
    };
    for (const auto& c : cases) {
        Session s(shell, c.args);
        EXPECT_EQ(s.ask("cwd", R"(CWD=(.*)\.\r)"), c.cwd) << c.args.dump();
    }
}

TEST(Terminal, SpawnFailuresAreReportedAtOnceAndLeaveNothingBehind) {
    TempDir dir;
    const auto not_executable = dir.path() / "plain.sh";
    write_file(not_executable, "#!/bin/sh\necho hi\n");
    // Without the execute bit the kernel refuses to run the file with error 13, just as it does
    // for a directory.
    chmod(not_executable.c_str(), 0644);
    struct Case { std::string shell, message; } cases[] = {
        {"/nonexistent/shell", "Failed to spawn terminal shell: /nonexistent/shell: No such file or directory (os error 2)"},
        {not_executable.string(), "Failed to spawn terminal shell: " + not_executable.string() + ": Permission denied (os error 13)"},
        {dir.path().string(), "Failed to spawn terminal shell: " + dir.path().string() + ": Permission denied (os error 13)"},
        {"no-such-shell-anywhere", "Failed to spawn terminal shell: no-such-shell-anywhere was not found along PATH"},
    };
    // Taken once before the loop, and each failed start has to return to these numbers at once. No
    // waiting is allowed, since nothing should be left to finish in the background.
    const std::size_t fds = fd_count(), threads = thread_count();
    for (const auto& c : cases) {
        EnvGuard shell("SHELL", c.shell.c_str());
        const auto started = Clock::now();
        const auto r = native_terminal_start(std::nullopt, std::nullopt, std::nullopt);
        ASSERT_FALSE(r) << c.shell;
        EXPECT_EQ(r.error(), c.message);
        EXPECT_LT(Clock::now() - started, 2s);
        int status;
        // With WNOHANG, 0 would mean a child still running and a positive number one just
        // collected. Only -1 with ECHILD says that this process has no children at all, so no
        // session may be open at this point.
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a failed spawn left a child behind";
        EXPECT_EQ(errno, ECHILD);
        EXPECT_EQ(fd_count(), fds);
        EXPECT_EQ(thread_count(), threads);
    }
    // A bare name is searched along PATH.
    EnvGuard path("PATH", (PTY_FIXTURES + ":/usr/bin:/bin").c_str());
    Session s("command-shell.sh");
    // The name is reported as it was given, not as the path it was found under.
    EXPECT_EQ(s.shell(), "command-shell.sh");
    s.wait_for("READY");
}

TEST(Terminal, NoDescriptorOfTheProgramReachesAShell) {
    // A socket and a file opened without close-on-exec, as some library of the
    // program might, and another session's terminal.
    const int leaky_file = ::open("/proc/self/status", O_RDONLY);
    // Opened without SOCK_CLOEXEC, so it would pass into a started program unless the session code
    // closes it there.
    const int leaky_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(leaky_file, 0);
    ASSERT_GE(leaky_socket, 0);
    const std::string shell = PTY_FIXTURES + "command-shell.sh";
    Session first(shell);
    // Both sessions are open at once, so the second shell could have inherited the terminal
    // descriptor that this process holds for the first.
    Session second(shell);
    for (Session* s : {&first, &second}) {
        const pid_t pid = std::stoi(s->ask("pid", R"(PID=(\d+)\.)"));
        std::vector<std::string> held;
        for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
            const int fd = std::stoi(e.path().filename().string());
            const std::string target = std::filesystem::read_symlink(e.path()).string();
            // Standard input, output and error must be the shell's own terminal. Any higher number
            // is a descriptor that came from somewhere else.
            if (fd <= 2) EXPECT_TRUE(target.starts_with("/dev/pts/")) << fd << " -> " << target;
            // The script interpreter keeps its script open; nothing else may be there.
            else if (target != shell) held.push_back(std::to_string(fd) + " -> " + target);
        }
        EXPECT_TRUE(held.empty()) << ::testing::PrintToString(held);
    }
    ::close(leaky_file);
    ::close(leaky_socket);
}

TEST(Terminal, OutputBufferKeepsAtMostOneMebibyte) {
    const std::string pattern = "0123456789abcdefghijklmnopqrstuvwxyz";
    const auto expected = [&](std::size_t n) {
        std::string all;
        while (all.size() < n) all += pattern;
        all.resize(n);
        return all;
    };
    // Past the limit the buffer is cut to its last 512 KiB and then grows
    // again with what follows, so the third case delivers the cut plus the
    // reads after it: how many depends on where the reads split the output.
    struct Case { std::size_t printed, least, most; } cases[] = {
        {1048576, 1048576, 1048576},
        {1048577, 524288, 524288},
        {1048576 + 4096 * 3 + 17, 524288, 524288 + 4096 * 3 + 17},
        {1000, 1000, 1000},
    };
    // At exactly 1048576 bytes all is kept; one byte more leaves the last 524288. The third case
    // prints 12305 bytes past the limit, so between 524288 and 536593 may remain.
    for (const auto& c : cases) {
        EnvGuard bytes("ORLINDE_FLOOD_BYTES", std::to_string(c.printed).c_str());
        // Counted before the session starts, so that returning to this number means its reader
        // thread has ended.
        const std::size_t threads = thread_count();
        Session s(PTY_FIXTURES + "flood.py");
        // The reader thread ends once the shell has exited and all its output
        // is in the buffer.
        ASSERT_TRUE(eventually([&] { return thread_count() == threads; })) << c.printed;
        // One drain has to deliver the whole buffer, which is why nothing is drained while waiting
        // for the reader.
        const std::string out = s.drain();
        EXPECT_GE(out.size(), c.least) << c.printed;
        EXPECT_LE(out.size(), c.most) << c.printed;
        // Comparing with the end of the expected text shows that the oldest output was dropped and
        // that nothing is missing in between.
        EXPECT_TRUE(expected(c.printed).ends_with(out)) << c.printed;
        // An ended shell: nothing more, and no error.
        EXPECT_EQ(s.drain(), "");
        EXPECT_EQ(s.drain(), "");
        // A session whose shell has ended stays known until it is stopped, and stopping it is no
        // error.
        ASSERT_TRUE(s.stop());
    }
}

TEST(Terminal, CharacterSplitAcrossDrainsIsJoined) {
    const std::size_t threads = thread_count();
    {
        TempDir dir;
        const auto go = dir.path() / "go";
        EnvGuard g("ORLINDE_GO", go.c_str());
        Session s(PTY_FIXTURES + "split-utf8.sh");
        EXPECT_EQ(s.wait_for("A"), "A");
        // Gives the first byte of the character time to reach the buffer. Without the pause an
        // empty drain could just mean that it had not arrived.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(s.drain(), "") << "the first byte of a character was delivered alone";
        // The script waits for this file before it sends the rest of the character.
        write_file(go, "");
        s.wait_for("B");
        // The literal is split because B is a hexadecimal digit and would otherwise be read as
        // part of the escape before it.
        EXPECT_EQ(s.seen(), "A\xC3\xA9" "B");
    }
    // Lets the first reader thread end, so that the same count can be used for the second session.
    ASSERT_TRUE(eventually([&] { return thread_count() == threads; }));

    // Bytes that can never complete a character still arrive once the shell
    // has ended.
    EnvGuard shell("SHELL", "/bin/sh");
    const auto info = native_terminal_start(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(info);
    // The octal escapes are the bytes E2 82, the first two of a three-byte character such as the
    // euro sign (E2 82 AC). The exit follows at once, so the third never comes.
    ASSERT_TRUE(native_terminal_write(info->sessionId, "stty -echo; printf 'x\\342\\202'; exit\n"));
    ASSERT_TRUE(eventually([&] { return thread_count() == threads; }));
    std::string all;
    // Several drains are joined, because the replacement for the unfinished bytes may come later
    // than the x.
    for (int i = 0; i < 3; ++i) all += native_terminal_drain(info->sessionId)->output;
    EXPECT_TRUE(all.ends_with("x\xEF\xBF\xBD")) << all;
    ASSERT_TRUE(native_terminal_stop(info->sessionId));
}

TEST(Terminal, LargeWriteReturnsAtOnceAndArrivesInOrder) {
    TempDir dir;
    const auto go = dir.path() / "go";
    std::string data;
    // Builds at least 4194304 bytes. The numbered lines make any lost or swapped piece change the
    // digest, and the two-byte character brings in bytes outside ASCII.
    for (std::size_t i = 0; data.size() < 4u << 20; ++i) data += "line " + std::to_string(i) + " \xC3\xA9\n";
    EnvGuard g("ORLINDE_GO", go.c_str());
    EnvGuard n("ORLINDE_SINK_BYTES", std::to_string(data.size()).c_str());
    Session s(PTY_FIXTURES + "sink.py");
    s.wait_for("READY");
    const auto started = Clock::now();
    // Three writes of 1000 bytes, 3145728 bytes and the rest, roughly another mebibyte, while the
    // reader is still held back by the missing go file. They have to be queued and keep their
    // order.
    s.write(data.substr(0, 1000));
    s.write(data.substr(1000, 3u << 20));
    s.write(data.substr(1000 + (3u << 20)));
    // Blocked, it would wait for the go file forever.
    EXPECT_LT(Clock::now() - started, 5s) << "a write waited for the shell to read";
    write_file(go, "");
    const std::string sha = s.wait_for(R"(SHA=([0-9a-f]{64}) LEN=)", 30s);
    // Needs no new output when the line has fully arrived, as the text already gathered is
    // searched again.
    EXPECT_EQ(s.wait_for(R"(LEN=(\d+)\.)"), std::to_string(data.size()));
    // The same digest, computed by a program that is not under test.
    const auto file = dir.path() / "data";
    write_file(file, data);
    FILE* p = popen(("/usr/bin/sha256sum '" + file.string() + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[65] = {};
    // sha256sum prints the 64 hexadecimal digits first, so the file name after them is left
    // unread.
    ASSERT_EQ(fread(buf, 1, 64, p), 64u);
    pclose(p);
    EXPECT_EQ(sha, std::string(buf, 64));
}

TEST(Terminal, StopHangsUpThenKillsAndCollects) {
    const std::string shell = PTY_FIXTURES + "command-shell.sh";
    // Both counts are compared only at the end of the test, after two stopped sessions, so a
    // leftover from either one would show.
    const std::size_t threads = thread_count(), fds = fd_count();
    {
        Session s(shell);
        const pid_t pid = std::stoi(s.ask("pid", R"(PID=(\d+)\.)"));
        const auto started = Clock::now();
        ASSERT_TRUE(s.stop());
        // Below the 200 ms that the path to SIGKILL waits at the least.
        EXPECT_LT(Clock::now() - started, 190ms);
        // Checked without waiting: for a shell that obeys the hang-up, stop returns only after the
        // shell has been collected.
        EXPECT_TRUE(process_gone(pid)) << "the shell was not collected";
        // After the stop the id is unknown to each of the four calls, and they all answer with the
        // same message.
        for (const char* name : {"native_terminal_stop", "native_terminal_drain"}) {
            const auto r = call(name, {{"sessionId", s.id()}});
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "Terminal session not found: " + s.id());
        }
        auto w = call("native_terminal_write", {{"sessionId", s.id()}, {"data", "x"}});
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error(), "Terminal session not found: " + s.id());
        w = call("native_terminal_resize", {{"sessionId", s.id()}, {"cols", 1u}, {"rows", 1u}});
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error(), "Terminal session not found: " + s.id());
    }
    {
        {
            Session s(PTY_FIXTURES + "ignore-hup.py");
            const pid_t pid = std::stoi(s.wait_for(R"(READY PID=(\d+)\.)"));
            const auto started = Clock::now();
            // Stopped through the command and not through s.stop(), so the destructor will try
            // again and drop the "not found" error it gets.
            const auto r = call("native_terminal_stop", {{"sessionId", s.id()}});
            const auto took = Clock::now() - started;
            ASSERT_TRUE(r) << r.error();
            EXPECT_TRUE(r->is_null());
            // Ten milliseconds under the grace period of 200 ms, as slack for the clock. A shorter
            // time would mean that the shell was killed without its grace.
            EXPECT_GE(took, 190ms);
            EXPECT_LT(took, 1s);
            // Polled, unlike the case above: a killed shell may be collected shortly after stop
            // has returned.
            EXPECT_TRUE(eventually([&] { return process_gone(pid); }, 5s)) << "killed shell left as a zombie";
        }
        // The reader thread and every descriptor of the session are gone too.
        EXPECT_TRUE(eventually([&] { return thread_count() == threads && fd_count() == fds; }, 5s))
            << thread_count() << " threads, " << fd_count() << " descriptors";
    }
}

TEST(Terminal, StopAllEndsEveryShellTogether) {
    // A shell that ignores the hang-up holds its stop for the whole grace
    // period (at least 200 ms). With five of them, waiting for one after
    // another takes a second at the least, however fast the machine: the
    // bound below tells the two ways apart without racing the clock.
    constexpr int IGNORERS = 5;
    Session hangs_up(PTY_FIXTURES + "command-shell.sh");
    std::vector<std::unique_ptr<Session>> ignores;
    // Asking for the pid also proves that the script is running and reading its terminal before
    // the stop begins.
    std::vector<pid_t> pids{std::stoi(hangs_up.ask("pid", R"(PID=(\d+)\.)"))};
    for (int i = 0; i < IGNORERS; ++i) {
        ignores.push_back(std::make_unique<Session>(PTY_FIXTURES + "ignore-hup.py"));
        // Waiting for READY keeps the stop from reaching the script while it is still starting up.
        pids.push_back(std::stoi(ignores.back()->wait_for(R"(READY PID=(\d+)\.)")));
    }
    const auto started = Clock::now();
    stop_all_terminal_sessions();
    const auto took = Clock::now() - started;
    EXPECT_GE(took, 190ms) << "the shells that ignore the hang-up were not given their grace";
    // Five times 200 ms is 1 s, the least that waiting in turn would take; side by side the stops
    // need little more than one grace period.
    EXPECT_LT(took, IGNORERS * 200ms) << "the shells were waited for one after another";
    for (const pid_t pid : pids) EXPECT_TRUE(eventually([&] { return process_gone(pid); }, 10s)) << pid;
    std::vector<const Session*> all{&hangs_up};
    for (const auto& s : ignores) all.push_back(s.get());
    for (const Session* s : all) {
        const auto r = native_terminal_drain(s->id());
        ASSERT_FALSE(r);
        // All ids are forgotten, including that of the shell which ended on the hang-up, so the
        // destructors below find nothing left to stop.
        EXPECT_EQ(r.error(), "Terminal session not found: " + s->id());
    }
    stop_all_terminal_sessions();  // nothing left: returns at once
}

TEST(Terminal, ShellThatExitsByItself) {
    Session s(PTY_FIXTURES + "command-shell.sh");
    const pid_t pid = std::stoi(s.ask("pid", R"(PID=(\d+)\.)"));
    // Both lines go in one write, so the shell finds the exit waiting once it has answered the
    // first.
    s.write("say goodbye\nexit\n");
    s.wait_for("GOT=say goodbye\\.");
    EXPECT_EQ(s.drain(), "");
    // Collected as soon as it ends, long before the session is stopped.
    EXPECT_TRUE(eventually([&] { return process_gone(pid); })) << "exited shell left as a zombie";
    const auto resized = native_terminal_resize(s.id(), 80, 24);
    // Whether a terminal without its shell can still be resized is left open. If it fails, the
    // error must concern the resize, not an unknown session, because the id stays valid until the
    // stop.
    EXPECT_TRUE(resized || resized.error().starts_with("Failed to resize terminal: "));
    const auto written = native_terminal_write(s.id(), "more\n");
    // The same holds for input: it may be accepted or refused, but only with the message for a
    // failed write.
    EXPECT_TRUE(written || written.error().starts_with("Failed to write terminal input: ")) << written.error();
    ASSERT_TRUE(s.stop());
    EXPECT_TRUE(process_gone(pid));
}
