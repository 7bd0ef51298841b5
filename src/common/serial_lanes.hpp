#pragma once
// Runs posted work off the calling thread, one job at a time per key and in
// the order posted, while different keys run side by side:
//
//   static SerialLanes& LANES = *new SerialLanes();   // outlives its threads
//   LANES.post(account_key, [=] { ... });
//
// A key with work gets a thread of its own, which ends when its queue runs
// dry, so an idle key costs nothing and a stuck key holds up only itself.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class SerialLanes {
public:
    // False (and the job is not run) only when the key had no thread and
    // none could be started. A job must not throw.
    bool post(const std::string& key, std::function<void()> job);

    // Keys with work queued or running; for tests.
    std::size_t busy() const;

private:
    void drain(std::string key, std::function<void()> job);

    mutable std::mutex mutex_;
    // Only keys whose thread is running; the jobs still waiting, in order.
    std::map<std::string, std::deque<std::function<void()>>> waiting_;
};
