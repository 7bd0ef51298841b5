// Which connections the media listener keeps when it is full.
#include "framework/media_admission.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using fw::MediaAdmission;

// One step of a scenario: a connection arrives from a peer, or the named
// connection finishes its request or closes.
struct Step {
    // Connect asks for admission, Request tells the admission that a connection's request has
    // arrived in full, and Close gives the place back. Only Connect steps read the fields below
    // `name`.
    enum Kind { Connect, Request, Close } kind;
    std::string name;  // the connection's name in the scenario
    std::string peer = "127.0.0.1";
    // For Connect: admitted or not, and the name of the connection it displaces ("" for none).
    bool admitted = true;
    // An expected eviction is given by scenario name because the ids are handed out only while the
    // scenario runs.
    std::string evicted = "";
};

// Each scenario gets a fresh MediaAdmission with these limits, so nothing carries over from one to
// the next.
struct Scenario {
    std::string what;
    fw::MediaConnectionLimits limits;
    std::vector<Step> steps;
};

// Two limits are at work: the total and the share of one peer. At its own limit a peer can
// displace only its own idle connections: x4 is refused although `a` is still idle, since x2 and
// x3 are both being served. When only the total is reached, the longest idle connection gives way
// whoever owns it: `b` is its peer's second of two, so it displaces x1 of the other peer.
TEST(MediaAdmission, IdleConnectionsGiveWayToNewOnesButServedOnesKeepTheirPlace) {
    // With three places and two per peer, one peer alone can never fill the listener.
    const fw::MediaConnectionLimits small{.total = 3, .per_peer = 2, .request_deadline = 5s};
    const Scenario scenarios[] = {
        {"within the limits nobody is displaced",
         {.total = 3, .per_peer = 3},
         {{Step::Connect, "a"}, {Step::Connect, "b"}, {Step::Connect, "c"}}},
        {"a full listener drops the connection that has waited longest for its request",
         {.total = 3, .per_peer = 3},
         {{Step::Connect, "a"}, {Step::Connect, "b"}, {Step::Connect, "c"}, {Step::Connect, "d", "127.0.0.1", true, "a"},
          {Step::Connect, "e", "127.0.0.1", true, "b"}}},
        {"connections being served are never displaced",
         {.total = 3, .per_peer = 3},
         {{Step::Connect, "a"}, {Step::Connect, "b"}, {Step::Connect, "c"}, {Step::Request, "a"}, {Step::Request, "c"},
          {Step::Connect, "d", "127.0.0.1", true, "b"}, {Step::Request, "d"},
          {Step::Connect, "e", "127.0.0.1", false}}},
        {"a closed connection frees its place",
         {.total = 2, .per_peer = 2},
         {{Step::Connect, "a"}, {Step::Connect, "b"}, {Step::Request, "a"}, {Step::Request, "b"},
          {Step::Connect, "c", "127.0.0.1", false}, {Step::Close, "a"}, {Step::Connect, "d"}}},
        {"a peer at its limit displaces only its own idle connections",
         small,
         {{Step::Connect, "x1", "127.0.0.2"}, {Step::Connect, "a", "127.0.0.1"}, {Step::Connect, "x2", "127.0.0.2"},
          {Step::Connect, "x3", "127.0.0.2", true, "x1"}, {Step::Request, "x2"}, {Step::Request, "x3"},
          {Step::Connect, "x4", "127.0.0.2", false}}},
        {"another peer still gets in while one peer holds its share",
         small,
         {{Step::Connect, "x1", "127.0.0.2"}, {Step::Connect, "x2", "127.0.0.2"}, {Step::Connect, "a", "127.0.0.1"},
          {Step::Connect, "b", "127.0.0.1", true, "x1"}}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        MediaAdmission admission(scenario.limits);
        // The two maps translate both ways: `ids` finds the connection a Request or Close step
        // means, and `names` turns an evicted id back into the name the scenario expects.
        std::map<std::string, MediaAdmission::Id> ids;
        std::map<MediaAdmission::Id, std::string> names;
        auto now = MediaAdmission::Clock::time_point{};
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE(step.name);
            // Every step gets a later time than the one before, so "waited longest" has a single
            // answer. The time is passed in and not read from a real clock, which keeps the order
            // of eviction the same on every run.
            now += 1ms;
            if (step.kind == Step::Request) {
                admission.request_complete(ids.at(step.name));
                continue;
            }
            if (step.kind == Step::Close) {
                admission.release(ids.at(step.name));
                continue;
            }
            const auto decision = admission.admit(step.peer, now);
            // A mismatch ends the whole test here, because the later steps look up ids that exist
            // only if the admissions went as planned.
            ASSERT_EQ(decision.admitted.has_value(), step.admitted);
            // No eviction compares as the empty string, so a displacement the scenario did not
            // expect fails too. The evicted name is looked up before the new connection is entered
            // below.
            EXPECT_EQ(decision.evicted ? names.at(*decision.evicted) : "", step.evicted);
            if (decision.admitted) {
                ids[step.name] = *decision.admitted;
                names[*decision.admitted] = step.name;
            }
            EXPECT_LE(admission.size(), scenario.limits.total);
        }
    }
}

// An evicted connection still has a thread that releases its id when it ends, and by then the
// place belongs to another connection. That late release must not take away the newcomer's place.
TEST(MediaAdmission, AConnectionDisplacedAndThenClosedByItsThreadChangesNothing) {
    MediaAdmission admission({.total = 1, .per_peer = 1});
    const auto t = MediaAdmission::Clock::time_point{};
    const auto first = admission.admit("127.0.0.1", t);
    const auto second = admission.admit("127.0.0.1", t + 1ms);
    ASSERT_TRUE(second.admitted);
    EXPECT_EQ(second.evicted, first.admitted);
    admission.release(*first.admitted);  // the displaced connection's thread ends
    // Still one: the release named an id that was no longer held.
    EXPECT_EQ(admission.size(), 1u);
    admission.request_complete(*second.admitted);
    // With its request complete, the second connection cannot be displaced, and it fills the only
    // place, so a third is refused.
    EXPECT_FALSE(admission.admit("127.0.0.1", t + 2ms).admitted);
}

}  // namespace
