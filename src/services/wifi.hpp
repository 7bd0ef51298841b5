#pragma once
// Wi-Fi through NetworkManager's command-line client in its terse mode.
#include "common/json.hpp"
#include "common/process.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct NativeWifiNetwork {
    std::string ssid;
    std::uint8_t signal = 0;
    std::string security;
    bool active = false;
    bool saved = false;
};
ORLINDE_RECORD(NativeWifiNetwork, ssid, signal, security, active, saved)

struct NativeWifiStatus {
    bool available = false;
    bool enabled = false;
    bool connected = false;
    std::optional<std::string> ssid;
};
ORLINDE_RECORD(NativeWifiStatus, available, enabled, connected, ssid)

// The fields of one terse line: ":" separates, "\" escapes the next character.
std::vector<std::string> nmcli_split(std::string_view line);
// The message for a failed nmcli run.
std::string nmcli_error(const ProcessOutput& run);

std::expected<std::vector<NativeWifiNetwork>, std::string> native_wifi_scan();
std::expected<NativeWifiStatus, std::string> native_wifi_status();
std::expected<void, std::string> native_wifi_connect(const std::string& ssid,
                                                     const std::optional<std::string>& password,
                                                     const std::optional<std::string>& security);
