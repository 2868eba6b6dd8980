#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
class TaskQueue;
}

namespace talvorw {

// The server's worker threads, a fixed number of them, with a bounded queue of accepted
// connections waiting for one. When the queue is full, accepting waits: further
// connections stay in the kernel's backlog instead of taking file descriptors from the
// process, which the notebook needs for its own files.
class WorkerPool {
public:
    WorkerPool(size_t threads, size_t mostWaiting);
    ~WorkerPool();

    // The pool as the server's loop takes it: the loop deletes what it is given, and the
    // pool must outlive the loop, to be released while the loop may wait in enqueue().
    httplib::TaskQueue *newQueue();

    void enqueue(std::function<void()> job);
    // Runs what is queued, then ends the threads.
    void shutdown();
    // Accepting waits no more, so that the server's loop can notice it is being stopped.
    void release();

private:
    void work();

    size_t m_mostWaiting = 0;
    std::mutex m_mutex;
    std::condition_variable m_jobAdded;
    std::condition_variable m_jobTaken;
    std::deque<std::function<void()>> m_jobs;
    bool m_released = false;
    bool m_shuttingDown = false;
    std::vector<std::thread> m_threads;
};

} // namespace talvorw
