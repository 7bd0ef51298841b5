/*
 * Sends single HTTP requests through a libcurl multi handle driven by one background thread.
 * start() prepares a Transfer on the caller's thread, queues it under the mutex and wakes loop(),
 * which adds it to the multi handle; the curl callbacks then fill its Exchange. When libcurl
 * reports the end, or no byte has moved for the stall time, outcome() turns the Exchange into a
 * response or an error and finish() passes that to the callback. send() is the blocking form of
 * start(). The queue and the stop flag are shared under the mutex, while the running transfers
 * belong to loop() alone.
 */
#include "dav/dav_http_client.hpp"
#include "dav/dav_gzip.hpp"
#include "dav/dav_http_syntax.hpp"
#include "dav/dav_roots.hpp"

#include <cstdlib>
#include <future>
#include <map>
#include <memory>

using dav_http::has_header;
using dav_http::is_token;

namespace {

// A redirect body is read and dropped when small, so the connection can be
// used again; past this much the connection is closed instead.
constexpr std::size_t DISCARD_LIMIT = 64 * 1024;
// How long the transfer thread sleeps at most, so that stalls are noticed.
constexpr int POLL_MS = 1000;

// Names whole mebibytes as such: 3 << 20 gives "3 MiB", 1500000 gives "1500000 bytes". The first
// test keeps a limit of 0 from reading as "0 MiB".
std::string too_large_text(std::size_t limit) {
    if (limit >= (1u << 20) && limit % (1u << 20) == 0) return "the body is larger than " + std::to_string(limit >> 20) + " MiB";
    return "the body is larger than " + std::to_string(limit) + " bytes";
}

// Changes A to Z only, whatever the locale, so the header names stored by on_header can be
// compared with plain lower-case literals.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The address as it may appear in a message: never with its user name or
// password.
std::string url_for_message(const url::Url& u) {
    if (u.username().empty() && u.password().empty()) return u.href_without_fragment();
    // Built from the parts rather than from href, because href would carry the credentials.
    std::string out = u.scheme() + "://" + u.host().value_or("");
    if (u.port()) out += ":" + std::to_string(*u.port());
    out += u.path();
    if (u.query()) out += "?" + *u.query();
    return out;
}

// What one transfer collects; the curl callbacks write into it.
struct Exchange {
    // Points at the hop inside the same Transfer, set by prepare() before any callback can run.
    const DavHop* hop = nullptr;
    std::size_t max_body = DAV_MAX_BODY;

    std::uint16_t status = 0;
    DavHeaders headers;
    // Set at the blank line that ends the final response's headers. From then on further header
    // lines are ignored and outcome() reports failures as coming after the headers.
    bool headers_done = false;
    bool discard = false;
    std::size_t discarded = 0;
    bool cut = false;  // a discarded body was cut off on purpose
    std::unique_ptr<DavGzipDecoder> gzip;
    std::string body;
    // The precise reason for a body that on_body refused; libcurl itself would only report a write
    // error.
    std::optional<std::string> body_error;

    std::chrono::steady_clock::time_point last_motion = std::chrono::steady_clock::now();
    // -1 is no possible byte count, so the first progress call always counts as motion.
    curl_off_t last_down = -1, last_up = -1;
    bool stalled = false;
};

void finish_headers(Exchange& ex) {
    // Decoded only for exactly one content-encoding "gzip" and a body that
    // can hold something.
    int encodings = 0;
    // Reflects the last content-encoding line seen; the count above makes sure it was also the
    // only one.
    bool gzip = false, empty = false;
    for (const auto& [name, value] : ex.headers) {
        if (name == "content-encoding") {
            ++encodings;
            gzip = value == "gzip";
        } else if (name == "content-length" && value == "0") {
            empty = true;
        }
    }
    if (encodings == 1 && gzip && !empty) {
        // Both headers describe the compressed bytes, and the body handed on will be the decoded
        // one. They go before wants_body is asked, so it sees the same headers as the final
        // response.
        std::erase_if(ex.headers, [](const auto& h) { return h.first == "content-encoding" || h.first == "content-length"; });
        ex.gzip = std::make_unique<DavGzipDecoder>();
    }
    ex.headers_done = true;
    // A hop without a wants_body function keeps its body.
    ex.discard = ex.hop->wants_body && !ex.hop->wants_body(ex.status, ex.headers);
}

// Called by libcurl once per header line. Returning anything but the full size makes libcurl abort
// the transfer, so lines that cannot be used are skipped by returning total, and only an exception
// returns 0; none may pass through libcurl's C frames.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& ex = *static_cast<Exchange*>(user);
    const std::size_t total = size * count;
    ex.last_motion = std::chrono::steady_clock::now();
    try {
        // Trailers after a chunked body are not part of the response headers.
        if (ex.headers_done) return total;
        std::string_view line(data, total);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            // A new status line: an interim 1xx response came before.
            ex.headers.clear();
            ex.status = 0;
            const auto space = line.find(' ');
            // For "HTTP/1.1 204" the space is at 8 and the size is 12, just enough for the three
            // digits at 9 to 11.
            if (space != std::string_view::npos && line.size() >= space + 4) {
                unsigned code = 0;
                for (std::size_t i = space + 1; i < space + 4; ++i) {
                    if (line[i] < '0' || line[i] > '9') return total;
                    code = code * 10 + static_cast<unsigned>(line[i] - '0');
                }
                ex.status = static_cast<std::uint16_t>(code);
            }
            return total;
        }
        if (line.empty()) {
            // The blank line after an interim 1xx response ends nothing: the next status line
            // clears what was collected and starts again.
            if (ex.status < 100 || ex.status >= 200) finish_headers(ex);
            return total;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !ex.headers.empty()) {
            // An obsolete folded line continues the previous value.
            ex.headers.back().second += " ";
            // A value "a" followed by the line "<tab>b" becomes "a b", whatever the width of the
            // indent.
            ex.headers.back().second += trim_ows(line);
            return total;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return total;
        const std::string_view name = line.substr(0, colon);
        if (!is_token(name)) return total;
        ex.headers.emplace_back(ascii_lower(name), std::string(trim_ows(line.substr(colon + 1))));
        return total;
    } catch (...) {
        return 0;
    }
}

// Takes each piece of the body in one of three ways: counted and dropped, run through the gzip
// decoder, or appended as it is. Returning 0 makes libcurl stop with a write error, and cut or
// body_error tells outcome() why.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& ex = *static_cast<Exchange*>(user);
    const std::size_t total = size * count;
    ex.last_motion = std::chrono::steady_clock::now();
    try {
        if (ex.discard) {
            ex.discarded += total;
            if (ex.discarded > DISCARD_LIMIT) {
                // Marks the stop as intended, so outcome() still returns the response, with an
                // empty body.
                ex.cut = true;
                return 0;
            }
            return total;
        }
        if (ex.gzip) {
            if (auto r = ex.gzip->feed(std::string_view(data, total), ex.body, ex.max_body); !r) {
                ex.body_error = "error decoding response body: " + r.error();
                return 0;
            }
            if (ex.gzip->over_limit()) {
                ex.body_error = too_large_text(ex.max_body);
                return 0;
            }
            return total;
        }
        // The body never exceeds max_body, so the subtraction cannot wrap, whereas adding total to
        // the size could.
        if (total > ex.max_body - ex.body.size()) {
            ex.body_error = too_large_text(ex.max_body);
            return 0;
        }
        ex.body.append(data, total);
        return total;
    } catch (...) {
        ex.body_error = "out of memory";
        return 0;
    }
}

// Notes when bytes move either way; the transfer thread ends a transfer
// that has not moved for the stall time.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) noexcept {
    auto& ex = *static_cast<Exchange*>(user);
    // libcurl also calls this while nothing moves, so only a changed counter counts as motion.
    if (down != ex.last_down || up != ex.last_up) {
        ex.last_down = down;
        ex.last_up = up;
        ex.last_motion = std::chrono::steady_clock::now();
    }
    return 0;
}

// Chains curl_easy_setopt calls and remembers whether one was refused; later options are still
// tried. That function is variadic and does not convert its argument, so callers must pass exactly
// the type the option expects, hence the long and curl_off_t casts.
struct Options {
    CURL* h;
    bool ok = true;
    template <typename T>
    Options& set(CURLoption option, T value) {
        if (curl_easy_setopt(h, option, value) != CURLE_OK) ok = false;
        return *this;
    }
};

}  // namespace

// ---- proxy settings --------------------------------------------------------

DavProxySettings DavProxySettings::from_environment() {
    const auto read = [](const char* lower, const char* upper) {
        // The lower-case name wins, and a variable that is set but empty counts as unset, so the
        // upper-case one is then tried.
        for (const char* name : {lower, upper})
            if (const char* v = std::getenv(name); v && *v) return std::string(v);
        return std::string();
    };
    DavProxySettings s;
    s.http = read("http_proxy", "HTTP_PROXY");
    s.https = read("https_proxy", "HTTPS_PROXY");
    s.all = read("all_proxy", "ALL_PROXY");
    s.no_proxy = read("no_proxy", "NO_PROXY");
    return s;
}

const std::string& DavProxySettings::for_scheme(std::string_view scheme) const {
    // Every scheme but https uses the http entry. The result refers to a member, so it is valid
    // only as long as these settings are.
    const std::string& specific = scheme == "https" ? https : http;
    return specific.empty() ? all : specific;
}

DavClientConfig DavClientConfig::with_roots(std::span<const std::string_view> roots) {
    DavClientConfig c;
    for (auto pem : roots) {
        c.roots_pem += pem;
        // Keeps the END line of one certificate from running into the BEGIN line of the next.
        if (!c.roots_pem.ends_with('\n')) c.roots_pem += '\n';
    }
    c.proxies = DavProxySettings::from_environment();
    return c;
}

// ---- the client ------------------------------------------------------------

// One hop on the wire and everything its handle points to.
struct DavHttpClient::Transfer {
    // The handle and the Exchange hold pointers into this object, so a Transfer must stay at one
    // address; it is passed around by unique_ptr, never by value.
    DavHop hop;
    std::function<void(DavHopResult)> done;
    std::string href;
    std::string method;
    CurlSlist headers;
    Exchange ex;
    char errors[CURL_ERROR_SIZE] = {};
    // Declared last, so it is cleaned up before what it points to.
    CurlEasy easy;
};

namespace {

// The false marks a failure without a usable response head; outcome() sets true once the headers
// have arrived.
std::unexpected<DavHopError> send_failure(const DavHop& hop, std::string_view detail) {
    return std::unexpected(
        DavHopError{false, "error sending request for url (" + url_for_message(*hop.url) + "): " + std::string(detail)});
}

// Sets the handle up as the hop asks; false when libcurl refused something.
bool prepare(DavHttpClient::Transfer& t, const DavClientConfig& config, CURLSH* share, const curl_blob& roots) {
    const DavHop& hop = t.hop;
    // A fragment is not part of a request, so it is left out here.
    t.href = hop.url->href_without_fragment();
    t.method = std::string(hop.method);
    t.ex.hop = &t.hop;

    // Header lines exactly as decided; curl's own Expect and form
    // Content-Type would add what the caller did not ask for.
    curl_slist* raw = nullptr;
    // curl_slist_append returns the head of the list, normally the same one as before. The handle
    // lets go of it first, or reset would free the list it is about to own. On failure the old
    // list stays owned by the Transfer.
    const auto add = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(raw, line.c_str());
        if (!next) return false;
        raw = next;
        t.headers.release();
        t.headers.reset(raw);
        return true;
    };
    bool lines_ok = true;
    for (const auto& [name, value] : *hop.headers)
        lines_ok = lines_ok && add(value.empty() ? name + ";" : name + ": " + value);
    // In libcurl's syntax a name with a colon and no value removes that header, while the "name;"
    // form above sends it with an empty value.
    if (!has_header(*hop.headers, "expect")) lines_ok = lines_ok && add("Expect:");
    if (hop.body->has_value() && !has_header(*hop.headers, "content-type")) lines_ok = lines_ok && add("Content-Type:");
    if (!lines_ok) return false;

    t.easy.reset(curl_easy_init());
    if (!t.easy) return false;
    // The proxy is always passed on explicitly, so the choice made in the settings holds and
    // libcurl does not look at the environment itself.
    const std::string& proxy = config.proxies.for_scheme(hop.url->scheme());
    // Redirects stay off because a hop is a single request. Content decoding stays off so that
    // finish_headers and the gzip decoder see the raw bytes. Clearing the CA file and path leaves
    // the given roots blob as the source of trust, for the server and for an https proxy alike.
    // The headers of a proxy's CONNECT reply are suppressed so they do not reach on_header, and
    // NOPROGRESS must be 0 or on_progress is never called.
    Options o{t.easy.get()};
    o.set(CURLOPT_SHARE, share)
        .set(CURLOPT_PRIVATE, static_cast<void*>(&t))
        .set(CURLOPT_ERRORBUFFER, t.errors)
        .set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_URL, t.href.c_str())
        .set(CURLOPT_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))
        .set(CURLOPT_PATH_AS_IS, 1L)
        .set(CURLOPT_FOLLOWLOCATION, 0L)
        .set(CURLOPT_HTTP_CONTENT_DECODING, 0L)
        .set(CURLOPT_TCP_KEEPALIVE, 1L)
        .set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.connect_timeout.count()))
        .set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2))
        .set(CURLOPT_SSL_VERIFYPEER, 1L)
        .set(CURLOPT_SSL_VERIFYHOST, 2L)
        .set(CURLOPT_CAINFO, static_cast<const char*>(nullptr))
        .set(CURLOPT_CAPATH, static_cast<const char*>(nullptr))
        .set(CURLOPT_CAINFO_BLOB, &roots)
        .set(CURLOPT_PROXY, proxy.c_str())
        .set(CURLOPT_NOPROXY, config.proxies.no_proxy.c_str())
        .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
        .set(CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2))
        .set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L)
        .set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L)
        .set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr))
        .set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr))
        .set(CURLOPT_PROXY_CAINFO_BLOB, &roots)
        .set(CURLOPT_HTTPHEADER, t.headers.get())
        .set(CURLOPT_HEADERFUNCTION, &on_header)
        .set(CURLOPT_HEADERDATA, &t.ex)
        .set(CURLOPT_WRITEFUNCTION, &on_body)
        .set(CURLOPT_WRITEDATA, &t.ex)
        .set(CURLOPT_XFERINFOFUNCTION, &on_progress)
        .set(CURLOPT_XFERINFODATA, &t.ex)
        .set(CURLOPT_NOPROGRESS, 0L);
    if (hop.method == "HEAD") {
        // No body follows a HEAD response, whatever its content-length says.
        o.set(CURLOPT_NOBODY, 1L);
    } else {
        if (*hop.body) {
            // libcurl keeps this pointer without copying, so the body must stay unchanged until
            // the transfer ends. The explicit size lets it contain zero bytes.
            const std::string& body = **hop.body;
            o.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()))
                .set(CURLOPT_POSTFIELDS, body.data());
        }
        // POSTFIELDS alone would send a POST, and a request without a body would go out as a GET;
        // the custom request puts the real method in the request line. A GET without a body needs
        // nothing.
        if (*hop.body || hop.method != "GET") o.set(CURLOPT_CUSTOMREQUEST, t.method.c_str());
    }
    return o.ok;
}

// The hop's outcome once libcurl is done with it.
DavHopResult outcome(DavHttpClient::Transfer& t, CURLcode rc, std::chrono::milliseconds stall_timeout) {
    Exchange& ex = t.ex;
    const auto fail = [&](std::string detail) -> DavHopResult {
        if (ex.headers_done) return std::unexpected(DavHopError{true, std::move(detail)});
        return send_failure(t.hop, detail);
    };
    // The specific reasons are tested before rc, because a stall and a refused body also come with
    // a general curl error whose text would hide them.
    if (ex.stalled) return fail("no data received for " + std::to_string(stall_timeout.count() / 1000) + " s");
    if (ex.body_error) return fail(*ex.body_error);
    // A write error is accepted only when on_body cut off an unwanted body. The error buffer is
    // preferred as it is usually more detailed, but it may be empty.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && ex.cut))
        return fail(t.errors[0] ? std::string(t.errors) : std::string(curl_easy_strerror(rc)));
    // A clean end of the connection does not prove that the gzip data was complete. A response
    // that brought no body at all passes.
    if (ex.gzip)
        if (auto r = ex.gzip->finish(); !r) return fail("error decoding response body: " + r.error());

    long code = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &code);
    DavHopResponse response;
    response.status = static_cast<std::uint16_t>(code);
    response.headers = std::move(ex.headers);
    if (!ex.discard) response.body = std::move(ex.body);
    return response;
}

void finish(DavHttpClient::Transfer& t, DavHopResult result) {
    try {
        t.done(std::move(result));
    } catch (...) {
        // Nothing may unwind out of the transfer thread.
    }
}

}  // namespace

std::expected<std::unique_ptr<DavHttpClient>, std::string> DavHttpClient::create(DavClientConfig config) {
    // Initialised once per process at the first call; the result is kept, so a failure here also
    // fails later calls.
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    const auto failed = std::unexpected(std::string("failed to build DAV HTTP client"));
    if (global != CURLE_OK || config.roots_pem.empty()) return failed;
    std::unique_ptr<DavHttpClient> client(new DavHttpClient(std::move(config)));
    if (!client->share_ || !client->multi_) return failed;
    CURLSH* sh = client->share_.get();
    // Only the transfer thread uses the share, so it needs no locks.
    if (curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK)
        return failed;
    // Started last, when the share and the multi handle are ready. The raw pointer stays valid
    // because the client lives on the heap and its destructor joins the thread.
    try {
        client->thread_ = std::thread([c = client.get()] { c->loop(); });
    } catch (const std::system_error&) {
        return failed;
    }
    return client;
}

DavHttpClient::DavHttpClient(DavClientConfig config)
    : config_(std::move(config)), share_(curl_share_init()), multi_(curl_multi_init()) {}

// Sets the flag under the lock, then wakes the thread so that it need not sleep out its poll. The
// join comes before the members go, so loop() has removed and freed its easy handles while the
// multi handle and the share still exist. A client whose create() failed early has no thread to
// join.
DavHttpClient::~DavHttpClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable()) {
        curl_multi_wakeup(multi_.get());
        thread_.join();
    }
}

// Returns without waiting for the answer. The callback runs on the transfer thread, or on the
// caller's own thread before start() returns when setup fails or the client is closing.
void DavHttpClient::start(const DavHop& hop, std::function<void(DavHopResult)> done) {
    auto t = std::make_unique<Transfer>();
    t->hop = hop;
    t->done = std::move(done);
    t->ex.max_body = config_.max_body;
    // NOCOPY makes libcurl read the certificates straight from config_, which therefore must not
    // change while transfers exist.
    const curl_blob roots{const_cast<char*>(config_.roots_pem.data()), config_.roots_pem.size(), CURL_BLOB_NOCOPY};
    if (!prepare(*t, config_, share_.get(), roots)) {
        finish(*t, send_failure(hop, "failed to set up the transfer"));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            incoming_.push_back(std::move(t));
            // Ends a poll in progress, so the new hop does not wait up to POLL_MS for its turn.
            curl_multi_wakeup(multi_.get());
            return;
        }
    }
    // Reached with the lock released, so the callback may call back into this client.
    finish(*t, send_failure(hop, "the DAV client is closed"));
}

// Must not be called from a callback on the transfer thread: it would wait for a result that only
// this same thread can produce.
DavHopResult DavHttpClient::send(const DavHop& hop) {
    std::promise<DavHopResult> result;
    auto future = result.get_future();
    start(hop, [&result](DavHopResult r) { result.set_value(std::move(r)); });
    return future.get();
}

void DavHttpClient::loop() {
    CURLM* multi = multi_.get();
    // Keyed by easy handle, as that is what libcurl's completion messages carry.
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    const auto end = [&](std::map<CURL*, std::unique_ptr<Transfer>>::iterator it, CURLcode rc) {
        // Taken out of the map first, so the Transfer outlives its entry until the callback
        // returns. The handle must leave the multi handle before it is cleaned up, which happens
        // when t goes out of scope.
        std::unique_ptr<Transfer> t = std::move(it->second);
        running.erase(it);
        curl_multi_remove_handle(multi, t->easy.get());
        finish(*t, outcome(*t, rc, config_.stall_timeout));
    };
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> fresh;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                fresh = std::move(incoming_);
                break;
            }
            // Takes the whole queue at once and frees the lock before any libcurl call or
            // callback, so a callback can call start() without a deadlock.
            fresh.swap(incoming_);
        }
        for (auto& t : fresh) {
            CURL* easy = t->easy.get();
            if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
                finish(*t, send_failure(t->hop, "failed to set up the transfer"));
                continue;
            }
            // Time spent waiting in the queue must not count towards the stall time.
            t->ex.last_motion = std::chrono::steady_clock::now();
            running.emplace(easy, std::move(t));
        }

        int still_running = 0;
        curl_multi_perform(multi, &still_running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // The result code is passed by value because msg is no longer valid once the handle is
            // removed.
            if (auto it = running.find(msg->easy_handle); it != running.end()) end(it, msg->data.result);
        }
        // A transfer that moved no byte either way for the stall time ends.
        const auto now = std::chrono::steady_clock::now();
        for (auto it = running.begin(); it != running.end();) {
            // Fetched before end() erases the current entry; erasing from a map leaves the other
            // iterators valid.
            auto next = std::next(it);
            if (now - it->second->ex.last_motion >= config_.stall_timeout) {
                it->second->ex.stalled = true;
                end(it, CURLE_OPERATION_TIMEDOUT);
            }
            it = next;
        }
        // Sleeps until a socket is ready, a wakeup arrives or POLL_MS has passed, so a stall is
        // noticed about a second late at worst when the thread is otherwise idle.
        curl_multi_poll(multi, nullptr, 0, POLL_MS, nullptr);
    }
    // Each pass erases its entry, so the loop starts again from begin() until the map is empty.
    for (auto it = running.begin(); it != running.end(); it = running.begin()) {
        std::unique_ptr<Transfer> t = std::move(it->second);
        running.erase(it);
        curl_multi_remove_handle(multi, t->easy.get());
        finish(*t, send_failure(t->hop, "the DAV client is closed"));
    }
}

// The first call builds the client, and concurrent first calls wait for it. A failure is kept as
// well, so later calls return the same error without a new attempt. The caller does not own the
// pointer and must not delete it.
std::expected<DavHttpClient*, std::string> dav_http_client() {
    // Built once, then shared by every caller until the process ends; never
    // torn down, so no request can outlive it at exit.
    static const auto* CLIENT = new std::expected<std::unique_ptr<DavHttpClient>, std::string>(
        DavHttpClient::create(DavClientConfig::with_roots(dav_public_roots())));
    if (!*CLIENT) return std::unexpected(CLIENT->error());
    return CLIENT->value().get();
}
