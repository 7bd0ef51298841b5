#pragma once
// The TLS and SMTP suites use the shared fixture support under the names
// they were written with.
#include "support/fixture_process.hpp"

namespace testsupport {
using ServerProcess = FixtureProcess;
}  // namespace testsupport
