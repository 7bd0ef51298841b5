#include "dav/dav_gzip.hpp"

#include <algorithm>
#include <array>

DavGzipDecoder::DavGzipDecoder() {
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
}

DavGzipDecoder::~DavGzipDecoder() {
    if (ready_) inflateEnd(&stream_);
}

std::expected<void, std::string> DavGzipDecoder::feed(std::string_view chunk, std::string& out, std::size_t limit) {
    if (!ready_) return std::unexpected(std::string("gzip decoder could not be set up"));
    if (chunk.empty()) return {};
    seen_input_ = true;
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    stream_.avail_in = static_cast<uInt>(chunk.size());
    std::array<char, 64 * 1024> buffer;
    member_open_ = true;
    for (;;) {
        stream_.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream_.avail_out = static_cast<uInt>(buffer.size());
        const int rc = inflate(&stream_, Z_NO_FLUSH);
        const std::size_t produced = buffer.size() - stream_.avail_out;
        // A small body may inflate a thousandfold: the limit holds for what
        // comes out, checked as it comes.
        if (produced > limit - std::min(limit, out.size())) {
            over_limit_ = true;
            return {};
        }
        out.append(buffer.data(), produced);
        if (rc == Z_STREAM_END) {
            // A body may hold several gzip members one after another.
            member_open_ = false;
            if (inflateReset(&stream_) != Z_OK) return std::unexpected(std::string("invalid gzip data"));
            if (stream_.avail_in == 0) break;
            member_open_ = true;
            continue;
        }
        if (rc == Z_BUF_ERROR && stream_.avail_in == 0) break;  // needs the next chunk
        if (rc != Z_OK) {
            std::string why = "invalid gzip data";
            if (stream_.msg) why += std::string(": ") + stream_.msg;
            return std::unexpected(why);
        }
        if (stream_.avail_in == 0 && stream_.avail_out != 0) break;
    }
    return {};
}

std::expected<void, std::string> DavGzipDecoder::finish() const {
    if (seen_input_ && member_open_) return std::unexpected(std::string("unexpected end of gzip data"));
    return {};
}
