// SPDX-License-Identifier: MIT
// BackgroundTask: one thread that runs tasks for the thread running the request, in the order
// they were started, so that work such as sorting a chunk, writing a full buffer or reading
// the next block goes on beside the request's own.
//
// `Start` queues a task and returns its ticket at once; `Wait` returns when the task of that
// ticket (and every task started before it) has finished. A task must not touch what its
// owner uses meanwhile: the owner reads a task's results only after waiting for it. The thread
// starts with the first task and ends when the object goes. Start and Wait are called by one
// thread.
//
// Data path: beside the data path: the second core that the reader, the sorter and the file
// layer hand work to.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundTask {
  public:
    using Ticket = std::uint64_t;

    BackgroundTask() = default;
    ~BackgroundTask();

    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Queues `task` to run after the tasks started before it. When no thread can be started
    // or the queue has no room, the task runs at once on the calling thread (after the tasks
    // before it), so a task always runs.
    Ticket Start(std::function<void()> task);
    // Returns when the task of `ticket` has finished.
    void Wait(Ticket ticket);

  private:
    void Loop();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;  // tasks not yet taken, guarded by mutex_
    Ticket started_ = 0;                       // tickets handed out, guarded by mutex_
    Ticket finished_ = 0;  // tasks finished (they finish in ticket order), guarded by mutex_
    bool quit_ = false;    // guarded by mutex_
};

// The one background task of the process, shared by every writer and reader of the request
// that is running (one request runs at a time): sorting chunks, writing behind, reading ahead.
BackgroundTask& SharedBackgroundTask();
