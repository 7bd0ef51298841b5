/*
 * Exercises saving through a dialog: the path is picked through the desktop portal on D-Bus or,
 * when no portal can be reached, through zenity, and the content is then written there. Each
 * fixture test gets its own dbus-daemon and a fake zenity, and on request a fake portal, started
 * after the bus because it needs the bus address. Both fakes log what they were asked, and the
 * tests compare the logs, the returned path and the file on disk. A cancelled dialog is a success
 * without a path, not an error.
 */
#include "files/file_commands.hpp"
#include "files/save_dialog.hpp"

#include "files_test_support.hpp"
#include "support/command_call.hpp"

#include <glib.h>
#include <poll.h>

#include <chrono>
#include <thread>

using namespace files_test;

extern char** environ;

namespace {

const fs::path FIXTURES = fs::path(ORLINDE_SOURCE_DIR) / "tests/fixtures";

// A program the test starts and stops itself; its standard output is read
// line by line (the bus address, the portal's "ready").
class Background {
public:
    // Inherited variables that extra_env names are dropped first, so the child sees only the
    // test's value for them. posix_spawn takes args[0] as a path and does not search PATH. After a
    // failure pid_ is -1, which started() reports.
    Background(std::vector<std::string> argv, const std::map<std::string, std::string>& extra_env) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!extra_env.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
        }
        for (const auto& [k, v] : extra_env) env.push_back(k + "=" + v);
        std::vector<char*> args, envp;
        // The pointers lead into the strings of argv and env, so they are collected only after env
        // has stopped growing: a later push_back could move the strings. Both arrays must end with
        // a null pointer.
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int out[2];
        // O_CLOEXEC keeps the original pipe ends out of the child, while the copy that dup2 puts
        // on its standard output stays open. The parent must close its own write end after the
        // spawn, or the child's exit would never show up as end of file in line().
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    // The check for a positive pid matters, because kill(-1, SIGTERM) would signal every process
    // the user may signal. Waiting afterwards reaps the child and makes sure it is gone before the
    // fixture goes on.
    ~Background() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line of output, or none after `limit`.
    std::optional<std::string> line(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        // The deadline is fixed once, so output that trickles in cannot stretch the limit. A whole
        // line already buffered is returned before the clock is looked at. If one read brings a, a
        // newline and b, this call returns a and leaves b in buffer_ for the next.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            // A timeout or an interrupted poll is not decided here: the loop goes round and the
            // deadline check ends it.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// Each piece must be closed by its own NUL: a, NUL, NUL gives a and an empty string, while bytes
// after the last NUL are dropped. Empty arguments in the log are thus kept.
std::vector<std::string> split_nul(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') {
            out.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

std::vector<Json> json_lines(const fs::path& p) {
    std::vector<Json> out;
    std::istringstream in(read_file(p));
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
}

const std::vector<SaveFilter> TEXT_FILTERS = {{"Text Files", {"txt", "md"}}, {"All Files", {"*"}}};

}  // namespace

// The name follows --filename as an argument of its own, so neither the space in "a b" nor the
// dash in -x needs quoting. The extension * becomes *.*, and a filter without extensions leaves
// nothing after the bar.
TEST(ZenityArguments, ExactlyAsTheDialogExpectsThem) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(zenity_save_arguments("notes.md", TEXT_FILTERS),
              (Args{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--file-filter",
                    "Text Files | *.txt *.md", "--file-filter", "All Files | *.*", "--filename", "notes.md"}));
    EXPECT_EQ(zenity_save_arguments("a b", std::nullopt),
              (Args{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename", "a b"}));
    EXPECT_EQ(zenity_save_arguments("-x", std::vector<SaveFilter>{{"Nothing", {}}}),
              (Args{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--file-filter", "Nothing | ",
                    "--filename", "-x"}));
}

// A private session bus per test; a fake portal on it when a test asks.
class SaveDialog : public TempHomeTest {
protected:
    // PATH is reduced to the fixture directory, so a zenity installed on the machine cannot answer
    // in place of the fake one. The programs the fixture starts itself are therefore named by full
    // path. The daemon's address is exported for the code under test and kept for start_portal().
    void SetUp() override {
        TempHomeTest::SetUp();
        bus_ = std::make_unique<Background>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--config-file=" + (FIXTURES / "files-portal/bus.conf").string(),
                                     "--print-address=1", "--nofork", "--nopidfile"},
            std::map<std::string, std::string>{});
        ASSERT_TRUE(bus_->started()) << "cannot start /usr/bin/dbus-daemon (package dbus)";
        const auto address = bus_->line();
        ASSERT_TRUE(address && !address->empty()) << "dbus-daemon printed no address";
        address_ = *address;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        ::setenv("PATH", (FIXTURES / "files-zenity").c_str(), 1);
        zenity_log_ = base_ / "zenity-argv";
        portal_log_ = base_ / "portal-calls";
        ::setenv("FAKE_ZENITY_LOG", zenity_log_.c_str(), 1);
    }
    void TearDown() override {
        portal_.reset();
        bus_.reset();
        for (const char* n : {"FAKE_ZENITY_LOG", "FAKE_ZENITY_PRINT", "FAKE_ZENITY_EXIT"}) ::unsetenv(n);
        TempHomeTest::TearDown();
    }

    // Waiting for ready is essential, because a dialog opened before the portal is on the bus
    // would go to zenity instead. An ASSERT here leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void start_portal(const std::string& mode) {
        portal_ = std::make_unique<Background>(
            std::vector<std::string>{"/usr/bin/python3", (FIXTURES / "files-portal/fake_portal.py").string()},
            std::map<std::string, std::string>{
                {"DBUS_SESSION_BUS_ADDRESS", address_}, {"FAKE_PORTAL_MODE", mode}, {"FAKE_PORTAL_LOG", portal_log_}});
        ASSERT_TRUE(portal_->started()) << "cannot start /usr/bin/python3";
        ASSERT_EQ(portal_->line().value_or("(nothing)"), "ready") << "the fake portal did not come up (python3-gi?)";
    }

    std::unique_ptr<Background> bus_, portal_;
    std::string address_;
    fs::path zenity_log_, portal_log_;
};

TEST_F(SaveDialog, PortalChoiceIsWrittenAndAnswered) {
    const fs::path chosen = home_ / "out.md";
    ASSERT_NO_FATAL_FAILURE(start_portal("choose:" + chosen.string()));
    // Something waiting on the application's own loop must not run meanwhile.
    bool app_source_ran = false;
    const guint idle = g_idle_add(
        [](gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return G_SOURCE_REMOVE;
        },
        &app_source_ran);

    const auto r = native_save_file_dialog("notes.md", "# Title\r\n\u00e9", TEXT_FILTERS);
    EXPECT_FALSE(app_source_ran);
    // The source still exists because it never ran. It points to a local variable, so it is
    // removed before the ASSERT below can leave the function.
    g_source_remove(idle);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->value_or("(null)"), chosen.string());
    EXPECT_EQ(read_file(chosen), "# Title\r\n\u00e9");
    EXPECT_EQ(mode_of(chosen), 0644u);

    const auto calls = json_lines(portal_log_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["parent_window"], "");
    EXPECT_EQ(calls[0]["title"], "");
    Json options = calls[0]["options"];
    EXPECT_TRUE(options["handle_token"].is_string());
    options.erase("handle_token");
    EXPECT_EQ(options, Json::parse(R"({"current_name":"notes.md",
        "filters":[["Text Files",[[0,"*.txt"],[0,"*.md"]]],["All Files",[[0,"*"]]]]})"));
    EXPECT_FALSE(fs::exists(zenity_log_)) << "zenity ran although the portal answered";
}

TEST_F(SaveDialog, PortalWithoutFiltersAndThroughTheCommandTable) {
    const fs::path chosen = home_ / "plain.txt";
    ASSERT_NO_FATAL_FAILURE(start_portal("choose:" + chosen.string()));
    // A missing filters member and an explicit null must behave alike: in both cases the option is
    // left out of the portal call rather than sent empty.
    for (const char* args : {R"({"defaultName":"plain.txt","content":"x"})",
                             R"({"defaultName":"plain.txt","content":"x","filters":null})"}) {
        const auto reply = testsupport::call_text(file_commands(), "native_save_file_dialog", args);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(*reply, Json(chosen.string()));
    }
    for (const auto& call : json_lines(portal_log_)) {
        EXPECT_FALSE(call["options"].contains("filters")) << call.dump();
        EXPECT_EQ(call["options"]["current_name"], "plain.txt");
    }
}

TEST_F(SaveDialog, PortalCancelWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(start_portal("cancel"));
    const auto before = names_in(home_);
    const auto r = native_save_file_dialog("a.txt", "x", std::nullopt);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->has_value());
    EXPECT_EQ(names_in(home_), before);
    EXPECT_FALSE(fs::exists(zenity_log_));
}

// The new content is shorter than the old, so a write without truncation would leave old text
// after it. The mode 0640 must survive the save.
TEST_F(SaveDialog, ChosenExistingFileIsReplacedWhole) {
    const fs::path chosen = home_ / "existing.txt";
    write_file(chosen, "a much longer old content");
    ::chmod(chosen.c_str(), 0640);
    ASSERT_NO_FATAL_FAILURE(start_portal("choose:" + chosen.string()));
    ASSERT_TRUE(native_save_file_dialog("existing.txt", "new", std::nullopt));
    EXPECT_EQ(read_file(chosen), "new");
    EXPECT_EQ(mode_of(chosen), 0640u);
}

TEST_F(SaveDialog, WriteFailureNamesThePath) {
    write_file(home_ / "plain", "");
    const fs::path chosen = home_ / "plain/x.txt";
    ASSERT_NO_FATAL_FAILURE(start_portal("choose:" + chosen.string()));
    EXPECT_EQ(native_save_file_dialog("x.txt", "x", std::nullopt).error(),
              "Failed to write file " + chosen.string() + ": Not a directory (os error 20)");
}

TEST_F(SaveDialog, UnansweredDialogIsClosedAfterTheLimit) {
    ASSERT_NO_FATAL_FAILURE(start_portal("silent"));
    bool app_source_ran = false;
    const guint idle = g_idle_add(
        [](gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return G_SOURCE_REMOVE;
        },
        &app_source_ran);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(choose_save_path("a.txt", std::nullopt, std::chrono::milliseconds(1000)), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(app_source_ran);
    g_source_remove(idle);

    // The request is closed on the portal's side too.
    std::vector<Json> calls;
    // The portal logs Close in its own process, possibly after choose_save_path() has returned, so
    // the log is read up to 50 times at 50 ms intervals, 2.5 seconds in all.
    for (int i = 0; i < 50 && calls.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        calls = json_lines(portal_log_);
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]["call"], "Close");
    EXPECT_EQ(calls[1]["path"], calls[0]["handle"]);
    EXPECT_FALSE(fs::exists(zenity_log_));
}

// The limit is 30 seconds and the bound 10, so passing means that the portal's disappearance ended
// the wait, not the timeout.
TEST_F(SaveDialog, PortalThatGoesAwayCountsAsCancel) {
    ASSERT_NO_FATAL_FAILURE(start_portal("vanish"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(choose_save_path("a.txt", std::nullopt, std::chrono::seconds(30)), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(SaveDialog, ZenityWhenThereIsNoPortal) {
    const fs::path chosen = home_ / "from zenity.txt";
    ::setenv("FAKE_ZENITY_PRINT", chosen.c_str(), 1);
    const auto r = native_save_file_dialog("draft.txt", "text", TEXT_FILTERS);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->value_or("(null)"), chosen.string());
    EXPECT_EQ(read_file(chosen), "text");
    EXPECT_EQ(split_nul(read_file(zenity_log_)),
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--file-filter",
                                        "Text Files | *.txt *.md", "--file-filter", "All Files | *.*", "--filename",
                                        "draft.txt"}));
}

// The byte 0xe9 followed by a dot is not valid UTF-8, so the reply carries U+FFFD in its place.
// The returned text therefore does not name the file that was written.
TEST_F(SaveDialog, ZenityPathThatIsNotUtf8) {
    const std::string raw = home_.string() + "/caf\xe9.txt";
    ::setenv("FAKE_ZENITY_PRINT", raw.c_str(), 1);
    const auto r = native_save_file_dialog("x", "bytes", std::nullopt);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->value_or("(null)"), home_.string() + "/caf\ufffd.txt");
    EXPECT_EQ(read_file(raw), "bytes");  // written where the dialog said, byte for byte
}

TEST_F(SaveDialog, ZenityCancelOrAbsenceGivesNull) {
    const auto before = names_in(home_);
    // The exit code outranks the output: the first case prints a path but exits with 1. The case
    // that changes PATH has to stay last, since the loop does not put the old value back.
    struct Case {
        std::optional<std::string> print, exit_code, path;
    } cases[] = {
        {(home_ / "x.txt").string(), "1", std::nullopt},  // cancelled
        {std::nullopt, "0", std::nullopt},                // nothing chosen
        {(home_ / "x.txt").string(), "0", (base_ / "empty-bin").string()},  // no zenity at all
    };
    fs::create_directory(base_ / "empty-bin");
    for (const auto& c : cases) {
        set_env("FAKE_ZENITY_PRINT", c.print);
        set_env("FAKE_ZENITY_EXIT", c.exit_code);
        if (c.path) ::setenv("PATH", c.path->c_str(), 1);
        const auto r = native_save_file_dialog("x.txt", "x", std::nullopt);
        ASSERT_TRUE(r) << r.error();
        EXPECT_FALSE(r->has_value());
    }
    EXPECT_EQ(names_in(home_), before);
}

// The address names a socket that does not exist, so here the connection to the bus itself fails,
// not just the search for a portal on it.
TEST_F(SaveDialog, NoSessionBusAtAllFallsBackToZenity) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (base_ / "no-bus").string()).c_str(), 1);
    const fs::path chosen = home_ / "z.txt";
    ::setenv("FAKE_ZENITY_PRINT", chosen.c_str(), 1);
    EXPECT_EQ(choose_save_path("z.txt", std::nullopt, std::chrono::seconds(5)), chosen.string());
}
