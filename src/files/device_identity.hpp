#pragma once
// The identity this machine presents to a workspace server: created once in
// the state directory and from then on returned unchanged.
#include "common/json.hpp"

#include <expected>
#include <optional>
#include <string>

struct NativeDeviceIdentity {
    std::string deviceId;
    std::string platform;
    std::optional<std::string> hostname;
};
ORLINDE_RECORD(NativeDeviceIdentity, deviceId, platform, hostname)

// The identity file's exact bytes.
std::string device_identity_file_text(const NativeDeviceIdentity& identity);

// Strict decoding of the identity file (duplicate members are an error).
std::expected<NativeDeviceIdentity, std::string> decode_device_identity(std::string_view text);

std::expected<NativeDeviceIdentity, std::string> native_get_or_create_device_identity();
