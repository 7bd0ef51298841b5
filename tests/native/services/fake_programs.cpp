/*
 * Changes the process environment for a test and puts it back from destructors. FakePrograms tells
 * the fakes through two variables where their rules and log lie, in a temporary directory of its
 * own; rules() writes the one file, and runs() and argv_of() read the other back. Environment
 * variables are shared by the whole process, so guards have to end in the reverse order of their
 * creation.
 */
#include "fake_programs.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orlinde-services-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

FakePrograms::FakePrograms() {
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    const std::string fakebin = std::string(ORLINDE_SOURCE_DIR) + "/tests/fixtures/fakebin";
    // The old PATH stays behind the fakes, so other programs are still found.
    setenv("PATH", (fakebin + ":" + old_path_).c_str(), 1);
    setenv("ORLINDE_FAKE_LOG", (dir() / "runs.jsonl").c_str(), 1);
    setenv("ORLINDE_FAKE_RULES", (dir() / "rules.json").c_str(), 1);
}

FakePrograms::~FakePrograms() {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("ORLINDE_FAKE_LOG");
    unsetenv("ORLINDE_FAKE_RULES");
}

// Replaces the earlier list but leaves the log alone, so runs keep adding up.
void FakePrograms::rules(const Json& list) const { write_file(dir() / "rules.json", list.dump()); }

std::vector<Json> FakePrograms::runs() const {
    std::vector<Json> out;
    // Before the first run there is no log; the stream then yields no lines and the list is empty.
    std::ifstream in(dir() / "runs.jsonl");
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(Json::parse(line));
    return out;
}

std::vector<std::vector<std::string>> FakePrograms::argv_of(const std::string& prog) const {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : runs())
        if (r["prog"] == prog) out.push_back(r["argv"].get<std::vector<std::string>>());
    return out;
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

EnvGuard::EnvGuard(const char* name, const char* value) : name_(name) {
    // Copied, because the setenv below may invalidate the pointer from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

EnvGuard::~EnvGuard() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}
