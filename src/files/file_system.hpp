#pragma once
// Thin owning wrappers over the POSIX file calls that the file commands use.
// Failures carry the cause text of the commands' messages
// ("No such file or directory (os error 2)") and the error number.
#include "common/owned.hpp"
#include "common/unique_fd.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct FsError {
    int code = 0;      // errno, or 0 for a cause that is not an OS error
    std::string text;  // the cause as the messages show it

    static FsError os(int err);
    static FsError other(std::string text);
};

template <typename T>
using FsResult = std::expected<T, FsError>;

// A directory stream; made from a duplicate of a folder's descriptor so the
// descriptor itself stays usable for the *at calls.
using DirPtr = Owned<DIR, ::closedir>;
FsResult<DirPtr> open_dir_stream(int dir_fd);

// A path as the kernel takes it: text with a NUL inside would silently name
// another file, so it is refused instead.
FsResult<const char*> c_path(const std::string& path);

FsResult<struct stat> stat_path(const std::string& path);   // follows links
FsResult<struct stat> lstat_path(const std::string& path);  // does not
FsResult<std::string> real_path(const std::string& path);

// Files are read whole into memory, and a reply carries them as JSON several
// times their size: past this a read fails.
inline constexpr std::uint64_t MAX_READ_BYTES = 128ull << 20;
// The cause of a read that went past the limit: "it is larger than 128 MiB".
FsError too_large();

// The whole content of a regular file (links followed); anything else, a
// device or a pipe, is refused before it is read ("it is not a regular
// file"), and so is a file larger than MAX_READ_BYTES.
FsResult<std::string> read_file_bytes(const std::string& path);
// The same, refusing content that is not valid UTF-8 with the cause
// "stream did not contain valid UTF-8".
FsResult<std::string> read_file_text(const std::string& path);

// At most `length` bytes of a regular file from `offset` on, with the file's
// size when it was read; the same refusals as read_file_bytes.
struct FilePart {
    std::string bytes;
    std::uint64_t size = 0;
};
FsResult<FilePart> read_file_part(const std::string& path, std::uint64_t offset, std::uint64_t length);

FsResult<void> write_all(int fd, std::string_view bytes);

// Creates the folder and its missing ancestors; ancestors get 0777 and the
// folder itself `mode` (both before the file-creation mask). An existing
// folder is no error, an existing non-folder is.
FsResult<void> create_dir_all(const std::string& path, mode_t mode = 0777);

// Removes the folder `name` in the folder open at `folder` and everything
// below it; links inside are removed, never followed.
FsResult<void> remove_tree_at(int folder, const std::string& name);
