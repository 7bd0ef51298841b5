/*
 * Checks how the device identity record is encoded, decoded and stored, and how the recovery
 * telemetry record is read and validated. The first tests work on text alone and expect exact
 * messages with line and column. The others use a temporary home directory, put files under
 * .orlinde-workspace and steer the code through HOME and HOSTNAME. An identity is created on first
 * use and the stored file decides from then on, even when several processes race to create it.
 * Telemetry falls back to defaults without a file, and its two status fields accept only known
 * words.
 */
#include "files/device_identity.hpp"
#include "files/recovery_telemetry.hpp"

#include "files_test_support.hpp"

#include <regex>
#include <set>

using namespace files_test;

// The text is compared byte for byte, so two-space indentation, field order, the written-out null
// hostname and the lack of a final newline all belong to the format.
TEST(DeviceIdentityFile, ExactBytes) {
    struct Case {
        NativeDeviceIdentity identity;
        std::string text;
    } cases[] = {
        {{"device-1-2", "linux", std::nullopt},
         "{\n  \"deviceId\": \"device-1-2\",\n  \"platform\": \"linux\",\n  \"hostname\": null\n}"},
        {{"device-1-2", "linux", "pc"},
         "{\n  \"deviceId\": \"device-1-2\",\n  \"platform\": \"linux\",\n  \"hostname\": \"pc\"\n}"},
        // Escapes as JSON requires them; everything else as it is.
        {{"d", "l", "a\"b\\c\td\x01/\u00e9\u2028"},
         "{\n  \"deviceId\": \"d\",\n  \"platform\": \"l\",\n  \"hostname\": \"a\\\"b\\\\c\\td\\u0001/\u00e9\u2028\"\n}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device_identity_file_text(c.identity), c.text);
        const auto back = decode_device_identity(c.text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(Json(*back), Json(c.identity));
    }
}

// The reader insists on the fields it knows and ignores the rest: a second deviceId is an error, a
// second extra is not. Columns count from 1 and point at the character where reading stopped. In
// the duplicate case everything up to the second comma takes 31 characters and the repeated key
// with its quotes takes 10, hence column 41. Empty input has no character to point at and reports
// column 0.
TEST(DeviceIdentityFile, StrictDecoding) {
    struct Case {
        std::string text;
        std::string expected;  // JSON of the record, or "!" + the reader's message
    } cases[] = {
        {R"({"deviceId":"d","platform":"other"})", R"({"deviceId":"d","platform":"other","hostname":null})"},
        {R"({"hostname":null,"platform":"p","deviceId":"d","extra":[1,{"a":true}]})",
         R"({"deviceId":"d","platform":"p","hostname":null})"},
        {"{\"deviceId\":\"\\u00e9\\ud83d\\ude00\",\"platform\":\"p\"} \n",
         "{\"deviceId\":\"\u00e9\U0001F600\",\"platform\":\"p\",\"hostname\":null}"},
        {"{\n  \"platform\": \"linux\"\n}", "!missing field `deviceId` at line 3 column 1"},
        {R"({"deviceId":"a","platform":"p","deviceId":"b"})", "!duplicate field `deviceId` at line 1 column 41"},
        {R"({"deviceId":"a","platform":"p","extra":1,"extra":2})", R"({"deviceId":"a","platform":"p","hostname":null})"},
        {R"({"deviceId":5,"platform":"p"})", "!invalid type: integer `5`, expected a string at line 1 column 13"},
        {R"({"deviceId":null,"platform":"p"})", "!invalid type: null, expected a string at line 1 column 16"},
        {R"({"deviceId":"d","platform":"p","hostname":true})",
         "!invalid type: boolean `true`, expected a string at line 1 column 46"},
        {R"(["d","p"])", "!invalid type: sequence, expected struct NativeDeviceIdentity at line 1 column 9"},
        {R"({"deviceId":"d","platform":"p"} {})", "!trailing characters at line 1 column 33"},
        {"", "!EOF while parsing a value at line 1 column 0"},
        {R"({"deviceId":"d",)", "!EOF while parsing an object at line 1 column 16"},
        {R"({"deviceId":"d",})", "!trailing comma at line 1 column 17"},
        {R"({"deviceId" "d"})", "!expected `:` at line 1 column 13"},
        {R"({"deviceId":"d\q"})", "!invalid escape at line 1 column 16"},
        {R"({"deviceId":"d","platform":"p","x":01})", "!invalid number at line 1 column 37"},
        {R"({"deviceId":"\ud800","platform":"p"})", "!unexpected end of hex escape at line 1 column 19"},
    };
    for (const auto& c : cases) {
        const auto r = decode_device_identity(c.text);
        if (c.expected.starts_with('!')) {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(), c.expected.substr(1)) << c.text;
        } else {
            ASSERT_TRUE(r) << c.text << ": " << r.error();
            // Comparing the dump also fixes the field order: the second case gives hostname first
            // and must still come out as deviceId, platform, hostname, without extra.
            EXPECT_EQ(Json(*r).dump(), c.expected) << c.text;
        }
    }
}

using DeviceIdentity = TempHomeTest;

TEST_F(DeviceIdentity, CreatedOnceAndThenReturnedUnchanged) {
    ::umask(0);
    ::setenv("HOSTNAME", " box ", 1);
    // With the mask cleared above, the modes checked below can come only from the code that
    // creates the directory and the file. The spaces around box test the trimming.
    const auto first = native_get_or_create_device_identity();
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(std::regex_match(first->deviceId, std::regex("device-" + std::to_string(::getpid()) + "-[0-9]{19}")))
        << first->deviceId;
    EXPECT_EQ(first->platform, "linux");
    EXPECT_EQ(first->hostname, std::optional<std::string>("box"));

    const fs::path dir = home_ / ".orlinde-workspace";
    const fs::path file = dir / "device-identity.json";
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(read_file(file), device_identity_file_text(*first));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"device-identity.json"});

    ::setenv("HOSTNAME", "renamed", 1);
    const auto again = native_get_or_create_device_identity();
    ASSERT_TRUE(again);
    EXPECT_EQ(Json(*again), Json(*first));
}

// The stored record is returned as it is: platform stays haiku, and the absent hostname stays null
// instead of being filled in from HOSTNAME.
TEST_F(DeviceIdentity, StoredValuesWin) {
    const fs::path file = home_ / ".orlinde-workspace/device-identity.json";
    fs::create_directories(file.parent_path());
    write_file(file, R"({"platform":"haiku","deviceId":"mine"})");
    ::setenv("HOSTNAME", "pc", 1);
    const auto got = native_get_or_create_device_identity();
    ASSERT_TRUE(got);
    EXPECT_EQ(Json(*got).dump(), R"({"deviceId":"mine","platform":"haiku","hostname":null})");
}

// Decoding and reading fail with different prefixes. The first text is valid JSON without
// deviceId, so the error points at its closing brace in column 20. The second holds the byte 0xff,
// which cannot occur in UTF-8, and counts as a read failure.
TEST_F(DeviceIdentity, FailuresNameTheFile) {
    const fs::path file = home_ / ".orlinde-workspace/device-identity.json";
    fs::create_directories(file.parent_path());
    write_file(file, "{\"platform\":\"linux\"}");
    EXPECT_EQ(native_get_or_create_device_identity().error(),
              "Failed to decode device identity " + file.string() + ": missing field `deviceId` at line 1 column 20");
    write_file(file, "{\"deviceId\":\"\xff\"}");
    EXPECT_EQ(native_get_or_create_device_identity().error(),
              "Failed to read device identity " + file.string() + ": stream did not contain valid UTF-8");

    ::unsetenv("HOME");
    EXPECT_EQ(native_get_or_create_device_identity().error(), "Neither HOME nor USERPROFILE is set");
    write_file(base_ / "plain", "");
    ::setenv("HOME", (base_ / "plain").c_str(), 1);
    EXPECT_EQ(native_get_or_create_device_identity().error(),
              "Failed to create device identity dir " + (base_ / "plain").string() +
                  "/.orlinde-workspace: Not a directory (os error 20)");
}

// Forked processes, unlike threads, each have their own pid. As the pid is part of a new id,
// processes that each kept their own identity would print different lines, so a single distinct
// line proves that the losers of the race adopted the winner's record.
TEST_F(DeviceIdentity, ConcurrentFirstCallsEndWithOneIdentity) {
    constexpr int N = 8;
    // Nobody writes to go: a read on it returns only once every copy of its write end is closed,
    // which is why each child closes its inherited copy first. The other pipe collects the
    // answers.
    int go[2], results[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(results), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < N; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            char c;
            (void)::read(go[0], &c, 1);  // all start together when the pipe closes
            const auto id = native_get_or_create_device_identity();
            // A pipe write of up to PIPE_BUF bytes is atomic, so sending text and newline in one
            // call keeps the children's lines apart. The _exit that follows skips the cleanup of
            // the test framework and the fixture, which belongs to the parent.
            const std::string line = (id ? id->deviceId : "error: " + id.error()) + "\n";
            (void)::write(results[1], line.data(), line.size());
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    ::close(results[1]);
    // Reading ends at end of file, which comes only when no write end is open, so the parent had
    // to close its own copy first. Draining before waitpid also means that no child can block on a
    // full pipe while the parent waits for it.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(results[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(results[0]);
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);

    std::set<std::string> ids;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) ids.insert(line);
    ASSERT_EQ(ids.size(), 1u) << out;
    EXPECT_TRUE(ids.begin()->starts_with("device-")) << out;
    const fs::path dir = home_ / ".orlinde-workspace";
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"device-identity.json"});
    EXPECT_EQ(decode_device_identity(read_file(dir / "device-identity.json")).value().deviceId, *ids.begin());
}

using RecoveryTelemetry = TempHomeTest;

TEST_F(RecoveryTelemetry, DefaultsWithoutAFile) {
    const auto t = native_get_recovery_telemetry();
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(Json(*t).dump(),
              R"({"lastBackupAt":null,"backupStatus":"unknown","restoreReadiness":"unknown","airgapExportAt":null,"airgapImportAt":null})");
    ::unsetenv("HOME");
    EXPECT_EQ(native_get_recovery_telemetry().error(), "Neither HOME nor USERPROFILE is set");
}

// Decoding comes first, then backupStatus, then restoreReadiness, and only the first failure is
// reported, so bad and worse together name just bad. Status words must match exactly, including
// case, while the time fields are not parsed: "not a date" passes.
TEST_F(RecoveryTelemetry, ReadAndChecked) {
    const fs::path file = home_ / ".orlinde-workspace/recovery-telemetry.json";
    fs::create_directories(file.parent_path());
    const std::string p = file.string();
    struct Case {
        std::string text;
        std::string expected;  // JSON of the record, or "!" + the message
    } cases[] = {
        {R"({"backupStatus":"healthy","restoreReadiness":"ready","lastBackupAt":"2024-05-01T10:00:00Z","note":1})",
         R"({"lastBackupAt":"2024-05-01T10:00:00Z","backupStatus":"healthy","restoreReadiness":"ready","airgapExportAt":null,"airgapImportAt":null})"},
        {R"({"airgapImportAt":"not a date","airgapExportAt":null,"restoreReadiness":"not_ready","backupStatus":"critical"})",
         R"({"lastBackupAt":null,"backupStatus":"critical","restoreReadiness":"not_ready","airgapExportAt":null,"airgapImportAt":"not a date"})"},
        {R"({"backupStatus":"warning","restoreReadiness":"unknown"})",
         R"({"lastBackupAt":null,"backupStatus":"warning","restoreReadiness":"unknown","airgapExportAt":null,"airgapImportAt":null})"},
        {R"({"backupStatus":"Healthy","restoreReadiness":"ready"})",
         "!Invalid recovery telemetry backupStatus in " + p + ": Healthy"},
        {R"({"backupStatus":"healthy","restoreReadiness":"notready"})",
         "!Invalid recovery telemetry restoreReadiness in " + p + ": notready"},
        {R"({"backupStatus":"bad","restoreReadiness":"worse"})",
         "!Invalid recovery telemetry backupStatus in " + p + ": bad"},
        {R"({"backupStatus":"healthy"})",
         "!Failed to decode recovery telemetry " + p + ": missing field `restoreReadiness` at line 1 column 26"},
        {R"({"backupStatus":"healthy","restoreReadiness":"ready","backupStatus":"warning"})",
         "!Failed to decode recovery telemetry " + p + ": duplicate field `backupStatus` at line 1 column 67"},
        {R"({"backupStatus":"healthy","restoreReadiness":"ready","lastBackupAt":7})",
         "!Failed to decode recovery telemetry " + p +
             ": invalid type: integer `7`, expected a string at line 1 column 69"},
        {"\xef\xbb\xbf{}", "!Failed to decode recovery telemetry " + p + ": expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        write_file(file, c.text);
        const auto r = native_get_recovery_telemetry();
        if (c.expected.starts_with('!')) {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(), c.expected.substr(1));
        } else {
            ASSERT_TRUE(r) << c.text << ": " << r.error();
            EXPECT_EQ(Json(*r).dump(), c.expected);
        }
    }
    // A directory in the file's place exists but cannot be read, so it must give an error and not
    // the defaults of a missing file.
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(native_get_recovery_telemetry().error(),
              "Failed to read recovery telemetry " + p + ": Is a directory (os error 21)");
}
