/*
 * Turns a folder on disk into rows ready for display. The listing checks that the path is a
 * folder, opens it once and examines the names relative to that descriptor, so renaming the folder
 * halfway does not mix two places. Rows get finished size text and millisecond times, then pass
 * through sort_entries before they are returned. A failure up to opening the stream fails the
 * whole call; later ones only shorten the result.
 */
#include "files/directory_listing.hpp"

#include "common/utf8.hpp"
#include "files/file_system.hpp"
#include "files/unicode_text.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>

namespace {

// Rounds from the quotient's exact binary value, ties to the even digit,
// and never with the locale's decimal comma.
std::string one_decimal(double value) {
    // size_text passes at most 2^64 / 1048576, printed as 17592186044416.0 in sixteen characters,
    // so the buffer has ample room.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

std::uint64_t epoch_ms(const struct timespec& t) {
    // Times before 1970 become 0, since the result is unsigned.
    if (t.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1000000;
}

}  // namespace

std::string size_text(std::uint64_t n) {
    if (n < 1024) return std::to_string(n) + " B";
    // 1280 bytes are exactly 1.25 and give "1.2 KB"; 1048575 bytes still take this branch and give
    // "1024.0 KB".
    if (n < 1048576) return one_decimal(static_cast<double>(n) / 1024.0) + " KB";
    return one_decimal(static_cast<double>(n) / 1048576.0) + " MB";
}

void sort_entries(std::vector<NativeFileEntry>& entries) {
    struct Keyed {
        bool file;
        std::string key;
        NativeFileEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    // The braces evaluate left to right, so type and name are read before the entry is moved away.
    for (auto& e : entries) keyed.push_back({e.type != "folder", to_lower_full(e.name), std::move(e)});
    std::ranges::stable_sort(keyed, [](const Keyed& a, const Keyed& b) {
        if (a.file != b.file) return !a.file;
        return a.key < b.key;
    });
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = std::move(keyed[i].entry);
}

std::expected<std::vector<NativeFileEntry>, std::string> native_list_directory(const std::string& path) {
    const auto st = stat_path(path);
    if (!st) return std::unexpected("Failed to read metadata for " + path + ": " + st.error().text);
    if (!S_ISDIR(st->st_mode)) return std::unexpected("Path is not a directory: " + path);

    UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::unexpected("Failed to list directory " + path + ": " + FsError::os(errno).text);
    auto d = open_dir_stream(dir.get());
    if (!d) return std::unexpected("Failed to list directory " + path + ": " + d.error().text);

    std::vector<NativeFileEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d->get());
        if (!e) break;  // a read error ends the listing with what was read
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat entry {};
        // An entry that vanished or cannot be examined is left out.
        if (::fstatat(dir.get(), e->d_name, &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A link is examined itself, so one that names a folder is listed as a file.
        const bool folder = S_ISDIR(entry.st_mode);
        entries.push_back(NativeFileEntry{
            .name = lossy_utf8(name),
            .type = folder ? "folder" : "file",
            .modifiedEpochMs = epoch_ms(entry.st_mtim),
            .size = folder ? "\u2014" : size_text(static_cast<std::uint64_t>(entry.st_size)),
        });
    }
    sort_entries(entries);
    return entries;
}
