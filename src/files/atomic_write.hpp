#pragma once
// Writes that never lose the old content: the new bytes go to a temporary
// file in the same folder, are flushed, and only then take the old file's
// place with one rename (or one link, for a file that must not exist yet).
#include "files/file_system.hpp"

#include <string>
#include <string_view>

// A fresh file beside its target, removed again unless it was committed.
class TempFile {
public:
    // `mode` is given to the creating open, so the file never has more bits
    // than that (the file-creation mask still applies).
    static FsResult<TempFile> create_beside(const std::string& target, mode_t mode);

    TempFile(TempFile&&) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile();

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    // Flushes the content to the disk and closes the file.
    FsResult<void> finish();
    // Takes the place of `target`, replacing whatever file was there.
    FsResult<void> rename_onto(const std::string& target);
    // Appears as `target` only if nothing is there yet: false when something
    // already was (the temporary file is then dropped).
    FsResult<bool> link_as(const std::string& target);

private:
    TempFile(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    std::string path_;
    UniqueFd fd_;
    bool done_ = false;
};

enum class FileMode {
    KeepOrDefault,  // an existing file keeps its bits; a new one gets 0666 before the mask
    OwnerOnly,      // 0600 from the first byte
};

// Replaces the content of the file at `path` (created if missing). A link at
// `path` is followed, so the file it names gets the content and the link
// stays. On failure the old content is untouched and the cause is returned.
FsResult<void> replace_file_contents(const std::string& path, std::string_view bytes, FileMode mode);
