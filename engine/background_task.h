// BackgroundTask: one thread that runs one task at a time for its owner, so that work such as
// sorting a chunk or writing a full buffer goes on beside the owner's own.
//
// `Start` hands a task over (waiting for the one before to finish); `Wait` returns when the
// task at hand is done. The task must not touch what the owner uses meanwhile: the owner reads
// a task's results only after `Wait`. The thread starts with the first task and ends when the
// object goes. Owned and used by one thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundTask {
  public:
    BackgroundTask() = default;
    ~BackgroundTask();

    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Runs `task` on the background thread, after the task before it has finished.
    void Start(std::function<void()> task);
    // Returns when the task at hand, if any, has finished.
    void Wait();
    // Whether a task has been started and not yet waited for.
    bool isBusy() const { return busy_; }

  private:
    void Loop();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;  // the task to run, guarded by mutex_
    bool running_ = false;        // a task is with the thread, guarded by mutex_
    bool quit_ = false;           // guarded by mutex_
    bool busy_ = false;           // the owner's view: started and not yet waited for
};

// The one background task of the process, shared by every writer of the request that is
// running (one request runs at a time): sorting chunks and writing behind.
BackgroundTask& SharedBackgroundTask();
