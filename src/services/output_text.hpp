#pragma once
// Reading the text that external programs print: the line rule and the
// white-space rule shared by the nmcli and wlr-randr readers.
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"  // trim_white_space, leading_white_space

// Decodes `bytes` as UTF-8 (U+FFFD for invalid sequences) and splits it into
// lines at "\n", dropping a "\r" right before it; the text after the last
// "\n" is a line only when it is not empty.
std::vector<std::string> output_lines(std::string_view bytes);

// The first run of non-white-space characters, empty when there is none.
std::string_view first_word(std::string_view text);
