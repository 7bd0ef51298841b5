#include "dav/dav_commands.hpp"
#include "dav/dav_request.hpp"
#include "support/command_call.hpp"
#include "support/fixture_process.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>

// Public roots plus the test authority (built beside this test only).
std::span<const std::string_view> dav_test_roots();

namespace {

constexpr const char* PROXY_VARIABLES[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

struct Servers : testing::Environment {
    std::optional<testsupport::FixtureProcess> process;
    int plain = 0, other = 0, tls = 0, proxy = 0;
    std::string proxy_log;

    void SetUp() override {
        // The shared client reads the proxy variables once; the machine's
        // own must not route these loopback requests anywhere.
        for (const char* v : PROXY_VARIABLES) unsetenv(v);
        char log_template[] = "/tmp/dav-proxy-log-XXXXXX";
        const int fd = mkstemp(log_template);
        ASSERT_GE(fd, 0);
        close(fd);
        proxy_log = log_template;
        const std::string ca = DAV_TEST_CA_DIR;
        process.emplace(std::vector<std::string>{"/usr/bin/python3", testsupport::fixture("dav/servers.py"),
                                                 ca + "/localhost.pem", ca + "/localhost.key", proxy_log});
        const Json ports = Json::parse(process->ready_line());
        plain = ports["plain"];
        other = ports["other"];
        tls = ports["tls"];
        proxy = ports["proxy"];
    }
    void TearDown() override {
        process.reset();
        unlink(proxy_log.c_str());
    }
};

Servers* SERVERS = static_cast<Servers*>(testing::AddGlobalTestEnvironment(new Servers));

std::string at(int port, const std::string& path, const char* host = "127.0.0.1") {
    return "http://" + std::string(host) + ":" + std::to_string(port) + path;
}
std::string plain(const std::string& path) { return at(SERVERS->plain, path); }
std::string other(const std::string& path) { return at(SERVERS->other, path); }
std::string tls(const std::string& path) { return "https://127.0.0.1:" + std::to_string(SERVERS->tls) + path; }

using Headers = std::map<std::string, std::string>;

// Through the command's own function, waiting for its answer.
std::expected<NativeHttpResponse, std::string> request(const std::string& method, const std::string& url,
                                                       std::optional<Headers> headers = std::nullopt,
                                                       std::optional<std::string> body = std::nullopt) {
    std::promise<std::expected<NativeHttpResponse, std::string>> answer;
    native_dav_request([&](auto r) { answer.set_value(std::move(r)); }, method, url, headers, body);
    return answer.get_future().get();
}

std::expected<NativeHttpResponse, std::string> request_with(DavHttpClient& client, const std::string& method,
                                                            const std::string& url,
                                                            std::optional<Headers> headers = std::nullopt,
                                                            std::optional<std::string> body = std::nullopt) {
    auto target = parse_dav_target(method, url);
    if (!target) return std::unexpected(target.error());
    return dav_request(client, *target, headers, body);
}

std::unique_ptr<DavHttpClient> test_client(std::chrono::milliseconds stall = std::chrono::seconds(120),
                                           std::size_t max_body = DAV_MAX_BODY) {
    auto config = DavClientConfig::with_roots(dav_test_roots());
    config.stall_timeout = stall;
    config.max_body = max_body;
    auto client = DavHttpClient::create(std::move(config));
    EXPECT_TRUE(client);
    return client ? std::move(*client) : nullptr;
}

// What the echo route saw.
struct Seen {
    std::string method, path, body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> header(std::string_view name) const {
        std::optional<std::string> found;
        for (const auto& [n, v] : headers) {
            std::string lower = n;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == name) {
                if (found) return "<repeated>";
                found = v;
            }
        }
        return found;
    }
};

Seen seen(const NativeHttpResponse& r) {
    const Json j = Json::parse(r.body);
    Seen s{j["method"], j["path"], j["body"], {}};
    for (const auto& h : j["headers"]) s.headers.emplace_back(h[0], h[1]);
    return s;
}

std::vector<std::string> requests_seen() {
    auto r = request("GET", plain("/requests"));
    EXPECT_TRUE(r) << r.error();
    return r ? Json::parse(r->body).get<std::vector<std::string>>() : std::vector<std::string>{};
}

std::optional<std::string> header_of(const NativeHttpResponse& r, std::string_view name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return std::nullopt;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets environment variables for one scope.
class EnvScope {
public:
    explicit EnvScope(std::vector<std::pair<std::string, std::string>> vars) : vars_(std::move(vars)) {
        for (const auto& [k, v] : vars_) setenv(k.c_str(), v.c_str(), 1);
    }
    ~EnvScope() {
        for (const auto& [k, v] : vars_) unsetenv(k.c_str());
    }

private:
    std::vector<std::pair<std::string, std::string>> vars_;
};

int closed_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

}  // namespace

// ---- validation --------------------------------------------------------------

TEST(DavValidation, UrlIsCheckedBeforeTheMethod) {
    struct Case { const char* method; const char* url; const char* error; } cases[] = {
        {"GET", "example.com/dav/", "Invalid DAV URL: relative URL without a base"},
        {"GET", "http://", "Invalid DAV URL: empty host"},
        {"GET", "http://host:70000/", "Invalid DAV URL: invalid port number"},
        {"GET", "ftp://example.com/file", "DAV URL must use http or https"},
        {"GET", "file:///etc/passwd", "DAV URL must use http or https"},
        {"PROP FIND", "ftp://example.com/", "DAV URL must use http or https"},
        {"PROP FIND", "http://example.com/", "Invalid HTTP method 'PROP FIND': invalid HTTP method"},
        {" prop find ", "http://example.com/", "Invalid HTTP method ' prop find ': invalid HTTP method"},
        {"", "http://example.com/", "Invalid HTTP method '': invalid HTTP method"},
        {"GET/1", "http://example.com/", "Invalid HTTP method 'GET/1': invalid HTTP method"},
        {"G\xC3\x89T", "http://example.com/", "Invalid HTTP method 'G\xC3\x89T': invalid HTTP method"},
    };
    for (const auto& k : cases) {
        auto r = parse_dav_target(k.method, k.url);
        ASSERT_FALSE(r) << k.method << " " << k.url;
        EXPECT_EQ(r.error(), k.error);
    }
    struct Ok { const char* method; const char* url; const char* sent_method; const char* href; } ok[] = {
        {" propfind\t", "  HTTP://Example.COM:80/dav  ", "PROPFIND", "http://example.com/dav"},
        {"mkcalendar", "https://example.com:443/cal/", "MKCALENDAR", "https://example.com/cal/"},
        {"\xC2\xA0report\xE3\x80\x80", "\xC2\xA0https://example.com/x\n", "REPORT", "https://example.com/x"},
    };
    for (const auto& k : ok) {
        auto r = parse_dav_target(k.method, k.url);
        ASSERT_TRUE(r) << k.method << ": " << r.error();
        EXPECT_EQ(r->method, k.sent_method);
        EXPECT_EQ(r->url.href(), k.href);
    }
}

TEST(DavValidation, HeadersThatCouldSplitTheRequestAreRefusedBeforeSending) {
    struct Case { Headers headers; const char* error; } cases[] = {
        {{{"X-Ok", "fine"}, {"X-Evil", "a\r\nInjected: yes"}}, "DAV request failed: invalid HTTP header value for `X-Evil`"},
        {{{"X-Lf", "a\nb"}}, "DAV request failed: invalid HTTP header value for `X-Lf`"},
        {{{"X-Nul", std::string("a\0b", 3)}}, "DAV request failed: invalid HTTP header value for `X-Nul`"},
        {{{"Bad Name", "x"}}, "DAV request failed: invalid HTTP header name"},
        {{{"Bad\r\nName", "x"}}, "DAV request failed: invalid HTTP header name"},
        {{{"", "x"}}, "DAV request failed: invalid HTTP header name"},
    };
    for (const auto& k : cases) {
        auto r = request("GET", plain("/echo?refused"), k.headers);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), k.error);
    }
    // Framing and connection headers belong to the client, in any letter case.
    for (const char* name : {"Content-Length", "transfer-encoding", "HOST", "Connection", "Keep-Alive", "Upgrade",
                             "TE", "Trailer"}) {
        auto r = request("GET", plain("/echo?refused"), Headers{{"X-Ok", "1"}, {name, "5"}});
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), "DAV request failed: the header `" + std::string(name) +
                                 "` sets the message framing or the connection and may not be given");
    }
    for (const auto& line : requests_seen()) EXPECT_EQ(line.find("refused"), std::string::npos) << line;
}

// ---- methods, headers, bodies ------------------------------------------------

TEST(DavRequest, SendsMethodAndBodyAsGiven) {
    struct Case { const char* method; std::optional<std::string> body; const char* sent; } cases[] = {
        {"get", std::nullopt, "GET"},
        {" propfind ", "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"/>", "PROPFIND"},
        {"put", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "PUT"},
        {"REPORT", "<report/>", "REPORT"},
        {"MkCalendar", std::nullopt, "MKCALENDAR"},
        {"delete", std::nullopt, "DELETE"},
        {"POST", "", "POST"},
        {"GET", "a body on a GET", "GET"},
        {"OPTIONS", std::nullopt, "OPTIONS"},
    };
    for (const auto& k : cases) {
        auto r = request(k.method, plain("/echo"), std::nullopt, k.body);
        ASSERT_TRUE(r) << k.method << ": " << r.error();
        EXPECT_EQ(r->status, 200);
        const Seen s = seen(*r);
        EXPECT_EQ(s.method, k.sent);
        EXPECT_EQ(s.body, k.body.value_or(""));
        // Nothing the caller did not ask for.
        EXPECT_FALSE(s.header("content-type")) << k.method;
        EXPECT_FALSE(s.header("expect")) << k.method;
    }
}

TEST(DavRequest, DefaultHeadersOnlyWhereTheCallerGaveNone) {
    auto r = request("GET", plain("/echo"));
    ASSERT_TRUE(r) << r.error();
    Seen s = seen(*r);
    EXPECT_EQ(s.header("user-agent"), "OrlindeWorkspace/0.1 (DAV)");
    EXPECT_EQ(s.header("accept"), "*/*");
    EXPECT_EQ(s.header("accept-encoding"), "gzip");

    const Headers mine = {{"USER-AGENT", "CalendarSync/2"}, {"Accept", "text/calendar"},
                          {"accept-encoding", "identity"}, {"Depth", "1"},
                          {"Content-Type", "application/xml; charset=utf-8"}, {"X-Empty", ""},
                          {"X-Spaces", "a  b"}, {"X-Utf8", "M\xC3\xBCller"}};
    r = request("PROPFIND", plain("/echo"), mine, "<x/>");
    ASSERT_TRUE(r) << r.error();
    s = seen(*r);
    EXPECT_EQ(s.header("user-agent"), "CalendarSync/2");
    EXPECT_EQ(s.header("accept"), "text/calendar");
    EXPECT_EQ(s.header("accept-encoding"), "identity");
    EXPECT_EQ(s.header("depth"), "1");
    EXPECT_EQ(s.header("content-type"), "application/xml; charset=utf-8");
    EXPECT_EQ(s.header("x-empty"), "");
    EXPECT_EQ(s.header("x-spaces"), "a  b");
    EXPECT_TRUE(s.header("x-utf8"));  // sent; Python reads it back as Latin-1
}

TEST(DavRequest, LargeBodyGoesOutWithoutExpectContinue) {
    const std::string big(3 * 1024 * 1024, 'x');
    auto r = request("PUT", plain("/echo"), Headers{{"Content-Type", "text/plain"}}, big);
    ASSERT_TRUE(r) << r.error();
    const Seen s = seen(*r);
    EXPECT_EQ(s.body.size(), big.size());
    EXPECT_FALSE(s.header("expect"));
    EXPECT_EQ(s.header("content-length"), std::to_string(big.size()));
}

TEST(DavRequest, AnyStatusIsAResult) {
    for (int code : {201, 204, 207, 404, 500, 503}) {
        auto r = request("GET", plain("/status?code=" + std::to_string(code)));
        ASSERT_TRUE(r) << code << ": " << r.error();
        EXPECT_EQ(r->status, code);
        EXPECT_EQ(r->body, code == 204 ? "" : "status " + std::to_string(code));
    }
}

TEST(DavRequest, ResponseHeadersAreLowerCasedGroupedAndVisibleOnly) {
    auto r = request("GET", plain("/headers"));
    ASSERT_TRUE(r) << r.error();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"set-cookie", "a=1; Path=/"}, {"set-cookie", "b=2"},  {"x-first", "one"},
        {"x-first", "two"},           {"x-tab", "a\tb"},      {"content-length", "7"},
    };
    EXPECT_EQ(r->headers, expected);
}

TEST(DavRequest, BodyIsDecodedLossily) {
    auto r = request("GET", plain("/invalid-utf8"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->body, "ok \xEF\xBF\xBD\xEF\xBF\xBD end \xC3\xA9");
}

TEST(DavRequest, HeadReturnsAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    for (const char* path : {"/echo", "/gzip?encoding=gzip"}) {
        auto r = request("head", plain(path));
        ASSERT_TRUE(r) << path << ": " << r.error();
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, "");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// ---- gzip ------------------------------------------------------------------------

TEST(DavGzip, OnlyExactlyGzipIsDecoded) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += "hello gzip \xE2\x9C\x93 ";
    struct Case { const char* path; Headers headers; bool decoded; } cases[] = {
        {"/gzip?encoding=gzip", {}, true},
        {"/gzip?encoding=gzip", {{"Accept-Encoding", "identity"}}, true},
        {"/gzip?encoding=x-gzip", {}, false},
        {"/gzip?encoding=GZIP", {}, false},
        {"/gzip?encoding=br", {}, false},
        {"/gzip?encoding=gzip,%20identity", {}, false},
        {"/gzip", {}, false},
    };
    for (const auto& k : cases) {
        auto r = request("GET", plain(k.path), k.headers);
        ASSERT_TRUE(r) << k.path << ": " << r.error();
        if (k.decoded) {
            EXPECT_EQ(r->body, text) << k.path;
            EXPECT_FALSE(header_of(*r, "content-encoding")) << k.path;
            EXPECT_FALSE(header_of(*r, "content-length")) << k.path;
        } else {
            EXPECT_NE(r->body, text) << k.path;
            EXPECT_TRUE(header_of(*r, "content-length")) << k.path;
        }
    }
    auto multi = request("GET", plain("/gzip-multi"));
    ASSERT_TRUE(multi) << multi.error();
    EXPECT_EQ(multi->body, "first second");
    auto empty = request("GET", plain("/gzip-empty"));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->status, 204);
    EXPECT_EQ(empty->body, "");
}

TEST(DavBody, StopsAtTheLimitDecodedOrNot) {
    auto client = test_client(std::chrono::seconds(120), 64 * 1024);
    ASSERT_TRUE(client);
    struct Case { const char* path; bool ok; } cases[] = {
        {"/bytes?n=65536", true},
        {"/bytes?n=65537", false},
        {"/bytes?n=65537&chunked=1", false},
        {"/gzip-bomb?mib=1", false},  // a few kilobytes that inflate to a mebibyte
        {"/bytes?n=65536&gzip=1", true},
    };
    for (const auto& k : cases) {
        auto r = request_with(*client, "GET", plain(k.path));
        ASSERT_EQ(r.has_value(), k.ok) << k.path << ": " << (r ? "" : r.error());
        if (k.ok) EXPECT_EQ(r->body.size(), 65536u) << k.path;
        else EXPECT_EQ(r.error(), "Failed to read DAV response body: the body is larger than 65536 bytes") << k.path;
    }
    // The connection is good for the next request after a cut-off body.
    EXPECT_TRUE(request_with(*client, "GET", plain("/status?code=200")));
}

TEST(DavGzip, TruncatedStreamIsABodyReadFailure) {
    auto r = request("GET", plain("/gzip-truncated"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Failed to read DAV response body: ")) << r.error();
}

// ---- redirects ---------------------------------------------------------------

TEST(DavRedirect, FiveAreFollowedAndTheSixthIsTheResult) {
    auto r = request("GET", plain("/chain?n=6"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 302);
    EXPECT_EQ(r->body, "hop 1");
    EXPECT_EQ(header_of(*r, "x-hop"), "1");
    EXPECT_EQ(header_of(*r, "location"), "/chain?n=0");
    int chain = 0;
    for (const auto& line : requests_seen()) chain += line.starts_with("GET /chain?n=");
    EXPECT_EQ(chain, 6);
}

TEST(DavRedirect, RepeatsMethodHeadersAndBodyWhateverTheStatus) {
    struct Case { const char* method; int code; } cases[] = {
        {"PROPFIND", 301}, {"PUT", 303}, {"POST", 302}, {"REPORT", 307}, {"DELETE", 308},
    };
    for (const auto& k : cases) {
        const std::string body = std::string("body of ") + k.method;
        auto r = request(k.method, plain("/redirect?code=" + std::to_string(k.code) + "&to=/echo%3Fmoved"),
                         Headers{{"Depth", "1"}, {"Content-Type", "text/xml"}}, body);
        ASSERT_TRUE(r) << k.method << ": " << r.error();
        EXPECT_EQ(r->status, 200);
        const Seen s = seen(*r);
        EXPECT_EQ(s.method, k.method);
        EXPECT_EQ(s.path, "/echo?moved");
        EXPECT_EQ(s.body, body);
        EXPECT_EQ(s.header("depth"), "1");
        EXPECT_EQ(s.header("content-type"), "text/xml");
    }
}

TEST(DavRedirect, UnusableLocationLeavesTheRedirectAsResult) {
    struct Case { const char* path; const char* body; } cases[] = {
        {"/no-location", "no location"},
        {"/bad-location", "bad location"},
        {"/ftp-location", "ftp location"},
        {"/redirect?to=http://%5B::1", "moved"},  // does not parse
    };
    for (const auto& k : cases) {
        auto r = request("GET", plain(k.path));
        ASSERT_TRUE(r) << k.path << ": " << r.error();
        EXPECT_EQ(r->status, 302) << k.path;
        EXPECT_EQ(r->body, k.body) << k.path;
    }
}

TEST(DavRedirect, CredentialsStayWithinTheOrigin) {
    const Headers creds = {{"Authorization", "Basic dXNlcjpwdw=="}, {"Cookie", "session=1"}, {"X-Other", "kept"}};
    const auto enc = [](std::string u) {
        std::string out;
        for (char c : u) out += (c == ':' ? std::string("%3A") : c == '/' ? std::string("%2F") : c == '?' ? std::string("%3F") : c == '=' ? std::string("%3D") : c == '&' ? std::string("%26") : std::string(1, c));
        return out;
    };
    struct Case { std::string start; bool kept; } cases[] = {
        // same origin
        {plain("/redirect?to=/echo"), true},
        {plain("/redirect?to=" + enc(plain("/echo"))), true},
        // another port
        {plain("/redirect?to=" + enc(other("/echo"))), false},
        // another host name for the same server
        {at(SERVERS->plain, "/redirect?to=" + enc(plain("/echo")), "localhost"), false},
        // away and back again: dropped from the first cross-origin hop on
        {plain("/redirect?to=" + enc(other("/redirect?to=" + enc(plain("/echo"))))), false},
    };
    for (const auto& k : cases) {
        auto r = request("GET", k.start, creds);
        ASSERT_TRUE(r) << k.start << ": " << r.error();
        const Seen s = seen(*r);
        EXPECT_EQ(s.header("authorization").has_value(), k.kept) << k.start;
        EXPECT_EQ(s.header("cookie").has_value(), k.kept) << k.start;
        EXPECT_EQ(s.header("x-other"), "kept") << k.start;
    }
}

// ---- TLS ------------------------------------------------------------------------

TEST(DavTls, PrivateAuthorityIsRefusedEvenWhenTheSystemTrustsIt) {
    const std::string ca = std::string(DAV_TEST_CA_DIR) + "/ca.pem";
    EnvScope env({{"SSL_CERT_FILE", ca}, {"SSL_CERT_DIR", DAV_TEST_CA_DIR}, {"CURL_CA_BUNDLE", ca}});
    auto r = request("GET", tls("/echo"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("DAV request failed: error sending request for url (" + tls("/echo") + "): "))
        << r.error();
    EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
}

TEST(DavTls, ExtraTestRootGivesAnHttpsRoundTrip) {
    auto client = test_client();
    ASSERT_TRUE(client);
    auto r = request_with(*client, "PUT", tls("/echo"), Headers{{"Authorization", "Bearer t"}}, "over tls");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(seen(*r).body, "over tls");
    // From https to http is another origin.
    r = request_with(*client, "GET", tls("/redirect?to=http://127.0.0.1:" + std::to_string(SERVERS->plain) + "/echo"),
                     Headers{{"Authorization", "Bearer t"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(seen(*r).header("authorization"));
}

TEST(DavTls, CredentialsInTheUrlNeverReachTheMessage) {
    auto r = request("GET", "http://user:s3cr3t@127.0.0.1:" + std::to_string(closed_port()) + "/dav/");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("DAV request failed: error sending request for url (http://127.0.0.1:"))
        << r.error();
    EXPECT_EQ(r.error().find("s3cr3t"), std::string::npos) << r.error();
}

// ---- proxies -----------------------------------------------------------------

TEST(DavProxy, VariablesInEitherLetterCase) {
    const std::string proxy = "http://127.0.0.1:" + std::to_string(SERVERS->proxy);
    const std::string plain_target = "127.0.0.1:" + std::to_string(SERVERS->plain);
    const std::string tls_target = "127.0.0.1:" + std::to_string(SERVERS->tls);
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        bool https;
        std::string logged;  // "" when the request must go direct
    } cases[] = {
        {{{"HTTP_PROXY", proxy}}, false, "GET http://" + plain_target + "/echo"},
        {{{"http_proxy", proxy}}, false, "GET http://" + plain_target + "/echo"},
        {{{"ALL_PROXY", proxy}}, false, "GET http://" + plain_target + "/echo"},
        {{{"all_proxy", proxy}}, false, "GET http://" + plain_target + "/echo"},
        {{{"HTTPS_PROXY", proxy}}, true, "CONNECT " + tls_target},
        {{{"https_proxy", proxy}}, true, "CONNECT " + tls_target},
        {{{"ALL_PROXY", proxy}}, true, "CONNECT " + tls_target},
        // lower case wins over upper case
        {{{"http_proxy", proxy}, {"HTTP_PROXY", "http://127.0.0.1:1"}}, false, "GET http://" + plain_target + "/echo"},
        // a proxy for one scheme does not serve the other
        {{{"HTTPS_PROXY", proxy}}, false, ""},
        {{{"HTTP_PROXY", proxy}}, true, ""},
        // exceptions
        {{{"HTTP_PROXY", proxy}, {"NO_PROXY", "127.0.0.1"}}, false, ""},
        {{{"ALL_PROXY", proxy}, {"no_proxy", "localhost,127.0.0.0/8"}}, true, ""},
        {{{"HTTP_PROXY", proxy}, {"NO_PROXY", "*"}}, false, ""},
        {{{"HTTP_PROXY", proxy}, {"NO_PROXY", "example.com"}}, false, "GET http://" + plain_target + "/echo"},
    };
    for (const auto& k : cases) {
        std::ofstream(SERVERS->proxy_log, std::ios::trunc).close();
        std::string label;
        for (const auto& [n, v] : k.env) label += n + "=" + v + " ";
        std::unique_ptr<DavHttpClient> client;
        {
            EnvScope env(k.env);
            client = test_client();  // reads the variables now
        }
        ASSERT_TRUE(client);
        auto r = request_with(*client, "GET", k.https ? tls("/echo") : plain("/echo"));
        ASSERT_TRUE(r) << label << ": " << r.error();
        EXPECT_EQ(seen(*r).path, "/echo") << label;
        const std::string log = read_file(SERVERS->proxy_log);
        if (k.logged.empty()) EXPECT_EQ(log, "") << label;
        else EXPECT_EQ(log, k.logged + "\n") << label;
    }
}

// ---- connections, concurrency, time limits --------------------------------

TEST(DavConnections, KeepAliveReusesTheConnection) {
    auto first = request("GET", plain("/peer"));
    auto second = request("GET", plain("/peer"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, second->body);
}

TEST(DavConnections, SeveralRequestsInFlightAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::future<std::expected<NativeHttpResponse, std::string>>> slow;
    for (int i = 0; i < 8; ++i)
        slow.push_back(std::async(std::launch::async, [i] {
            return request("GET", (i % 2 ? other("/slow?ms=4000") : plain("/slow?ms=4000")));
        }));
    // A quick request is not held up by the slow ones (with room for a loaded machine).
    auto quick = std::async(std::launch::async, [] { return request("GET", plain("/status?code=200")); });
    ASSERT_EQ(quick.wait_for(std::chrono::milliseconds(3000)), std::future_status::ready);
    ASSERT_TRUE(quick.get());
    for (auto& f : slow) {
        auto r = f.get();
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->body, "slow");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(12000));  // 32 s one by one
}

TEST(DavConnections, SlowServersHoldNoThreadAndNoOtherRequest) {
    // Sixty transfers that trickle a byte every two seconds, on the one
    // transfer thread; a quick request beside them answers long before.
    auto client = test_client();
    ASSERT_TRUE(client);
    std::atomic<int> ended = 0;
    std::vector<DavTarget> targets;
    for (int i = 0; i < 60; ++i) targets.push_back(*parse_dav_target("GET", plain("/drip?bytes=3&every=2")));
    for (const auto& t : targets)
        start_dav_request(*client, t, std::nullopt, std::nullopt, [&](auto r) {
            EXPECT_TRUE(r) << r.error();
            ++ended;
        });
    const auto start = std::chrono::steady_clock::now();
    auto quick = request_with(*client, "GET", plain("/status?code=204"));
    ASSERT_TRUE(quick) << quick.error();
    EXPECT_EQ(ended, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    while (ended < 60) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(DavConnections, StalledTransferFails) {
    auto client = test_client(std::chrono::seconds(1));
    ASSERT_TRUE(client);
    const auto start = std::chrono::steady_clock::now();
    auto body = request_with(*client, "GET", plain("/stall-body"));
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), "Failed to read DAV response body: no data received for 1 s");
    auto headers = request_with(*client, "GET", plain("/stall-headers"));
    ASSERT_FALSE(headers);
    EXPECT_EQ(headers.error(), "DAV request failed: error sending request for url (" + plain("/stall-headers") +
                                   "): no data received for 1 s");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST(DavConnections, ConnectionRefusedIsASendFailure) {
    const std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
    auto r = request("GET", url);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("DAV request failed: error sending request for url (" + url + "): ")) << r.error();
}

// ---- the command as the channel calls it ------------------------------------

TEST(DavCommand, RunsAsynchronouslyAndAnswersTheRecord) {
    const auto commands = dav_commands();
    ASSERT_EQ(commands.size(), 1u);
    const cmd::Command& c = commands[0];
    EXPECT_EQ(c.name, "native_dav_request");
    EXPECT_EQ(c.mode, cmd::Mode::Deferred);

    Json args = {{"method", "get"}, {"url", " " + plain("/status?code=201") + " "}, {"headers", nullptr}};
    auto reply = testsupport::call(commands, c.name, args);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->dump(), R"({"status":201,"headers":[["content-length","10"]],"body":"status 201"})");

    args = {{"method", "PUT"}, {"url", plain("/echo")}, {"headers", {{"X-A", "1"}}}, {"body", "text"}};
    reply = testsupport::call(commands, c.name, args);
    ASSERT_TRUE(reply) << reply.error();
    const Json echoed = Json::parse((*reply)["body"].get<std::string>());
    EXPECT_EQ(echoed["method"], "PUT");
    EXPECT_EQ(echoed["body"], "text");

    args = {{"method", "GET"}, {"url", "ftp://x/"}};
    reply = testsupport::call(commands, c.name, args);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "DAV URL must use http or https");
}
