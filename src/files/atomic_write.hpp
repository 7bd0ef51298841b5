#pragma once
// Writes that never lose the old content: the new bytes go to a temporary
// file in the same folder, are flushed, and only then take the old file's
// place with one rename (or one link, for a file that must not exist yet).
// Everything happens relative to one descriptor of that folder, so the
// temporary file and the rename see the same folder even if its name is
// swapped for something else meanwhile.
#include "files/file_system.hpp"

#include <string>
#include <string_view>

// A fresh file in a folder, removed again unless it was committed.
class TempFile {
public:
    // `folder` is any descriptor of the folder (O_PATH too); `target` is the
    // name the file is meant to take there. `mode` is given to the creating
    // open, so the file never has more bits than that (the file-creation
    // mask still applies).
    static FsResult<TempFile> create_in(int folder, std::string_view target, mode_t mode);
    // The same in the folder of a path, opened by that path.
    static FsResult<TempFile> create_beside(const std::string& target, mode_t mode);

    TempFile(TempFile&&) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile();

    int fd() const { return fd_.get(); }
    // Flushes the content to the disk and closes the file.
    FsResult<void> finish();
    // Takes the place of `target` in the same folder, replacing whatever
    // file was there.
    FsResult<void> rename_onto(std::string_view target);
    // Appears as `target` in the same folder only if nothing is there yet:
    // false when something already was (the temporary file is then dropped).
    FsResult<bool> link_as(std::string_view target);

private:
    TempFile(UniqueFd folder, std::string name, UniqueFd fd)
        : folder_(std::move(folder)), name_(std::move(name)), fd_(std::move(fd)) {}
    UniqueFd folder_;
    std::string name_;
    UniqueFd fd_;
    bool done_ = false;
};

enum class FileMode {
    KeepOrDefault,  // an existing file keeps its bits; a new one gets 0666 before the mask
    OwnerOnly,      // 0600 from the first byte
};

// Replaces the content of the file `name` in the folder open at `folder`
// (created if missing). The name is taken as it is: a link there is replaced
// by the file. On failure the old content is untouched and the cause is
// returned.
FsResult<void> replace_file_contents_at(int folder, const std::string& name, std::string_view bytes, FileMode mode);

// The same for a path. A link at `path` is followed, so the file it names
// gets the content and the link stays.
FsResult<void> replace_file_contents(const std::string& path, std::string_view bytes, FileMode mode);
