/*
 * Runs wlr-randr to list outputs and to switch their modes, reading its text by layout: an
 * unindented line opens an output, and an indented one may describe a mode of the output above it.
 * Setting a mode lists the outputs first, accepts only a name found there, tries the size as a
 * regular mode, then as a custom one, and stores the choice in a small file. A failed listing
 * yields an empty list, a failed change an error text, and a failure to store the choice goes
 * unreported.
 */
#include "services/display_modes.hpp"

#include "common/numbers.hpp"
#include "common/os_error.hpp"
#include "common/process.hpp"
#include "common/utf8.hpp"
#include "services/output_text.hpp"
#include "common/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Both commands run on the GUI thread.
constexpr auto WLR_RANDR_TIMEOUT = 15s;

// Unsigned 32-bit decimal: an optional "+", then digits only.
std::optional<std::uint32_t> parse_dimension(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // Only digits reach the number reader, so a second sign or a blank inside is refused here.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto value = parse_u64(text);
    // Refuses a value that is too large instead of letting the cast wrap: 4294967295 passes,
    // 4294967296 does not.
    if (!value || *value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// A decimal floating point number with an optional sign; "inf", "infinity"
// and "nan" in any letter case. Never depends on the locale.
double parse_refresh(std::string_view word) {
    // The sign is taken off by hand and put back at the end; a second one, as in "+-60", makes the
    // word unreadable. Unreadable words give 0, the same value a mode has when its line names no
    // rate.
    bool negative = false;
    if (word.starts_with('+') || word.starts_with('-')) {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    if (word.empty() || word.front() == '+' || word.front() == '-') return 0;
    // The number reader would also take "nan(...)"; the listing never has it.
    if (word.find('(') != std::string_view::npos) return 0;
    const auto value = parse_f64(word);
    if (!value) return 0;
    return negative ? -*value : *value;
}

// The markers of a mode line sit in parentheses, possibly several in one
// pair: "(preferred, current)".
void read_markers(std::string_view t, NativeDisplayMode& mode) {
    std::size_t open;
    // Each round drops the text up to the closing parenthesis, so the loop moves forward. An
    // unclosed parenthesis ends it, and markers already set stay set.
    while ((open = t.find('(')) != std::string_view::npos) {
        const std::size_t close = t.find(')', open);
        if (close == std::string_view::npos) break;
        std::string_view inside = t.substr(open + 1, close - open - 1);
        while (true) {
            const std::size_t comma = inside.find(',');
            const std::string_view marker = trim_white_space(inside.substr(0, comma));
            if (marker == "current") mode.current = true;
            if (marker == "preferred") mode.preferred = true;
            if (comma == std::string_view::npos) break;
            inside.remove_prefix(comma + 1);
        }
        t.remove_prefix(close + 1);
    }
}

// From "1920x1080 px, 59.94 Hz (preferred, current)" the part before " px" is split at the "x"
// into 1920 and 1080. Other indented lines, such as a physical size in millimetres, have no " px"
// and give nothing.
std::optional<NativeDisplayMode> parse_mode_line(std::string_view t) {
    const std::size_t px = t.find(" px");
    if (px == std::string_view::npos) return std::nullopt;
    const std::string_view size = t.substr(0, px);
    const std::size_t x = size.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = parse_dimension(trim_white_space(size.substr(0, x)));
    const auto height = parse_dimension(trim_white_space(size.substr(x + 1)));
    if (!width || !height) return std::nullopt;

    NativeDisplayMode mode{.width = *width, .height = *height};
    const std::string_view after = t.substr(px + 3);
    if (const std::size_t first = after.find(','); first != std::string_view::npos) {
        std::string_view piece = after.substr(first + 1);
        // The rate is looked for between the first comma and the next. In the example above that
        // leaves " 59.94 Hz (preferred", whose first word is 59.94.
        piece = piece.substr(0, piece.find(','));
        const std::string_view word = first_word(piece);
        if (!word.empty()) mode.refresh = parse_refresh(word);
    }
    // Gets the whole line, since the cut at the second comma may have split a pair of parentheses.
    read_markers(t, mode);
    return mode;
}

// Writes `content` to `path` through a file beside it, so a reader never
// sees half of it.
bool write_atomically(const std::filesystem::path& path, std::string_view content) {
    std::random_device rd;
    const std::filesystem::path tmp =
        path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(getpid()) + "-" +
                              std::to_string(rd()));
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) return false;
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
        // A signal interrupted the call before it wrote anything, so the same bytes are tried
        // again; a partial write instead moves done forward.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    fd.reset();
    // The rename replaces an earlier file in one step. If it fails, the earlier file stays and
    // only the temporary one is removed.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Best effort: the display has already changed when this runs, so a failure here must not turn
// that success into an error.
void remember_display_mode(const std::string& output, const std::string& mode) {
    const char* home = std::getenv("HOME");
    // An empty HOME would put the file under whatever the working directory is.
    if (!home || !*home || !is_valid_utf8(home)) return;
    const std::filesystem::path dir = std::filesystem::path(home) / ".config" / "orlinde-workspace";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return;
    (void)write_atomically(dir / "display-mode", output + " " + mode + "\n");
}

}  // namespace

void to_json(Json& j, const NativeDisplayMode& m) {
    j = Json::object();
    j["width"] = m.width;
    j["height"] = m.height;
    // JSON has no way to write infinity or NaN, and parse_refresh can return either.
    if (std::isfinite(m.refresh)) j["refresh"] = m.refresh;
    else j["refresh"] = nullptr;
    j["current"] = m.current;
    j["preferred"] = m.preferred;
}

std::vector<NativeDisplayOutput> parse_wlr_randr_listing(std::string_view bytes) {
    std::vector<NativeDisplayOutput> outputs;
    for (const auto& line : output_lines(bytes)) {
        if (trim_white_space(line).empty()) continue;
        if (leading_white_space(line) == 0) {
            outputs.push_back({std::string(first_word(line)), {}});
            continue;
        }
        const auto mode = parse_mode_line(trim_white_space(line));
        // An indented line before the first output belongs to nothing and is dropped; back() on an
        // empty vector would be undefined.
        if (mode && !outputs.empty()) outputs.back().modes.push_back(*mode);
    }
    return outputs;
}

std::expected<std::vector<NativeDisplayOutput>, std::string> native_list_display_modes() {
    const auto run = run_process({"wlr-randr"}, {.timeout = WLR_RANDR_TIMEOUT});
    // The caller cannot tell a failed run from a listing without outputs.
    if (!run || !run->success()) return std::vector<NativeDisplayOutput>{};
    return parse_wlr_randr_listing(run->out);
}

std::expected<void, std::string> native_set_display_mode(const std::string& output_arg, const std::uint32_t& width,
                                                         const std::uint32_t& height) {
    const std::string output(trim_white_space(output_arg));
    if (output.empty()) return std::unexpected("Output name is required");
    if (width == 0 || height == 0) return std::unexpected("Invalid resolution");
    // Carries no refresh rate, so a size offered at several rates is not pinned to one. The same
    // text serves both attempts and the stored file.
    const std::string mode = std::to_string(width) + "x" + std::to_string(height);

    // Only a name the compositor itself reported reaches its command line.
    const auto listing = run_process({"wlr-randr"}, {.timeout = WLR_RANDR_TIMEOUT});
    if (!listing) return std::unexpected("Failed to run wlr-randr: " + listing.error());
    // A listing that ran but failed counts as having no outputs, so every name is then rejected as
    // unknown.
    const auto outputs = listing->success() ? parse_wlr_randr_listing(listing->out) : std::vector<NativeDisplayOutput>{};
    if (std::none_of(outputs.begin(), outputs.end(), [&](const auto& o) { return o.name == output; }))
        return std::unexpected("Unknown display output: " + output);

    const auto first = run_process({"wlr-randr", "--output", output, "--mode", mode}, {.timeout = WLR_RANDR_TIMEOUT});
    if (!first) return std::unexpected("Failed to run wlr-randr: " + first.error());
    // A failed exit here usually means the output does not offer this size, so it is tried once
    // more as a custom mode. With the listing, that makes up to three runs of 15 seconds each, or
    // 45 seconds in which the GUI thread may wait.
    if (!first->success()) {
        const auto custom =
            run_process({"wlr-randr", "--output", output, "--custom-mode", mode}, {.timeout = WLR_RANDR_TIMEOUT});
        if (!custom) return std::unexpected("Failed to run wlr-randr: " + custom.error());
        if (!custom->success()) return std::unexpected("Could not set " + mode + " on " + output);
    }
    // Reached only after one of the two attempts succeeded, so a refused mode is never stored.
    remember_display_mode(output, mode);
    return {};
}
