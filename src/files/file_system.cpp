/*
 * Wraps POSIX calls so that descriptors are owned and failures return as FsError values. Whole and
 * partial reads share one way in, open_readable, which refuses what is not a regular file or is
 * too large before any byte is read. Folder removal works from descriptors and names, one level at
 * a time; folder creation works from path text and climbs to the first ancestor that exists. The
 * read and write loops repeat calls that a signal interrupted.
 */
#include "files/file_system.hpp"

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "files/lexical_path.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

FsError FsError::os(int err) { return FsError{err, os_error(err)}; }
FsError FsError::other(std::string text) { return FsError{0, std::move(text)}; }


// The stream gets its own descriptor because closedir closes the one it holds. A duplicate shares
// its position with the original, so a second stream from the same descriptor would start where
// the first stopped.
FsResult<DirPtr> open_dir_stream(int dir_fd) {
    const int listing = ::dup(dir_fd);
    if (listing < 0) return std::unexpected(FsError::os(errno));
    DirPtr d(::fdopendir(listing));
    if (!d) {
        const int err = errno;
        ::close(listing);
        return std::unexpected(FsError::os(err));
    }
    return d;
}

// The pointer belongs to `path` and is valid only while that string lives unchanged.
FsResult<const char*> c_path(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return std::unexpected(FsError::other("file name contained an unexpected NUL byte"));
    return path.c_str();
}

FsResult<struct stat> stat_path(const std::string& path) {
    auto p = c_path(path);
    if (!p) return std::unexpected(p.error());
    struct stat st {};
    if (::stat(*p, &st) != 0) return std::unexpected(FsError::os(errno));
    return st;
}

FsResult<struct stat> lstat_path(const std::string& path) {
    auto p = c_path(path);
    if (!p) return std::unexpected(p.error());
    struct stat st {};
    if (::lstat(*p, &st) != 0) return std::unexpected(FsError::os(errno));
    return st;
}

FsResult<std::string> real_path(const std::string& path) {
    auto p = c_path(path);
    if (!p) return std::unexpected(p.error());
    Owned<char, std::free> resolved(::realpath(*p, nullptr));
    if (!resolved) return std::unexpected(FsError::os(errno));
    return std::string(resolved.get());
}

namespace {

FsResult<void> readable_kind(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return std::unexpected(FsError::os(EISDIR));
    // A device or a pipe may never end (/dev/zero) or never answer.
    if (!S_ISREG(st.st_mode)) return std::unexpected(FsError::other("it is not a regular file"));
    if (static_cast<std::uint64_t>(st.st_size) > MAX_READ_BYTES) return std::unexpected(too_large());
    return {};
}

}  // namespace

FsError too_large() { return FsError::other("it is larger than " + std::to_string(MAX_READ_BYTES >> 20) + " MiB"); }

namespace {

struct OpenedFile {
    UniqueFd fd;
    struct stat st {};
};

// A regular file within the read limit, opened for reading.
FsResult<OpenedFile> open_readable(const std::string& path) {
    auto p = c_path(path);
    if (!p) return std::unexpected(p.error());
    // Looked at before it is opened: opening some devices already does something.
    auto before = stat_path(path);
    if (!before) return std::unexpected(before.error());
    if (auto r = readable_kind(*before); !r) return std::unexpected(r.error());
    // O_NONBLOCK keeps the open from waiting should a pipe have taken the path since the check,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    OpenedFile file{UniqueFd{::open(*p, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)}};
    if (!file.fd) return std::unexpected(FsError::os(errno));
    if (::fstat(file.fd.get(), &file.st) != 0) return std::unexpected(FsError::os(errno));
    // Repeated on the open descriptor, because the path may name another file by now; the size
    // used from here on is this one.
    if (auto r = readable_kind(file.st); !r) return std::unexpected(r.error());
    return file;
}

}  // namespace

// Reads until end of file, not until the reported size, so a file that reports 0 bytes is still
// read in full.
FsResult<std::string> read_file_bytes(const std::string& path) {
    auto file = open_readable(path);
    if (!file) return std::unexpected(file.error());
    const UniqueFd& fd = file->fd;
    const struct stat& st = file->st;

    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        // Read straight into the string when its room allows, else via buf.
        const std::size_t room = out.capacity() - out.size();
        // If the capacity is exactly 100000 for a file of that size, the first read goes straight
        // into the string; no room is left then, and the read that finds the end uses buf without
        // growing the string.
        const bool direct = room >= sizeof buf;
        const std::size_t old = out.size();
        if (direct) out.resize(out.capacity());
        const ssize_t n = ::read(fd.get(), direct ? out.data() + old : buf, direct ? room : sizeof buf);
        // Cuts off the unread part before any exit or retry, so an interrupted read continues from
        // the old length.
        if (direct) out.resize(old + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(FsError::os(errno));
        }
        if (!direct) out.append(buf, static_cast<std::size_t>(n));
        // A file that grows while it is read stops at the limit too.
        if (out.size() > MAX_READ_BYTES) return std::unexpected(too_large());
    }
    return out;
}

FsResult<FilePart> read_file_part(const std::string& path, std::uint64_t offset, std::uint64_t length) {
    auto file = open_readable(path);
    if (!file) return std::unexpected(file.error());
    const UniqueFd& fd = file->fd;

    FilePart part;
    part.size = static_cast<std::uint64_t>(file->st.st_size);
    // Also keeps the subtraction below from wrapping; comparing length with what remains avoids
    // the sum offset + length, which could overflow.
    if (offset >= part.size) return part;
    part.bytes.resize(static_cast<std::size_t>(std::min(length, part.size - offset)));
    std::size_t got = 0;
    while (got < part.bytes.size()) {
        const ssize_t n = ::pread(fd.get(), part.bytes.data() + got, part.bytes.size() - got,
                                  static_cast<off_t>(offset + got));
        if (n == 0) break;  // the file shrank meanwhile
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(FsError::os(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    part.bytes.resize(got);
    return part;
}

FsResult<std::string> read_file_text(const std::string& path) {
    auto bytes = read_file_bytes(path);
    if (bytes && !is_valid_utf8(*bytes))
        return std::unexpected(FsError::other("stream did not contain valid UTF-8"));
    return bytes;
}

FsResult<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(FsError::os(errno));
        }
        // write may take only part: after 5 of 8 bytes, the next round offers the last 3.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

namespace {

bool is_dir(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// For "a/b/c" with nothing there, mkdir fails with ENOENT twice on the way up, then makes a and b
// with 0777 and c with `mode`.
FsResult<void> create_dir_all_at(const std::string& path, mode_t mode) {
    if (path.empty()) return {};
    if (::mkdir(path.c_str(), mode) == 0) return {};
    if (errno != ENOENT) {
        // is_dir can overwrite errno, so the cause is kept first. An existing folder succeeds
        // whatever mkdir reported, a link to one included.
        const int err = errno;
        if (is_dir(path.c_str())) return {};
        return std::unexpected(FsError::os(err));
    }
    const auto parent = path_parent(path);
    if (!parent) return std::unexpected(FsError::other("failed to create whole tree"));
    if (auto r = create_dir_all_at(std::string(*parent), 0777); !r) return r;
    if (::mkdir(path.c_str(), mode) == 0) return {};
    const int err = errno;
    if (is_dir(path.c_str())) return {};
    return std::unexpected(FsError::os(err));
}

// Empties the folder open at `dir` without following any link in it.
FsResult<void> remove_contents(int dir) {
    auto d = open_dir_stream(dir);
    if (!d) return std::unexpected(d.error());
    for (;;) {
        // readdir returns null both at the end and on error; only errno tells them apart.
        errno = 0;
        const dirent* e = ::readdir(d->get());
        if (!e) {
            if (errno != 0) return std::unexpected(FsError::os(errno));
            break;
        }
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // already gone
            return std::unexpected(FsError::os(errno));
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes this fail if a link has replaced the folder since it was examined.
            // Each level holds descriptors open until it is finished, so deep trees use up more of
            // them.
            UniqueFd sub(::openat(dir, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub) return std::unexpected(FsError::os(errno));
            if (auto r = remove_contents(sub.get()); !r) return r;
            if (::unlinkat(dir, e->d_name, AT_REMOVEDIR) != 0 && errno != ENOENT)
                return std::unexpected(FsError::os(errno));
        } else if (::unlinkat(dir, e->d_name, 0) != 0 && errno != ENOENT) {
            return std::unexpected(FsError::os(errno));
        }
    }
    return {};
}

}  // namespace

FsResult<void> create_dir_all(const std::string& path, mode_t mode) {
    // One check covers the ancestors too, as they are parts of the same text.
    if (auto p = c_path(path); !p) return std::unexpected(p.error());
    return create_dir_all_at(path, mode);
}

FsResult<void> remove_tree_at(int folder, const std::string& name) {
    auto p = c_path(name);
    if (!p) return std::unexpected(p.error());
    // Fails when `name` is a link or not a folder; native_delete_path sends those to unlinkat
    // instead.
    UniqueFd dir(::openat(folder, *p, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return std::unexpected(FsError::os(errno));
    if (auto r = remove_contents(dir.get()); !r) return r;
    dir = UniqueFd();
    if (::unlinkat(folder, *p, AT_REMOVEDIR) != 0) return std::unexpected(FsError::os(errno));
    return {};
}
