#pragma once
// Header text with RFC 2047 encoded words ("=?utf-8?q?caf=C3=A9?="), decoded
// one word at a time. Senders fold a long Subject or display name into many
// words, one per line, and split base64 words at any byte: each word is
// decoded by itself, white space between two adjacent words is dropped, and
// the bytes of adjacent words in one charset are converted together, so a
// character split across two words comes out whole.
#include <string>
#include <string_view>

namespace mail {

// An unstructured header value (Subject) as UTF-8: unfolded, encoded words
// decoded, other 8-bit text read as UTF-8 when valid and Latin-1 otherwise,
// leading and trailing blanks trimmed. A word that does not decode stays as
// it was written.
std::string decode_header_text(std::string_view raw);

// The same header with each run of adjacent encoded words replaced by one
// UTF-8 base64 word of the same text, for a structured header (an address
// list) that a parser then decodes as usual: the run's meaning is kept while
// the parser sees only whole words.
std::string join_encoded_word_runs(std::string_view raw);

}  // namespace mail
