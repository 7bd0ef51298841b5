#pragma once
// Where and as whom the program runs, and whether the frontend works in
// local or server mode.
#include "common/json.hpp"

#include <expected>
#include <optional>
#include <string>

struct NativeRuntimeContext {
    std::optional<std::string> homeDirectory;
    std::string platform;
    std::optional<std::string> hostname;
    std::optional<std::string> userName;
    std::string shellMode;  // "local" or "server"
};
ORLINDE_RECORD(NativeRuntimeContext, homeDirectory, platform, hostname, userName, shellMode)

// HOSTNAME, else COMPUTERNAME, trimmed; none when blank. No system call:
// the frontend shows what the session's environment says.
std::optional<std::string> read_hostname();

// "local" or "server", from OW_LOCAL_MODE or else the mode file.
std::string shell_mode();

std::expected<NativeRuntimeContext, std::string> native_get_runtime_context();
