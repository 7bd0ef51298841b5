#pragma once
// Shared by the suites that talk to real servers started by the tests
// themselves: fixture paths, a throw-away test CA trusted through
// SSL_CERT_FILE, and fixture programs run as child processes.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

std::string fixture(const std::string& relative);  // path under tests/fixtures/
// The whole file; throws when it cannot be read.
std::string read_file(const std::string& path);
// A fresh directory "/tmp/<prefix>-XXXXXX".
std::string make_temp_dir(const char* prefix);
// Throws "<what> is missing: <path>" when the path does not exist.
void require_file(const std::string& path, const std::string& what);

// The test CA (tests/fixtures/tls-ca/make-ca.sh) in a fresh temporary
// directory, made once per process; SSL_CERT_FILE names its CA and
// SSL_CERT_DIR an empty directory. Answers the directory.
const std::string& test_ca_dir();

// A fixture program (usually run with /usr/bin/python3) that prints one
// line when it is ready: "PORT <n>", or a JSON record for one that serves on
// several ports. Its standard input stays open until this object goes;
// closing it ends the program even if the test dies. Throws when the program
// cannot start or says nothing.
class FixtureProcess {
public:
    explicit FixtureProcess(std::vector<std::string> argv);
    ~FixtureProcess();
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;

    const std::string& ready_line() const { return ready_line_; }
    // The <n> of "PORT <n>"; 0 for another ready line.
    std::uint16_t port() const { return port_; }
    // One more line of its standard output; "" when none arrives in time.
    std::string read_line(int timeout_ms = 10'000);
    // Writes one line to its standard input.
    void send_control(const std::string& line);

private:
    int pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    std::string ready_line_;
    std::uint16_t port_ = 0;
    std::string pending_;
};

}  // namespace testsupport
