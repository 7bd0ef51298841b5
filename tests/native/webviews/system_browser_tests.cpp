// Handing addresses to the desktop's opener: a fake `xdg-open` on PATH logs
// its arguments (tests/fixtures/fakebin-webviews).
#include "webviews/system_browser.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs the two URL-opening calls against a fake opener and checks both the returned result and
// what the opener logged. SetUp gives the running test its own directory and environment, the fake
// writes its arguments to a log there, and opened() reads that log back for comparison. Tests that
// need a failing, missing or lingering opener change the environment after SetUp and before the
// call.
class SystemBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and neighbouring tests from sharing a
        // log.
        dir_ = fs::temp_directory_path() / ("browser-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // This directory goes first in PATH so the fake is found ahead of an installed xdg-open.
        fakebin_ = std::string(ORLINDE_SOURCE_DIR) + "/tests/fixtures/fakebin-webviews";
        ::setenv("PATH", (fakebin_ + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("FAKE_XDG_OPEN_LOG", (dir_ / "opened.log").c_str(), 1);
        // TearDown removes only the directory, so a variable set by an earlier test in the same
        // process would otherwise carry over.
        for (const char* name : {"FAKE_XDG_OPEN_EXIT", "FAKE_XDG_OPEN_LINGER", "FAKE_OAUTH_REPORT"}) ::unsetenv(name);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A log that was never created reads as an empty string, which is how a test shows that the
    // opener did not run.
    std::string opened() {
        std::ifstream in(dir_ / "opened.log");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    fs::path dir_;
    std::string fakebin_;
};

TEST_F(SystemBrowser, PassesTheAddressAsItsOneArgument) {
    for (const std::string url : {"https://example.com/a b?q=$(id)", " http://example.com/", "mailto:someone@example.com",
                                  "tel:+49 30 1234"})
        EXPECT_TRUE(open_url_in_system_browser(url)) << url;
    // One quoted string per bracket pair shows that spaces did not split the address and $(id) was
    // not expanded; the leading space survives too.
    EXPECT_EQ(opened(), "[\"https://example.com/a b?q=$(id)\"]\n[\" http://example.com/\"]\n"
                        "[\"mailto:someone@example.com\"]\n[\"tel:+49 30 1234\"]\n");
}

TEST_F(SystemBrowser, RefusesOtherSchemesAndOptionsWithoutRunningAnything) {
    struct Case {
        std::string url;
        std::string error;
    } cases[] = {
        {"", "URL is required"},
        {" \t", "URL is required"},
        {"file:///etc/passwd", "External URL must use http, https, mailto or tel"},
        {"javascript:alert(1)", "External URL must use http, https, mailto or tel"},
        {"ftp://example.com/", "External URL must use http, https, mailto or tel"},
        {"smb://host/share", "External URL must use http, https, mailto or tel"},
        {"--help", "External URL must not start with \"-\""},
        {"-https://example.com/", "External URL must not start with \"-\""},
    };
    for (const auto& c : cases) {
        const auto r = native_open_external_url(c.url);
        ASSERT_FALSE(r) << c.url;
        EXPECT_EQ(r.error(), c.error) << c.url;
    }
    // With no scheme, this fails as an invalid URL, and only the message's fixed prefix is
    // compared.
    const auto relative = native_open_external_url("/etc/passwd");
    ASSERT_FALSE(relative);
    EXPECT_TRUE(relative.error().starts_with("Invalid external URL: ")) << relative.error();
    // Checked once at the end, this covers all the refused addresses above.
    EXPECT_EQ(opened(), "");
}

TEST_F(SystemBrowser, ReportsAFailingOrMissingOpener) {
    ::setenv("FAKE_XDG_OPEN_EXIT", "4", 1);
    auto r = native_open_external_url("https://example.com/");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "External URL open command failed for https://example.com/ with status exit status: 4");

    ::setenv("PATH", (dir_ / "empty").c_str(), 1);
    // PATH now names a directory that was never created, so the lookup fails with error 2. The
    // address's leading space accounts for the double space in the expected message.
    r = native_open_external_url(" https://example.com/");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to open external URL  https://example.com/: No such file or directory (os error 2)");
}

TEST_F(SystemBrowser, DoesNotWaitForTheHandlerTheOpenerLeftRunning) {
    // The opener exits at once but leaves a child holding our output open.
    ::setenv("FAKE_XDG_OPEN_LINGER", "8", 1);
    // A call that waited for the inherited output to close would take about 8 s and miss the 6 s
    // limit.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(native_open_external_url("https://example.com/"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);  // the handler lingers 8 s
}

}  // namespace
