// SPDX-License-Identifier: MIT
#include "engine/background_task.h"

#include <exception>
#include <new>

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
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Loop(); });
        } catch (const std::exception&) {
            // No thread can be started (no memory for its stack, a process limit): the
            // tasks run on the caller's thread instead.
        }
    }
    if (thread_.joinable()) {
        try {
            Ticket ticket;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                queue_.push_back(std::move(task));  // leaves `task` as it was if it throws
                ticket = ++started_;
            }
            changed_.notify_all();
            return ticket;
        } catch (const std::bad_alloc&) {
        }
    }
    // The task runs here, after every task started before it.
    Ticket previous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        previous = started_;
    }
    Wait(previous);
    task();
    std::lock_guard<std::mutex> lock(mutex_);
    ++started_;
    ++finished_;
    return started_;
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
