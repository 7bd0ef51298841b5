// Server replies as the IMAP client reads them.
#include "mail/imap_protocol.hpp"

#include <cstdint>

using namespace mail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)imap_response_head(text);
    (void)parse_status_response(text);
    (void)parse_exists(text);
    (void)parse_capability_response(text);
    (void)parse_capability_code(text);
    (void)parse_fetch_response(text);
    (void)parse_list_response(text);
    (void)trailing_literal_size(text);
    return 0;
}
