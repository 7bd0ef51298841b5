/*
 * A key's entry in waiting_ means that a thread serves it: post queues behind that thread or
 * starts one, and drain erases the entry under the same lock that showed the queue empty, so no
 * job is stranded between the two.
 */
#include "common/serial_lanes.hpp"

#include <system_error>
#include <thread>

bool SerialLanes::post(const std::string& key, std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (auto it = waiting_.find(key); it != waiting_.end()) {
        it->second.push_back(std::move(job));
        return true;
    }
    auto [it, inserted] = waiting_.try_emplace(key);
    try {
        std::thread([this, key, job = std::move(job)]() mutable { drain(std::move(key), std::move(job)); }).detach();
    } catch (const std::system_error&) {
        waiting_.erase(it);
        return false;
    }
    return true;
}

std::size_t SerialLanes::busy() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void SerialLanes::drain(std::string key, std::function<void()> job) {
    for (;;) {
        // Runs without the lock, so a job may itself call post.
        job();
        std::lock_guard lock(mutex_);
        auto it = waiting_.find(key);
        if (it->second.empty()) {
            waiting_.erase(it);
            return;
        }
        job = std::move(it->second.front());
        it->second.pop_front();
    }
}
