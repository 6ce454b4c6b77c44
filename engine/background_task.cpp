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

void BackgroundTask::Start(std::function<void()> task) {
    Wait();
    if (!thread_.joinable())
        thread_ = std::thread([this] { Loop(); });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = std::move(task);
        running_ = true;
    }
    busy_ = true;
    changed_.notify_all();
}

void BackgroundTask::Wait() {
    if (!busy_)
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !running_; });
    busy_ = false;
}

void BackgroundTask::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return running_ || quit_; });
        if (running_) {
            std::function<void()> task = std::move(task_);
            lock.unlock();
            task();
            lock.lock();
            running_ = false;
            changed_.notify_all();
        } else if (quit_) {
            return;
        }
    }
}

BackgroundTask& SharedBackgroundTask() {
    static BackgroundTask task;
    return task;
}
