// A fetched message's bytes as the Mail app's record is made from them, and
// the same bytes as one header value (encoded words, folded or not).
#include "mail/encoded_words.hpp"
#include "mail/mime_extract.hpp"

#include <cstdint>

using namespace mail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto full = message_full_from_bytes("1", {"\\\\Seen"}, static_cast<std::uint32_t>(size), bytes);
    if (full) (void)Json(*full).dump(-1, ' ', false, Json::error_handler_t::replace);
    (void)decode_header_text(bytes);
    (void)parse_address_header(join_encoded_word_runs(bytes));
    if (auto parsed = parse_mime_message(bytes)) {
        std::uint32_t counter = 0;
        (void)find_attachment_bytes(message_root(parsed->get()), "1", counter);
    }
    return 0;
}
