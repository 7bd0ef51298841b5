/*
 * Keeps the list of open connections within a limit per peer and a limit in total. At a limit,
 * admit() evicts the longest-waiting entry to make room, or refuses if none is waiting.
 * request_complete() marks an entry as serving, which protects it from eviction, so its place
 * comes free only through release().
 */
#include "framework/media_admission.hpp"

#include <algorithm>

namespace fw {

std::optional<std::size_t> MediaAdmission::oldest_waiting(const std::string* peer) const {
    std::optional<std::size_t> oldest;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.serving || (peer && e.peer != *peer)) continue;
        if (!oldest || e.since < entries_[*oldest].since) oldest = i;
    }
    return oldest;
}

MediaAdmission::Decision MediaAdmission::admit(const std::string& peer, Clock::time_point now) {
    const auto from_peer = static_cast<std::size_t>(std::ranges::count(entries_, peer, &Entry::peer));
    Decision decision;
    std::optional<std::size_t> victim;
    if (from_peer >= limits_.per_peer) {
        // A peer at its limit makes room only among its own connections.
        victim = oldest_waiting(&peer);
        if (!victim) return decision;
    } else if (entries_.size() >= limits_.total) {
        // Below its own limit, a peer may displace a waiting connection of any peer.
        victim = oldest_waiting(nullptr);
        if (!victim) return decision;
    }
    if (victim) {
        decision.evicted = entries_[*victim].id;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*victim));
    }
    entries_.push_back({next_, peer, now, false});
    decision.admitted = next_++;
    return decision;
}

void MediaAdmission::request_complete(Id id) {
    for (Entry& e : entries_)
        if (e.id == id) e.serving = true;
}

void MediaAdmission::release(Id id) {
    // An id that was already evicted matches nothing and changes nothing.
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

}  // namespace fw
