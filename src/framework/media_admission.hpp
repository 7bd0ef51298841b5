#pragma once
// Which connections the media listener keeps. Any local process may connect
// to it; one that opens connections and never finishes a request must not
// take the places of the page's media players. A connection that has sent
// its whole request is being served and keeps its place; one still waiting
// for its request is the first to give its place to a newcomer, the oldest
// first, and the listener closes it anyway once the request deadline passes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fw {

struct MediaConnectionLimits {
    std::size_t total = 32;     // connections at once
    std::size_t per_peer = 16;  // from one peer address
    // From the connection to the end of its request's head.
    std::chrono::milliseconds request_deadline{5000};
};

class MediaAdmission {
public:
    using Id = std::uint64_t;
    using Clock = std::chrono::steady_clock;

    struct Decision {
        std::optional<Id> admitted;  // nothing: refused, every place is being served
        std::optional<Id> evicted;   // a connection still waiting for its request, to be closed now
    };

    explicit MediaAdmission(MediaConnectionLimits limits = {}) : limits_(limits) {}

    // A new connection from `peer` (its address).
    Decision admit(const std::string& peer, Clock::time_point now);
    // The connection's request has arrived whole: it is served from now on and
    // no newcomer takes its place.
    void request_complete(Id id);
    // The connection is closed (served, timed out or evicted).
    void release(Id id);

    std::size_t size() const { return entries_.size(); }
    const MediaConnectionLimits& limits() const { return limits_; }

private:
    struct Entry {
        Id id;
        std::string peer;
        Clock::time_point since;
        bool serving = false;
    };
    // The connection waiting longest for its request, among one peer's or all.
    std::optional<std::size_t> oldest_waiting(const std::string* peer) const;

    MediaConnectionLimits limits_;
    std::vector<Entry> entries_;
    Id next_ = 1;
};

}  // namespace fw
