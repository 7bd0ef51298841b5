// The command channel's argument decoder: the body of a call read as the
// channel reads it, then decoded into every kind of argument a command takes.
#include "common/command.hpp"
#include "common/json_reader.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {
struct Args {
    std::string text;
    std::optional<std::uint16_t> small;
    std::uint64_t large = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> list;
    std::map<std::string, std::string> headers;
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    Json any;
};
std::expected<void, std::string> take(const std::string&, const std::optional<std::uint16_t>&, const std::uint64_t&,
                                      const std::vector<std::uint8_t>&, const std::vector<std::string>&,
                                      const std::map<std::string, std::string>&,
                                      const std::vector<std::pair<std::string, std::vector<std::string>>>&,
                                      const Json& any) {
    (void)any.dump();
    return {};
}
constexpr auto COMMAND =
    cmd::command<take>("native_fuzz", "text", "small", "large", "bytes", "list", "headers", "filters", "any");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    json_reader::RepeatedKeys repeated;
    auto args = json_reader::read(text, {.compact_byte_arrays = true, .repeated_keys = &repeated});
    if (!args) return 0;
    (void)cmd::run_text(COMMAND, cmd::Call{COMMAND.name, &*args, nullptr, &repeated});
    // Each key on its own as well, so that a later key is reached even when
    // an earlier one fails.
    if (args->is_object())
        for (const auto& [key, value] : args->items()) {
            const Json one = Json::object({{"text", value}, {"bytes", value}, {"filters", value}, {"any", value}});
            (void)cmd::run_text(COMMAND, cmd::Call{COMMAND.name, &one, nullptr});
            (void)key;
        }
    return 0;
}
