#include "webviews/embedded_webview_urls.hpp"

namespace embedded_webview_urls {
// Never destroyed: a command may still run while the process exits.
Urls& URLS = *new Urls;
}  // namespace embedded_webview_urls
