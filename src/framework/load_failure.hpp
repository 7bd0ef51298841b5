#pragma once
// What an outside view shows when its page could not be loaded at all (the
// server refused the connection, the name is unknown, nothing answered):
// without it the view stays blank and the user cannot tell why.
#include <string>
#include <string_view>

namespace fw {

// A self-contained page saying which address failed and why. Both texts come
// from outside (the address from the page or the user, the reason from the
// network layer) and are written as text only: the page runs nothing and
// loads nothing.
std::string load_failure_page(std::string_view uri, std::string_view reason);

}  // namespace fw
