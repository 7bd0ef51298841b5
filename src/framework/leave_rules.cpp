#include "framework/leave_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>

namespace fw {

namespace {

// The scheme of an absolute address, lower case; nothing for anything else.
std::optional<std::string> scheme_of(std::string_view uri) {
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = uri.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(name.front()))) return std::nullopt;
    if (!std::ranges::all_of(name, [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        }))
        return std::nullopt;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool is_one_of(const std::string& scheme, std::initializer_list<std::string_view> names) {
    return std::ranges::find(names, scheme) != names.end();
}

bool same_scheme(const std::string& scheme, std::string_view own) {
    return !own.empty() && std::ranges::equal(scheme, own, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

bool is_outside_address(std::string_view uri) {
    const auto scheme = scheme_of(uri);
    if (!scheme) return false;
    if (is_one_of(*scheme, {"mailto", "tel"})) return uri.size() > scheme->size() + 1;
    // A web address names a host.
    return is_one_of(*scheme, {"http", "https"}) && uri.substr(scheme->size() + 1).starts_with("//") &&
           uri.size() > scheme->size() + 3;
}

Leave decide_leave(std::string_view uri, LeaveKind kind, bool user_gesture, std::string_view app_scheme,
                   std::string_view local_file_scheme) {
    const auto scheme = scheme_of(uri);
    if (!scheme) return Leave::Refuse;
    const bool own = same_scheme(*scheme, app_scheme) || same_scheme(*scheme, local_file_scheme);
    if (kind == LeaveKind::NewWindow)
        return !own && user_gesture && is_outside_address(uri) ? Leave::HandOut : Leave::Refuse;
    if (own) return Leave::Follow;
    // Frames of the page show web pages, inline documents and blank ones; the
    // page itself is kept from leaving when the answer comes (the engine
    // tells only then which frame it is for).
    if (is_one_of(*scheme, {"http", "https", "about", "data", "blob"})) return Leave::Follow;
    // The engine cannot show these: in the page itself its error page would
    // replace the desktop.
    if (is_one_of(*scheme, {"mailto", "tel"})) return user_gesture && is_outside_address(uri) ? Leave::HandOut : Leave::Refuse;
    return Leave::Refuse;
}

}  // namespace fw
