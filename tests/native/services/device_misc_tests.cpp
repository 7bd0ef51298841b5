/*
 * Tests the battery, notification, screen capture and autostart services, either by calling their
 * functions directly or by running a named command through call. Results are compared as JSON text
 * and failures as exact error strings. The surroundings are replaced: power-supply trees and
 * configuration directories are built in a TempDir, FakePrograms stands in for notify-send and
 * records its arguments, and EnvGuard sets variables for a scope. Exceptions are the last battery
 * check, which reads the real machine, and the launch test, which has GLib start a real script.
 */
#include "fake_programs.hpp"
#include "services/autostart.hpp"
#include "services/battery.hpp"
#include "services/device_commands.hpp"
#include "services/notifications.hpp"
#include "support/command_call.hpp"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A bare nullptr selects this overload, because a pointer conversion ranks above a user-defined
// conversion to Json. That is how a test passes no JSON arguments at all, as opposed to the empty
// object that the other overload defaults to.
cmd::Reply call(std::string_view name, const Json* args) { return testsupport::call_with(device_commands(), name, args); }
cmd::Reply call(std::string_view name, const Json& args = Json::object()) { return call(name, &args); }

using Attributes = std::map<std::string, std::string>;

// Lays out one supply the way sysfs does: a directory per device and a file per attribute, each
// ending in a newline that the reader has to cope with.
void supply(const std::filesystem::path& root, const std::string& name, const Attributes& attributes) {
    for (const auto& [key, value] : attributes) write_file(root / name / key, value + "\n");
}

}  // namespace

TEST(Battery, ReadsTheFirstBatteryOfTheMachine) {
    // The percentage is now / full, rounded and held within 0 to 100: 125000 of 1000000 is 12.5
    // and gives 13, 62500 is 6.25 and gives 6, 1020000 is 102 and gives 100, and a capacity of -5
    // gives 0. A full value of 0 cannot be divided by, so capacity is used instead. "Full" counts
    // as charging, while a missing status does not.
    struct Case {
        const char* name;
        // Selection goes by name, not by the order listed here: BAT0 wins although BAT1 is written
        // as the first entry. "0-mouse" sorts before BAT0, so it is its scope "Device" that must
        // rule it out. If the first battery has no usable numbers, the answer is "not present";
        // BAT1 is not tried in its place.
        std::vector<std::pair<std::string, Attributes>> supplies;
        // Compared as text, so the order of the keys matters as well. Without a battery the
        // percentage is null rather than 0, which would read as an empty battery.
        const char* expected;
    } cases[] = {
        {"a half rounds up",
         {{"BAT0", {{"type", "Battery"}, {"energy_now", "125000"}, {"energy_full", "1000000"}, {"status", "Charging"}}}},
         R"({"present":true,"percentage":13,"charging":true})"},
        {"below a half rounds down",
         {{"BAT0", {{"type", "Battery"}, {"energy_now", "62500"}, {"energy_full", "1000000"}, {"status", "Discharging"}}}},
         R"({"present":true,"percentage":6,"charging":false})"},
        {"worn cell above full",
         {{"BAT0", {{"type", "Battery"}, {"energy_now", "1020000"}, {"energy_full", "1000000"}, {"status", "Unknown"}}}},
         R"({"present":true,"percentage":100,"charging":false})"},
        {"charge counters, full on mains",
         {{"BAT0", {{"type", "Battery"}, {"charge_now", "500"}, {"charge_full", "1000"}, {"status", "Full"}}}},
         R"({"present":true,"percentage":50,"charging":true})"},
        {"kernel percentage below zero",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "-5"}, {"status", "Not charging"}}}},
         R"({"present":true,"percentage":0,"charging":false})"},
        {"zero full energy falls back to capacity",
         {{"BAT0", {{"type", "Battery"}, {"energy_now", "5"}, {"energy_full", "0"}, {"capacity", "77"}}}},
         R"({"present":true,"percentage":77,"charging":false})"},
        {"two batteries: the first by name",
         {{"BAT1", {{"type", "Battery"}, {"capacity", "90"}, {"status", "Charging"}}},
          {"BAT0", {{"type", "Battery"}, {"capacity", "40"}, {"status", "Discharging"}}}},
         R"({"present":true,"percentage":40,"charging":false})"},
        {"mains and a mouse are no batteries of the machine",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}},
          {"0-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "12"}}},
          {"BAT0", {{"type", "Battery"}, {"scope", "System"}, {"capacity", "81"}, {"status", "Charging"}}}},
         R"({"present":true,"percentage":81,"charging":true})"},
        {"only mains", {{"AC", {{"type", "Mains"}, {"online", "1"}}}},
         R"({"present":false,"percentage":null,"charging":false})"},
        {"first battery unreadable",
         {{"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}, {"BAT1", {{"type", "Battery"}, {"capacity", "50"}}}},
         R"({"present":false,"percentage":null,"charging":false})"},
        {"garbage numbers",
         {{"BAT0", {{"type", "Battery"}, {"energy_now", "1,5"}, {"energy_full", "x"}}}},
         R"({"present":false,"percentage":null,"charging":false})"},
    };
    for (const auto& c : cases) {
        // A fresh root for each case keeps supplies of earlier cases out of the search.
        TempDir root;
        for (const auto& [name, attributes] : c.supplies) supply(root.path(), name, attributes);
        EXPECT_EQ(Json(battery_info_from(root.path())).dump(), c.expected) << c.name;
    }
    // A missing root is reported as no battery, not as an error.
    EXPECT_EQ(Json(battery_info_from("/nonexistent/power_supply")).dump(),
              R"({"present":false,"percentage":null,"charging":false})");
    const auto reply = call("native_get_battery_info");
    ASSERT_TRUE(reply);
    // Whatever hardware runs the test, the command must agree with a direct read of the real root,
    // so no fixed value is expected.
    EXPECT_EQ(Json(battery_info_from(POWER_SUPPLY_ROOT)).dump(), reply->dump());
}

TEST(Notification, PassesTitleAndEscapedBodyAsOperands) {
    FakePrograms fake;
    // The "--" ends option parsing, so a title such as "-t 5000" stays text and does not become an
    // option. In the body &, < and > are escaped, but quotes and newlines are not; the title goes
    // through unchanged. The ampersand has to be replaced first, or "<" would end up as
    // "&amp;lt;".
    struct Case {
        std::string title, body;
        std::vector<std::string> argv;
    } cases[] = {
        {"-t 5000", "--urgency=critical", {"--", "-t 5000", "--urgency=critical"}},
        {"", "", {"--", "", ""}},
        {"Mail <from> Ann & Bob", "<b>1 < 2 & 3 > 2</b> 'quoted' \"too\"",
         {"--", "Mail <from> Ann & Bob", "&lt;b&gt;1 &lt; 2 &amp; 3 &gt; 2&lt;/b&gt; 'quoted' \"too\""}},
        {"Grüße", "line one\nline two", {"--", "Grüße", "line one\nline two"}},
    };
    for (const auto& c : cases) {
        const auto reply = call("native_show_notification", {{"title", c.title}, {"body", c.body}});
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_TRUE(reply->is_null());
        // Guards the back() below, which is undefined on an empty list. The fake is shared by all
        // cases, so the last recorded call is the one that belongs to this case.
        ASSERT_FALSE(fake.argv_of("notify-send").empty());
        EXPECT_EQ(fake.argv_of("notify-send").back(), c.argv);
    }
}

TEST(Notification, Failures) {
    FakePrograms fake;
    // The title is the first operand after "--", so the title alone picks the way in which the
    // fake fails; "**" takes in the body.
    fake.rules(Json::array({{{"argv", {"--", "exit", "**"}}, {"exit", 3}},
                            {{"argv", {"--", "signal", "**"}}, {"signal", 9}},
                            {{"argv", {"--", "hang", "**"}}, {"sleep", 60}}}));
    auto reply = call("native_show_notification", {{"title", "exit"}, {"body", ""}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "notify-send notification command failed with status exit status: 3");
    reply = call("native_show_notification", {{"title", "signal"}, {"body", ""}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "notify-send notification command failed with status signal: 9 (SIGKILL)");

    const auto started = std::chrono::steady_clock::now();
    reply = call("native_show_notification", {{"title", "hang"}, {"body", ""}});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "notify-send notification command timed out");
    // The fake sleeps for 60 seconds. Returning in under 30 shows that the command gave up by
    // itself instead of waiting for the program to end.
    EXPECT_LT(took, std::chrono::seconds(30));

    TempDir empty;
    // With PATH pointing at an empty directory the program cannot be found, which tests a failed
    // start as distinct from a failed run. This comes last because it also hides the fake.
    EnvGuard path("PATH", empty.path().c_str());
    reply = call("native_show_notification", {{"title", "t"}, {"body", "b"}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Failed to start notify-send notification: No such file or directory (os error 2)");
}

TEST(ScreenCapture, AlwaysUnsupportedWhateverTheArguments) {
    const Json variants[] = {Json::object(), Json{{"x", 1}, {"format", "png"}}, Json::array({1, 2})};
    for (const auto& args : variants) {
        const auto reply = call("native_capture_screen", args);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), "native screen capture is not supported on this platform yet");
    }
    const auto bytes_payload = call("native_capture_screen", nullptr);
    ASSERT_FALSE(bytes_payload);
    EXPECT_EQ(bytes_payload.error(), "native screen capture is not supported on this platform yet");
}

TEST(Autostart, EntryPathFollowsXdgConfigHomeThenHome) {
    const std::string file = std::string(AUTOSTART_FILE_NAME);
    EXPECT_TRUE(file.ends_with(".autostart.desktop"));
    {
        // Blanks around the value are trimmed while the one inside the path is kept.
        EnvGuard x("XDG_CONFIG_HOME", "  /tmp/xdg conf \t");
        EnvGuard h("HOME", "/home/ann");
        EXPECT_EQ(autostart_linux_desktop_entry_path().value(), "/tmp/xdg conf/autostart/" + file);
    }
    {
        // A value of blanks alone counts as unset, so the path falls back to .config under HOME.
        EnvGuard x("XDG_CONFIG_HOME", "   ");
        EnvGuard h("HOME", "/home/ann");
        EXPECT_EQ(autostart_linux_desktop_entry_path().value(), "/home/ann/.config/autostart/" + file);
    }
    // Covers HOME both absent and empty. The cast gives both list elements the type const char*,
    // without which the braced list has no single type to deduce.
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        EnvGuard x("XDG_CONFIG_HOME", nullptr);
        EnvGuard h("HOME", home);
        const auto path = autostart_linux_desktop_entry_path();
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error(), "HOME is not set");
        const auto state = call("native_get_autostart_state");
        ASSERT_FALSE(state);
        EXPECT_EQ(state.error(), "HOME is not set");
        // Even switching off fails here, since without a path there is no telling which entry to
        // remove.
        const auto set = call("native_set_autostart_enabled", {{"enabled", false}});
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error(), "HOME is not set");
    }
}

TEST(Autostart, ExecValueEscaping) {
    // Two layers of escaping apply. Inside the double quotes, a backslash, quote, dollar or
    // backtick gets a backslash; then every backslash is doubled for the desktop file's string
    // format. So one backslash becomes two and then four, and $ becomes \$ and then \\$. A percent
    // sign is doubled because it introduces field codes. Newline and tab become the two-character
    // forms \n and \t, as the raw strings here show.
    struct Case { std::string path, value; } cases[] = {
        {"/usr/bin/orlinde", R"("/usr/bin/orlinde")"},
        {"/opt/My App/orlinde", R"("/opt/My App/orlinde")"},
        {R"(/opt/back\slash)", R"("/opt/back\\\\slash")"},
        {R"(/opt/say "hi")", R"("/opt/say \\"hi\\"")"},
        {"/opt/$HOME/`id`", R"("/opt/\\$HOME/\\`id\\`")"},
        {"/opt/100%/%u", R"("/opt/100%%/%%u")"},
        {"/opt/new\nline\ttab", R"("/opt/new\nline\ttab")"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktop_exec_value(c.path), c.value) << c.path;
}

// The entry is read back by GLib's own desktop-entry loader, which runs the
// program at an awkward path exactly as a login session would. (No "%" in it:
// GLib looks for the program before it expands "%%", so it would refuse any
// entry whose path holds one.)
TEST(Autostart, GlibLaunchesTheProgramAtAnAwkwardPath) {
    TempDir dir;
    const auto program_dir = dir.path() / "My Apps $HOME `x` \"q\" back\\slash";
    const auto program = program_dir / "orlinde shell";
    const auto marker = dir.path() / "launched";
    // The script records its argument count and its own path. A path split at a blank would fail
    // to start or yield a count other than 0.
    write_file(program, "#!/bin/sh\necho \"$#:$0\" > '" + marker.string() + "'\n");
    // The script must exist and be executable before the entry is loaded, because GLib refuses an
    // entry whose program it cannot find.
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const auto entry = dir.path() / "entry.desktop";
    write_file(entry, autostart_desktop_entry(program.string()));

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr) << "GLib refused the entry:\n" << read_file(entry);
    EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Orlinde Razadozaz");
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    // Released before the assertion, which would otherwise leave the function early and leak the
    // object.
    g_object_unref(info);
    ASSERT_TRUE(launched) << (error ? error->message : "");
    // The launch does not wait for the script, so the marker is polled for up to 200 x 25 ms, or 5
    // seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(std::filesystem::exists(marker));
    // The shell creates the marker when it opens the redirection, before echo writes to it. The
    // pause gives the text time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(marker), "0:" + program.string() + "\n");
}

TEST(Autostart, EnableDisableAndTheirFailures) {
    TempDir config;
    EnvGuard x("XDG_CONFIG_HOME", config.path().c_str());
    const auto path = config.path() / "autostart" / std::string(AUTOSTART_FILE_NAME);
    const std::string state_off = R"({"supported":true,"enabled":false,"source":"xdg-autostart"})";
    const std::string state_on = R"({"supported":true,"enabled":true,"source":"xdg-autostart"})";

    EXPECT_EQ(call("native_get_autostart_state")->dump(), state_off);
    // Switching off with no entry present succeeds and changes nothing.
    const auto off = call("native_set_autostart_enabled", {{"enabled", false}});
    ASSERT_TRUE(off) << off.error();
    EXPECT_EQ(off->dump(), state_off);

    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // The second round writes over an existing entry and must give the same file and the same
    // state.
    for (int round = 0; round < 2; ++round) {
        const auto on = call("native_set_autostart_enabled", {{"enabled", true}});
        ASSERT_TRUE(on) << on.error();
        EXPECT_EQ(on->dump(), state_on);
        EXPECT_EQ(read_file(path), "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Orlinde Razadozaz\n"
                                   "Comment=Launch Orlinde Razadozaz on login\nExec=" +
                                       desktop_exec_value(exe) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    }
    // A default-constructed iterator marks the end, so this counts the directory's entries; the
    // entry itself is the one allowed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1)
        << "temporary file left beside the entry";
    EXPECT_EQ(call("native_get_autostart_state")->dump(), state_on);
    ASSERT_TRUE(call("native_set_autostart_enabled", {{"enabled", false}}));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(call("native_get_autostart_state")->dump(), state_off);

    // A directory at the entry's path counts as an entry and cannot be removed
    // or written over.
    std::filesystem::create_directories(path);
    EXPECT_EQ(call("native_get_autostart_state")->dump(), state_on);
    auto r = call("native_set_autostart_enabled", {{"enabled", false}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to remove desktop autostart entry " + path.string() + ": Is a directory (os error 21)");
    r = call("native_set_autostart_enabled", {{"enabled", true}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to write desktop autostart entry " + path.string() + ": Is a directory (os error 21)");
    // The one item left is the directory made above, so the failed write has also cleared away its
    // temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);

    // The configuration base is a file: no autostart directory can be made.
    const auto blocked = config.path() / "plain-file";
    write_file(blocked, "x");
    // Sets the same variable as x above and is destroyed before it, since locals go in reverse
    // order.
    EnvGuard x2("XDG_CONFIG_HOME", blocked.c_str());
    r = call("native_set_autostart_enabled", {{"enabled", true}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to create autostart directory " + (blocked / "autostart").string() +
                             ": Not a directory (os error 20)");
}
