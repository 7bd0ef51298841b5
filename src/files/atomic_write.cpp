/*
 * Writes bytes to a randomly named temporary file and then gives it the target's name by rename or
 * hard link. A TempFile owns the folder descriptor, the temporary name and the open file; its user
 * writes through fd(), calls finish(), then rename_onto or link_as. The destructor removes the
 * temporary name unless a rename has used it up. The path version of the replace function resolves
 * a link first and leaves the checks, owner, mode and writing to the version that takes a folder.
 */
#include "files/atomic_write.hpp"

#include "files/lexical_path.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

// Gives 16 hex digits. getrandom may be interrupted or return fewer bytes than asked, so the loop
// continues from `got`; after another error the remaining bytes stay zero. Uniqueness does not
// rest on this, since create_in opens with O_EXCL.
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

// The descriptor may be an O_PATH one, which fsync refuses, so "." is opened anew for reading.
// Flushing the folder is what makes the new name itself last through a crash.
void sync_folder(int folder) {
    // Best effort: the rename itself already happened.
    UniqueFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

// The folder of a path, opened by that path, and the path's last component.
FsResult<std::pair<UniqueFd, std::string>> open_folder_of(const std::string& path) {
    if (auto p = c_path(path); !p) return std::unexpected(p.error());
    const std::string normalised = path_normalised(path);
    const auto parent = path_parent(normalised);
    // A bare "notes.txt" has no folder part and is looked up in the current directory.
    const std::string dir = parent && !parent->empty() ? std::string(*parent) : ".";
    UniqueFd folder(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::unexpected(FsError::os(errno));
    return std::pair{std::move(folder), std::string(last_component(normalised))};
}

}  // namespace

FsResult<TempFile> TempFile::create_in(int folder, std::string_view target, mode_t mode) {
    if (target.find('\0') != std::string_view::npos) return std::unexpected(c_path(std::string(target)).error());
    // The duplicate lets the caller close its descriptor while the TempFile lives on;
    // create_beside does so as it returns.
    UniqueFd own(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!own) return std::unexpected(FsError::os(errno));
    // Short enough that the added suffix never exceeds the name limit.
    const std::string base(target.substr(0, 120));
    for (int attempt = 0; attempt < 16; ++attempt) {
        // At most 1 + 120 + 1 + 16 + 4 = 142 bytes, within the usual limit of 255.
        std::string name = "." + base + "." + random_suffix() + ".tmp";
        UniqueFd fd(::openat(own.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd) return TempFile(std::move(own), std::move(name), std::move(fd));
        // Only a name already taken is worth another draw; any other cause would just repeat.
        if (errno != EEXIST) return std::unexpected(FsError::os(errno));
    }
    return std::unexpected(FsError::os(EEXIST));
}

FsResult<TempFile> TempFile::create_beside(const std::string& target, mode_t mode) {
    auto folder = open_folder_of(target);
    if (!folder) return std::unexpected(folder.error());
    return create_in(folder->first.get(), folder->second, mode);
}

// The source is marked done so that only one of the two objects removes the file. Otherwise the
// temporary file would be at risk each time a TempFile is returned.
TempFile::TempFile(TempFile&& o) noexcept
    : folder_(std::move(o.folder_)), name_(std::move(o.name_)), fd_(std::move(o.fd_)), done_(o.done_) {
    o.done_ = true;
}

TempFile::~TempFile() {
    fd_ = UniqueFd();
    if (!done_) ::unlinkat(folder_.get(), name_.c_str(), 0);
}

// Must come before the rename or link: otherwise a crash could leave the final name on a file
// whose bytes never reached the disk. Closing is checked too, because some file systems report a
// failed write only then. fd() is of no use afterwards.
FsResult<void> TempFile::finish() {
    if (::fsync(fd_.get()) != 0) return std::unexpected(FsError::os(errno));
    if (auto closed = fd_.close(); !closed) return std::unexpected(FsError::os(closed.error()));
    return {};
}

FsResult<void> TempFile::rename_onto(std::string_view target) {
    const std::string to(target);
    if (::renameat(folder_.get(), name_.c_str(), folder_.get(), to.c_str()) != 0)
        return std::unexpected(FsError::os(errno));
    // The temporary name is gone now; without the flag the destructor would unlink whatever had
    // taken that name since. After a failed rename the flag stays false and the file is cleaned
    // up.
    done_ = true;
    sync_folder(folder_.get());
    return {};
}

// linkat never replaces an existing name, which makes the test and the creation one step. done_
// stays false on success as well: the file then has two names, and dropping the temporary one
// leaves the target.
FsResult<bool> TempFile::link_as(std::string_view target) {
    const std::string to(target);
    if (::linkat(folder_.get(), name_.c_str(), folder_.get(), to.c_str(), 0) != 0) {
        if (errno == EEXIST) return false;
        return std::unexpected(FsError::os(errno));
    }
    sync_folder(folder_.get());
    return true;  // the temporary name is removed by the destructor
}

FsResult<void> replace_file_contents_at(int folder, const std::string& name, std::string_view bytes, FileMode mode) {
    if (auto p = c_path(name); !p) return std::unexpected(p.error());
    struct stat st {};
    std::optional<struct stat> existing;
    // With a link or nothing at that name, `existing` stays empty and the result is treated as a
    // new file, with no owner or mode carried over.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode)) existing = st;
    if (existing && S_ISDIR(existing->st_mode)) return std::unexpected(FsError::os(EISDIR));
    // Replacing needs only the folder's permission; a file that could not be
    // opened for writing stays as it is.
    if (existing && ::faccessat(folder, name.c_str(), W_OK, 0) != 0) return std::unexpected(FsError::os(errno));

    auto temp = TempFile::create_in(folder, name, mode == FileMode::OwnerOnly ? 0600 : 0666);
    if (!temp) return std::unexpected(temp.error());
    if (mode == FileMode::OwnerOnly) {
        ::fchmod(temp->fd(), 0600);  // the mask may have taken bits away; never adds any
    } else if (existing) {
        // Owner first: changing it clears set-id bits that the mode restores.
        if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())
            (void)::fchown(temp->fd(), existing->st_uid, existing->st_gid);
        // The mask drops the file type and keeps the permission bits: 0100640 becomes 0640. Unlike
        // the mode given to open, this one is not reduced by the file-creation mask.
        if (::fchmod(temp->fd(), existing->st_mode & 07777) != 0) return std::unexpected(FsError::os(errno));
    }
    // The old file is untouched until the rename, so write, flush and rename must keep this order.
    // Any return before it lets the TempFile remove its file.
    if (auto r = write_all(temp->fd(), bytes); !r) return r;
    if (auto r = temp->finish(); !r) return r;
    return temp->rename_onto(name);
}

FsResult<void> replace_file_contents(const std::string& path, std::string_view bytes, FileMode mode) {
    if (auto p = c_path(path); !p) return std::unexpected(p.error());
    // Opening "x/" for writing fails the same way.
    if (path_names_directory(path)) return std::unexpected(FsError::os(EISDIR));
    std::string target = path_normalised(path);
    // Without this step the rename would put a plain file in place of the link and leave the file
    // it names unchanged.
    if (auto link = lstat_path(target); link && S_ISLNK(link->st_mode)) {
        if (auto real = real_path(target)) target = std::move(*real);
    }
    auto folder = open_folder_of(target);
    if (!folder) return std::unexpected(folder.error());
    return replace_file_contents_at(folder->first.get(), folder->second, bytes, mode);
}
