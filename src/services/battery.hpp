#pragma once
// The machine's first battery, read from the kernel's power-supply class.
#include "common/json.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

struct NativeBatteryInfo {
    bool present = false;
    std::optional<std::uint8_t> percentage;
    bool charging = false;
};
ORLINDE_RECORD(NativeBatteryInfo, present, percentage, charging)

inline constexpr const char* POWER_SUPPLY_ROOT = "/sys/class/power_supply";

// Reads the batteries under `root` (a power-supply class directory).
NativeBatteryInfo battery_info_from(const std::filesystem::path& root);

std::expected<NativeBatteryInfo, std::string> native_get_battery_info();
