#pragma once

#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace talvorw {

// Runs work on the thread of an owner object (the notebook's), for a worker thread that
// waits for the result. The work is queued, so it never interleaves with what the owner's
// thread is doing. A worker gives up when the owner's thread has not started the work in
// time, or when the calls are stopped; given-up work never runs later. Stopping may happen
// on the owner's thread itself while workers wait: they give up instead of waiting for it.
class OwnerThreadCalls {
public:
    OwnerThreadCalls(QObject &owner, std::chrono::milliseconds patience);

    // The work's result, or nullopt when the worker gave up.
    template <typename Result>
    std::optional<Result> run(std::function<Result()> work);

    void stop();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        bool stopping = false;
    };

    QObject &m_owner;
    std::chrono::milliseconds m_patience;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

template <typename Result>
std::optional<Result> OwnerThreadCalls::run(std::function<Result()> work)
{
    struct Call {
        bool started = false;
        bool abandoned = false;
        std::optional<Result> result;
    };
    auto call = std::make_shared<Call>();
    const std::shared_ptr<Shared> shared = m_shared;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->stopping)
            return std::nullopt;
    }
    QMetaObject::invokeMethod(
        &m_owner,
        [shared, call, work = std::move(work)] {
            {
                std::lock_guard lock(shared->mutex);
                if (call->abandoned)
                    return;
                call->started = true;
            }
            Result result = work();
            {
                std::lock_guard lock(shared->mutex);
                call->result = std::move(result);
            }
            shared->finished.notify_all();
        },
        Qt::QueuedConnection);

    const auto deadline = std::chrono::steady_clock::now() + m_patience;
    std::unique_lock lock(shared->mutex);
    while (!call->result) {
        if (call->started) {
            // Running on the owner's thread now, which finishes it whatever else happens.
            shared->finished.wait(lock);
        } else if (shared->stopping || std::chrono::steady_clock::now() >= deadline) {
            call->abandoned = true;
            return std::nullopt;
        } else {
            shared->finished.wait_until(lock, deadline);
        }
    }
    return std::move(call->result);
}

} // namespace talvorw
