/*
 * Builds the escaped copy in one pass over the input, so an ampersand it has just written is not
 * escaped again; the two public functions differ only in whether quotes become entities.
 */
#include "common/markup.hpp"

namespace {

std::string escape(std::string_view text, bool quotes) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += quotes ? "&quot;" : "\""; break;
        case '\'': out += quotes ? "&#39;" : "'"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string escape_markup(std::string_view text) { return escape(text, true); }

std::string escape_markup_text(std::string_view text) { return escape(text, false); }
