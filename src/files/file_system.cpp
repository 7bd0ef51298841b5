#include "files/file_system.hpp"

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "files/lexical_path.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

FsError FsError::os(int err) { return FsError{err, os_error(err)}; }
FsError FsError::other(std::string text) { return FsError{0, std::move(text)}; }

void CloseDir::operator()(DIR* d) const {
    if (d) ::closedir(d);
}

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
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(*p, nullptr), &std::free);
    if (!resolved) return std::unexpected(FsError::os(errno));
    return std::string(resolved.get());
}

FsResult<std::string> read_file_bytes(const std::string& path) {
    auto p = c_path(path);
    if (!p) return std::unexpected(p.error());
    // Never wait: a pipe without data fails at once instead of holding the
    // main thread (regular files ignore the flag).
    UniqueFd fd(::open(*p, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return std::unexpected(FsError::os(errno));
    std::string out;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        // Read straight into the string when its room allows, else via buf.
        const std::size_t room = out.capacity() - out.size();
        if (room >= sizeof buf) {
            const std::size_t old = out.size();
            out.resize(out.capacity());
            const ssize_t n = ::read(fd.get(), out.data() + old, room);
            out.resize(old + static_cast<std::size_t>(n > 0 ? n : 0));
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(FsError::os(errno));
            }
            continue;
        }
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(FsError::os(errno));
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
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
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

namespace {

bool is_dir(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

FsResult<void> create_dir_all_at(const std::string& path, mode_t mode) {
    if (path.empty()) return {};
    if (::mkdir(path.c_str(), mode) == 0) return {};
    if (errno != ENOENT) {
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
    if (auto p = c_path(path); !p) return std::unexpected(p.error());
    return create_dir_all_at(path, mode);
}

FsResult<void> remove_tree(const std::string& path) {
    auto p = c_path(path);
    if (!p) return std::unexpected(p.error());
    UniqueFd dir(::open(*p, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return std::unexpected(FsError::os(errno));
    if (auto r = remove_contents(dir.get()); !r) return r;
    dir = UniqueFd();
    if (::rmdir(*p) != 0) return std::unexpected(FsError::os(errno));
    return {};
}
