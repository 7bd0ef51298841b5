#pragma once
// Commands are plain functions over plain records:
//
//   std::expected<std::vector<NativeFileEntry>, std::string>
//   native_list_directory(const std::string& path);
//
// and a command table binds each to its name and argument keys:
//
//   cmd::command<native_list_directory>("native_list_directory", "path")
//
// The binding decodes each argument by its key, in parameter order (the first
// failure wins), runs the function and turns its record into JSON. A function
// whose first parameter is `fw::App&` receives the application handle.
#include "common/json.hpp"
#include "common/json_reader.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace fw { class App; }

namespace cmd {

using Reply = std::expected<Json, std::string>;
// A reply as it goes to the page: JSON text, or the error message.
using TextReply = std::expected<std::string, std::string>;

// JSON text of a reply value; invalid UTF-8 in strings becomes U+FFFD.
std::string json_text(const Json& value);
// JSON text of a string reply, the same as json_text gives, in one pass.
std::string string_json_text(std::string_view text);
// JSON text of bytes: an array of numbers, written without building one JSON
// value per byte.
std::string bytes_json_text(const std::vector<std::uint8_t>& bytes);

// One call as the channel hands it over. `args` is null when the page sent a
// raw bytes payload instead of an argument object; arrays of byte values in
// it may be binary values (json_reader::Options::compact_byte_arrays).
// `repeated` holds the keys that the page gave twice in an object of `args`,
// when known: the value keeps only the last of them.
struct Call {
    std::string_view name;
    const Json* args;
    fw::App* app;
    const json_reader::RepeatedKeys* repeated = nullptr;
};

enum class Mode {
    Sync,       // runs where the call arrives (the GUI thread)
    Async,      // runs on the shared worker pool
    OwnThread,  // runs on a thread of its own: it may wait for minutes
    Deferred,   // starts where the call arrives and answers later, from where it likes
};

// How a deferred command answers; called exactly once, from any thread.
template <typename R>
using Done = std::function<void(std::expected<R, std::string>)>;

struct Command {
    std::string_view name;
    Mode mode = Mode::Sync;
    std::array<std::string_view, 8> keys{};
    // Every mode but Deferred.
    Reply (*run)(const Call&, std::span<const std::string_view> keys) = nullptr;
    TextReply (*run_text)(const Call&, std::span<const std::string_view> keys) = nullptr;
    // Deferred only.
    void (*start)(const Call&, std::span<const std::string_view> keys, std::function<void(Reply)> reply) = nullptr;
    void (*start_text)(const Call&, std::span<const std::string_view> keys,
                       std::function<void(TextReply)> reply) = nullptr;
};

// ---- value decoding ------------------------------------------------------
// Each returns the JSON reader's cause ("invalid type: integer `5`, expected a
// string") on failure. Records add their own overload of decode_value beside
// their type (found by argument-dependent lookup), usually via RecordReader.

std::string describe(const Json& v);  // "integer `5`", "null", "map", ...
std::string invalid_type(const Json& v, std::string_view expected);

using Decoded = std::expected<void, std::string>;

Decoded decode_value(const Json& v, std::string& out);
Decoded decode_value(const Json& v, bool& out);
Decoded decode_value(const Json& v, std::uint16_t& out);
Decoded decode_value(const Json& v, std::uint32_t& out);
Decoded decode_value(const Json& v, std::uint64_t& out);
Decoded decode_value(const Json& v, std::int64_t& out);
Decoded decode_value(const Json& v, double& out);
Decoded decode_value(const Json& v, std::vector<std::uint8_t>& out);
Decoded decode_value(const Json& v, Json& out);
Decoded decode_value(const Json& v, std::map<std::string, std::string>& out);

template <typename T>
Decoded decode_value(const Json& v, std::vector<T>& out);
template <typename A, typename B>
Decoded decode_value(const Json& v, std::pair<A, B>& out);
template <typename T>
Decoded decode_value(const Json& v, std::optional<T>& out);

template <typename T>
Decoded decode_value(const Json& v, std::vector<T>& out) {
    if (v.is_binary()) {
        // An array of byte values, kept compactly by the reader.
        out.clear();
        out.reserve(v.get_binary().size());
        for (const std::uint8_t b : v.get_binary()) {
            T value{};
            if (auto r = decode_value(Json(b), value); !r) return r;
            out.push_back(std::move(value));
        }
        return {};
    }
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    out.clear();
    out.reserve(v.size());
    for (const auto& item : v) {
        T value{};
        if (auto r = decode_value(item, value); !r) return r;
        out.push_back(std::move(value));
    }
    return {};
}

// A pair is written as a two-element array: ["name", ["a", "b"]].
template <typename A, typename B>
Decoded decode_value(const Json& v, std::pair<A, B>& out) {
    if (v.is_binary()) return decode_value(json_reader::expand_bytes(v), out);
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a tuple of size 2"));
    if (v.size() != 2)
        return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected a tuple of size 2");
    if (auto r = decode_value(v[0], out.first); !r) return r;
    return decode_value(v[1], out.second);
}

template <typename T>
Decoded decode_value(const Json& v, std::optional<T>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    T value{};
    if (auto r = decode_value(v, value); !r) return r;
    out = std::move(value);
    return {};
}

template <typename T>
struct is_optional_arg : std::false_type {};
template <typename T>
struct is_optional_arg<std::optional<T>> : std::true_type {};

// Whether `key` was given more than once in `object`, a member of the
// arguments of the call being decoded on this thread. Parsing keeps only the
// last of such members, which suits the argument object and maps; a record
// must refuse them, and asks here. Always false outside a call's decoding.
bool given_twice(const Json& object, std::string_view key);

// Reads the fields of a record argument in declaration order, from an object
// (by key; a missing required field fails, so does a field given twice;
// other keys are ignored) or from an array holding exactly the field values
// in order.
//   RecordReader r(v, "struct ImapAccountArgs", 4);
//   r.field("host", out.host).field("port", out.port)...;
//   return r.result();
class RecordReader {
public:
    RecordReader(const Json& v, std::string_view record, std::size_t field_count)
        : plain_(v.is_binary() ? json_reader::expand_bytes(v) : Json()), v_(v.is_binary() ? plain_ : v),
          record_(record), field_count_(field_count) {
        if (!v_.is_object() && !v_.is_array()) error_ = invalid_type(v, record);
    }
    template <typename T>
    RecordReader& field(std::string_view key, T& out) {
        if (error_) return *this;
        const Json* item = nullptr;
        if (v_.is_array()) {
            if (index_ >= v_.size()) {
                error_ = "invalid length " + std::to_string(index_) + ", expected " + std::string(record_) + " with " +
                         std::to_string(field_count_) + " elements";
                return *this;
            }
            item = &v_[index_++];
        } else if (auto it = v_.find(key); it != v_.end()) {
            if (given_twice(v_, key)) {
                error_ = "duplicate field `" + std::string(key) + "`";
                return *this;
            }
            item = &*it;
        }
        if (!item) {
            if constexpr (is_optional_arg<T>::value) out.reset();
            else error_ = "missing field `" + std::string(key) + "`";
            return *this;
        }
        if (auto r = decode_value(*item, out); !r) error_ = r.error();
        return *this;
    }
    Decoded result() const {
        if (error_) return std::unexpected(*error_);
        if (v_.is_array() && v_.size() > field_count_)
            return std::unexpected("invalid length " + std::to_string(v_.size()) + ", expected fewer elements in array");
        return {};
    }

private:
    Json plain_;  // a record given as an array of byte values, as plain numbers
    const Json& v_;
    std::string_view record_;
    std::size_t field_count_;
    std::size_t index_ = 0;
    std::optional<std::string> error_;
};

// Makes a call's repeated keys known to given_twice while its arguments are
// decoded on this thread.
class DecodingScope {
public:
    explicit DecodingScope(const Call& call);
    ~DecodingScope();
    DecodingScope(const DecodingScope&) = delete;
    DecodingScope& operator=(const DecodingScope&) = delete;

private:
    const json_reader::RepeatedKeys* outer_;
};

// ---- argument decoding ---------------------------------------------------

std::string invalid_args(const Call& call, std::string_view key, std::string_view cause);

template <typename T>
std::expected<T, std::string> decode_arg(const Call& call, std::string_view key) {
    if (!call.args)
        return std::unexpected(invalid_args(call, key,
            "command " + std::string(call.name) + " expected a value for key " + std::string(key) +
            " but the IPC call used a bytes payload"));
    T value{};
    const auto it = call.args->is_object() ? call.args->find(key) : call.args->end();
    if (it == call.args->end()) {
        if constexpr (is_optional_arg<T>::value) return value;
        return std::unexpected(invalid_args(call, key,
            "command " + std::string(call.name) + " missing required key " + std::string(key)));
    }
    if (auto r = decode_value(*it, value); !r) return std::unexpected(invalid_args(call, key, r.error()));
    return value;
}

// ---- binding ---------------------------------------------------------------

template <typename F>
struct signature;
template <typename R, typename... A>
struct signature<std::expected<R, std::string> (*)(A...)> {
    using result = R;
    using params = std::tuple<A...>;
};

template <typename P>
using arg_value = std::remove_cvref_t<P>;

template <typename Params, std::size_t Skip, std::size_t... I>
auto decode_all([[maybe_unused]] const Call& call, [[maybe_unused]] std::span<const std::string_view> keys,
                std::index_sequence<I...>)
    -> std::expected<std::tuple<arg_value<std::tuple_element_t<I + Skip, Params>>...>, std::string> {
    std::tuple<arg_value<std::tuple_element_t<I + Skip, Params>>...> values;
    std::optional<std::string> error;
    DecodingScope scope(call);
    // Decode in parameter order; stop at the first failure.
    ([&] {
        if (error) return;
        auto r = decode_arg<arg_value<std::tuple_element_t<I + Skip, Params>>>(call, keys[I]);
        if (r) std::get<I>(values) = std::move(*r);
        else error = std::move(r.error());
    }(), ...);
    if (error) return std::unexpected(std::move(*error));
    return values;
}

template <typename R>
Reply to_reply(std::expected<R, std::string>&& r) {
    if (!r) return std::unexpected(std::move(r.error()));
    if constexpr (std::is_void_v<R>) return Json(nullptr);
    else return Json(std::move(*r));
}

template <typename R>
TextReply to_text_reply(std::expected<R, std::string>&& r) {
    if (!r) return std::unexpected(std::move(r.error()));
    if constexpr (std::is_void_v<R>) return std::string("null");
    else if constexpr (std::is_same_v<R, std::vector<std::uint8_t>>) return bytes_json_text(*r);
    else if constexpr (std::is_same_v<R, std::string>) return string_json_text(*r);
    else return json_text(Json(std::move(*r)));
}

// Whether a command function takes the application handle first.
template <typename Params>
constexpr bool takes_app_v = [] {
    if constexpr (std::tuple_size_v<Params> == 0) return false;
    else return std::is_same_v<std::tuple_element_t<0, Params>, fw::App&>;
}();

template <auto Fn, bool AsText>
auto run_bound(const Call& call, std::span<const std::string_view> keys) {
    using Params = typename signature<decltype(Fn)>::params;
    constexpr std::size_t n = std::tuple_size_v<Params>;
    constexpr bool takes_app = takes_app_v<Params>;
    constexpr std::size_t skip = takes_app ? 1 : 0;
    using Out = std::conditional_t<AsText, TextReply, Reply>;
    auto decoded = decode_all<Params, skip>(call, keys, std::make_index_sequence<n - skip>{});
    if (!decoded) return Out(std::unexpected(std::move(decoded.error())));
    return std::apply([&](auto&... a) -> Out {
        auto result = [&] {
            if constexpr (takes_app) return Fn(*call.app, a...);
            else return Fn(a...);
        }();
        if constexpr (AsText) return to_text_reply(std::move(result));
        else return to_reply(std::move(result));
    }, *decoded);
}

template <auto Fn, typename... Keys>
constexpr Command command(std::string_view name, Keys... keys) {
    using Params = typename signature<decltype(Fn)>::params;
    static_assert(sizeof...(Keys) == std::tuple_size_v<Params> - (takes_app_v<Params> ? 1 : 0),
                  "one key per argument");
    return Command{name, Mode::Sync, {std::string_view(keys)...}, &run_bound<Fn, false>, &run_bound<Fn, true>};
}

template <auto Fn, typename... Keys>
constexpr Command async_command(std::string_view name, Keys... keys) {
    Command c = command<Fn>(name, keys...);
    c.mode = Mode::Async;
    return c;
}

template <auto Fn, typename... Keys>
constexpr Command own_thread_command(std::string_view name, Keys... keys) {
    Command c = command<Fn>(name, keys...);
    c.mode = Mode::OwnThread;
    return c;
}

// A deferred command's function takes its completion first and returns at
// once; the decoded arguments live only until it returns.
//   void native_dav_request(cmd::Done<NativeHttpResponse> done, const std::string& method, ...);
template <typename F>
struct deferred_signature;
template <typename R, typename... A>
struct deferred_signature<void (*)(Done<R>, A...)> {
    using result = R;
    using params = std::tuple<A...>;
};

template <auto Fn, bool AsText>
void start_bound(const Call& call, std::span<const std::string_view> keys,
                 std::function<void(std::conditional_t<AsText, TextReply, Reply>)> reply) {
    using Sig = deferred_signature<decltype(Fn)>;
    using Params = typename Sig::params;
    auto decoded = decode_all<Params, 0>(call, keys, std::make_index_sequence<std::tuple_size_v<Params>>{});
    if (!decoded) {
        reply(std::unexpected(std::move(decoded.error())));
        return;
    }
    Done<typename Sig::result> done = [reply = std::move(reply)](std::expected<typename Sig::result, std::string> r) {
        if constexpr (AsText) reply(to_text_reply(std::move(r)));
        else reply(to_reply(std::move(r)));
    };
    std::apply([&](auto&... a) { Fn(std::move(done), a...); }, *decoded);
}

template <auto Fn, typename... Keys>
constexpr Command deferred_command(std::string_view name, Keys... keys) {
    using Params = typename deferred_signature<decltype(Fn)>::params;
    static_assert(sizeof...(Keys) == std::tuple_size_v<Params>, "one key per argument");
    Command c{name, Mode::Deferred, {std::string_view(keys)...}};
    c.start = &start_bound<Fn, false>;
    c.start_text = &start_bound<Fn, true>;
    return c;
}

inline std::span<const std::string_view> keys_of(const Command& c) {
    std::size_t count = 0;
    while (count < c.keys.size() && !c.keys[count].empty()) ++count;
    return std::span(c.keys.data(), count);
}

// Runs a bound command to its end: decodes the call's arguments, calls the
// function and, for a deferred one, waits for its answer.
Reply run(const Command& c, const Call& call);
// The same, with the result already written as JSON text for the page.
TextReply run_text(const Command& c, const Call& call);

}  // namespace cmd
