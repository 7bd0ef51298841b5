#pragma once
// Puts the fake desktop programs of tests/fixtures/fakebin first on PATH and
// gives each test its own rules and log.
#include "common/json.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class FakePrograms {
public:
    FakePrograms();
    ~FakePrograms();
    // A JSON list of rules, as fake_program.py describes them.
    void rules(const Json& list) const;
    // Every run so far, oldest first.
    std::vector<Json> runs() const;
    // Only the runs of one program, as argument lists.
    std::vector<std::vector<std::string>> argv_of(const std::string& prog) const;
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string old_path_;
};

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

// Sets or unsets an environment variable for the life of the guard.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};
