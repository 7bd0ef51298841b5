// A bridge post's body as the bridge handles it: read, then written out and
// read again with its members sorted.
#include "common/json_reader.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto message = json_reader::read(text);
    if (!message) return 0;
    const std::string sorted = nlohmann::json::parse(message->dump()).dump();
    auto again = json_reader::read(sorted);
    if (!again) std::abort();  // what was written must read back
    if (again->dump() != sorted) std::abort();
    return 0;
}
