#pragma once
#include <map>
#include <mutex>
#include <string>

namespace embedded_webview_urls {
// The URL (as the parser writes it back) last shown in each embedded view, by
// label: a show with the same URL does not reload the page.
struct Urls {
    std::mutex mutex;
    std::map<std::string, std::string> by_label;
};
extern Urls& URLS;
}  // namespace embedded_webview_urls
