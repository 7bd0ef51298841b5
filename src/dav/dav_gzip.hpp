#pragma once
// Streaming gzip decoding of a response body as it arrives.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <zlib.h>

class DavGzipDecoder {
public:
    DavGzipDecoder();
    ~DavGzipDecoder();
    // zlib keeps a pointer to its stream, so the decoder stays where it is.
    DavGzipDecoder(const DavGzipDecoder&) = delete;
    DavGzipDecoder& operator=(const DavGzipDecoder&) = delete;

    // Appends the bytes decoded from `chunk` to `out`, which never grows past
    // `limit`: decoding stops there and over_limit() tells.
    std::expected<void, std::string> feed(std::string_view chunk, std::string& out, std::size_t limit);
    bool over_limit() const { return over_limit_; }
    // Fails when the input stopped inside a gzip member.
    std::expected<void, std::string> finish() const;

private:
    z_stream stream_{};
    bool ready_ = false;
    bool seen_input_ = false;
    bool member_open_ = false;  // inside a member that has not ended yet
    bool over_limit_ = false;
};
