#include "common/command.hpp"

#include <limits>

namespace cmd {

std::string describe(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + Json(v).dump() + "`";
    case Json::value_t::string: return "string " + Json(v).dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
    }
    return "unknown";
}

std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string bytes_json_text(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve(bytes.size() * 4 + 2);
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        const unsigned v = bytes[i];
        if (v >= 100) out += static_cast<char>('0' + v / 100);
        if (v >= 10) out += static_cast<char>('0' + v / 10 % 10);
        out += static_cast<char>('0' + v % 10);
    }
    out += ']';
    return out;
}

std::string invalid_type(const Json& v, std::string_view expected) {
    return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

std::string invalid_args(const Call& call, std::string_view key, std::string_view cause) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(call.name) + "`: " +
           std::string(cause);
}

Decoded decode_value(const Json& v, std::string& out) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    out = v.get_ref<const std::string&>();
    return {};
}

Decoded decode_value(const Json& v, bool& out) {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
    out = v.get<bool>();
    return {};
}

namespace {
// Whole numbers only; a float, a negative or an oversized value is refused
// rather than truncated or wrapped.
template <typename T>
Decoded decode_unsigned(const Json& v, T& out, std::string_view expected) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::numeric_limits<T>::max())
            return std::unexpected("invalid value: " + describe(v) + ", expected " + std::string(expected));
        out = static_cast<T>(u);
        return {};
    }
    if (v.is_number_integer())  // nlohmann keeps non-negative integers unsigned
        return std::unexpected("invalid value: " + describe(v) + ", expected " + std::string(expected));
    return std::unexpected(invalid_type(v, expected));
}
}  // namespace

Decoded decode_value(const Json& v, std::uint16_t& out) { return decode_unsigned(v, out, "u16"); }
Decoded decode_value(const Json& v, std::uint32_t& out) { return decode_unsigned(v, out, "u32"); }
Decoded decode_value(const Json& v, std::uint64_t& out) { return decode_unsigned(v, out, "u64"); }

Decoded decode_value(const Json& v, std::int64_t& out) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        out = v.get<std::int64_t>();
        return {};
    }
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected("invalid value: " + describe(v) + ", expected i64");
        out = static_cast<std::int64_t>(u);
        return {};
    }
    return std::unexpected(invalid_type(v, "i64"));
}

Decoded decode_value(const Json& v, double& out) {
    if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
    out = v.get<double>();
    return {};
}

Decoded decode_value(const Json& v, std::vector<std::uint8_t>& out) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    out.clear();
    out.reserve(v.size());
    for (const auto& item : v) {
        std::uint16_t byte = 0;
        if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) {
            if (item.is_number_integer())
                return std::unexpected("invalid value: " + describe(item) + ", expected u8");
            return std::unexpected(invalid_type(item, "u8"));
        }
        byte = static_cast<std::uint16_t>(item.get<std::uint64_t>());
        out.push_back(static_cast<std::uint8_t>(byte));
    }
    return {};
}

Decoded decode_value(const Json& v, Json& out) {
    out = v;
    return {};
}

Decoded decode_value(const Json& v, std::map<std::string, std::string>& out) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
    out.clear();
    for (const auto& [k, item] : v.items()) {
        std::string s;
        if (auto r = decode_value(item, s); !r) return r;
        out[k] = std::move(s);
    }
    return {};
}

}  // namespace cmd
