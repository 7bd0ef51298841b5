#pragma once
// Sign-in through the user's own browser: open the start page with a return
// address on the loopback interface and wait for the browser to come back.
#include "common/json.hpp"
#include "common/url.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct OauthLoopbackResult {
    std::optional<std::string> token;
    std::optional<std::string> error;
    bool timedOut = false;
    // The `state` the server carried back, for the caller to match against
    // the one it put in the start URL: a return it did not ask for is refused.
    std::optional<std::string> state;
};
ORLINDE_RECORD(OauthLoopbackResult, token, error, timedOut, state)

std::expected<OauthLoopbackResult, std::string> native_oauth_loopback_capture(const std::string& start_url,
                                                                              std::uint64_t timeout_secs);

// ---- pieces, exposed for tests ----

// The wait, clamped to 10..600 seconds.
std::chrono::seconds oauth_wait_time(std::uint64_t timeout_secs);

// The start URL with `returnTo` appended to its query, before any fragment.
std::string with_return_to(const url::Url& start, std::string_view return_to);

// What the browser's request said: whether it is the GET of "/done" that ends
// the wait, and the last `auth_token`, `auth_error` and `state` of its query.
struct OauthReturn {
    bool is_return = false;
    std::optional<std::string> token;
    std::optional<std::string> error;
    std::optional<std::string> state;
};
OauthReturn read_oauth_return(std::string_view request_bytes);

// True once the bytes hold a whole request head (or enough to stop reading).
bool oauth_request_complete(std::string_view bytes);

// The page the browser gets back once the sign-in has arrived.
extern const std::string_view OAUTH_SIGNED_IN_PAGE;
// The full HTTP answer: 200 with the page, or 404 for any other request.
std::string oauth_http_answer(bool is_return);
