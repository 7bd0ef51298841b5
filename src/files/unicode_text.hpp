#pragma once
// Text rules that must not depend on the process locale (GTK sets one from
// the environment at start-up).
#include <string>
#include <string_view>

#include "common/utf8.hpp"  // trim_white_space

// Full Unicode lower-casing, independent of the locale: one-to-many mappings
// (U+0130 becomes "i" + U+0307) and the final form of capital sigma.
// Invalid UTF-8 is lower-cased after U+FFFD replacement.
std::string to_lower_full(std::string_view text);
