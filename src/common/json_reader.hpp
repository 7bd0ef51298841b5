#pragma once
// JSON that comes from outside the process: command arguments, bridge posts,
// state files. Writing, copying and comparing a JSON value recurse once per
// level of nesting, so a value nested deep enough would overflow the stack;
// the reader refuses such text before any value exists. It reads in one pass
// without recursion, and objects with many members cost linear time.
#include "common/json.hpp"

#include <cstddef>
#include <expected>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace json_reader {

// Far deeper than any record or message the program exchanges.
inline constexpr std::size_t MAX_DEPTH = 256;

// For each object that was given a key more than once (by its storage, which
// stays where it is while the value moves), those keys. The value keeps the
// last of such members; a reader that must refuse them asks here.
using RepeatedKeys = std::unordered_map<const Json::object_t*, std::unordered_set<std::string>>;

struct Options {
    // Arrays whose every element is a whole number from 0 to 255 become
    // binary values, one byte an element instead of one JSON value each: a
    // file's bytes travel as such an array. Readers of the value must then
    // treat a binary value as the array it stands for (see expand_bytes).
    bool compact_byte_arrays = false;
    // Where to note the keys given twice, if anywhere.
    RepeatedKeys* repeated_keys = nullptr;
};

struct Error {
    // "nested deeper than 256 levels", or the syntax error ("parse error at
    // line 1, column 3: syntax error while parsing value - ...").
    std::string text;
    bool too_deep = false;
};

std::expected<Json, Error> read(std::string_view text, Options options = {});
std::expected<Json, Error> read(std::istream& in, Options options = {});

// The value with every binary value written back as an array of numbers.
Json expand_bytes(const Json& value);

}  // namespace json_reader
