#include "mail/encoded_words.hpp"

#include "common/utf8.hpp"
#include "mail/mime_extract.hpp"
#include "mail/smtp_compose.hpp"
#include "mail/transfer_encoding.hpp"

#include <optional>
#include <vector>

namespace mail {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> decode_q(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

struct Word {
    std::string charset;  // lower case, without a language suffix
    std::string bytes;    // the decoded payload, still in `charset`
};

// The encoded word at the start of `text` and its length, if one is there:
// "=?" charset "?" B|Q "?" text "?=", with no blank or "?" inside the text.
std::optional<std::pair<Word, std::size_t>> encoded_word_at(std::string_view text) {
    if (!text.starts_with("=?")) return std::nullopt;
    const std::size_t q1 = text.find('?', 2);
    if (q1 == std::string_view::npos || q1 == 2 || q1 + 2 >= text.size() || text[q1 + 2] != '?') return std::nullopt;
    const char encoding = text[q1 + 1];
    const std::size_t start = q1 + 3;
    const std::size_t end = text.find("?=", start);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view payload = text.substr(start, end - start);
    for (char c : payload)
        if (is_blank(c) || c == '?') return std::nullopt;
    std::string_view charset = text.substr(2, q1 - 2);
    for (char c : charset)
        if (is_blank(c)) return std::nullopt;
    charset = charset.substr(0, charset.find('*'));  // RFC 2231 language
    std::optional<std::string> bytes;
    if (encoding == 'Q' || encoding == 'q') {
        bytes = decode_q(payload);
    } else if (encoding == 'B' || encoding == 'b') {
        if (auto b = decode_base64_strict(payload)) bytes = std::move(*b);
    }
    if (!bytes) return std::nullopt;
    Word word;
    for (char c : charset) word.charset += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    word.bytes = std::move(*bytes);
    return std::pair{std::move(word), end + 2};
}

// Plain header text: UTF-8 when it is, else Latin-1 (as the parser reads
// raw 8-bit headers).
std::string plain_text(std::string_view bytes) {
    return is_valid_utf8(bytes) ? std::string(bytes) : charset_to_utf8(bytes, "iso-8859-1");
}

// Walks a header value: `on_text` gets the plain stretches (blanks between
// two encoded words are not among them), `on_run` the decoded text of each
// run of adjacent encoded words.
template <typename Text, typename Run>
void scan(std::string_view raw, Text&& on_text, Run&& on_run) {
    std::size_t plain_from = 0;
    std::size_t i = 0;
    while (i < raw.size()) {
        auto first = raw[i] == '=' ? encoded_word_at(raw.substr(i)) : std::nullopt;
        if (!first) {
            ++i;
            continue;
        }
        on_text(raw.substr(plain_from, i - plain_from));
        std::vector<Word> words{std::move(first->first)};
        i += first->second;
        for (;;) {
            std::size_t j = i;
            while (j < raw.size() && is_blank(raw[j])) ++j;
            auto next = j < raw.size() && raw[j] == '=' ? encoded_word_at(raw.substr(j)) : std::nullopt;
            if (!next) break;
            words.push_back(std::move(next->first));
            i = j + next->second;
        }
        std::string text;
        for (std::size_t w = 0; w < words.size();) {
            std::string bytes;
            std::size_t v = w;
            for (; v < words.size() && words[v].charset == words[w].charset; ++v) bytes += words[v].bytes;
            text += charset_to_utf8(bytes, words[w].charset);
            w = v;
        }
        on_run(std::move(text));
        plain_from = i;
    }
    on_text(raw.substr(plain_from));
}

// RFC 5322 unfolding: a line break followed by a blank is removed, the
// blank stays.
std::string unfold(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        if (raw[i] == '\n' || raw[i] == '\r') continue;
        out += raw[i];
    }
    return out;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string decode_header_text(std::string_view raw) {
    const std::string unfolded = unfold(trim_blanks(raw));
    std::string out;
    scan(unfolded, [&](std::string_view text) { out += plain_text(text); },
         [&](std::string text) { out += text; });
    return out;
}

std::string join_encoded_word_runs(std::string_view raw) {
    std::string out;
    scan(raw, [&](std::string_view text) { out += text; },
         [&](std::string text) { out += "=?UTF-8?B?" + smtp::encode_base64(text) + "?="; });
    return out;
}

}  // namespace mail
