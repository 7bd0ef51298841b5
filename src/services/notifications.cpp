#include "services/notifications.hpp"

#include "common/markup.hpp"
#include "common/process.hpp"

#include <chrono>

using namespace std::chrono_literals;

namespace {
// notify-send returns as soon as the server took the notification; a server
// that hangs must not hold the GUI thread.
constexpr auto NOTIFY_TIMEOUT = 10s;
}  // namespace

std::string notification_markup_escape(std::string_view text) { return escape_markup_text(text); }

std::expected<void, std::string> native_show_notification(const std::string& title, const std::string& body) {
    const auto run =
        run_process({"notify-send", "--", title, notification_markup_escape(body)}, {.timeout = NOTIFY_TIMEOUT});
    if (!run) return std::unexpected("Failed to start notify-send notification: " + run.error());
    if (run->timed_out) return std::unexpected("notify-send notification command timed out");
    if (!run->success())
        return std::unexpected("notify-send notification command failed with status " + run->status_text());
    return {};
}
