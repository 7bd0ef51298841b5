/*
 * Turns JSON argument values into C++ values, writes replies back as JSON text, and runs a bound
 * command to its answer. The decoders check the JSON type before they read and return the cause as
 * text, which invalid_args wraps with the key and command name. While a call's arguments are
 * decoded, a DecodingScope publishes its repeated keys in a thread-local pointer that given_twice
 * reads, so both must run on the same thread. The run functions call an ordinary command directly
 * and block on a deferred one until its reply callback fires.
 */
#include "common/command.hpp"
#include "common/json_reader.hpp"
#include "common/utf8.hpp"

#include <array>
#include <cstring>

#include <future>
#include <limits>
#include <utility>

namespace cmd {

// Scalars carry their value into the message and containers only their kind: 5 gives "integer
// `5`", an object just "map".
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
    // An array of byte values that the reader kept compactly.
    case Json::value_t::binary: return "sequence";
    case Json::value_t::discarded: break;
    }
    return "unknown";
}

std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string string_json_text(std::string_view text) {
    // One pass that checks and escapes, written in runs; text that is not
    // UTF-8 takes the general writer, which replaces what is invalid.
    std::string out;
    if (append_json_string(out, text)) return out;
    return json_text(Json(std::string(text)));
}

std::string bytes_json_text(const std::vector<std::uint8_t>& bytes) {
    // Each byte's digits and comma come from a table, written into a buffer
    // sized once.
    static const auto digits = [] {
        std::array<std::array<char, 4>, 256> t{};
        for (unsigned v = 0; v < 256; ++v) {
            std::string d = std::to_string(v) + ",";
            std::copy(d.begin(), d.end(), t[v].begin());
        }
        return t;
    }();
    // Four bytes per value cover the longest entry, "255,", and the two extra hold the brackets.
    // For {7, 42, 255} that is 14 bytes, of which "[7,42,255]" uses 10 and the final resize drops
    // the rest.
    std::string out(bytes.size() * 4 + 2, '\0');
    char* at = out.data();
    *at++ = '[';
    for (const std::uint8_t b : bytes) {
        const auto& d = digits[b];
        const std::size_t n = b >= 100 ? 4 : b >= 10 ? 3 : 2;
        // Copies all four bytes whatever the entry's length, then moves on by the used part only,
        // so the next entry or the bracket overwrites the padding. The last copy still ends inside
        // the buffer.
        std::memcpy(at, d.data(), 4);
        at += n;
    }
    // An empty input wrote no comma; stepping back there would overwrite the opening bracket.
    if (!bytes.empty()) --at;  // the last comma
    *at++ = ']';
    out.resize(static_cast<std::size_t>(at - out.data()));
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
    // For u16, 65535 passes, 65536 and -1 are an "invalid value", and 1.5 or "7" an "invalid
    // type". `out` is written only on success.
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
    // is_number_integer is also true for unsigned values, so those are excluded here and get the
    // range check below.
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

// Integers are accepted too; beyond 2^53 they may be rounded to the nearest double.
Decoded decode_value(const Json& v, double& out) {
    if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
    out = v.get<double>();
    return {};
}

Decoded decode_value(const Json& v, std::vector<std::uint8_t>& out) {
    if (v.is_binary()) {
        out.assign(v.get_binary().begin(), v.get_binary().end());
        return {};
    }
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    out.clear();
    out.reserve(v.size());
    for (const auto& item : v) {
        std::uint16_t byte = 0;
        // The unsigned test comes first so that get only runs on a non-negative integer. 256 and
        // -1 then report an invalid value, "a" or 1.5 an invalid type.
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
    // Arrays of byte values may have been kept compactly; the command sees
    // them as the numbers the page sent.
    out = json_reader::expand_bytes(v);
    return {};
}

// Each member must be a string, so a null or a number fails the whole map. On such a failure `out`
// keeps the entries decoded before it.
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

// ---- fields given twice ----------------------------------------------------

namespace {
thread_local const json_reader::RepeatedKeys* CURRENT_REPEATED = nullptr;
}  // namespace

// Saves the pointer that was set before, so scopes can nest; a call without repeated keys hides
// the outer call's for as long as it lasts.
DecodingScope::DecodingScope(const Call& call) : outer_(std::exchange(CURRENT_REPEATED, call.repeated)) {}

DecodingScope::~DecodingScope() { CURRENT_REPEATED = outer_; }

bool given_twice(const Json& object, std::string_view key) {
    const json_reader::RepeatedKeys* repeated = CURRENT_REPEATED;
    const auto* members = object.get_ptr<const Json::object_t*>();
    if (!repeated || !members) return false;
    // Lookup goes by the address of the object's member storage, not by its content. The caller
    // must therefore pass the parsed object itself, since a copy lives at another address and
    // would not be found.
    const auto it = repeated->find(members);
    return it != repeated->end() && it->second.contains(std::string(key));
}

namespace {
// The callback refers to the promise on this stack frame, which stays alive because get blocks
// until the answer is set. An answer given before `start` returns works as well, and a second one
// would make set_value throw.
template <typename Out, typename Start>
Out wait_for_answer(Start start) {
    std::promise<Out> answer;
    auto future = answer.get_future();
    start([&answer](Out out) { answer.set_value(std::move(out)); });
    return future.get();
}
}  // namespace

// A deferred command holds the calling thread until it answers, so its answer must not depend on
// work queued for that same thread. Arguments that fail to decode arrive through the same reply
// callback, so they end the wait too.
Reply run(const Command& c, const Call& call) {
    if (c.mode != Mode::Deferred) return c.run(call, keys_of(c));
    return wait_for_answer<Reply>([&](std::function<void(Reply)> reply) { c.start(call, keys_of(c), std::move(reply)); });
}

TextReply run_text(const Command& c, const Call& call) {
    if (c.mode != Mode::Deferred) return c.run_text(call, keys_of(c));
    return wait_for_answer<TextReply>(
        [&](std::function<void(TextReply)> reply) { c.start_text(call, keys_of(c), std::move(reply)); });
}

}  // namespace cmd
