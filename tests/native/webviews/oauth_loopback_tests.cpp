// The sign-in receiver: its pieces, and whole waits against a fake opener
// (tests/fixtures/fakebin-webviews/xdg-open) and a browser played by the test.
#include "webviews/oauth_loopback.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The wait is held between 10 and 600 seconds. UINT64_MAX has to be limited while still unsigned:
// converted to a signed 64-bit count first, it would become -1 and end up at the lower limit.
TEST(OauthLoopback, WaitIsClampedToTenMinutesAndTenSeconds) {
    EXPECT_EQ(oauth_wait_time(0), 10s);
    EXPECT_EQ(oauth_wait_time(9), 10s);
    EXPECT_EQ(oauth_wait_time(180), 180s);
    EXPECT_EQ(oauth_wait_time(3600), 600s);
    EXPECT_EQ(oauth_wait_time(UINT64_MAX), 600s);
}

// returnTo goes behind the existing query and before the fragment. The separator depends on the
// query: "?" when there is none, "&" when it has content, and nothing more when the address
// already ends in "?". The existing query is kept as written, so x%20y is not encoded anew, while
// scheme, host and default port are normalised as in the last row.
TEST(OauthLoopback, ReturnAddressJoinsTheStartQuery) {
    const std::string ret = "http://127.0.0.1:4321/done";
    const std::string enc = "http%3A%2F%2F127.0.0.1%3A4321%2Fdone";
    struct Case {
        const char* start;
        std::string want;
    } cases[] = {
        {"https://id.example/start", "https://id.example/start?returnTo=" + enc},
        {"https://id.example/start?a=1", "https://id.example/start?a=1&returnTo=" + enc},
        {"https://id.example/start?", "https://id.example/start?returnTo=" + enc},
        {"https://id.example/start?a=1&b=x%20y#frag", "https://id.example/start?a=1&b=x%20y&returnTo=" + enc + "#frag"},
        {"HTTP://ID.example:80", "http://id.example/?returnTo=" + enc},
    };
    for (const auto& c : cases) EXPECT_EQ(with_return_to(*url::parse(c.start), ret), c.want) << c.start;
    // Form encoding differs from path encoding: a space becomes "+", so a real plus must become
    // %2B, and "~" is escaped as well. A letter outside ASCII is encoded byte by byte from its
    // UTF-8 form.
    EXPECT_EQ(url::form_urlencoded_encode("a b+c/\u00E9*-._~"), "a+b%2Bc%2F%C3%A9*-._%7E");
}

// A request is a return only if its method is exactly GET, in capitals, and its target resolves to
// /done on the receiver itself. "/./done" therefore counts, but "/done/" does not, and
// "//evil.example/done" names another host. A missing key gives no value, whereas "auth_token="
// gives an empty one that replaces an earlier token. Values are form-decoded ("a%20b+c" to "a b
// c"), and the invalid byte %FF becomes U+FFFD.
TEST(OauthLoopback, OnlyAGetOfDoneReturnsAndTheLastKeyWins) {
    struct Case {
        std::string request;
        bool is_return;
        std::optional<std::string> token, error;
    } cases[] = {
        {"GET /done?auth_token=abc&auth_token=def HTTP/1.1\r\nHost: x\r\n\r\n", true, "def", std::nullopt},
        {"GET /done?auth_error=access_denied HTTP/1.1\r\n\r\n", true, std::nullopt, "access_denied"},
        {"GET /done?auth_token=a%20b+c&other=1&auth_token= HTTP/1.1\r\n\r\n", true, "", std::nullopt},
        {"GET /done?auth_token=a%20b+c HTTP/1.1\r\n\r\n", true, "a b c", std::nullopt},
        {"GET /done?auth_token=%FF%E2%82%AC HTTP/1.1\r\n\r\n", true, "\uFFFD\u20AC", std::nullopt},
        {"GET  /done?auth_token=t\r\n", true, "t", std::nullopt},
        {"GET /done\r\n\r\n", true, std::nullopt, std::nullopt},
        {"GET /./done?auth_token=t HTTP/1.1\r\n\r\n", true, "t", std::nullopt},
        {"GET /favicon.ico HTTP/1.1\r\n\r\n", false, std::nullopt, std::nullopt},
        {"GET /done/?auth_token=t HTTP/1.1\r\n\r\n", false, std::nullopt, std::nullopt},
        {"GET //evil.example/done?auth_token=t HTTP/1.1\r\n\r\n", false, std::nullopt, std::nullopt},
        {"POST /done?auth_token=t HTTP/1.1\r\n\r\n", false, std::nullopt, std::nullopt},
        {"get /done?auth_token=t HTTP/1.1\r\n\r\n", false, std::nullopt, std::nullopt},
        {"GET\r\n\r\n", false, std::nullopt, std::nullopt},
        {"", false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const OauthReturn got = read_oauth_return(c.request);
        EXPECT_EQ(got.is_return, c.is_return) << c.request;
        EXPECT_EQ(got.token, c.token) << c.request;
        EXPECT_EQ(got.error, c.error) << c.request;
    }
    // A request is complete at its blank line, or without one once it has grown past the limit:
    // 16385 is 16 KiB plus one byte.
    EXPECT_FALSE(oauth_request_complete("GET /done HTTP/1.1\r\nHost: x\r\n"));
    EXPECT_TRUE(oauth_request_complete("GET /done HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(oauth_request_complete(std::string(16385, 'a')));
}

// The whole answer is compared, so a change to the page text must be made here too. Content-Length
// is taken from the size in bytes, which is the unit HTTP counts in.
TEST(OauthLoopback, AnswerPageIsFixed) {
    const std::string page =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Orlinde Razadozaz</title></head>"
        "<body style=\"font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,sans-serif;text-align:center;"
        "padding-top:64px;color:#1f2933\"><h2>You're signed in</h2>"
        "<p>You can close this tab and return to Orlinde Razadozaz.</p></body></html>";
    EXPECT_EQ(oauth_http_answer(true), "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                           std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
    EXPECT_TRUE(oauth_http_answer(false).starts_with("HTTP/1.1 404 Not Found\r\n"));
}

// ---- whole waits ----------------------------------------------------------

class OauthWait : public ::testing::Test {
protected:
    // The process id and test name keep the folders of parallel runs apart. The fakebin folder
    // comes first in PATH so that its xdg-open is found before a real one. The FAKE_OAUTH
    // variables are cleared because the environment outlives a single test, and one of the tests
    // sets them.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("oauth-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        const std::string fakebin = std::string(ORLINDE_SOURCE_DIR) + "/tests/fixtures/fakebin-webviews";
        ::setenv("PATH", (fakebin + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("FAKE_XDG_OPEN_LOG", (dir_ / "opened.log").c_str(), 1);
        ::unsetenv("FAKE_OAUTH_REPORT");
        ::unsetenv("FAKE_OAUTH_QUERY");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The address the receiver handed to the opener, once it has.
    std::string opened_url() {
        // The opener is started while the test runs, so the log is polled: 200 tries 50 ms apart,
        // about 10 seconds.
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(dir_ / "opened.log");
            std::string line;
            if (std::getline(in, line)) {
                std::smatch m;
                // Takes the text between [" and "] in the first log line. A line that does not
                // match yet, for instance one half written, is simply read again on the next try.
                if (std::regex_search(line, m, std::regex(R"re(\["(.*)"\])re"))) return m[1];
            }
            std::this_thread::sleep_for(50ms);
        }
        return "";
    }

    // The fake browser writes its report as its last act, after the wait
    // has ended; the folder is removed only once it has.
    bool browser_done() {
        for (int i = 0; i < 200; ++i) {
            if (fs::exists(dir_ / "report.json")) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Finds the receiver's port in the encoded returnTo value: "%3A4321%2Fdone" gives 4321. It
    // inherits the wait of opened_url and answers -1 if no matching address turns up.
    int return_port() {
        std::smatch m;
        const std::string url = opened_url();
        if (!std::regex_search(url, m, std::regex(R"(returnTo=http%3A%2F%2F127\.0\.0\.1%3A(\d+)%2Fdone)"))) return -1;
        return std::stoi(m[1]);
    }

    static int connect_to(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Sends the request in pieces and reads the whole answer.
    static std::string exchange(int port, const std::vector<std::string>& pieces) {
        const int fd = connect_to(port);
        if (fd < 0) return "no connection";
        for (const auto& piece : pieces) {
            (void)::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
            // The pause makes it likely that the receiver gets the pieces in separate reads, so it
            // has to join them itself.
            std::this_thread::sleep_for(100ms);
        }
        std::string answer;
        char buf[4096];
        // Reads until the receiver closes the connection, which its "Connection: close" header
        // announces; an answer on a connection left open would block here.
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        return answer;
    }

    fs::path dir_;
};

TEST_F(OauthWait, StrayAndSilentConnectionsDoNotEndTheWait) {
    // The capture blocks until the sign-in returns or its time is up, so it runs on a thread of
    // its own while the test plays the browser.
    auto capture = std::async(std::launch::async, [] {
        return native_oauth_loopback_capture("http://127.0.0.1:9/start?a=1", 30);
    });
    const int port = return_port();
    ASSERT_GT(port, 0) << opened_url();
    EXPECT_EQ(opened_url(), "http://127.0.0.1:9/start?a=1&returnTo=http%3A%2F%2F127.0.0.1%3A" + std::to_string(port) +
                                "%2Fdone");
    const int silent = connect_to(port);  // says nothing, ever
    EXPECT_TRUE(exchange(port, {"GET /favicon.ico HTTP/1.1\r\n\r\n"}).starts_with("HTTP/1.1 404 "));
    EXPECT_TRUE(exchange(port, {"POST /done?auth_token=x HTTP/1.1\r\n\r\n"}).starts_with("HTTP/1.1 404 "));
    // A wait of zero seconds only asks for the state: the capture must still be running after both
    // 404 answers.
    EXPECT_EQ(capture.wait_for(0s), std::future_status::timeout);
    // The return, in several pieces.
    const std::string answer =
        exchange(port, {"GET /done?auth_token=", "abc&auth_error=x&state=n%2B1 HTTP/1.1\r\n", "Host: 127.0.0.1\r\n", "\r\n"});
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_NE(answer.find("<h2>You're signed in</h2>"), std::string::npos);
    const auto result = capture.get();
    ASSERT_TRUE(result) << result.error();
    // The token and the error are passed on side by side; one does not suppress the other.
    EXPECT_EQ(result->token, "abc");
    EXPECT_EQ(result->error, "x");
    EXPECT_FALSE(result->timedOut);
    // The state is decoded as well, from "n%2B1" to "n+1", and the dump fixes the key names and
    // their order.
    EXPECT_EQ(Json(*result).dump(), R"({"token":"abc","error":"x","timedOut":false,"state":"n+1"})");
    ::close(silent);
}

TEST_F(OauthWait, AnOverlongRequestIsJudgedOnItsFirst16KiB) {
    auto capture = std::async(std::launch::async, [] {
        return native_oauth_loopback_capture("https://id.example/start", 30);
    });
    const int port = return_port();
    ASSERT_GT(port, 0);
    const int fd = connect_to(port);
    // The filler alone exceeds 16 KiB, so the size limit ends the reading although no blank line
    // comes. The request line stands at the front and lies within the part that is judged.
    std::string request = "GET /done?auth_token=long HTTP/1.1\r\nX-Filler: " + std::string(20000, 'a');
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);  // and no blank line, and no close
    // The result is awaited before the socket is closed, so a closed connection cannot be what
    // completes the request.
    const auto result = capture.get();
    ::close(fd);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->token, "long");
}

TEST_F(OauthWait, BrowserPlayedByTheFakeOpener) {
    ::setenv("FAKE_OAUTH_REPORT", (dir_ / "report.json").c_str(), 1);
    ::setenv("FAKE_OAUTH_QUERY", "auth_error=access_denied", 1);
    // No second thread is needed here, since the fake opener plays the browser and sends the
    // return with the query set above.
    const auto result = native_oauth_loopback_capture("http://127.0.0.1:9/api/auth/oidc/start?prompt=login", 30);
    ASSERT_TRUE(result) << result.error();
    // Values that did not come back appear as null, so the page finds the same four keys in each
    // result.
    EXPECT_EQ(Json(*result).dump(), R"({"token":null,"error":"access_denied","timedOut":false,"state":null})");
    EXPECT_TRUE(browser_done());
}

// Asking for 0 seconds gives the minimum of 10, which the lower time bound proves. The upper bound
// of 17 leaves room for starting the opener and shows that an open, silent connection does not
// hold up the end.
TEST_F(OauthWait, NothingComesBackWithinTheClampedWait) {
    const auto started = std::chrono::steady_clock::now();
    auto capture = std::async(std::launch::async, [] { return native_oauth_loopback_capture("http://x.test/", 0); });
    const int port = return_port();
    ASSERT_GT(port, 0);
    const int silent = connect_to(port);
    const auto result = capture.get();
    const auto waited = std::chrono::steady_clock::now() - started;
    ::close(silent);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(Json(*result).dump(), R"({"token":null,"error":null,"timedOut":true,"state":null})");
    EXPECT_GE(waited, 10s);
    EXPECT_LT(waited, 17s);
}

TEST_F(OauthWait, RefusalsBeforeAnythingIsOpened) {
    struct Case {
        const char* start;
        std::string error;
    } cases[] = {
        {"ftp://id.example/start", "start URL must be http or https"},
        {"file:///tmp/x", "start URL must be http or https"},
    };
    // The scheme is checked before a browser is started; the log count at the end of the test
    // confirms that nothing was opened for these.
    for (const auto& c : cases) {
        const auto result = native_oauth_loopback_capture(c.start, 30);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
    const auto unparsable = native_oauth_loopback_capture(" not a url", 30);
    ASSERT_FALSE(unparsable);
    EXPECT_TRUE(unparsable.error().starts_with("invalid start URL: ")) << unparsable.error();
    ::setenv("FAKE_XDG_OPEN_EXIT", "3", 1);
    // With the opener made to exit with 3, the capture must report the failure instead of waiting
    // out its 30 seconds.
    const auto failed = native_oauth_loopback_capture("https://id.example/start", 30);
    ::unsetenv("FAKE_XDG_OPEN_EXIT");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("External URL open command failed for https://id.example/start?returnTo="))
        << failed.error();
    EXPECT_TRUE(failed.error().ends_with(" with status exit status: 3")) << failed.error();
    // Only the failing opener ran.
    std::ifstream in(dir_ / "opened.log");
    std::stringstream all;
    all << in.rdbuf();
    const std::string log = all.str();
    // Each run of the opener logs one line. A single newline shows that the two refused schemes
    // and the unparsable address never reached it.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

}  // namespace
