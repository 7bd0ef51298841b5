/*
 * Turns starting at login on and off by creating or removing one desktop entry in the user's
 * configuration directory. The presence of that file is the whole state: the process remembers
 * nothing, and the setter ends by asking the getter, so its answer comes from the disk. Enabling
 * finds the running executable, escapes its path into an Exec line and moves the finished file
 * into place.
 */
#include "services/autostart.hpp"

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "services/output_text.hpp"
#include "common/unique_fd.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string shown(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

// Follows symbolic links, so a link whose target is gone reads as nothing there.
bool something_at(const std::filesystem::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0;
}

std::expected<std::string, std::string> current_executable() {
    std::string buf(4096, '\0');
    while (true) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return std::unexpected(os_error(errno));
        // readlink cuts a long target without reporting it, so a result that fills the buffer may
        // be incomplete. If 4096 bytes come back for a 4096-byte buffer, it grows to 8192 and the
        // link is read again.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

// Replaces the file in one step, so a login never reads half an entry.
std::expected<void, std::string> write_atomically(const std::filesystem::path& path, std::string_view content) {
    std::random_device rd;
    // The temporary file sits beside the target because rename cannot cross file systems. Process
    // id and random number keep parallel writers apart, and O_EXCL below refuses a name already
    // taken.
    const std::filesystem::path tmp =
        path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(getpid()) + "-" +
                              std::to_string(rd()));
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) return std::unexpected(os_error(errno));
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // unlink can overwrite errno, so the cause is saved before cleaning up.
            const int err = errno;
            ::unlink(tmp.c_str());
            return std::unexpected(os_error(err));
        }
        done += static_cast<std::size_t>(n);
    }
    // The order matters: the content must be on disk and the descriptor closed without error
    // before the rename makes the file visible. The chain stops at the first failure, leaving an
    // older entry untouched.
    if (::fsync(fd.get()) != 0 || !fd.close() || ::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return std::unexpected(os_error(err));
    }
    return {};
}

}  // namespace

std::expected<std::filesystem::path, std::string> autostart_linux_desktop_entry_path() {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A blank value, or one that is not UTF-8, is treated as unset and falls through to HOME.
    if (xdg && is_valid_utf8(xdg) && !trim_white_space(xdg).empty()) {
        base = std::string(trim_white_space(xdg));
    } else {
        // An empty HOME would place the entry under the working directory.
        const char* home = std::getenv("HOME");
        if (!home || !*home || !is_valid_utf8(home)) return std::unexpected("HOME is not set");
        base = std::filesystem::path(home) / ".config";
    }
    return base / "autostart" / AUTOSTART_FILE_NAME;
}

// Works in two passes whose order is fixed, since the second must double the backslashes added by
// the first. /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b"; a backslash in the path itself
// ends up as four.
std::string desktop_exec_value(std::string_view path) {
    // Quoting: inside double quotes, " ` $ and \ take a backslash.
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // Then the value is a string like any other in the file, and "%" would
    // start a field code.
    std::string value;
    for (const char c : quoted) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        // A raw line break would end the Exec line and turn the rest of the path into further
        // lines of the entry.
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        case '%': value += "%%"; break;
        default: value += c;
        }
    }
    return value;
}

std::string autostart_desktop_entry(std::string_view path) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Orlinde Razadozaz\n"
           "Comment=Launch Orlinde Razadozaz on login\n"
           "Exec=" +
           desktop_exec_value(path) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::expected<NativeAutostartState, std::string> native_get_autostart_state() {
    const auto path = autostart_linux_desktop_entry_path();
    if (!path) return std::unexpected(path.error());
    return NativeAutostartState{.enabled = something_at(*path)};
}

// Enabling again rewrites the entry with the current executable path, which matters after the
// program has moved. Disabling when there is no entry is not an error.
std::expected<NativeAutostartState, std::string> native_set_autostart_enabled(const bool& enabled) {
    const auto path = autostart_linux_desktop_entry_path();
    if (!path) return std::unexpected(path.error());
    if (enabled) {
        const auto exe = current_executable();
        if (!exe) return std::unexpected("Failed to resolve current executable: " + exe.error());
        if (!is_valid_utf8(*exe)) return std::unexpected("Executable path contains invalid unicode");
        const std::string content = autostart_desktop_entry(*exe);
        const auto dir = path->parent_path();
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return std::unexpected("Failed to create autostart directory " + shown(dir) + ": " + os_error(ec.value()));
        if (auto w = write_atomically(*path, content); !w)
            return std::unexpected("Failed to write desktop autostart entry " + shown(*path) + ": " + w.error());
    } else if (something_at(*path)) {
        if (::unlink(path->c_str()) != 0)
            return std::unexpected("Failed to remove desktop autostart entry " + shown(*path) + ": " + os_error(errno));
    }
    return native_get_autostart_state();
}
