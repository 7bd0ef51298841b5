/*
 * Splits path text into byte ranges over the original string, without copying. One parser records
 * how the path begins and which components it keeps; splitting, finding the parent and normalising
 * work from that result, while joining and the directory test look at the raw text. Views handed
 * out point into the caller's text, so they must not outlive it.
 */
#include "files/lexical_path.hpp"

namespace {

struct Parsed {
    std::size_t body_start = 0;  // after the root slash or the leading "."
    bool absolute = false;
    bool leading_dot = false;
    struct Part {
        std::size_t begin, end;
    };
    std::vector<Part> parts;  // body components, "." dropped
};

Parsed parse(std::string_view p) {
    Parsed r;
    if (!p.empty() && p[0] == '/') {
        r.absolute = true;
        r.body_start = 1;
    } else if (p == "." || p.starts_with("./")) {
        r.leading_dot = true;
        r.body_start = 1;
    }
    std::size_t i = r.body_start;
    while (i < p.size()) {
        const std::size_t next = p.find('/', i);
        const std::size_t end = next == std::string_view::npos ? p.size() : next;
        const std::string_view part = p.substr(i, end - i);
        // Empty parts come from repeated or trailing slashes, so "a//./b/" keeps just "a" and "b".
        // ".." stays, because cancelling it against its predecessor would be wrong across a link.
        if (!part.empty() && part != ".") r.parts.push_back({i, end});
        i = end + 1;
    }
    return r;
}

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
    const Parsed r = parse(path);
    std::vector<std::string_view> out;
    if (r.absolute) out.push_back(path.substr(0, 1));
    if (r.leading_dot) out.push_back(path.substr(0, 1));
    for (const auto& part : r.parts) out.push_back(path.substr(part.begin, part.end - part.begin));
    return out;
}

std::optional<std::string_view> path_parent(std::string_view path) {
    const Parsed r = parse(path);
    if (r.parts.empty()) {
        // A lone "." has the empty parent; the root and "" have none.
        if (r.leading_dot) return path.substr(0, 0);
        return std::nullopt;
    }
    // Ending at the previous component also drops the separators after it: "/a//b" gives "/a",
    // "/a" gives "/" and "a" gives "".
    const std::size_t end = r.parts.size() >= 2 ? r.parts[r.parts.size() - 2].end : r.body_start;
    return path.substr(0, end);
}

std::string path_join(std::string_view base, std::string_view tail) {
    if (!tail.empty() && tail[0] == '/') return std::string(tail);
    if (base.empty()) return std::string(tail);
    std::string out(base);
    if (out.back() != '/') out.push_back('/');
    out.append(tail);
    return out;
}

std::string path_normalised(std::string_view path) {
    const Parsed r = parse(path);
    std::string out;
    if (r.absolute) out = "/";
    for (const auto& part : r.parts) {
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(path.substr(part.begin, part.end - part.begin));
    }
    // "./a" becomes "a"; the dot survives when nothing else is left.
    if (out.empty() && r.leading_dot) out = ".";
    return out;
}

bool path_names_directory(std::string_view path) {
    return path.ends_with('/') || path.ends_with("/.") || path == ".";
}
