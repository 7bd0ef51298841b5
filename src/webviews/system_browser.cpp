#include "webviews/system_browser.hpp"
#include "common/utf8.hpp"
#include "common/process.hpp"
#include "common/url.hpp"

#include <chrono>

namespace {

// An opener returns once the handler runs; one that is still running after
// this has started a handler in the foreground, and is left to it.
constexpr std::chrono::seconds OPENER_WAIT{15};

}  // namespace

std::expected<void, std::string> open_url_in_system_browser(const std::string& url) {
    const std::string_view trimmed = trim_white_space(url);
    if (trimmed.empty()) return std::unexpected("URL is required");
    // The opener would take a leading dash as an option of its own, and other
    // schemes (file:, custom handlers) would run whatever the desktop binds them to.
    if (url.starts_with('-')) return std::unexpected("External URL must not start with \"-\"");
    const auto parsed = url::parse(trimmed);
    if (!parsed) return std::unexpected("Invalid external URL: " + parsed.error());
    const std::string scheme = parsed->scheme();
    if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel")
        return std::unexpected("External URL must use http, https, mailto or tel");

    const auto run = run_process({"xdg-open", url},
                                 {.timeout = OPENER_WAIT, .inherit_stdio = true, .detach_on_timeout = true});
    if (!run) return std::unexpected("Failed to open external URL " + url + ": " + run.error());
    if (!run->timed_out && !run->success())
        return std::unexpected("External URL open command failed for " + url + " with status " + run->status_text());
    return {};
}

std::expected<void, std::string> native_open_external_url(const std::string& url) {
    return open_url_in_system_browser(url);
}
