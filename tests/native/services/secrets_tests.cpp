/*
 * Checks the credential commands against a gnome-keyring on a private session bus, and against
 * buses where no service exists or none answers. Keyring starts the shared bus before the first
 * test and publishes its address; set, get and del then run the commands inside this process.
 * Tests that need another process or another bus go through probe, which starts a separate program
 * with a changed environment. Both ways give the same reply text, so expectations look alike.
 */
#include "common/process.hpp"
#include "manifest/identity.hpp"
#include "services/secret_commands.hpp"
#include "services/secret_store.hpp"
#include "support/command_call.hpp"
#include "support/fixture_process.hpp"

#include <filesystem>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A private session bus; `mode` as tests/fixtures/keyring/session.py takes it.
struct Session {
    // Holds the files of the session and is removed with it, so tests can search it for anything
    // that was written.
    fs::path root;
    std::optional<testsupport::FixtureProcess> process;
    // Empty when the session could not be started; each user checks this before going on.
    std::string address;

    explicit Session(const char* mode) : root(testsupport::make_temp_dir("orlinde-keyring")) {
        process.emplace(std::vector<std::string>{"/usr/bin/python3", testsupport::fixture("keyring/session.py"), mode,
                                                 root.string()});
        // The fixture announces itself with one line of JSON, from which the bus address is taken.
        address = Json::parse(process->ready_line())["address"].get<std::string>();
    }
    ~Session() {
        // The process has to end before its directory is removed, or it could still be using files
        // there.
        process.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// gnome-keyring with an unlocked login collection, for this test process.
struct Keyring : testing::Environment {
    std::unique_ptr<Session> session;
    GDBusConnection* bus = nullptr;

    void SetUp() override {
        session = std::make_unique<Session>("keyring");
        ASSERT_FALSE(session->address.empty())
            << "could not start dbus-daemon and gnome-keyring-daemon (tests/fixtures/keyring/session.py)";
        // Must be set before the first connection: GLib reads the address when it connects and
        // then shares that one connection across the process.
        setenv("DBUS_SESSION_BUS_ADDRESS", session->address.c_str(), 1);
        // GLib ends a process whose session bus goes away; this bus goes away
        // at tear-down, before the process ends.
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_TRUE(bus);
        g_dbus_connection_set_exit_on_close(bus, FALSE);
    }
    void TearDown() override { session.reset(); }
};

// Registered during static initialisation, so it is in place before the tests start. GoogleTest
// takes ownership of the object and deletes it.
Keyring* KEYRING = static_cast<Keyring*>(testing::AddGlobalTestEnvironment(new Keyring));

cmd::Reply call(std::string_view name, const Json& args) { return testsupport::call(secret_commands(), name, args); }

// Gives the same text as the probe program prints: "null", a quoted JSON string, or "error: " and
// the message.
std::string reply_text(const cmd::Reply& r) { return r ? r->dump() : "error: " + r.error(); }

std::string set(const std::string& account, const std::string& secret) {
    return reply_text(call("native_secret_set", {{"account", account}, {"secret", secret}}));
}
std::string get(const std::string& account) { return reply_text(call("native_secret_get", {{"account", account}})); }
std::string del(const std::string& account) { return reply_text(call("native_secret_delete", {{"account", account}})); }

// Runs the probe program, in an environment changed by `env`.
std::string probe(std::vector<std::string> args, std::optional<std::string> input = std::nullopt,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
    // Remembers for each variable its old value, or that it was unset, so that an unset one does
    // not come back as an empty string.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const auto& [k, v] : env) {
        const char* old = getenv(k.c_str());
        saved.emplace_back(k, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(k.c_str(), v.c_str(), 1);
    }
    args.insert(args.begin(), SECRET_PROBE);
    // The child inherits the changed environment. The secret travels through standard input rather
    // than the argument list, and the variables are restored before the result is looked at, so a
    // failed run leaves nothing changed.
    auto r = run_process(args, {.input = std::move(input), .timeout = std::chrono::seconds(60)});
    for (const auto& [k, v] : saved) {
        if (v) setenv(k.c_str(), v->c_str(), 1);
        else unsetenv(k.c_str());
    }
    if (!r) return "could not run the probe: " + r.error();
    // Only the line end added by the probe is lost here: a line break inside a secret is written
    // as an escape in the JSON.
    std::string out = r->out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::vector<std::string> files_under(const fs::path& root) {
    std::vector<std::string> files;
    std::error_code ec;
    // Each entry that is not a directory counts. A missing root gives an empty list instead of an
    // exception.
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_directory()) files.push_back(it->path().string());
    return files;
}

}  // namespace

TEST(SecretStore, SetGetReplaceDelete) {
    EXPECT_EQ(get("mail-1:password"), "null");  // before any set: null, not an error
    EXPECT_EQ(set("mail-1:password", "first"), "null");
    EXPECT_EQ(get("mail-1:password"), "\"first\"");
    EXPECT_EQ(set("mail-1:password", "second"), "null");
    EXPECT_EQ(get("mail-1:password"), "\"second\"");
    EXPECT_EQ(del("mail-1:password"), "null");
    EXPECT_EQ(get("mail-1:password"), "null");
    EXPECT_EQ(del("mail-1:password"), "null");  // nothing left: still fine
    EXPECT_EQ(del("never-set"), "null");
}

TEST(SecretStore, AccountsAreTakenExactly) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"passwords:master", "m"}, {"Passwords:Master", "M"}, {" passwords:master", "lead"},
        {"passwords:master ", "trail"}, {"", "empty account"}, {"caf\xC3\xA9", "accent"},
    };
    // All accounts are stored before any is read. If two of them were folded together by case or
    // trimming, the later secret would show up under the earlier name.
    for (const auto& [account, secret] : entries) ASSERT_EQ(set(account, secret), "null") << account;
    for (const auto& [account, secret] : entries) EXPECT_EQ(get(account), Json(secret).dump()) << account;
    // Deleting must match just as exactly and leave the variant in capitals alone.
    ASSERT_EQ(del("passwords:master"), "null");
    EXPECT_EQ(get("passwords:master"), "null");
    EXPECT_EQ(get("Passwords:Master"), "\"M\"");
    EXPECT_EQ(get(""), "\"empty account\"");
}

TEST(SecretStore, SecretsComeBackByteForByte) {
    // The empty secret has to come back as "" and not as null, which means that nothing is stored.
    const std::string secrets[] = {"", "with \"quotes\" and \\ backslash", "line\nbreak\ttab",
                                   "\xE2\x9C\x93 unicode \xF0\x9F\x94\x91", std::string(4096, 'x')};
    for (const auto& s : secrets) {
        // One account is used throughout, so from the second round on each set also replaces a
        // value, the last one with 4096 bytes.
        ASSERT_EQ(set("odd", s), "null");
        EXPECT_EQ(get("odd"), Json(s).dump());
    }
}

TEST(SecretStore, AccountWithNulIsRefused) {
    // The length is given because a plain literal would end at the NUL and leave just "a".
    const std::string account("a\0b", 3);
    for (const auto& reply : {set(account, "x"), get(account), del(account)})
        EXPECT_EQ(reply, "error: keychain entry error: an account name cannot hold a NUL character");
    // Shows that the name was not cut at the NUL and stored under "a".
    EXPECT_EQ(get("a"), "null");
}

TEST(SecretStore, AnotherProcessReadsWhatOneStored) {
    ASSERT_EQ(probe({"set", "dav-7:password"}, "from the first run"), "null");
    EXPECT_EQ(probe({"get", "dav-7:password"}), "\"from the first run\"");
    EXPECT_EQ(get("dav-7:password"), "\"from the first run\"");

    // Under the application identifier, labelled without the secret.
    auto search = run_process({"secret-tool", "search", "--all", "service", std::string(manifest::APP_IDENTIFIER),
                               "account", "dav-7:password"},
                              {.timeout = std::chrono::seconds(30)});
    ASSERT_TRUE(search) << search.error();
    std::map<std::string, std::string> fields;
    // Both streams are joined, so it does not matter on which of them secret-tool prints a field.
    // A line such as "label = text" is split at its first " = ".
    std::istringstream lines(search->out + search->err);
    for (std::string line; std::getline(lines, line);)
        if (auto eq = line.find(" = "); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 3);
    EXPECT_EQ(fields["label"], "Orlinde Razadozaz (dav-7:password)");
    EXPECT_EQ(fields["attribute.service"], manifest::APP_IDENTIFIER);
    EXPECT_EQ(fields["attribute.account"], "dav-7:password");
    EXPECT_EQ(fields["secret"], "from the first run");

    // Deleted by another process, the entry must also be gone for this one, which has read it
    // before.
    ASSERT_EQ(probe({"delete", "dav-7:password"}), "null");
    EXPECT_EQ(get("dav-7:password"), "null");
}

TEST(SecretStore, WithoutASecretServiceNothingIsWritten) {
    Session bare("bare");
    ASSERT_FALSE(bare.address.empty()) << "could not start dbus-daemon (tests/fixtures/keyring/session.py)";
    // The home and the XDG directories lie under the session root, so a fallback file written to
    // any of them would turn up in the search below.
    const fs::path home = bare.root / "home";
    fs::create_directories(home);
    const std::vector<std::pair<std::string, std::string>> env = {
        {"DBUS_SESSION_BUS_ADDRESS", bare.address}, {"HOME", home.string()},
        {"XDG_DATA_HOME", (home / "data").string()}, {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()}, {"XDG_RUNTIME_DIR", (home / "run").string()},
    };
    const std::string set_reply = probe({"set", "mail-1:password"}, "hunter2", env);
    EXPECT_TRUE(set_reply.starts_with("error: keychain entry error: ")) << set_reply;
    // The message must not quote the secret it failed to store.
    EXPECT_EQ(set_reply.find("hunter2"), std::string::npos);
    // Reading and deleting must fail too. A null here would tell the caller that no password
    // exists, though none could be looked up.
    EXPECT_TRUE(probe({"get", "mail-1:password"}, std::nullopt, env).starts_with("error: keychain entry error: "));
    EXPECT_TRUE(probe({"delete", "mail-1:password"}, std::nullopt, env).starts_with("error: keychain entry error: "));
    EXPECT_EQ(files_under(bare.root), std::vector<std::string>{});

    // No session bus at all.
    const std::string gone = probe({"set", "mail-1:password"}, "hunter2",
                                   {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (bare.root / "no-bus").string()},
                                    {"HOME", home.string()}, {"DISPLAY", ""}});
    EXPECT_TRUE(gone.starts_with("error: keychain entry error: ")) << gone;
    EXPECT_EQ(files_under(bare.root), std::vector<std::string>{});
}

TEST(SecretStore, AServiceThatNeverAnswersIsGivenUpOn) {
    Session silent("silent");
    ASSERT_FALSE(silent.address.empty()) << "could not start the silent service (tests/fixtures/keyring/session.py)";
    const auto start = std::chrono::steady_clock::now();
    const std::string reply =
        probe({"set", "mail-1:password", "2000"}, "hunter2", {{"DBUS_SESSION_BUS_ADDRESS", silent.address}});
    // The limit of 2000 ms given to the probe appears in the message as 2 s.
    EXPECT_EQ(reply, "error: keychain entry error: the Secret Service did not answer within 2 s");
    // Leaves room for starting the probe, yet stays far below the 60 s after which probe itself
    // would give up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}
