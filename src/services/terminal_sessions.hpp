#pragma once
// Shell sessions on pseudo-terminals, one reader thread each; the page polls
// for output.
#include "common/json.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

struct NativeTerminalInfo {
    std::string sessionId;
    std::string shell;
};
ORLINDE_RECORD(NativeTerminalInfo, sessionId, shell)

struct NativeTerminalOutput {
    std::string output;
};
ORLINDE_RECORD(NativeTerminalOutput, output)

std::expected<NativeTerminalInfo, std::string> native_terminal_start(const std::optional<std::string>& cwd,
                                                                     const std::optional<std::uint16_t>& cols,
                                                                     const std::optional<std::uint16_t>& rows);
std::expected<void, std::string> native_terminal_write(const std::string& sessionId, const std::string& data);
std::expected<NativeTerminalOutput, std::string> native_terminal_drain(const std::string& sessionId);
std::expected<void, std::string> native_terminal_resize(const std::string& sessionId, const std::uint16_t& cols,
                                                        const std::uint16_t& rows);
std::expected<void, std::string> native_terminal_stop(const std::string& sessionId);

// Stops every live session as native_terminal_stop does, the shells side by
// side (about 200 ms in all); for the end of the program.
void stop_all_terminal_sessions();
