// View ids, bounds and their pixels, and the page URLs of embedded views.
#include "webviews/embedded_webview_bounds.hpp"
#include "webviews/embedded_webview_label.hpp"
#include "webviews/web_url.hpp"
#include "webviews/webview_commands.hpp"
#include "support/command_call.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The id is trimmed before it is checked, and trimming covers Unicode spaces such as U+00A0 and
// U+3000. That is why an id made only of blanks is reported as missing rather than as holding bad
// characters, while a space inside "a b" is a bad character.
TEST(EmbeddedWebviewLabel, TrimsAndChecksTheId) {
    struct Case {
        std::string id;
        std::string label_or_error;
    } cases[] = {
        {"browser", "embedded-browser"},
        {" browser\t\n", "embedded-browser"},
        {"\u00A0browser\u3000", "embedded-browser"},
        {"Az-_09", "embedded-Az-_09"},
        {"a b", "Embedded webview id must be alphanumeric, dash, or underscore"},
        {"a.b", "Embedded webview id must be alphanumeric, dash, or underscore"},
        {"caf\u00E9", "Embedded webview id must be alphanumeric, dash, or underscore"},
        {"embedded/../x", "Embedded webview id must be alphanumeric, dash, or underscore"},
        {"", "Embedded webview id is required"},
        {" \t\u2003", "Embedded webview id is required"},
    };
    for (const auto& c : cases) {
        const auto label = embedded_webview_label(c.id);
        // One column serves both outcomes: the label when the id is accepted, the error text when
        // it is refused.
        EXPECT_EQ(label ? *label : label.error(), c.label_or_error) << c.id;
    }
}

// Bounds may come as an object or as an array in the order x, y, width, height. Unknown keys such
// as "z" are ignored, but an array must have exactly four elements, and a number written as a
// string is refused.
TEST(EmbeddedWebviewBounds, ObjectOrArrayOfFourNumbers) {
    const EmbeddedWebviewBounds want{1.5, -2, 300, 200.25};
    for (const Json& v : {Json::parse(R"({"x":1.5,"y":-2,"width":300,"height":200.25,"z":"ignored"})"),
                          Json::parse(R"([1.5,-2,300,200.25])")}) {
        EmbeddedWebviewBounds got;
        ASSERT_TRUE(decode_value(v, got)) << v.dump();
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
    }
    // Refusals, as the channel reports them (before any window is touched).
    const std::string prefix = "invalid args `bounds` for command `native_update_embedded_webview_bounds`: ";
    struct Case {
        const char* bounds;
        std::string error;
    } cases[] = {
        {R"({"x":1,"width":3,"height":4})", "missing field `y`"},
        {R"([1,2,3])", "invalid length 3, expected struct EmbeddedWebviewBounds with 4 elements"},
        {R"([1,2,3,4,5])", "invalid length 5, expected fewer elements in array"},
        {R"("1,2,3,4")", "invalid type: string \"1,2,3,4\", expected struct EmbeddedWebviewBounds"},
        {R"({"x":1,"y":2,"width":"3","height":4})", "invalid type: string \"3\", expected f64"},
        {R"([1,null,3,4])", "invalid type: null, expected f64"},
        {R"({"x":1,"y":2,"width":3,"height":4,"x":5})", "duplicate field `x`"},
    };
    for (const auto& c : cases) {
        // The arguments are put together as text because a Json object cannot hold the key x
        // twice; call_text records repeated keys while parsing, which lets the last case be
        // refused. The viewId is valid, so the bounds alone cause each error.
        const std::string args = R"({"viewId":"v","bounds":)" + std::string(c.bounds) + "}";
        const auto reply = testsupport::call_text(webview_commands(), "native_update_embedded_webview_bounds", args);
        ASSERT_FALSE(reply) << c.bounds;
        EXPECT_EQ(reply.error(), prefix + c.error) << c.bounds;
    }
}

// Rounding takes halves away from zero (10.5 to 11, -2.5 to -3), while truncation goes towards
// zero (-0.7 to 0). Values beyond the 32-bit range stop at its limits, and NaN becomes 0.
// 2147483647.6 would round to one more than the maximum, so it has to saturate.
TEST(EmbeddedWebviewBounds, RoundingAndSaturation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto I32_MAX = std::numeric_limits<std::int32_t>::max();
    constexpr auto I32_MIN = std::numeric_limits<std::int32_t>::min();
    struct Position {
        double in;
        std::int32_t rounded, truncated;
    } positions[] = {
        {10.5, 11, 10}, {10.49, 10, 10}, {-3.4, -3, -3}, {-2.5, -3, -2}, {-0.7, -1, 0},
        {1e12, I32_MAX, I32_MAX}, {-1e12, I32_MIN, I32_MIN}, {2147483647.6, I32_MAX, I32_MAX}, {nan, 0, 0},
    };
    for (const auto& p : positions) {
        EXPECT_EQ(round_position(p.in), p.rounded) << p.in;
        EXPECT_EQ(truncate_position(p.in), p.truncated) << p.in;
    }
    // Sizes are unsigned, so a negative one becomes 0 instead of wrapping round to a huge value.
    struct Size {
        double in;
        std::uint32_t rounded;
    } sizes[] = {{100.49, 100}, {100.5, 101}, {0.4, 0}, {-5, 0}, {1e12, 4294967295u}, {4294967295.4, 4294967295u},
                 {nan, 0}};
    for (const auto& s : sizes) EXPECT_EQ(round_size(s.in), s.rounded) << s.in;
}

TEST(EmbeddedWebviewBounds, OverlayRectangleIsTruncatedAnd16PixelsShorter) {
    struct Case {
        EmbeddedWebviewBounds in;
        OverlayRect want;
    } cases[] = {
        {{10.7, 20.2, 300.9, 200.9}, {10, 20, 300, 184}},
        {{0, 0, 100, 16.9}, {0, 0, 100, 0}},
        {{0, 0, 100, 17.9}, {0, 0, 100, 1}},
        {{-3.7, -0.2, 0.5, 1e12}, {-3, 0, 0, std::numeric_limits<std::int32_t>::max() - 16}},
        {{0, 0, 1, -1e12}, {0, 0, 1, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(overlay_rect(c.in), c.want) << c.in.x << "," << c.in.height;
}

// Scheme and host are lowercased, the scheme's default port is dropped and an empty path becomes
// "/", so the first two rows yield the same address. Dot segments are resolved ("/a/../b" to "/b")
// and a space in the path becomes %20, but a port such as 8080, the query and the fragment stay.
TEST(WebPageUrl, NormalisedSoEqualAddressesCompareEqual) {
    struct Case {
        std::string in;
        std::string href_or_error;
    } cases[] = {
        {"  HTTP://Example.COM:80  ", "http://example.com/"},
        {"http://example.com/", "http://example.com/"},
        {"\u00A0https://x.test:443/a/../b?q=1#f\u3000", "https://x.test/b?q=1#f"},
        {"http://x.test:8080/a b", "http://x.test:8080/a%20b"},
        {"", "URL is required"},
        {" \t ", "URL is required"},
        {"ftp://x.test/", "Collabora URL must use http or https"},
        {"file:///etc/passwd", "Collabora URL must use http or https"},
        {"orlinde://localhost/index.html", "Collabora URL must use http or https"},
        {"javascript:alert(1)", "Collabora URL must use http or https"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_web_page_url(c.in);
        EXPECT_EQ(parsed ? parsed->href() : parsed.error(), c.href_or_error) << c.in;
    }
    // These fail in parsing itself: no scheme, no host, an unclosed IPv6 bracket. The test fixes
    // just the prefix and requires some detail after it, so the parser's wording may change.
    for (const char* bad : {"not a url", "http://", "http://[::1"}) {
        const auto parsed = parse_web_page_url(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_TRUE(parsed.error().starts_with("Invalid Collabora URL: ")) << parsed.error();
        EXPECT_GT(parsed.error().size(), std::string("Invalid Collabora URL: ").size());
    }
}

}  // namespace
