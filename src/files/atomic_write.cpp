#include "files/atomic_write.hpp"

#include "files/lexical_path.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

std::string random_suffix() {
    unsigned char raw[8] = {};
    std::size_t got = 0;
    while (got < sizeof raw) {
        const ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : raw) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

std::string_view last_component(std::string_view normalised) {
    const std::size_t slash = normalised.rfind('/');
    return slash == std::string_view::npos ? normalised : normalised.substr(slash + 1);
}

void sync_folder_of(const std::string& path) {
    const auto parent = path_parent(path);
    const std::string dir = parent && !parent->empty() ? std::string(*parent) : ".";
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());  // best effort: the rename itself already happened
}

}  // namespace

FsResult<TempFile> TempFile::create_beside(const std::string& target, mode_t mode) {
    if (auto p = c_path(target); !p) return std::unexpected(p.error());
    const std::string normalised = path_normalised(target);
    const auto parent = path_parent(normalised);
    // Short enough that the added suffix never exceeds the name limit.
    const std::string base(last_component(normalised).substr(0, 120));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = "." + base + "." + random_suffix() + ".tmp";
        std::string path = path_join(parent.value_or(""), name);
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd) return TempFile(std::move(path), std::move(fd));
        if (errno != EEXIST) return std::unexpected(FsError::os(errno));
    }
    return std::unexpected(FsError::os(EEXIST));
}

TempFile::TempFile(TempFile&& o) noexcept : path_(std::move(o.path_)), fd_(std::move(o.fd_)), done_(o.done_) {
    o.done_ = true;
}

TempFile::~TempFile() {
    fd_ = UniqueFd();
    if (!done_) ::unlink(path_.c_str());
}

FsResult<void> TempFile::finish() {
    if (::fsync(fd_.get()) != 0) return std::unexpected(FsError::os(errno));
    if (auto closed = fd_.close(); !closed) return std::unexpected(FsError::os(closed.error()));
    return {};
}

FsResult<void> TempFile::rename_onto(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return std::unexpected(FsError::os(errno));
    done_ = true;
    sync_folder_of(target);
    return {};
}

FsResult<bool> TempFile::link_as(const std::string& target) {
    if (::link(path_.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) return false;
        return std::unexpected(FsError::os(errno));
    }
    sync_folder_of(target);
    return true;  // the temporary name is removed by the destructor
}

FsResult<void> replace_file_contents(const std::string& path, std::string_view bytes, FileMode mode) {
    if (auto p = c_path(path); !p) return std::unexpected(p.error());
    // Opening "x/" for writing fails the same way.
    if (path_names_directory(path)) return std::unexpected(FsError::os(EISDIR));
    std::string target = path_normalised(path);
    if (auto link = lstat_path(target); link && S_ISLNK(link->st_mode)) {
        if (auto real = real_path(target)) target = std::move(*real);
    }
    auto existing = stat_path(target);
    if (existing && S_ISDIR(existing->st_mode)) return std::unexpected(FsError::os(EISDIR));
    // Replacing needs only the folder's permission; a file that could not be
    // opened for writing stays as it is.
    if (existing && ::access(target.c_str(), W_OK) != 0) return std::unexpected(FsError::os(errno));

    auto temp = TempFile::create_beside(target, mode == FileMode::OwnerOnly ? 0600 : 0666);
    if (!temp) return std::unexpected(temp.error());
    if (mode == FileMode::OwnerOnly) {
        ::fchmod(temp->fd(), 0600);  // the mask may have taken bits away; never adds any
    } else if (existing) {
        // Owner first: changing it clears set-id bits that the mode restores.
        if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())
            (void)::fchown(temp->fd(), existing->st_uid, existing->st_gid);
        if (::fchmod(temp->fd(), existing->st_mode & 07777) != 0) return std::unexpected(FsError::os(errno));
    }
    if (auto r = write_all(temp->fd(), bytes); !r) return r;
    if (auto r = temp->finish(); !r) return r;
    return temp->rename_onto(target);
}
