#pragma once
// Runs a command of a fragment by name, as the command channel does: from
// the argument object the page sent, or from a bytes payload.
#include "common/command.hpp"
#include "common/json.hpp"
#include "common/json_reader.hpp"

#include <span>
#include <string>
#include <string_view>

namespace testsupport {

inline cmd::Reply call_with(std::span<const cmd::Command> fragment, std::string_view name, const Json* args,
                            const json_reader::RepeatedKeys* repeated = nullptr) {
    for (const auto& c : fragment)
        if (c.name == name) return cmd::run(c, cmd::Call{c.name, args, nullptr, repeated});
    return std::unexpected("no command " + std::string(name));
}

// From the argument object as JSON text, parsed as the channel parses it.
inline cmd::Reply call_text(std::span<const cmd::Command> fragment, std::string_view name, std::string_view text) {
    json_reader::RepeatedKeys repeated;
    const auto args = json_reader::read(text, {.compact_byte_arrays = true, .repeated_keys = &repeated});
    if (!args) return std::unexpected("invalid JSON in the arguments of " + std::string(name) + ": " + args.error().text);
    return call_with(fragment, name, &*args, &repeated);
}

// From an argument object built in the test (which cannot hold a key twice).
inline cmd::Reply call(std::span<const cmd::Command> fragment, std::string_view name,
                       const Json& args = Json::object()) {
    return call_with(fragment, name, &args);
}

// The page sent raw bytes instead of an argument object.
inline cmd::Reply call_with_bytes(std::span<const cmd::Command> fragment, std::string_view name) {
    return call_with(fragment, name, nullptr);
}

}  // namespace testsupport
