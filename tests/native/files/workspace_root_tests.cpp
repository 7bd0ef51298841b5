/*
 * Pins down where the local-mode file commands may act: how the root is found from
 * OW_WORKSPACE_ROOT or the home directory, which paths are accepted below it and how links are
 * treated. The root is settled and created first, then the path is checked by its components, and
 * links must not lead a command outside. The tests steer this through environment variables, the
 * working directory and a temporary tree, and compare error messages as well as what is on disk
 * afterwards. The last test repeats the link checks while another thread keeps changing the tree.
 */
#include "files/file_access.hpp"
#include "files/workspace_root.hpp"

#include "files_test_support.hpp"

#include <atomic>
#include <thread>

using namespace files_test;

using WorkspaceRoot = TempHomeTest;

// HOME wins whenever it is set to valid UTF-8, even if empty, and only otherwise is USERPROFILE
// asked. With the byte 0xff in HOME the answer is /profile, and without a profile either it is an
// error.
TEST_F(WorkspaceRoot, HomeDirectoryComesFromHomeThenUserProfile) {
    struct Case {
        std::optional<std::string> home, profile;
        std::string expected;  // "!" + message for an error
    } cases[] = {
        {"/home/ana", "/profile", "/home/ana"},
        {"", "/profile", ""},                         // empty counts as set
        {"  /home/ana ", std::nullopt, "  /home/ana "},  // never trimmed
        {"/home/\xff", "/profile", "/profile"},       // not UTF-8: as if unset
        {std::nullopt, "/profile", "/profile"},
        {std::nullopt, std::nullopt, "!Neither HOME nor USERPROFILE is set"},
        {"\xc3", std::nullopt, "!Neither HOME nor USERPROFILE is set"},
    };
    for (const auto& c : cases) {
        set_env("HOME", c.home);
        set_env("USERPROFILE", c.profile);
        const auto home = resolve_home_dir();
        if (c.expected.starts_with('!')) {
            ASSERT_FALSE(home) << c.expected;
            EXPECT_EQ(home.error(), c.expected.substr(1));
        } else {
            ASSERT_TRUE(home) << c.expected << ": " << home.error();
            EXPECT_EQ(*home, c.expected);
        }
    }
}

// HOME in the expected column stands for the fixture's home directory. A value that is blank after
// trimming, or not UTF-8, counts as not configured and gives no error.
TEST_F(WorkspaceRoot, ConfiguredRootIsTrimmedAndBlankFallsBackToHome) {
    struct Case {
        std::optional<std::string> configured;
        std::string expected;
    } cases[] = {
        {"  /srv/ws \t\n", "/srv/ws"},
        {"\u00a0\u3000/srv/ws\u2003", "/srv/ws"},  // Unicode white space too
        {"/srv/ws\u200b", "/srv/ws\u200b"},          // a zero-width space is not white space
        {" \t ", "HOME"},
        {"", "HOME"},
        {"/srv/\xfe", "HOME"},
        {std::nullopt, "HOME"},
    };
    for (const auto& c : cases) {
        set_env("OW_WORKSPACE_ROOT", c.configured);
        const auto root = workspace_root();
        ASSERT_TRUE(root);
        EXPECT_EQ(*root, c.expected == "HOME" ? home_.string() : c.expected) << c.configured.value_or("(unset)");
    }
}

// Accepted paths are joined as plain text and not normalised: an empty argument gives the root
// plus a slash, and // and /./ stay. The comparison goes by components, so anabel is outside ana
// although the text starts the same, and ..notes is an ordinary name. A real .. is refused even
// where it would lead back inside, as in /../ana/a.txt after the root.
TEST_F(WorkspaceRoot, PathRulesByComponents) {
    const std::string root = (base_ / "ana").string();
    ::setenv("HOME", root.c_str(), 1);
    const std::string confined = "!Local-mode writes are confined to the workspace root: " + root;
    const std::string traversal = "!Path traversal ('..') is not allowed in local mode";
    struct Case {
        std::string arg, expected;
    } cases[] = {
        {"notes/a.txt", root + "/notes/a.txt"},
        {root + "/notes/a.txt", root + "/notes/a.txt"},
        {root, root},
        {"", root + "/"},
        {".", root + "/."},
        {root + "//notes/./a.txt", root + "//notes/./a.txt"},
        {"..notes", root + "/..notes"},
        {"a/b..c/", root + "/a/b..c/"},
        {base_.string(), confined},
        {"/etc/x", confined},
        {base_.string() + "/anabel/x", confined},
        {"/", confined},
        {"notes/../a.txt", traversal},
        {root + "/../ana/a.txt", traversal},
        {"..", traversal},
    };
    for (const auto& c : cases) {
        const auto r = resolve_workspace_path(c.arg);
        if (c.expected.starts_with('!')) {
            ASSERT_FALSE(r) << c.arg << " gave " << *r;
            EXPECT_EQ(r.error(), c.expected.substr(1)) << c.arg;
        } else {
            ASSERT_TRUE(r) << c.arg << ": " << r.error();
            EXPECT_EQ(*r, c.expected) << c.arg;
        }
    }
}

TEST_F(WorkspaceRoot, RefusedWriteStillCreatesTheMissingRoot) {
    const fs::path root = base_ / "deep" / "ws";
    ::setenv("OW_WORKSPACE_ROOT", root.c_str(), 1);
    // The root is created before the path is judged, so even this refused path leaves both missing
    // levels, deep and ws, behind.
    EXPECT_FALSE(resolve_workspace_path("/etc/passwd"));
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_EQ(mode_of(root), 0755u);  // 0777 before the mask 022
}

TEST_F(WorkspaceRoot, RelativeRootsAcceptOnlyRelativePaths) {
    ASSERT_EQ(::chdir(base_.c_str()), 0);
    ::setenv("OW_WORKSPACE_ROOT", "ws", 1);
    EXPECT_EQ(resolve_workspace_path("a").value_or("!"), "ws/a");
    // The absolute spelling of the same folder is refused, because the root is compared as it was
    // given, here ws.
    EXPECT_EQ(resolve_workspace_path(base_.string() + "/ws/a").error(),
              "Local-mode writes are confined to the workspace root: ws");
    ASSERT_TRUE(native_write_file("a/b.txt", "x"));
    EXPECT_EQ(read_file(base_ / "ws/a/b.txt"), "x");
    // The target stays beside its source (not joined to the root twice).
    ASSERT_TRUE(native_rename_path("a/b.txt", "c.txt"));
    EXPECT_EQ(read_file(base_ / "ws/a/c.txt"), "x");
    ASSERT_TRUE(native_rename_path("a", "d"));
    EXPECT_TRUE(fs::is_directory(base_ / "ws/d"));
    EXPECT_EQ(native_rename_path("", "x").error(), "Local-mode writes are confined to the workspace root: ws");

    ::setenv("OW_WORKSPACE_ROOT", (base_ / "x/../ws").c_str(), 1);
    // The check for .. covers the root's own part of the path too, so with such a root even the
    // plain name a is refused.
    EXPECT_EQ(resolve_workspace_path("a").error(), "Path traversal ('..') is not allowed in local mode");
}

TEST_F(WorkspaceRoot, RootThatCannotBeCreated) {
    write_file(base_ / "file", "x");
    const std::string root = (base_ / "file/ws").string();
    ::setenv("OW_WORKSPACE_ROOT", root.c_str(), 1);
    const std::string expected = "Failed to create workspace root " + root + ": Not a directory (os error 20)";
    EXPECT_EQ(resolve_workspace_path("a").error(), expected);
    EXPECT_EQ(native_get_workspace_root().error(), expected);
}

TEST_F(WorkspaceRoot, GetWorkspaceRootCreatesAndReportsIt) {
    const fs::path root = base_ / "made";
    ::setenv("OW_WORKSPACE_ROOT", (" " + root.string() + " ").c_str(), 1);
    EXPECT_EQ(native_get_workspace_root().value_or("!"), root.string());
    EXPECT_TRUE(fs::is_directory(root));
    ::unsetenv("OW_WORKSPACE_ROOT");
    ::unsetenv("HOME");
    EXPECT_EQ(native_get_workspace_root().error(), "Neither HOME nor USERPROFILE is set");
}

// An empty HOME counts as set and makes the root empty, and joining to it would turn a.txt into
// /a.txt. The working directory is moved to base_, where home is a real folder, so a command that
// took its argument as relative would do visible damage.
TEST_F(WorkspaceRoot, EmptyRootRefusesEveryWrite) {
    ASSERT_EQ(::chdir(base_.c_str()), 0);
    ::setenv("HOME", "", 1);
    const std::string refused = "Local-mode writes are refused: the workspace root is empty";
    EXPECT_EQ(resolve_workspace_path("a.txt").error(), refused);
    EXPECT_EQ(native_write_file("a.txt", "x").error(), refused);
    EXPECT_EQ(native_write_file("/tmp/x.txt", "x").error(), refused);
    EXPECT_EQ(native_make_dir("d").error(), refused);
    EXPECT_EQ(native_delete_path("home").error(), refused);
    EXPECT_EQ(native_rename_path("home", "h2").error(), refused);
    EXPECT_FALSE(exists_no_follow(base_ / "a.txt"));
    EXPECT_FALSE(exists_no_follow(base_ / "d"));
    EXPECT_TRUE(fs::is_directory(home_));
    EXPECT_EQ(native_get_workspace_root().value_or("!"), "");
}

// Links inside the root must not carry a write outside it.
class LinkConfinement : public TempHomeTest {
protected:
    // home_ is the root here. out, evil.txt and dangling.txt lead outside it, the last to a file
    // that does not exist, while alias.txt and in-link stay within. The text keep lets the tests
    // tell whether the outside was touched.
    void SetUp() override {
        TempHomeTest::SetUp();
        outside_ = base_ / "outside";
        fs::create_directory(outside_);
        write_file(outside_ / "secret.txt", "keep");
        fs::create_directory_symlink(outside_, home_ / "out");
        fs::create_symlink(outside_ / "secret.txt", home_ / "evil.txt");
        fs::create_symlink(outside_ / "missing.txt", home_ / "dangling.txt");
        fs::create_directory(home_ / "in");
        write_file(home_ / "in/own.txt", "old");
        fs::create_symlink(home_ / "in/own.txt", home_ / "alias.txt");
        fs::create_directory_symlink(home_ / "in", home_ / "in-link");
    }
    fs::path outside_;
};

// What counts is where the path really ends up, not its text, which looks as if it lay inside the
// root. out/new/x.txt must fail before the missing folder new is made, or the listing below would
// show it.
TEST_F(LinkConfinement, WritesThroughLinksToTheOutsideAreRefused) {
    const std::string confined = "Local-mode writes are confined to the workspace root: " + home_.string();
    EXPECT_EQ(native_write_file("out/x.txt", "x").error(), confined);
    EXPECT_EQ(native_write_file("out/new/x.txt", "x").error(), confined);
    EXPECT_EQ(native_write_binary_file("evil.txt", {1, 2}).error(), confined);
    EXPECT_EQ(native_write_file(home_.string() + "/out", "x").error(), confined);
    EXPECT_EQ(native_make_dir("out/sub").error(), confined);
    EXPECT_EQ(native_make_dir("out").error(), confined);
    EXPECT_EQ(native_delete_path("out/secret.txt").error(), confined);
    EXPECT_EQ(native_rename_path("out/secret.txt", "x.txt").error(), confined);

    EXPECT_EQ(names_in(outside_), std::vector<std::string>{"secret.txt"});
    EXPECT_EQ(read_file(outside_ / "secret.txt"), "keep");
}

// Delete and rename act on the folder entry, which lies inside the root, and not on what the link
// points to. So evil.txt can be renamed although writing to it is refused, and in/own.txt outlives
// in-link.
TEST_F(LinkConfinement, LinksThemselvesCanBeRemovedAndRenamed) {
    ASSERT_TRUE(native_rename_path("evil.txt", "renamed.txt"));
    EXPECT_TRUE(fs::is_symlink(home_ / "renamed.txt"));
    ASSERT_TRUE(native_delete_path("renamed.txt"));
    // A trailing slash does not make the delete look through the link.
    ASSERT_TRUE(native_delete_path("out/"));
    EXPECT_FALSE(exists_no_follow(home_ / "out"));
    ASSERT_TRUE(native_delete_path("in-link"));
    EXPECT_TRUE(fs::exists(home_ / "in/own.txt"));
    EXPECT_EQ(read_file(outside_ / "secret.txt"), "keep");
}

TEST_F(LinkConfinement, LinksWithinTheRootStayUsable) {
    ASSERT_TRUE(native_write_file("alias.txt", "new"));
    EXPECT_TRUE(fs::is_symlink(home_ / "alias.txt"));  // the link stays, its file changes
    EXPECT_EQ(read_file(home_ / "in/own.txt"), "new");
    ASSERT_TRUE(native_write_file("in-link/deeper/x.txt", "x"));
    EXPECT_EQ(read_file(home_ / "in/deeper/x.txt"), "x");
    ASSERT_TRUE(native_make_dir("in-link/made"));
    EXPECT_TRUE(fs::is_directory(home_ / "in/made"));
}

// Following this link would create missing.txt outside the root, so the link gives way to a
// regular file instead.
TEST_F(LinkConfinement, DanglingLinkIsReplacedNotFollowed) {
    ASSERT_TRUE(native_write_file("dangling.txt", "here"));
    EXPECT_FALSE(fs::is_symlink(home_ / "dangling.txt"));
    EXPECT_EQ(read_file(home_ / "dangling.txt"), "here");
    EXPECT_FALSE(exists_no_follow(outside_ / "missing.txt"));
}

TEST_F(LinkConfinement, RootThatIsItselfALinkWorks) {
    const fs::path real = base_ / "real-root";
    fs::create_directory(real);
    fs::create_directory_symlink(real, base_ / "root-link");
    ::setenv("OW_WORKSPACE_ROOT", (base_ / "root-link").c_str(), 1);
    ASSERT_TRUE(native_write_file("a/b.txt", "x"));
    EXPECT_EQ(read_file(real / "a/b.txt"), "x");
    ASSERT_TRUE(native_rename_path("a/b.txt", "c.txt"));
    // Folder a still holds c.txt here, so the delete has to be recursive for the real root to end
    // up empty.
    ASSERT_TRUE(native_delete_path("a"));
    EXPECT_TRUE(fs::is_empty(real));
}

// A local process swaps a folder inside the root with a link to the outside,
// over and over, while the commands run: what each command checks and where
// it acts must be the same folder.
TEST_F(LinkConfinement, SwappingAFolderForALinkNeverCarriesACommandOutside) {
    // The swapper exchanges the names a and b in one step, so a is never missing and is at any
    // moment either the real folder or the link. The keep files exist on both sides, so a delete
    // that followed the link would find something to remove and be noticed.
    fs::create_directory(home_ / "a");
    fs::create_directory_symlink(outside_, home_ / "b");
    constexpr int COUNT = 400;
    for (int i = 0; i < COUNT; ++i) {
        write_file(outside_ / ("keep" + std::to_string(i)), "outside");
        write_file(home_ / "a" / ("keep" + std::to_string(i)), "inside");
    }
    std::atomic<bool> stop = false;
    // No ASSERT may return between here and join(): destroying a thread that is still joinable
    // ends the whole program.
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, (home_ / "a").c_str(), AT_FDCWD, (home_ / "b").c_str(), RENAME_EXCHANGE);
    });
    // Each command may succeed or be refused, depending on what a is at that moment, so most
    // results are discarded. Successful writes are counted to show that the loop did reach the
    // real folder.
    int written = 0;
    for (int i = 0; i < COUNT; ++i) {
        const std::string n = std::to_string(i);
        written += native_write_file("a/new" + n, "x").has_value();
        (void)native_make_dir("a/dir" + n + "/sub");
        (void)native_delete_path("a/keep" + n);
        (void)native_rename_path("a/new" + n, "renamed" + n);
    }
    stop = true;
    swapper.join();
    EXPECT_GT(written, 0);
    // Outside: only what was there, untouched.
    std::vector<std::string> expected;
    for (int i = 0; i < COUNT; ++i) expected.push_back("keep" + std::to_string(i));
    // Names sort as text, so keep10 comes before keep2, and secret.txt ends up last. A stray new,
    // dir or renamed entry would make the lists differ just as a missing keep file would.
    std::sort(expected.begin(), expected.end());
    expected.insert(expected.begin(), "secret.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(outside_), expected);
}
