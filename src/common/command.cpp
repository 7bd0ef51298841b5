#include "common/command.hpp"

#include <limits>
#include <unordered_map>
#include <unordered_set>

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

// ---- fields given twice ----------------------------------------------------

// For each object of a call's arguments, the keys its text gives more than
// once. Built on first use by reading the text again beside the tree parsed
// from it: every member of the tree is the last of its key, so the walk
// follows the tree where the text does, and a member that a later one of the
// same key replaced is walked without a counterpart (its findings, if it had
// a counterpart, are dropped when the later member is walked).
struct DecodingScope::Index : nlohmann::json_sax<Json> {
    const Json* root;
    std::string_view text;
    bool built = false;
    std::unordered_map<const Json*, std::unordered_set<std::string>> twice;

    struct Frame {
        const Json* node;  // its counterpart in the tree, or null
        bool object;
        std::size_t index = 0;         // arrays: the next element
        const Json* member = nullptr;  // objects: the counterpart of the member being read
        std::unordered_set<std::string> keys;
    };
    std::vector<Frame> frames;
    bool root_taken = false;

    Index(const Json* root, std::string_view text) : root(root), text(text) {}

    void build() {
        built = true;
        if (root && !text.empty()) Json::sax_parse(text.begin(), text.end(), this);
        frames.clear();
    }

    // The counterpart of the value that starts now.
    const Json* next_node() {
        if (frames.empty()) return std::exchange(root_taken, true) ? nullptr : root;
        Frame& f = frames.back();
        if (f.object) return std::exchange(f.member, nullptr);
        const std::size_t i = f.index++;
        return f.node && i < f.node->size() ? &(*f.node)[i] : nullptr;
    }
    bool value() {
        next_node();
        return true;
    }
    bool open(bool object) {
        const Json* node = next_node();
        if (node && (object ? !node->is_object() : !node->is_array())) node = nullptr;
        if (node && object) twice.erase(node);
        frames.push_back({node, object});
        return true;
    }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override {
        frames.pop_back();
        return true;
    }
    bool end_array() override {
        frames.pop_back();
        return true;
    }
    bool key(string_t& key) override {
        Frame& f = frames.back();
        if (!f.node) return true;
        if (!f.keys.insert(key).second) twice[f.node].insert(key);
        const auto it = f.node->find(key);
        f.member = it == f.node->end() ? nullptr : &*it;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

namespace {
thread_local DecodingScope::Index* CURRENT_INDEX = nullptr;
}  // namespace

DecodingScope::DecodingScope(const Call& call)
    : index_(std::make_unique<Index>(call.args, call.text)), outer_(std::exchange(CURRENT_INDEX, index_.get())) {}

DecodingScope::~DecodingScope() { CURRENT_INDEX = outer_; }

bool given_twice(const Json& object, std::string_view key) {
    DecodingScope::Index* index = CURRENT_INDEX;
    if (!index) return false;
    if (!index->built) index->build();
    const auto it = index->twice.find(&object);
    return it != index->twice.end() && it->second.contains(std::string(key));
}

}  // namespace cmd
