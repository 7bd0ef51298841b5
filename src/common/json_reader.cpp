#include "common/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace json_reader {

namespace {

using Members = Json::object_t::Container;

// Objects this small are searched for a repeated key; larger ones keep an
// index, so that a hostile object of many members costs linear time.
constexpr std::size_t SCAN_LIMIT = 16;

// Builds the value from the parser's events, holding the open containers on
// a stack of its own. An object's members gather in its frame and become the
// object at its end, in one allocation: growing the object itself would copy
// every member each time (its member type cannot be moved without risk of
// throwing), and a copy leaves the storage that the repeated keys name.
class Builder {
public:
    explicit Builder(Options options) : options_(options) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) {
        if (!stack_.empty()) {
            Frame& top = stack_.back();
            if (top.bytes && v <= 255) {
                top.pending.push_back(static_cast<std::uint8_t>(v));
                return true;
            }
        }
        return put(Json(v));
    }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return put(Json(v)); }
    // The lexer clears its buffer before the next token, so the text can be taken.
    bool string(Json::string_t& v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }

    bool start_object(std::size_t) { return open(true, false); }
    bool key(Json::string_t& k) {
        Frame& top = stack_.back();
        auto& members = top.members;
        if (top.index.empty() && members.size() >= SCAN_LIMIT)
            for (std::size_t i = 0; i < members.size(); ++i) top.index.emplace(members[i].first, i);
        std::optional<std::size_t> at;
        if (!top.index.empty()) {
            if (auto it = top.index.find(k); it != top.index.end()) at = it->second;
        } else {
            for (std::size_t i = 0; i < members.size() && !at; ++i)
                if (members[i].first == k) at = i;
        }
        if (at) {
            if (options_.repeated_keys) top.repeated.insert(k);
        } else {
            // A repeated key keeps its first place and takes the last value.
            at = members.size();
            if (!top.index.empty()) top.index.emplace(k, *at);
            members.emplace_back(std::move(k), Json());
        }
        slot_ = &members[*at].second;
        return true;
    }
    bool end_object() {
        Frame& top = stack_.back();
        Json object = Json::object();
        auto* storage = object.get_ptr<Json::object_t*>();
        Members& members = *storage;
        members.reserve(top.members.size());
        for (auto& [k, v] : top.members) members.emplace_back(std::move(k), std::move(v));
        if (options_.repeated_keys) {
            // Storage of a value that a repeated key replaced may be reused:
            // what is noted for it is always this object's.
            if (top.repeated.empty()) options_.repeated_keys->erase(storage);
            else (*options_.repeated_keys)[storage] = std::move(top.repeated);
        }
        *top.value = std::move(object);
        return close();
    }
    bool start_array(std::size_t) { return open(false, options_.compact_byte_arrays); }
    bool end_array() {
        Frame& top = stack_.back();
        if (top.bytes && !top.pending.empty()) *top.value = Json::binary(std::move(top.pending));
        return close();
    }

    bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
        // "[json.exception.parse_error.101] parse error at ...: syntax error ..."
        std::string_view what = e.what();
        if (const auto end = what.find("] "); what.starts_with("[json.exception") && end != std::string_view::npos)
            what.remove_prefix(end + 2);
        error_ = {std::string(what), false};
        return false;
    }

    const Error& error() const { return error_; }
    Json take() { return std::move(root_); }

private:
    struct Frame {
        Json* value;
        bool object;
        bool bytes;  // an array that has held byte values only, kept in `pending`
        std::vector<std::uint8_t> pending;
        // An object's members so far, the positions of a large one's, and
        // the keys it was given more than once.
        std::vector<std::pair<std::string, Json>> members;
        std::unordered_map<std::string, std::size_t> index;
        std::unordered_set<std::string> repeated;
    };
    // Open frames point into the members of the frames below them, which
    // must stay where they are as the stack grows.
    static_assert(std::is_nothrow_move_constructible_v<Frame>);

    // The place of the next value: the root, a new element or the member
    // named by the last key.
    Json* place() {
        if (stack_.empty()) return &root_;
        Frame& top = stack_.back();
        if (top.object) return slot_;
        if (top.bytes) {
            // Not a byte after all: what was kept so far becomes numbers.
            top.bytes = false;
            top.value->get_ptr<Json::array_t*>()->reserve(top.pending.size() + 1);
            for (std::uint8_t b : top.pending) top.value->push_back(Json(b));
            top.pending = {};
        }
        top.value->push_back(Json());
        return &top.value->back();
    }

    bool put(Json&& v) {
        *place() = std::move(v);
        return true;
    }

    bool open(bool object, bool bytes) {
        if (stack_.size() >= MAX_DEPTH) {
            error_ = {"nested deeper than " + std::to_string(MAX_DEPTH) + " levels", true};
            return false;
        }
        Json* at = place();
        // An object is made at its end; until then its place holds null.
        *at = object ? Json() : Json::array();
        stack_.push_back(Frame{at, object, bytes, {}, {}, {}, {}});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    Options options_;
    Json root_;
    std::vector<Frame> stack_;
    Json* slot_ = nullptr;
    Error error_;
};

template <typename Parse>
std::expected<Json, Error> read_with(Parse&& parse, Options options) {
    Builder builder(options);
    bool ok = false;
    try {
        ok = parse(builder);
    } catch (const std::exception& e) {
        // The parser reports through the builder; only a failed allocation
        // (or a failing stream) gets here.
        return std::unexpected(Error{std::string("cannot read JSON: ") + e.what()});
    }
    if (!ok) return std::unexpected(builder.error().text.empty() ? Error{"invalid JSON"} : builder.error());
    return builder.take();
}

}  // namespace

std::expected<Json, Error> read(std::string_view text, Options options) {
    return read_with([&](Builder& b) { return Json::sax_parse(text.begin(), text.end(), &b); }, options);
}

std::expected<Json, Error> read(std::istream& in, Options options) {
    return read_with([&](Builder& b) { return Json::sax_parse(in, &b); }, options);
}

Json expand_bytes(const Json& value) {
    // The reader bounds the depth, so this recursion is bounded too.
    if (value.is_binary()) {
        Json out = Json::array();
        for (std::uint8_t b : value.get_binary()) out.push_back(Json(b));
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(expand_bytes(item));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        Members& members = *out.get_ptr<Json::object_t*>();
        for (const auto& [k, item] : value.items()) members.emplace_back(k, expand_bytes(item));
        return out;
    }
    return value;
}

}  // namespace json_reader
