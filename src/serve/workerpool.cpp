/*
 * Runs the HTTP server's jobs on a fixed set of threads that share one bounded queue under
 * m_mutex. Producers wait on m_jobTaken for room, workers on m_jobAdded for work.
 */
#include "workerpool.h"

#include <httplib.h>

namespace talvorw {

namespace {

// Deleting this adapter leaves the pool it refers to running.
class PoolQueue : public httplib::TaskQueue {
public:
    explicit PoolQueue(WorkerPool &pool) : m_pool(pool) {}
    void enqueue(std::function<void()> job) override { m_pool.enqueue(std::move(job)); }
    void shutdown() override { m_pool.shutdown(); }

private:
    WorkerPool &m_pool;
};

} // namespace

WorkerPool::WorkerPool(size_t threads, size_t mostWaiting) : m_mostWaiting(mostWaiting)
{
    for (size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

httplib::TaskQueue *WorkerPool::newQueue()
{
    return new PoolQueue(*this);
}

void WorkerPool::enqueue(std::function<void()> job)
{
    {
        std::unique_lock lock(m_mutex);
        // Once released, the limit no longer holds and jobs are queued beyond it.
        m_jobTaken.wait(lock, [this] { return m_jobs.size() < m_mostWaiting || m_released; });
        m_jobs.push_back(std::move(job));
    }
    m_jobAdded.notify_one();
}

void WorkerPool::release()
{
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_jobTaken.notify_all();
}

void WorkerPool::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        // The destructor calls this again after an explicit shutdown, and a thread can be joined
        // only once.
        if (m_shuttingDown)
            return;
        m_shuttingDown = true;
        m_released = true;
    }
    m_jobAdded.notify_all();
    m_jobTaken.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void WorkerPool::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_jobAdded.wait(lock, [this] { return !m_jobs.empty() || m_shuttingDown; });
            // Empty here means shutting down; jobs still queued are run first.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        m_jobTaken.notify_one();
        // Run outside the lock, so other workers can take jobs meanwhile.
        job();
    }
}

} // namespace talvorw
