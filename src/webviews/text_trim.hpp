#pragma once
#include <string_view>

// Drops Unicode white space (the White_Space property) at both ends of UTF-8
// text; view ids and URLs arrive as JSON strings, so they are valid UTF-8.
std::string_view trim_white_space(std::string_view text);
