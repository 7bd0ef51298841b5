#pragma once
// Text placed inside HTML or XML-like markup (a page, a notification body):
// the characters that would open a tag, an entity or end an attribute value
// become entities, so that outside text stays text.
#include <string>
#include <string_view>

std::string escape_markup(std::string_view text);
