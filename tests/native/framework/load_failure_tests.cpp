// The page a view shows when its page could not be loaded: the address and
// the reason are shown as text, whatever they hold.
#include "framework/load_failure.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LoadFailurePage, SaysWhichAddressFailedAndWhy) {
    const auto page = fw::load_failure_page("http://127.0.0.1:9/", "Could not connect: Connection refused");
    EXPECT_NE(page.find("The page could not be opened"), std::string::npos);
    EXPECT_NE(page.find("<p class=\"address\">http://127.0.0.1:9/</p>"), std::string::npos);
    EXPECT_NE(page.find("<p>Could not connect: Connection refused</p>"), std::string::npos);
    // Nothing in it may load or run anything.
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(fw::load_failure_page("http://a/", "").find("<p></p>"), std::string::npos);
}

TEST(LoadFailurePage, OutsideTextStaysText) {
    const auto page = fw::load_failure_page("http://x/?q=<script>alert(1)</script>&a=\"'",
                                            "</p><img src=http://evil/ onerror=alert(1)>");
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("http://x/?q=&lt;script&gt;alert(1)&lt;/script&gt;&amp;a=&quot;&#39;"), std::string::npos);
    EXPECT_NE(page.find("&lt;/p&gt;&lt;img src=http://evil/ onerror=alert(1)&gt;"), std::string::npos);
}

}  // namespace
