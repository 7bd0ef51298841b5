#include "common/json.hpp"
#include "common/url.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

Json load_cases() {
    std::ifstream in(ORLINDE_SOURCE_DIR "/tests/native/common/url_cases.json");
    return Json::parse(in);
}

// The parts as Node's URL object shows them.
Json node_view(const url::Url& u) {
    const auto& q = u.query();
    const auto& f = u.fragment();
    return Json{
        {"href", u.href()},
        {"protocol", u.scheme() + ":"},
        {"username", u.username()},
        {"password", u.password()},
        {"hostname", u.host().value_or("")},
        {"port", u.port() ? std::to_string(*u.port()) : ""},
        {"pathname", u.path()},
        {"search", q && !q->empty() ? "?" + *q : ""},
        {"hash", f && !f->empty() ? "#" + *f : ""},
        {"origin", u.origin_text()},
    };
}

}  // namespace

// Expected values come from Node's URL (make_url_cases.js beside this file).
TEST(Url, AgreesWithNodeOnEveryCase) {
    const Json table = load_cases();
    ASSERT_FALSE(table["cases"].empty());
    for (const auto& c : table["cases"]) {
        const std::string input = c["input"];
        const Json& expected = c["expected"];
        std::expected<url::Url, std::string> parsed = std::unexpected(std::string("base did not parse"));
        std::string label = "input " + Json(input).dump();
        if (c.contains("base")) {
            label += " base " + c["base"].dump();
            auto base = url::parse(c["base"].get<std::string>());
            if (base) parsed = url::parse(input, &*base);
        } else {
            parsed = url::parse(input);
        }
        if (expected.contains("failure")) {
            EXPECT_FALSE(parsed) << label << " parsed as " << (parsed ? parsed->href() : "");
            continue;
        }
        if (!parsed) {
            ADD_FAILURE() << label << ": " << parsed.error();
            continue;
        }
        EXPECT_EQ(node_view(*parsed).dump(1), expected.dump(1)) << label;
    }
}

TEST(Url, FailureDescriptions) {
    struct Case { const char* input; const char* message; } cases[] = {
        {"example.com/path", "relative URL without a base"},
        {"", "relative URL without a base"},
        {"http://", "empty host"},
        {"http://:80/", "empty host"},
        {"http://user@/", "empty host"},
        {"http://example.com:65536/", "invalid port number"},
        {"http://example.com:8a/", "invalid port number"},
        {"http://[::1/", "invalid IPv6 address"},
        {"http://256.0.0.1/", "invalid IPv4 address"},
        {"http://exa mple.com/", "invalid domain character"},
        {"foo://exa mple/", "invalid domain character"},
    };
    for (const auto& k : cases) {
        auto r = url::parse(k.input);
        ASSERT_FALSE(r) << k.input;
        EXPECT_EQ(r.error(), k.message) << k.input;
    }
    auto opaque = url::parse("mailto:a@b");
    ASSERT_TRUE(opaque);
    auto r = url::parse("x", &*opaque);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "relative URL with a cannot-be-a-base base");
}

TEST(Url, OriginsCompareSchemeHostAndEffectivePort) {
    struct Case { const char* a; const char* b; bool same; } cases[] = {
        {"http://example.com/a", "http://EXAMPLE.com:80/b?c", true},
        {"https://example.com/", "https://example.com:443/x", true},
        {"https://example.com/", "http://example.com/", false},
        {"http://example.com/", "http://example.com:8080/", false},
        {"http://a.example.com/", "http://b.example.com/", false},
        {"http://user:pw@example.com/", "http://example.com/", true},
        {"file:///a", "file:///a", false},  // opaque origins are never the same
    };
    for (const auto& k : cases) {
        auto a = url::parse(k.a), b = url::parse(k.b);
        ASSERT_TRUE(a && b) << k.a << " " << k.b;
        EXPECT_EQ(url::same_origin(*a, *b), k.same) << k.a << " vs " << k.b;
    }
    auto u = url::parse("https://example.com/x");
    ASSERT_TRUE(u);
    ASSERT_TRUE(u->origin());
    EXPECT_EQ(u->origin()->port, 443);
    EXPECT_EQ(u->port_or_default(), 443);
    EXPECT_FALSE(u->port());
}

TEST(Url, HrefWithoutFragmentIsWhatARequestCarries) {
    auto u = url::parse("http://Example.com:80/a b?q#frag");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->href_without_fragment(), "http://example.com/a%20b?q");
    EXPECT_EQ(u->href(), "http://example.com/a%20b?q#frag");
}
