#pragma once
// Shared by the TLS and SMTP suites: a throw-away test CA trusted through
// SSL_CERT_FILE, and fixture servers started as child processes.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Makes the CA and certificates (tests/fixtures/tls-ca/make-ca.sh) in a fresh
// temporary directory once per process, points SSL_CERT_FILE at the CA and
// SSL_CERT_DIR at an empty directory, and returns the directory.
const std::string& test_ca_dir();

// A fixture server started with /usr/bin/python3. It must print "PORT <n>" on
// its first line; it is stopped when this object goes (and exits by itself when
// its standard input closes, should the test die).
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> argv);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::uint16_t port() const { return port_; }
    // Reads one more line the server printed on standard output; "" at EOF or
    // when nothing complete arrives within the time-out.
    std::string read_line(int timeout_ms = 10'000);

private:
    int pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    std::uint16_t port_ = 0;
};

std::string fixture(const std::string& relative);  // path under tests/fixtures/
std::string read_file(const std::string& path);

}  // namespace testsupport
