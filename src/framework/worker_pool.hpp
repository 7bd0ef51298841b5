#pragma once
// A fixed set of worker threads running queued closures in order of arrival.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fw {

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    // Waits for the closures that are running; queued ones are dropped.
    ~WorkerPool();
    void post(std::function<void()> work);

private:
    void loop();
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace fw
