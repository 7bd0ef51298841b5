#pragma once
// Owns one file descriptor and closes it when dropped.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <utility>

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(std::exchange(o.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now and answers the error number that a late write may surface
    // at close. EINTR is no failure: the descriptor is gone all the same.
    std::expected<void, int> close() {
        const int fd = release();
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return std::unexpected(errno);
        return {};
    }

private:
    int fd_ = -1;
};

// Both ends of a pipe, each closed when dropped.
struct Pipe {
    UniqueFd read, write;
};

// A new pipe, close-on-exec on both ends; the error number on failure.
inline std::expected<Pipe, int> open_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}
