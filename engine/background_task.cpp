// SPDX-License-Identifier: MIT
#include "engine/background_task.h"

BackgroundTask::~BackgroundTask() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

BackgroundTask::Ticket BackgroundTask::Start(std::function<void()> task) {
    if (!thread_.joinable())
        thread_ = std::thread([this] { Loop(); });
    Ticket ticket;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(task));
        ticket = ++started_;
    }
    changed_.notify_all();
    return ticket;
}

void BackgroundTask::Wait(Ticket ticket) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this, ticket] { return finished_ >= ticket; });
}

void BackgroundTask::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || quit_; });
        if (queue_.empty())
            return;  // quit, with nothing left to do
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        lock.lock();
        ++finished_;
        changed_.notify_all();
    }
}

BackgroundTask& SharedBackgroundTask() {
    static BackgroundTask task;
    return task;
}
