/*
 * Parses JSON by recursive descent and, on top of that, decodes flat records of string fields. The
 * reader keeps one cursor that only moves forward, and error messages take their position from it,
 * so a refused byte is consumed before the failure is built. The record decoder walks the outer
 * object with its own callbacks, which lets it report duplicates and wrong types where they occur.
 * The first error ends the parse and is passed up unchanged.
 */
#include "files/strict_json.hpp"

#include "common/utf8.hpp"

#include "common/command.hpp"
#include "common/numbers.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Bounds the recursion, and with it the stack that deeply nested input can use.
constexpr int MAX_DEPTH = 128;

// Holds a view, so the text must outlive the reader. Callers must test at_end() before peek(),
// which does not check.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    // The message with the position just after what was read last.
    std::string fail(std::string_view what) const {
        std::size_t line = 1, line_start = 0;
        for (std::size_t k = 0; k < i_ && k < s_.size(); ++k)
            if (s_[k] == '\n') {
                ++line;
                line_start = k + 1;
            }
        return std::string(what) + " at line " + std::to_string(line) + " column " +
               std::to_string(std::min(i_, s_.size()) - line_start);
    }

    void skip_space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool at_end() const { return i_ >= s_.size(); }
    char peek() const { return s_[i_]; }
    void bump() { ++i_; }

    // The depth is the number of containers already open. The second argument lets a container
    // name itself when the text stops, so "[1," reports a list and not a value. Space after the
    // value is left to the caller.
    std::expected<Json, std::string> value(int depth, std::string_view eof_what = "EOF while parsing a value") {
        skip_space();
        if (at_end()) return std::unexpected(fail(eof_what));
        const char c = peek();
        if (c == '"') {
            auto text = string();
            if (!text) return std::unexpected(text.error());
            return Json(std::move(*text));
        }
        if (c == '{' || c == '[') {
            if (depth >= MAX_DEPTH) return std::unexpected(fail("recursion limit exceeded"));
            return c == '{' ? object(depth + 1) : array(depth + 1);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        if (c == 't') return literal("true", Json(true));
        if (c == 'f') return literal("false", Json(false));
        if (c == 'n') return literal("null", Json(nullptr));
        // Consumed first so that the column includes it: "[x" fails at column 2.
        bump();
        return std::unexpected(fail("expected value"));
    }

    // At an opening quote.
    std::expected<std::string, std::string> string() {
        bump();
        std::string out;
        for (;;) {
            if (at_end()) return std::unexpected(fail("EOF while parsing a string"));
            // Unsigned, because bytes from 0x80 up could be negative as plain char and would then
            // pass for control characters. They are copied through unchanged.
            const auto c = static_cast<unsigned char>(peek());
            bump();
            if (c == '"') return out;
            if (c < 0x20) return std::unexpected(fail("control character (\\u0000-\\u001F) found while parsing a string"));
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (at_end()) return std::unexpected(fail("EOF while parsing a string"));
            const char e = peek();
            bump();
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                auto cp = hex4();
                if (!cp) return std::unexpected(cp.error());
                std::uint32_t code = *cp;
                // A low surrogate is valid only as the second half of a pair, so it is refused
                // here.
                if (code >= 0xDC00 && code <= 0xDFFF)
                    return std::unexpected(fail("lone leading surrogate in hex escape"));
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (s_.substr(i_, 2) != "\\u") return std::unexpected(fail("unexpected end of hex escape"));
                    i_ += 2;
                    auto low = hex4();
                    if (!low) return std::unexpected(low.error());
                    if (*low < 0xDC00 || *low > 0xDFFF)
                        return std::unexpected(fail("lone leading surrogate in hex escape"));
                    // For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                }
                append_utf8(out, code);
                break;
            }
            default:
                return std::unexpected(fail("invalid escape"));
            }
        }
    }

private:
    std::expected<std::uint32_t, std::string> hex4() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) return std::unexpected(fail("EOF while parsing a string"));
            const char h = peek();
            bump();
            v <<= 4;
            if (h >= '0' && h <= '9') v |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') v |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= static_cast<std::uint32_t>(h - 'A' + 10);
            else return std::unexpected(fail("invalid escape"));
        }
        return v;
    }


    // Does not look at what follows the word: "truex" yields true here, and the caller then
    // refuses the "x".
    std::expected<Json, std::string> literal(std::string_view word, Json v) {
        for (char c : word) {
            if (at_end()) return std::unexpected(fail("EOF while parsing a value"));
            if (peek() != c) {
                bump();
                return std::unexpected(fail("expected ident"));
            }
            bump();
        }
        return v;
    }

    // Walks the text by JSON's number grammar first and converts the matched span afterwards, so
    // the conversion functions never see forms that JSON forbids.
    std::expected<Json, std::string> number() {
        const std::size_t start = i_;
        bool integral = true;
        const auto digits = [&] {
            const std::size_t from = i_;
            while (!at_end() && peek() >= '0' && peek() <= '9') bump();
            return i_ > from;
        };
        if (peek() == '-') bump();
        if (at_end()) return std::unexpected(fail("EOF while parsing a value"));
        if (peek() == '0') {
            bump();
            // A leading zero must stand alone, so "01" is refused while "0" and "0.5" pass.
            if (!at_end() && peek() >= '0' && peek() <= '9') {
                bump();
                return std::unexpected(fail("invalid number"));
            }
        } else if (!digits()) {
            bump();
            return std::unexpected(fail("invalid number"));
        }
        if (!at_end() && peek() == '.') {
            integral = false;
            bump();
            if (!digits()) return std::unexpected(fail(at_end() ? "EOF while parsing a value" : "invalid number"));
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            bump();
            if (!at_end() && (peek() == '+' || peek() == '-')) bump();
            if (!digits()) return std::unexpected(fail(at_end() ? "EOF while parsing a value" : "invalid number"));
        }
        const std::string_view text = s_.substr(start, i_ - start);
        // Whole numbers stay integers: signed with a minus, unsigned without. One for which the
        // integer parser gives no value, such as 18446744073709551616 (2 to the 64th), goes on to
        // become a double.
        if (integral) {
            if (text[0] == '-') {
                if (auto v = parse_i64(text)) return Json(*v);
            } else if (auto v = parse_u64(text)) {
                return Json(*v);
            }
        }
        const auto v = parse_f64(text);
        // An infinite result is refused like a failed conversion, since JSON has no way to write
        // infinity.
        if (!v || *v == HUGE_VAL || *v == -HUGE_VAL) return std::unexpected(fail("number out of range"));
        return Json(*v);
    }

    // Expects the cursor at the opening bracket; the depth passed in already counts this array.
    std::expected<Json, std::string> array(int depth) {
        bump();
        Json out = Json::array();
        skip_space();
        if (at_end()) return std::unexpected(fail("EOF while parsing a list"));
        // The empty list is handled apart because the loop below demands a value on each round.
        if (peek() == ']') {
            bump();
            return out;
        }
        for (;;) {
            auto v = value(depth, "EOF while parsing a list");
            if (!v) return v;
            out.push_back(std::move(*v));
            skip_space();
            if (at_end()) return std::unexpected(fail("EOF while parsing a list"));
            const char c = peek();
            bump();
            if (c == ']') return out;
            if (c != ',') return std::unexpected(fail("expected `,` or `]`"));
            skip_space();
            // Caught here to name the trailing comma; value() would otherwise report just
            // "expected value".
            if (!at_end() && peek() == ']') {
                bump();
                return std::unexpected(fail("trailing comma"));
            }
        }
    }

public:
    // Reads an object member by member: `on_key` sees each key with the
    // reader just past it, `on_value` then reads the value itself.
    template <typename OnKey, typename OnValue>
    std::expected<void, std::string> members(OnKey&& on_key, OnValue&& on_value) {
        bump();  // '{'
        skip_space();
        if (at_end()) return std::unexpected(fail("EOF while parsing an object"));
        if (peek() == '}') {
            bump();
            return {};
        }
        for (;;) {
            skip_space();
            if (at_end()) return std::unexpected(fail("EOF while parsing an object"));
            if (peek() != '"') {
                bump();
                // The refused byte now lies behind the cursor, where peek_was_close() looks. An
                // empty object has returned already, so a brace found here follows a comma, as in
                // {"a":1,}.
                return std::unexpected(fail(peek_was_close() ? "trailing comma" : "key must be a string"));
            }
            auto key = string();
            if (!key) return std::unexpected(key.error());
            // Runs before the colon is read, so an objection to the key is reported right after
            // the key.
            if (auto r = on_key(*key); !r) return r;
            skip_space();
            if (at_end()) return std::unexpected(fail("EOF while parsing an object"));
            if (peek() != ':') {
                bump();
                return std::unexpected(fail("expected `:`"));
            }
            bump();
            // The callback must consume exactly one value, because the code below expects a comma
            // or the closing brace next.
            if (auto r = on_value(*key); !r) return r;
            skip_space();
            if (at_end()) return std::unexpected(fail("EOF while parsing an object"));
            const char c = peek();
            bump();
            if (c == '}') return {};
            if (c != ',') return std::unexpected(fail("expected `,` or `}`"));
        }
    }

private:
    bool peek_was_close() const { return i_ > 0 && s_[i_ - 1] == '}'; }

    // Accepts any key, and a repeated one overwrites the earlier value. The duplicate check
    // applies only to the listed fields of the outer record.
    std::expected<Json, std::string> object(int depth) {
        Json out = Json::object();
        auto r = members([](const std::string&) -> std::expected<void, std::string> { return {}; },
                         [&](const std::string& key) -> std::expected<void, std::string> {
            auto v = value(depth, "EOF while parsing an object");
            if (!v) return std::unexpected(v.error());
            out[key] = std::move(*v);
            return {};
        });
        if (!r) return std::unexpected(r.error());
        return out;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

// On success the map has an entry for each listed field and for no other key. An optional field
// that is null or absent is stored as none; for a required field both are errors.
std::expected<std::map<std::string, std::optional<std::string>, std::less<>>, std::string>
decode_string_record(std::string_view text, std::string_view expected, std::span<const StringField> fields) {
    Reader r(text);
    r.skip_space();
    if (r.at_end()) return std::unexpected(r.fail("EOF while parsing a value"));
    if (r.peek() != '{') {
        // Parsed in full although it cannot be accepted, so that malformed text gets its syntax
        // error and well-formed text a type error.
        auto v = r.value(0);
        if (!v) return std::unexpected(v.error());
        return std::unexpected(r.fail(cmd::invalid_type(*v, expected)));
    }
    std::map<std::string, std::optional<std::string>, std::less<>> out;
    // Collects listed keys only, so an unlisted key may repeat without complaint.
    std::set<std::string, std::less<>> seen;
    const auto known = [&](const std::string& key) {
        return std::ranges::find(fields, std::string_view(key), &StringField::key);
    };
    const auto check_key = [&](const std::string& key) -> std::expected<void, std::string> {
        if (known(key) != fields.end() && !seen.insert(key).second)
            return std::unexpected(r.fail("duplicate field `" + key + "`"));
        return {};
    };
    auto done = r.members(check_key, [&](const std::string& key) -> std::expected<void, std::string> {
        const auto field = known(key);
        if (field == fields.end()) {
            // An unlisted value is dropped but still parsed, so a syntax error inside it fails the
            // record. The depth is 1 because the record itself is already open.
            auto ignored = r.value(1, "EOF while parsing an object");
            if (!ignored) return std::unexpected(ignored.error());
            return {};
        }
        auto v = r.value(1, "EOF while parsing an object");
        if (!v) return std::unexpected(v.error());
        if (v->is_string()) out[key] = v->get<std::string>();
        else if (v->is_null() && !field->required) out[key] = std::nullopt;
        else return std::unexpected(r.fail(cmd::invalid_type(*v, "a string")));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    // Runs once the object has closed, as only then is a field known to be missing. It comes
    // before the check for trailing text, so a missing field is reported first.
    for (const auto& f : fields) {
        if (seen.contains(f.key)) continue;
        if (f.required) return std::unexpected(r.fail("missing field `" + std::string(f.key) + "`"));
        out[std::string(f.key)] = std::nullopt;
    }
    r.skip_space();
    if (!r.at_end()) {
        // Steps over the first surplus byte so that the column includes it.
        r.bump();
        return std::unexpected(r.fail("trailing characters"));
    }
    return out;
}
