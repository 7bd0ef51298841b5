#pragma once
// Text placed inside HTML or XML-like markup (a page, a notification body):
// the characters that would open a tag, an entity or end an attribute value
// become entities, so that outside text stays text.
#include <string>
#include <string_view>

std::string escape_markup(std::string_view text);

// The same for text between tags only (a notification body): quotes stay as
// they are, since some notification servers show no entity past the three
// that markup needs.
std::string escape_markup_text(std::string_view text);
