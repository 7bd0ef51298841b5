// The URL parser: alone, against a base, and its output parsed again.
#include "common/url.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const auto BASE = url::parse("https://user:pw@example.com:8443/a/b/c?q=1#f");
    auto alone = url::parse(text);
    auto relative = url::parse(text, &*BASE);
    for (const auto* u : {&alone, &relative}) {
        if (!*u) continue;
        // A serialised URL parses to itself.
        auto again = url::parse((*u)->href());
        if (!again || again->href() != (*u)->href()) std::abort();
        (void)(*u)->origin_text();
        (void)url::same_origin(**u, *BASE);
        if (auto q = (*u)->query()) (void)url::form_urlencoded_parse(*q);
    }
    (void)url::percent_decode(text);
    return 0;
}
