/*
 * Builds the error page as a single string: a fixed head with inline styles, then the address and
 * the reason, each passed through escape_markup before it joins the markup.
 */
#include "framework/load_failure.hpp"

#include "common/markup.hpp"

namespace fw {

std::string load_failure_page(std::string_view uri, std::string_view reason) {
    // The policy's default-src 'none' would block the style block too, so inline styles get their
    // own allowance.
    std::string page =
        "<!doctype html><html><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
        "<meta name=\"color-scheme\" content=\"light dark\">"
        "<title>The page could not be opened</title><style>"
        "body{font:15px/1.5 sans-serif;margin:0;padding:12vh 8vw;color:CanvasText;background:Canvas}"
        "h1{font-size:20px;margin:0 0 12px}p{margin:0 0 8px;overflow-wrap:anywhere}.address{opacity:.75}"
        "</style></head><body><h1>The page could not be opened</h1><p class=\"address\">";
    page += escape_markup(uri);
    page += "</p><p>";
    // An empty reason is replaced by a general sentence, so the paragraph does not stay blank.
    page += escape_markup(reason.empty() ? std::string_view("The server could not be reached.") : reason);
    page += "</p><p>Check the address, or try again later.</p></body></html>";
    return page;
}

}  // namespace fw
