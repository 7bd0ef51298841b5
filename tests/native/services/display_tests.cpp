/*
 * Checks how wlr-randr listings are parsed and how the list and set commands behave, with a fake
 * wlr-randr found ahead of a real one on PATH. A listing enters either straight through
 * parse_wlr_randr_listing or as the stdout of a fake rule, and the result is compared as dumped
 * JSON text, so member order and number format count as well as values. The set tests go through
 * set_mode, which hands back the reply together with the argument list of each run, so that a test
 * sees both the answer and the order of attempts. PATH, HOME and the locale belong to the whole
 * process, so these tests cannot run side by side in one process.
 */
#include "fake_programs.hpp"
#include "services/device_commands.hpp"
#include "services/display_modes.hpp"
#include "support/command_call.hpp"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <locale>

namespace {

cmd::Reply call(std::string_view name, const Json& args = Json::object()) {
    return testsupport::call(device_commands(), name, args);
}

// Ten of the mode lines under HDMI-A-1 count. A size with a sign of minus, three factors or a side
// of 4294967296 (one more than 32 bits hold) drops its line, while a missing or unreadable rate
// only turns the rate into 0. Spaces around the x, plus signs, exponents and a carriage return at
// the end are accepted. "Physical size" holds something like a size but is no mode, and DP-2
// counts as an output although no line break follows it.
const std::string LISTING =
    "   1024x768 px, 60.000000 Hz (current)\n"  // before any output: ignored
    "HDMI-A-1 \"Dell Inc. DELL U2720Q (HDMI-A-1)\"\n"
    "  Make: Dell Inc.\n"
    "  Modes:\n"
    "    3840x2160 px, 59.997002 Hz (preferred, current)\r\n"
    "    1920x1080 px, 60.000000 Hz\n"
    "    1920x1080 px, 50.000000 Hz (current)\n"
    "    1280x720 px\n"
    "    1024x768 px, fast Hz (preferred) (current)\n"
    "    -800x600 px, 60 Hz\n"
    "    800x600x2 px, 60 Hz\n"
    "    800 x 600 px, 75.5 Hz (preferred)\n"
    "    +640x+480 px, +1e2 Hz\n"
    "    640x480 px, INF Hz\n"
    "    640x480 px, -nan Hz\n"
    "    640x480 px,, 60 Hz\n"
    "    4294967296x1 px, 60 Hz\n"
    "  Position: 0,0\n"
    "\n"
    "eDP-1 \"Built-in\"\n"
    "  Enabled: yes\n"
    "\tPhysical size: 300x200 mm\n"
    "DP-2";

// Infinite and NaN rates come out as null, since JSON has no such numbers, and so stay distinct
// from the 0.0 of a rate that could not be read.
const char* LISTING_JSON = R"([{"name":"HDMI-A-1","modes":[)"
    R"({"width":3840,"height":2160,"refresh":59.997002,"current":true,"preferred":true},)"
    R"({"width":1920,"height":1080,"refresh":60.0,"current":false,"preferred":false},)"
    R"({"width":1920,"height":1080,"refresh":50.0,"current":true,"preferred":false},)"
    R"({"width":1280,"height":720,"refresh":0.0,"current":false,"preferred":false},)"
    R"({"width":1024,"height":768,"refresh":0.0,"current":true,"preferred":true},)"
    R"({"width":800,"height":600,"refresh":75.5,"current":false,"preferred":true},)"
    R"({"width":640,"height":480,"refresh":100.0,"current":false,"preferred":false},)"
    R"({"width":640,"height":480,"refresh":null,"current":false,"preferred":false},)"
    R"({"width":640,"height":480,"refresh":null,"current":false,"preferred":false},)"
    R"({"width":640,"height":480,"refresh":0.0,"current":false,"preferred":false}]},)"
    R"({"name":"eDP-1","modes":[]},{"name":"DP-2","modes":[]}])";

// Builds one rule for the fake. An empty argv stands for the plain listing run; a nonzero exit
// makes the run fail while it still prints `out`.
Json wlr(std::vector<std::string> argv, std::string out, int exit = 0) {
    return {{"prog", "wlr-randr"}, {"argv", argv}, {"stdout", out}, {"exit", exit}};
}

}  // namespace

TEST(DisplayListing, ParsesOutputsModesRatesAndMarkers) {
    EXPECT_EQ(Json(parse_wlr_randr_listing(LISTING)).dump(), LISTING_JSON);
    EXPECT_EQ(Json(parse_wlr_randr_listing("")).dump(), "[]");
    // The name ends at the first space, and the stray byte FF becomes U+FFFD. Its three bytes
    // stand in an ordinary literal because a raw string takes no escapes.
    EXPECT_EQ(Json(parse_wlr_randr_listing("X\xFF-1 extra\n")).dump(), R"([{"name":"X)" "\xEF\xBF\xBD" R"(-1","modes":[]}])");
}

TEST(DisplayListing, CommandAnswersEmptyOnFailure) {
    FakePrograms fake;
    fake.rules(Json::array({wlr({}, LISTING)}));
    auto listed = call("native_list_display_modes");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->dump(), LISTING_JSON);

    // The stdout is still the full listing, so an empty answer here shows that the exit status
    // alone discards it.
    fake.rules(Json::array({wlr({}, LISTING, 1)}));
    listed = call("native_list_display_modes");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->dump(), "[]");

    TempDir empty;
    // Hides the fake too, so the program cannot be started at all. Declared after `fake`, this
    // guard is undone first and the two PATH changes unwind in reverse order.
    EnvGuard path("PATH", empty.path().c_str());
    listed = call("native_list_display_modes");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->dump(), "[]");
}

// Refresh rates are read and written with a decimal point whatever the
// user's locale says.
TEST(DisplayListing, RatesIgnoreTheLocale) {
    const std::string name = "de_DE.UTF-8";
    if (!std::setlocale(LC_ALL, name.c_str())) {
        // No system-wide German locale: compile one for this test alone.
        const std::string dir = std::string(ORLINDE_BINARY_DIR) + "/test-locales";
        std::filesystem::create_directories(dir);
        // The finished LC_NUMERIC file marks a locale compiled by an earlier run, which is then
        // reused.
        if (!std::filesystem::exists(dir + "/" + name + "/LC_NUMERIC")) {
            const std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir + "/" + name + "' 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0)
                << "localedef could not build de_DE.UTF-8; install the Debian package `locales`";
        }
        // Has to come before the next setlocale, which looks for the compiled locale in this
        // directory.
        setenv("LOCPATH", dir.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr) << "de_DE.UTF-8 locale unusable";
    }
    setenv("LC_ALL", name.c_str(), 1);
    std::locale::global(std::locale(name));
    // Without a decimal comma in force the test would pass without proving anything. A
    // locale-bound reader would stop 59.951000 at the point and give 59.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    FakePrograms fake;
    fake.rules(Json::array({wlr({}, "HDMI-A-1 \"x\"\n  2560x1440 px, 59.951000 Hz (current)\n  1920x1080 px, 1.5e1 Hz\n")}));
    const auto listed = call("native_list_display_modes");
    // The locale goes back before the assertions, because a failing ASSERT leaves the test at once
    // and would carry the comma into later tests.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->dump(),
              R"([{"name":"HDMI-A-1","modes":[{"width":2560,"height":1440,"refresh":59.951,"current":true,"preferred":false},)"
              R"({"width":1920,"height":1080,"refresh":15.0,"current":false,"preferred":false}]}])");
}

namespace {

// Two known outputs, of which eDP-1 lists no modes. The tests ask for sizes that are absent here,
// such as 2560x1440, and expect them to be tried all the same.
const std::string SHORT_LISTING = "HDMI-A-1 \"Monitor\"\n  1920x1080 px, 60.000000 Hz (current)\neDP-1 \"Panel\"\n";

struct SetRun {
    cmd::Reply reply;
    std::vector<std::vector<std::string>> runs;
};

// Runs the set command once against a fresh fake and log. The caller's rules come first and the
// listing rule last; with no rule of the caller's, the set attempt succeeds.
SetRun set_mode(const Json& args, Json rules) {
    FakePrograms fake;
    rules.push_back(wlr({}, SHORT_LISTING));
    fake.rules(rules);
    // Braced initialisers are evaluated from left to right, so the command has finished before its
    // log is read. Both happen before `fake` removes its directory.
    return {call("native_set_display_mode", args), fake.argv_of("wlr-randr")};
}

}  // namespace

TEST(DisplaySetMode, TriesModeThenCustomModeAndRemembersTheChoice) {
    TempDir home;
    EnvGuard h("HOME", home.path().c_str());
    const auto file = home.path() / ".config" / "orlinde-workspace" / "display-mode";
    using V = std::vector<std::vector<std::string>>;

    // The spaces around the name are trimmed before it is compared with the listing and passed on.
    auto r = set_mode({{"output", "  HDMI-A-1 "}, {"width", 2560u}, {"height", 1440u}}, Json::array());
    ASSERT_TRUE(r.reply) << r.reply.error();
    EXPECT_TRUE(r.reply->is_null());
    // The run without arguments is the listing that the name is checked against; the set attempt
    // follows it. As --mode succeeds, no --custom-mode is tried.
    EXPECT_EQ(r.runs, (V{{}, {"--output", "HDMI-A-1", "--mode", "2560x1440"}}));
    EXPECT_EQ(read_file(file), "HDMI-A-1 2560x1440\n");

    // Only --mode fails here, so the same size is tried again with --custom-mode, and that success
    // is remembered as well.
    r = set_mode({{"output", "eDP-1"}, {"width", 1366u}, {"height", 768u}},
                 Json::array({wlr({"--output", "eDP-1", "--mode", "1366x768"}, "", 1)}));
    ASSERT_TRUE(r.reply) << r.reply.error();
    EXPECT_EQ(r.runs, (V{{}, {"--output", "eDP-1", "--mode", "1366x768"}, {"--output", "eDP-1", "--custom-mode", "1366x768"}}));
    EXPECT_EQ(read_file(file), "eDP-1 1366x768\n");

    r = set_mode({{"output", "eDP-1"}, {"width", 7u}, {"height", 9u}},
                 Json::array({wlr({"--output", "**"}, "", 1)}));
    ASSERT_FALSE(r.reply);
    EXPECT_EQ(r.reply.error(), "Could not set 7x9 on eDP-1");
    // One listing, then a failed --mode and a failed --custom-mode. The file must keep the last
    // choice that worked.
    EXPECT_EQ(r.runs.size(), 3u);
    EXPECT_EQ(read_file(file), "eDP-1 1366x768\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
        << "temporary file left beside the display-mode file";
}

TEST(DisplaySetMode, Refusals) {
    TempDir home;
    EnvGuard h("HOME", home.path().c_str());
    struct Case {
        Json args;
        const char* message;
        // How many times wlr-randr may have run: 0 when the arguments alone are refused, 1 when
        // the name had to be looked up. No case reaches a set attempt, so "--help" is never passed
        // on as an argument.
        std::size_t runs;
    } cases[] = {
        {{{"output", "  "}, {"width", 1920u}, {"height", 1080u}}, "Output name is required", 0},
        {{{"output", "HDMI-A-1"}, {"width", 0u}, {"height", 1080u}}, "Invalid resolution", 0},
        {{{"output", "HDMI-A-1"}, {"width", 1920u}, {"height", 0u}}, "Invalid resolution", 0},
        {{{"output", "VGA-9"}, {"width", 1920u}, {"height", 1080u}}, "Unknown display output: VGA-9", 1},
        {{{"output", "--help"}, {"width", 1920u}, {"height", 1080u}}, "Unknown display output: --help", 1},
        {{{"output", "Monitor\""}, {"width", 1920u}, {"height", 1080u}}, "Unknown display output: Monitor\"", 1},
    };
    for (const auto& c : cases) {
        const auto r = set_mode(c.args, Json::array());
        ASSERT_FALSE(r.reply) << c.args.dump();
        EXPECT_EQ(r.reply.error(), c.message);
        EXPECT_EQ(r.runs.size(), c.runs) << c.args.dump();
    }
    // A refusal must not even create the directory for the remembered mode.
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".config"));

    TempDir empty;
    EnvGuard path("PATH", empty.path().c_str());
    // Listing answers an empty array when the program is missing, but setting has to report the
    // failure to the caller.
    const auto missing = call("native_set_display_mode", {{"output", "HDMI-A-1"}, {"width", 1920u}, {"height", 1080u}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Failed to run wlr-randr: No such file or directory (os error 2)");
}

TEST(DisplaySetMode, WithoutHomeTheModeIsSetButNotRemembered) {
    EnvGuard h("HOME", nullptr);
    const auto r = set_mode({{"output", "HDMI-A-1"}, {"width", 1920u}, {"height", 1080u}}, Json::array());
    ASSERT_TRUE(r.reply) << r.reply.error();
    // The listing and one --mode attempt. Having nowhere to store the choice does not turn the
    // reply into an error.
    EXPECT_EQ(r.runs.size(), 2u);
}
