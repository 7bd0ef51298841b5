#pragma once
// Reads the shell's own state files strictly: one JSON object whose listed
// members are strings (or null where optional), each given at most once;
// other members are checked for form and ignored. Failures read like
// "missing field `deviceId` at line 5 column 1".
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct StringField {
    std::string_view key;
    bool required;
};

// Maps each listed key to its string, or to nothing when it is optional and
// missing or null. `expected` names the record ("struct NativeDeviceIdentity").
std::expected<std::map<std::string, std::optional<std::string>, std::less<>>, std::string>
decode_string_record(std::string_view text, std::string_view expected, std::span<const StringField> fields);
