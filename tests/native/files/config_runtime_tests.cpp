/*
 * Tests the commands that read and write configuration files, and the record describing the
 * runtime environment, against a temporary home directory and real environment variables. Most
 * checks compare exact results, including the full error text, so a change of wording breaks them.
 * The two halves meet in mode.json: the write command stores it as an ordinary configuration file,
 * and the shell mode lookup reads it when OW_LOCAL_MODE does not settle the answer.
 */
#include "files/config_files.hpp"
#include "files/file_commands.hpp"
#include "files/runtime_context.hpp"

#include "files_test_support.hpp"

using namespace files_test;

using ConfigFiles = TempHomeTest;

// The result has two layers: the outer one tells success from error, the inner one is empty when
// the file does not exist. Both a missing directory and a missing file inside an existing
// directory must count as success with no value.
TEST_F(ConfigFiles, ReadingANameNeverWrittenGivesNullAndCreatesNothing) {
    const auto r = native_read_config_file("accounts.json");
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->has_value());
    EXPECT_FALSE(exists_no_follow(home_ / ".orlinde-workspace"));
    fs::create_directory(home_ / ".orlinde-workspace");
    EXPECT_FALSE(native_read_config_file("accounts.json").value().has_value());
}

TEST_F(ConfigFiles, WritesArePrivateFromTheStart) {
    ::umask(0);  // nothing taken away by the mask: the bits are our own
    ASSERT_TRUE(native_write_config_file("server.json", "{\"url\":\"x\"}"));
    const fs::path dir = home_ / ".orlinde-workspace";
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(dir / "server.json"), 0600u);
    EXPECT_EQ(read_file(dir / "server.json"), "{\"url\":\"x\"}");
    EXPECT_EQ(native_read_config_file("server.json").value().value_or("!"), "{\"url\":\"x\"}");

    // A file that was readable by others becomes private on the next write.
    write_file(dir / "accounts.json", "old");
    ::chmod((dir / "accounts.json").c_str(), 0644);
    ASSERT_TRUE(native_write_config_file("accounts.json", "new"));
    EXPECT_EQ(mode_of(dir / "accounts.json"), 0600u);
    EXPECT_EQ(read_file(dir / "accounts.json"), "new");
    // The exact listing would also show a temporary file left behind by a write.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"accounts.json", "server.json"}));

    // An existing state directory keeps its own bits.
    ::chmod(dir.c_str(), 0755);
    ASSERT_TRUE(native_write_config_file("mode.json", "{}"));
    // The 0700 mode applies only when the write creates the directory, so 0755 survives here.
    EXPECT_EQ(mode_of(dir), 0755u);
}

// With HOME unset, a good name fails on the home lookup. A bad name must still report the name
// error, which proves the name is checked before the environment is consulted.
TEST_F(ConfigFiles, NamesMustBeBareAndAreCheckedFirst) {
    ::unsetenv("HOME");
    // A backslash is refused although Linux allows it in file names, and two dots are refused even
    // in the middle of a name, as in x..y.
    for (const std::string bad : {"a/b", "a\\b", "../x", "x..y", "..", ""}) {
        EXPECT_EQ(native_read_config_file(bad).error(), "Config file name must be a bare filename") << bad;
        EXPECT_EQ(native_write_config_file(bad, "x").error(), "Config file name must be a bare filename") << bad;
    }
    EXPECT_EQ(native_read_config_file("ok.json").error(), "Neither HOME nor USERPROFILE is set");
    EXPECT_EQ(native_write_config_file("ok.json", "x").error(), "Neither HOME nor USERPROFILE is set");

    ::setenv("HOME", home_.c_str(), 1);
    // Names are not trimmed: both spaces end up in the file name on disk.
    ASSERT_TRUE(native_write_config_file(" spaced.json ", "s"));
    EXPECT_EQ(read_file(home_ / ".orlinde-workspace/ spaced.json "), "s");
}

TEST_F(ConfigFiles, ReadAndWriteFailures) {
    const fs::path dir = home_ / ".orlinde-workspace";
    // A directory sitting where the file should be makes both the read and the write fail with
    // EISDIR, which is 21 on Linux.
    fs::create_directories(dir / "folder.json");
    // The byte c3 opens a two-byte UTF-8 sequence, but 28 is a plain parenthesis and not a
    // continuation byte, so decoding must fail.
    write_file(dir / "binary.json", "\xc3\x28");
    const std::string d = dir.string();
    EXPECT_EQ(native_read_config_file("binary.json").error(),
              "Failed to read config " + d + "/binary.json: stream did not contain valid UTF-8");
    EXPECT_EQ(native_read_config_file("folder.json").error(),
              "Failed to read config " + d + "/folder.json: Is a directory (os error 21)");
    EXPECT_EQ(native_write_config_file("folder.json", "x").error(),
              "Failed to write config " + d + "/folder.json: Is a directory (os error 21)");

    // HOME now names a regular file, so creating a directory beneath it fails with ENOTDIR, 20,
    // before any file is written.
    write_file(base_ / "not-a-home", "");
    ::setenv("HOME", (base_ / "not-a-home").c_str(), 1);
    EXPECT_EQ(native_write_config_file("a.json", "x").error(),
              "Failed to create config dir " + (base_ / "not-a-home").string() +
                  "/.orlinde-workspace: Not a directory (os error 20)");
}

TEST_F(ConfigFiles, UnreadableFileIsAnErrorNotNull) {
    // Root bypasses permission bits, so the read has to run as another user, and only root can
    // switch to one.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the unprivileged half";
    ASSERT_TRUE(native_write_config_file("passwords-vault.json", "v"));
    const std::string path = (home_ / ".orlinde-workspace/passwords-vault.json").string();
    ::chmod((home_ / ".orlinde-workspace").c_str(), 0755);
    // The directory was opened to 0755 above so that the refusal comes from the file's own 0600
    // mode. It must surface as an error, since an empty result would look like a file that was
    // never written.
    EXPECT_EQ(run_unprivileged([] { return native_read_config_file("passwords-vault.json").error(); }),
              "Failed to read config " + path + ": Permission denied (os error 13)");
}

using RuntimeContext = TempHomeTest;

// The first name that is set decides, even when its value is blank, and a blank value gives null.
// Values are trimmed, so " pc1 " becomes pc1. A value that is not valid UTF-8 counts as unset,
// which is why the "bad\xff" case falls through to pc.
TEST_F(RuntimeContext, EnvironmentFallbacks) {
    struct Case {
        std::map<std::string, std::optional<std::string>> env;
        const char* hostname;  // nullptr for null
        const char* user;
    } cases[] = {
        {{{"HOSTNAME", " pc1 "}, {"COMPUTERNAME", "other"}}, "pc1", nullptr},
        {{{"HOSTNAME", "  "}, {"COMPUTERNAME", "pc"}}, nullptr, nullptr},  // blank HOSTNAME wins
        {{{"COMPUTERNAME", "pc"}}, "pc", nullptr},
        {{{"HOSTNAME", "bad\xff"}, {"COMPUTERNAME", "pc"}}, "pc", nullptr},
        {{{"USERNAME", "ana"}}, nullptr, "ana"},
        {{{"USER", "\tbo\n"}, {"USERNAME", "ana"}}, nullptr, "bo"},
        {{{"USER", ""}, {"USERNAME", "ana"}}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Clears all four names first, so neither the machine's own values nor those of the
        // previous case leak in.
        for (const char* n : {"HOSTNAME", "COMPUTERNAME", "USER", "USERNAME"}) ::unsetenv(n);
        for (const auto& [k, v] : c.env) set_env(k.c_str(), v);
        const Json got = native_get_runtime_context().value();
        EXPECT_EQ(got["hostname"], c.hostname ? Json(c.hostname) : Json(nullptr)) << got.dump();
        EXPECT_EQ(got["userName"], c.user ? Json(c.user) : Json(nullptr)) << got.dump();
    }
}

TEST_F(RuntimeContext, RecordShapeAndHomeDirectory) {
    ::setenv("USER", "ana", 1);
    Json got = native_get_runtime_context().value();
    // Comparing the whole dump pins the set of keys: an unknown host name must appear as null, not
    // be left out.
    EXPECT_EQ(got.dump(), Json({{"homeDirectory", home_.string()}, {"platform", "linux"}, {"hostname", nullptr},
                                {"userName", "ana"}, {"shellMode", "local"}})
                              .dump());
    ::setenv("HOME", "", 1);
    // Unlike the host and user names, an empty HOME is kept as an empty string and does not turn
    // into null.
    EXPECT_EQ(native_get_runtime_context().value().homeDirectory, std::optional<std::string>(""));
    ::unsetenv("HOME");
    ::setenv("USERPROFILE", "C:\\Users\\ana", 1);
    // USERPROFILE is used once HOME is unset, and its backslashes pass through unchanged.
    EXPECT_EQ(native_get_runtime_context().value().homeDirectory, std::optional<std::string>("C:\\Users\\ana"));
    ::unsetenv("USERPROFILE");
    // Having no home directory is not an error here, though it is for the configuration commands;
    // the mode falls back to local.
    got = native_get_runtime_context().value();
    EXPECT_TRUE(got["homeDirectory"].is_null());
    EXPECT_EQ(got["shellMode"], "local");
    ::setenv("OW_LOCAL_MODE", "server", 1);
    EXPECT_EQ(native_get_runtime_context().value().shellMode, "server");
}

// The variable is trimmed and compared without regard to case: true, 1 and local give local, while
// false, 0 and server give server. Any other value leaves the choice to the file. The file gives
// server only if all of it is valid JSON, an object whose mode is exactly the lower-case string
// "server". So "Server", the number 1, a trailing x or a missing brace all end in local.
TEST_F(RuntimeContext, ModeFromTheVariableThenTheModeFile) {
    const fs::path mode_file = home_ / ".orlinde-workspace/mode.json";
    fs::create_directories(mode_file.parent_path());
    struct Case {
        std::optional<std::string> variable;
        std::optional<std::string> file;  // none: no mode file
        const char* mode;
    } cases[] = {
        {" TRUE ", "{\"mode\":\"server\"}", "local"},
        {"1", "{\"mode\":\"server\"}", "local"},
        {"Local", "{\"mode\":\"server\"}", "local"},
        {"Server", std::nullopt, "server"},
        {"0", std::nullopt, "server"},
        {"FALSE\n", std::nullopt, "server"},
        {"yes", "{\"mode\":\"server\"}", "server"},  // not understood: the file decides
        {"", "{\"mode\":\"server\"}", "server"},
        {std::nullopt, "{\"mode\":\"server\"}\n", "server"},
        {std::nullopt, " {\"other\":1, \"mode\":\"server\", \"x\":[1,{}]} ", "server"},
        {std::nullopt, "{\"mode\":\"Server\"}", "local"},
        {std::nullopt, "{\"mode\":1}", "local"},
        {std::nullopt, "{\"mode\":\"server\"} x", "local"},
        {std::nullopt, "[\"server\"]", "local"},
        {std::nullopt, "\"server\"", "local"},
        {std::nullopt, "", "local"},
        {std::nullopt, "{\"mode\":\"server\"", "local"},
        {std::nullopt, "{\"mode\":\"server\"}\xff", "local"},
        {std::nullopt, std::nullopt, "local"},
    };
    for (const auto& c : cases) {
        set_env("OW_LOCAL_MODE", c.variable);
        // Removes the file of the previous case, so a case without one really runs without it;
        // removing a missing file does not throw.
        fs::remove(mode_file);
        if (c.file) write_file(mode_file, *c.file);
        EXPECT_EQ(shell_mode(), c.mode) << c.variable.value_or("(unset)") << " / " << c.file.value_or("(no file)");
    }
    // Written through the configuration command, read on the next call.
    ::unsetenv("OW_LOCAL_MODE");
    ASSERT_TRUE(native_write_config_file("mode.json", "{\"mode\":\"server\"}"));
    EXPECT_EQ(native_get_runtime_context().value().shellMode, "server");
    // Going back to local in the same process shows that the file is read again on each call, as a
    // cached mode would still say server.
    ASSERT_TRUE(native_write_config_file("mode.json", "{\"mode\":\"local\"}"));
    EXPECT_EQ(native_get_runtime_context().value().shellMode, "local");
}
