/*
 * Runs the Wi-Fi commands against a scripted nmcli and checks both the JSON they answer and the
 * command lines they issue. A test builds rules that pair an argument list with output and an exit
 * code, hands them to a FakePrograms, calls a command by name through the device command table,
 * then reads back the recorded runs. Two tests skip the fake and feed the field splitter and the
 * error picker directly. The connect tests share a helper that supplies a default device list and
 * profile list, so a case states just the answers in which it differs.
 */
#include "fake_programs.hpp"
#include "services/device_commands.hpp"
#include "services/wifi.hpp"
#include "support/command_call.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

cmd::Reply call(std::string_view name, const Json& args = Json::object()) {
    return testsupport::call(device_commands(), name, args);
}

// Builds one scripted answer: when nmcli is run with exactly these arguments, print `out` and
// `err` and end with `exit`. The defaults describe a quiet success, so a case that names an exit
// code is a failure case.
Json rule(std::vector<std::string> argv, std::string out, int exit = 0, std::string err = "") {
    return {{"prog", "nmcli"}, {"argv", argv}, {"stdout", out}, {"stderr", err}, {"exit", exit}};
}

// These argument lists serve twice, as the key of a rule and as the expected command line. The
// order of the field names fixes the order of the columns in the scripted rows, so a change here
// must be made in the rows as well.
const std::vector<std::string> LIST = {"-t", "-f", "ACTIVE,SIGNAL,SECURITY,SSID", "device", "wifi", "list"};
const std::vector<std::string> SAVED = {"-t", "-f", "NAME,TYPE", "connection", "show"};
const std::vector<std::string> STATUS = {"-t", "-f", "TYPE,STATE,CONNECTION", "device", "status"};
const std::vector<std::string> RADIO = {"-t", "-f", "WIFI", "radio"};
const std::vector<std::string> DEVICES = {"-t", "-f", "DEVICE,TYPE", "device", "status"};
const std::vector<std::string> PROFILES = {"-t", "-f", "UUID,TYPE,NAME", "connection", "show"};

}  // namespace

// A colon ends a field and a backslash makes the next character literal, so `Cafe\:Bar:x` gives
// two fields, not three. An empty line still yields one empty field, and a closing colon yields an
// empty last one. A backslash with nothing after it is dropped, blanks are kept for the caller to
// trim, and an escaped multi-byte character keeps all its bytes.
TEST(NmcliSplit, FieldsAndEscapes) {
    struct Case { std::string line; std::vector<std::string> fields; } cases[] = {
        {"", {""}},
        {"a:b", {"a", "b"}},
        {"a:", {"a", ""}},
        {":", {"", ""}},
        {R"(Cafe\:Bar:x)", {"Cafe:Bar", "x"}},
        {R"(back\\:slash)", {"back\\", "slash"}},
        {R"(trailing\)", {"trailing"}},
        {R"(\q)", {"q"}},
        {" a : b ", {" a ", " b "}},
        {"caf\\\xC3\xA9:x", {"caf\xC3\xA9", "x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(nmcli_split(c.line), c.fields) << c.line;
}

TEST(NmcliError, PicksTheFirstNonEmptyStreamAndDropsThePrefix) {
    // Standard error wins unless it is blank after trimming; then standard output is used, and if
    // both are blank a fixed sentence. The prefix goes only when a blank follows the colon, so
    // `Error:x` stays whole. A byte that is not UTF-8 becomes U+FFFD, written here as EF BF BD.
    struct Case { std::string err, out, message; } cases[] = {
        {"Error: Connection activation failed: Secrets were required.\n", "ignored",
         "Connection activation failed: Secrets were required."},
        {"  \n", "  Error:   spaced out  \n", "spaced out"},
        {"", "", "Could not connect to the network"},
        {"Warning: odd\n", "", "Warning: odd"},
        {"Error:x", "", "Error:x"},
        {"bad \xFF byte", "", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) {
        ProcessOutput run;
        // A raw wait status holds the exit code in its second byte, so this stands for a normal
        // exit with code 1.
        run.raw_status = 1 << 8;
        run.err = c.err;
        run.out = c.out;
        EXPECT_EQ(nmcli_error(run), c.message) << c.err;
    }
}

TEST(WifiScan, MergesSortsAndMarksSavedNetworks) {
    FakePrograms fake;
    // Rows of one name merge: Home has 40 and an active 70, and comes out once with 70, the
    // security of that row and active set. The two Cafe:Bar rows tie at 55 and the later security,
    // WPA3, is expected. Signals 256, -5 and an empty one become 0, while 101 and +12 are read as
    // numbers. Rows with a blank name or fewer than four fields vanish, fields past the fourth are
    // ignored, and `YES` does not count as active.
    Json list = rule(LIST,
             "no:40:WPA2:Home\n"
             "yes:70:WPA1 WPA2:Home\r\n"
             "no:55:WPA2:Cafe\\:Bar\n"
             "no:55:WPA3:Cafe\\:Bar\n"
             "no:101::Back\\\\slash\n"
             "no:256:WPA2:Big\n"
             "no:-5::Neg\n"
             "no:+12::Plus\n"
             "no::--:Empty\n"
             "no:80:WPA2:   \n"
             "   \n"
             "too:short:line\n"
             "no:70: WPA2 :Alpha:extra:fields\n"
             "YES:70::  Zed  \n");
    // A name with a byte that is not UTF-8, and no line break at the end.
    list["stdout_hex"] = "6e6f3a393a3a626164ff6e616d65";  // no:9::bad\xFFname
    // Saved names are compared without trimming, so ` Alpha` does not mark Alpha as saved. Plus
    // stays unsaved because its profile is an ethernet one.
    fake.rules(Json::array({
        list,
        rule(SAVED, "Home:802-11-wireless\n Alpha:802-11-wireless\nCafe\\:Bar:802-11-wireless\nPlus:802-3-ethernet\n"),
    }));
    const auto reply = call("native_wifi_scan");
    ASSERT_TRUE(reply) << reply.error();
    // Strongest signal first, then by name: Alpha, Home and Zed share 70, and Big, Empty and Neg
    // share 0.
    const Json expected = Json::parse(R"([
        {"ssid":"Back\\slash","signal":101,"security":"","active":false,"saved":false},
        {"ssid":"Alpha","signal":70,"security":"WPA2","active":false,"saved":false},
        {"ssid":"Home","signal":70,"security":"WPA1 WPA2","active":true,"saved":true},
        {"ssid":"Zed","signal":70,"security":"","active":false,"saved":false},
        {"ssid":"Cafe:Bar","signal":55,"security":"WPA3","active":false,"saved":true},
        {"ssid":"Plus","signal":12,"security":"","active":false,"saved":false},
        {"ssid":"bad\uFFFDname","signal":9,"security":"","active":false,"saved":false},
        {"ssid":"Big","signal":0,"security":"WPA2","active":false,"saved":false},
        {"ssid":"Empty","signal":0,"security":"--","active":false,"saved":false},
        {"ssid":"Neg","signal":0,"security":"","active":false,"saved":false}
    ])");
    // Comparing the serialized text also pins the order of the keys, which a comparison of the
    // parsed values might let pass.
    EXPECT_EQ(reply->dump(), Json(expected).dump());
    const auto runs = fake.argv_of("nmcli");
    ASSERT_EQ(runs.size(), 3u);
    // The rescan has to come before the list, or the list would show what the radio saw earlier.
    EXPECT_EQ(runs[0], (std::vector<std::string>{"device", "wifi", "rescan"}));
    EXPECT_EQ(runs[1], LIST);
    EXPECT_EQ(runs[2], SAVED);
}

// A scan answers successfully even when nmcli does not. A failed rescan is ignored, a failed list
// of saved profiles costs only the saved marks, and a failed network list gives an empty array
// even though a row was printed.
TEST(WifiScan, FailuresGiveEmptyListsOrNoSavedNames) {
    {
        FakePrograms fake;
        fake.rules(Json::array({rule({"device", "wifi", "rescan"}, "", 1), rule(LIST, "yes:50:WPA2:Home\n"),
                                rule(SAVED, "Home:802-11-wireless\n", 10)}));
        const auto reply = call("native_wifi_scan");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->dump(), R"([{"ssid":"Home","signal":50,"security":"WPA2","active":true,"saved":false}])");
    }
    {
        FakePrograms fake;
        fake.rules(Json::array({rule(LIST, "yes:50:WPA2:Home\n", 8)}));
        const auto reply = call("native_wifi_scan");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->dump(), "[]");
    }
    TempDir empty;
    // With PATH naming just an empty directory, nmcli cannot be found at all. Both commands must
    // still answer with their empty results instead of an error.
    EnvGuard path("PATH", empty.path().c_str());
    const auto scan = call("native_wifi_scan");
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->dump(), "[]");
    const auto status = call("native_wifi_status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->dump(), R"({"available":false,"enabled":false,"connected":false,"ssid":null})");
}

// A device counts as Wi-Fi only if its type is exactly `wifi`, so `wifi-p2p` and a row with no
// further fields do not. Its state may carry a suffix, as in `connected (externally)`, and a
// profile of `--` gives a null ssid. With several connected devices the last one names the
// network: Home, then Office, gives Office.
TEST(WifiStatus, ReadsDevicesAndRadio) {
    struct Case {
        const char* name;
        std::string devices;
        int devices_exit;
        std::string radio;
        int radio_exit;
        const char* expected;
    } cases[] = {
        {"later connected device wins", "wifi:connected:Home\nethernet:connected:Wired\nwifi:connected:Office\n", 0,
         "enabled\n", 0, R"({"available":true,"enabled":true,"connected":true,"ssid":"Office"})"},
        {"connected without a profile", "wifi:connected (externally):--\n", 0, " enabled ", 0,
         R"({"available":true,"enabled":true,"connected":true,"ssid":null})"},
        {"disconnected", "wifi:disconnected:--\nwifi-p2p:connected:p2p\n", 0, "enabled\n", 0,
         R"({"available":true,"enabled":true,"connected":false,"ssid":null})"},
        {"radio off", "wifi:unavailable:\n", 0, "disabled\n", 0,
         R"({"available":true,"enabled":false,"connected":false,"ssid":null})"},
        {"radio query fails", "wifi:connected: Home \n", 0, "enabled\n", 1,
         R"({"available":true,"enabled":false,"connected":true,"ssid":"Home"})"},
        {"no wifi device", "ethernet:connected:Wired\nwifi\n", 0, "enabled\n", 0,
         R"({"available":false,"enabled":true,"connected":false,"ssid":null})"},
        {"device query fails", "wifi:connected:Home\n", 4, "enabled\n", 0,
         R"({"available":false,"enabled":false,"connected":false,"ssid":null})"},
    };
    for (const auto& c : cases) {
        FakePrograms fake;
        fake.rules(Json::array({rule(STATUS, c.devices, c.devices_exit), rule(RADIO, c.radio, c.radio_exit)}));
        const auto reply = call("native_wifi_status");
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->dump(), c.expected) << c.name;
        // The radio is asked only after the device query succeeded, so a failing device query
        // leaves a single run.
        EXPECT_EQ(fake.argv_of("nmcli").size(), c.devices_exit == 0 ? 2u : 1u) << c.name;
    }
}

namespace {

struct ConnectRun {
    cmd::Reply reply;
    std::vector<Json> runs;
};

// Runs the connect command against a fresh fake. The rules of the case go in front of the
// defaults, since a case that replaces the device list relies on its own answer being found first.
// In the default list the loopback row and the row with an empty device name must be passed over,
// which makes wlan0 the device to use.
ConnectRun connect(const Json& args, Json extra_rules = Json::array(), std::string profiles = "") {
    FakePrograms fake;
    Json rules = std::move(extra_rules);
    rules.push_back(rule(DEVICES, "lo:loopback\n:wifi\nwlan0:wifi\nwlan1:wifi\n"));
    rules.push_back(rule(PROFILES, profiles));
    fake.rules(rules);
    // Braces evaluate their items from left to right, so the runs are read after the command has
    // finished. They are copied out here because the fake ends with this function.
    ConnectRun r{call("native_wifi_connect", args), fake.runs()};
    return r;
}

std::vector<std::string> argv(const Json& run) { return run["argv"].get<std::vector<std::string>>(); }

// The run whose arguments start with `words`.
std::vector<Json> runs_starting(const std::vector<Json>& runs, std::vector<std::string> words) {
    std::vector<Json> out;
    for (const auto& r : runs) {
        const auto a = argv(r);
        // The length is checked first because std::equal would otherwise read past the end of a
        // shorter argument list.
        if (a.size() >= words.size() && std::equal(words.begin(), words.end(), a.begin())) out.push_back(r);
    }
    return out;
}

}  // namespace

// WPA3 alone selects `sae`; any other security text, mixed modes such as `wpa2 wpa3` included,
// selects `wpa-psk`. Absent, blank or `--` means an open network, for which the given password is
// left out altogether. Name and password arrive with outer blanks and must be used trimmed, with
// the inner blank kept.
TEST(WifiConnect, KeyManagementAndTheKeyHandOver) {
    struct Case {
        std::optional<std::string> security;
        std::optional<std::string> key_mgmt;
    } cases[] = {
        {"WPA1 WPA2", "wpa-psk"}, {"wpa2 wpa3", "wpa-psk"}, {" WPA3 ", "sae"},   {"wpa1 Wpa3", "wpa-psk"},
        {"WEP", "wpa-psk"},       {"802.1X", "wpa-psk"},    {"--", std::nullopt}, {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string label = c.security.value_or("<absent>");
        Json args = {{"ssid", "  Home Net  "}, {"password", "  secret pass  "}};
        if (c.security) args["security"] = *c.security;
        const auto r = connect(args);
        ASSERT_TRUE(r.reply) << label << ": " << r.reply.error();
        EXPECT_TRUE(r.reply->is_null());

        const auto adds = runs_starting(r.runs, {"connection", "add"});
        const auto ups = runs_starting(r.runs, {"connection", "up"});
        ASSERT_EQ(adds.size(), 1u) << label;
        ASSERT_EQ(ups.size(), 1u) << label;
        const auto add = argv(adds[0]);
        ASSERT_GE(add.size(), 14u);
        // The uuid is made anew for each connect, so it is taken from the last of the fourteen
        // fixed arguments and then required again in the `up` call. That ties the activation to
        // the profile just added, not to another of the same name.
        const std::string uuid = add[13];
        std::vector<std::string> expected = {"connection", "add", "type", "wifi", "con-name", "Home Net",
                                             "ifname", "wlan0", "ssid", "Home Net", "connection.autoconnect", "yes",
                                             "connection.uuid", uuid};
        if (c.key_mgmt) {
            expected.push_back("wifi-sec.key-mgmt");
            expected.push_back(*c.key_mgmt);
        }
        EXPECT_EQ(add, expected) << label;
        EXPECT_EQ(uuid.size(), 36u);

        const auto up = argv(ups[0]);
        if (c.key_mgmt) {
            ASSERT_EQ(up.size(), 6u) << label;
            EXPECT_EQ((std::vector<std::string>(up.begin(), up.begin() + 5)),
                      (std::vector<std::string>{"connection", "up", "uuid", uuid, "passwd-file"}));
            const Json& file = ups[0]["passwd_file"];
            // The key travels as one line of setting, property and value. The property is `psk`
            // for `sae` as well.
            EXPECT_EQ(file["content"], "802-11-wireless-security.psk:secret pass\n") << label;
            EXPECT_EQ(file["mode"], 0600) << label;
            // A descriptor of memory, never a file with a name on disk.
            EXPECT_EQ(up[5], "/dev/fd/3") << label;
            EXPECT_TRUE(file["target"].get<std::string>().starts_with("/memfd:")) << file["target"];
        } else {
            EXPECT_EQ(up, (std::vector<std::string>{"connection", "up", "uuid", uuid})) << label;
        }
        for (const auto& run : r.runs) {
            // Other processes can read a command line, so no argument of any run may contain a
            // part of the password.
            for (const auto& a : argv(run)) EXPECT_EQ(a.find("secret"), std::string::npos) << label << ": " << a;
            EXPECT_EQ(run["stdin"], "");
        }
    }
}

// The order of the checks is visible in the messages: name first, then device, then password. The
// second case lacks both a Wi-Fi device and a password and must report the device. A null password
// and one of blanks count as missing, and a line break is refused because the password file holds
// one secret per line.
TEST(WifiConnect, RefusalsBeforeAnythingChanges) {
    struct Case {
        const char* name;
        Json args;
        Json rules;
        const char* message;
    } cases[] = {
        {"blank name", {{"ssid", "   "}, {"password", "x"}}, Json::array(), "Network name is required"},
        {"no device before the password check",
         {{"ssid", "Home"}, {"security", "WPA2"}},
         Json::array({rule(DEVICES, "eth0:ethernet\nwlan0:wifi-p2p\n")}),
         "No Wi-Fi device available"},
        {"device query fails", {{"ssid", "Home"}}, Json::array({rule(DEVICES, "wlan0:wifi\n", 8)}),
         "No Wi-Fi device available"},
        {"password of spaces", {{"ssid", "Home"}, {"password", "   "}, {"security", "WPA2"}}, Json::array(),
         "A password is required for this network"},
        {"no password", {{"ssid", "Home"}, {"password", nullptr}, {"security", "WPA2"}}, Json::array(),
         "A password is required for this network"},
        {"line break in the key", {{"ssid", "Home"}, {"password", "abc\ndef"}, {"security", "WPA2"}},
         Json::array(), "The password must not contain line breaks"},
    };
    for (const auto& c : cases) {
        const auto r = connect(c.args, c.rules);
        ASSERT_FALSE(r.reply) << c.name;
        EXPECT_EQ(r.reply.error(), c.message) << c.name;
        // A refusal must come before the first change, so neither an add nor a delete may have
        // been run.
        EXPECT_TRUE(runs_starting(r.runs, {"connection", "add"}).empty()) << c.name;
        EXPECT_TRUE(runs_starting(r.runs, {"connection", "delete"}).empty()) << c.name;
    }
    TempDir empty;
    EnvGuard path("PATH", empty.path().c_str());
    const auto missing = call("native_wifi_connect", {{"ssid", "Home"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No Wi-Fi device available");
}

TEST(WifiConnect, OnlyOldWirelessProfilesOfTheNameGoAndOnlyAfterSuccess) {
    // Only the first profile qualifies. The second has the right name but is ethernet, the third
    // is called Home2, and the fourth has a leading blank in its name, which makes it a different
    // one.
    const std::string profiles =
        "11111111-1111-4111-8111-111111111111:802-11-wireless:Home\n"
        "22222222-2222-4222-8222-222222222222:802-3-ethernet:Home\n"
        "33333333-3333-4333-8333-333333333333:802-11-wireless:Home2\n"
        "44444444-4444-4444-8444-444444444444:802-11-wireless: Home\n";
    const auto ok = connect({{"ssid", "Home"}, {"password", "pw123456"}, {"security", "WPA2"}}, Json::array(), profiles);
    ASSERT_TRUE(ok.reply) << ok.reply.error();
    std::vector<std::vector<std::string>> tail;
    for (const auto& run : ok.runs) tail.push_back(argv(run));
    ASSERT_GE(tail.size(), 2u);
    // Activation and removal are neighbours at the end, so the old profiles were looked up before
    // the activation. Deleting comes last so that a failed connect does not cost the user a
    // working profile.
    EXPECT_EQ(tail[tail.size() - 2][1], "up");
    EXPECT_EQ(tail.back(), (std::vector<std::string>{"connection", "delete", "uuid",
                                                     "11111111-1111-4111-8111-111111111111"}));
    EXPECT_EQ(runs_starting(ok.runs, {"connection", "delete"}).size(), 1u);

    // A failed add leaves every profile as it was.
    const auto add_fails = connect({{"ssid", "Home"}, {"password", "pw123456"}, {"security", "WPA2"}},
                                   Json::array({rule({"connection", "add", "**"}, "",
                                                     2, "Error: failed to modify 802-11-wireless.ssid: too long.\n")}),
                                   profiles);
    ASSERT_FALSE(add_fails.reply);
    EXPECT_EQ(add_fails.reply.error(), "failed to modify 802-11-wireless.ssid: too long.");
    EXPECT_TRUE(runs_starting(add_fails.runs, {"connection", "delete"}).empty());
    EXPECT_TRUE(runs_starting(add_fails.runs, {"connection", "up"}).empty());

    // A failed activation removes only the new profile.
    const auto up_fails = connect({{"ssid", "Home"}, {"password", "pw123456"}, {"security", "WPA2"}},
                                  Json::array({rule({"connection", "up", "**"}, "", 4)}), profiles);
    ASSERT_FALSE(up_fails.reply);
    EXPECT_EQ(up_fails.reply.error(), "Could not connect to the network");
    const auto adds = runs_starting(up_fails.runs, {"connection", "add"});
    const auto deletes = runs_starting(up_fails.runs, {"connection", "delete"});
    ASSERT_EQ(adds.size(), 1u);
    ASSERT_EQ(deletes.size(), 1u);
    // The uuid to delete must be the one passed to the add; the old Home profile stays. With both
    // streams empty, the message above is the fixed fallback.
    EXPECT_EQ(argv(deletes[0]), (std::vector<std::string>{"connection", "delete", "uuid", argv(adds[0])[13]}));

    // Both streams carry text here, and the reason on standard error must win over the noise on
    // standard output.
    const auto up_error = connect({{"ssid", "Open"}},
                                  Json::array({rule({"connection", "up", "**"}, "noise on stdout", 4,
                                                    "Error: Connection activation failed: No network with SSID 'Open' found.\n")}));
    ASSERT_FALSE(up_error.reply);
    EXPECT_EQ(up_error.reply.error(), "Connection activation failed: No network with SSID 'Open' found.");
}
