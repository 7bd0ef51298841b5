/*
 * Gives file tests a temporary home and a known environment, and runs code in a child process when
 * limits or lost privileges must not reach the test process. The fixture saves the environment,
 * builds its folders, and afterwards restores the umask and working directory before deleting
 * them. The child hands its result back as text through a pipe, so a test compares one string
 * whether the body or the child itself failed.
 */
#pragma once
// A real temporary home per test, the environment restored afterwards, and
// small helpers to look at files and to run code without root's privileges.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace files_test {

namespace fs = std::filesystem;

// A variable that a test changes must be listed here, or its new value leaks into later tests.
inline const std::vector<std::string> ENV_NAMES = {
    "HOME",     "USERPROFILE", "OW_WORKSPACE_ROOT", "OW_LOCAL_MODE", "USER", "USERNAME",
    "HOSTNAME", "COMPUTERNAME", "PATH", "DBUS_SESSION_BUS_ADDRESS",
};

// Puts the variables above back as they were.
class EnvGuard {
public:
    EnvGuard() {
        for (const auto& n : ENV_NAMES)
            if (const char* v = std::getenv(n.c_str())) saved_[n] = v;
    }
    ~EnvGuard() {
        for (const auto& n : ENV_NAMES) {
            // A name missing from saved_ was unset at the start, so it is removed again and not
            // set to an empty text.
            if (auto it = saved_.find(n); it != saved_.end()) ::setenv(n.c_str(), it->second.c_str(), 1);
            else ::unsetenv(n.c_str());
        }
    }

private:
    std::map<std::string, std::string> saved_;
};

inline void set_env(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

// Returns an empty text when the file can't be opened, so check existence separately where that
// matters.
inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline unsigned mode_of(const fs::path& p) {
    struct stat st {};
    // No masked mode can equal this value, so a missing path fails any comparison.
    if (::lstat(p.c_str(), &st) != 0) return 0xFFFFFFFF;
    return st.st_mode & 07777;
}

inline bool exists_no_follow(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Names in a folder (to spot left-over temporary files).
inline std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A fresh folder as HOME; the variables that could interfere are cleared.
class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orlinde-files-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so pattern holds the real path
        // afterwards. The folder starts with mode 0700.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        // Other users may pass through (for the tests that drop privileges).
        ::chmod(base_.c_str(), 0755);
        home_ = base_ / "home";
        fs::create_directory(home_);
        ::chmod(home_.c_str(), 0755);
        ::setenv("HOME", home_.c_str(), 1);
        for (const char* n : {"USERPROFILE", "OW_WORKSPACE_ROOT", "OW_LOCAL_MODE", "USER", "USERNAME", "HOSTNAME",
                              "COMPUTERNAME"})
            ::unsetenv(n);
        old_umask_ = ::umask(022);
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) cwd_ = cwd;
    }
    void TearDown() override {
        ::umask(old_umask_);
        if (!cwd_.empty() && ::chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << cwd_;
        std::error_code ec;
        fs::permissions(base_, fs::perms::all, ec);
        fs::remove_all(base_, ec);
    }

    // Built before SetUp changes the environment and destroyed after TearDown, so it restores the
    // original values.
    EnvGuard env_;
    fs::path base_;
    fs::path home_;
    std::string cwd_;
    mode_t old_umask_ = 022;
};

// Runs `body` in a child process, as the unprivileged user "nobody" when
// asked to drop root's privileges, and returns what it returned.
inline std::string run_in_child(const std::function<std::string()>& body, bool drop_privileges) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (drop_privileges && ::geteuid() == 0) {
            // Groups go first, because after setuid the process may no longer change them.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        }
        // Only the returned text and changes on disk reach the parent; a failed EXPECT in body
        // would not. The child leaves by _exit, which skips the fixture's cleanup of the shared
        // folder.
        const std::string out = body();
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Waiting comes after reading to the end, since a child with more output than the pipe holds
    // would otherwise block forever.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The raw status is shown: on Linux, exit code 3 appears as 768.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + std::to_string(status);
    return out;
}

inline std::string run_unprivileged(const std::function<std::string()>& body) { return run_in_child(body, true); }

}  // namespace files_test
