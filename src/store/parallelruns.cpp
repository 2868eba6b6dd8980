/*
 * Cuts the items into runs of 256, which the calling thread and the pool helpers claim from one
 * atomic counter, so a quick thread takes more runs. With a done callback, a finished run sets its
 * flag, and the calling thread passes finished runs on in order, between its own runs and once
 * more after the helpers have ended. Without one, no flags are kept.
 */
#include "parallelruns.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace talvorw {

namespace {

constexpr std::size_t kRun = 256;

} // namespace

void forEachInOrderedRuns(std::size_t count, const std::function<void(std::size_t)> &work,
                          const std::function<void(std::size_t first, std::size_t end)> &done)
{
    // Rounded up: 600 items make 3 runs, the last being [512, 600).
    const std::size_t runs = (count + kRun - 1) / kRun;
    const std::unique_ptr<std::atomic<bool>[]> finishedRuns(done ? new std::atomic<bool>[runs]() : nullptr);
    std::size_t handedOn = 0; // runs given to done, only ever touched by the calling thread
    const auto handOnFinished = [&] {
        // Stops at the first unfinished run; the acquire pairs with the release store, so done
        // sees what work wrote.
        while (handedOn < runs && finishedRuns[handedOn].load(std::memory_order_acquire)) {
            done(handedOn * kRun, std::min(count, (handedOn + 1) * kRun));
            ++handedOn;
        }
    };
    std::atomic<std::size_t> next{0};
    const auto takeRuns = [&](bool callingThread) {
        for (std::size_t start = next.fetch_add(kRun); start < count; start = next.fetch_add(kRun)) {
            for (std::size_t i = start; i < std::min(count, start + kRun); ++i)
                work(i);
            if (!done)
                continue;
            finishedRuns[start / kRun].store(true, std::memory_order_release);
            if (callingThread)
                handOnFinished();
        }
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    const std::size_t helpers = std::min(runs > 0 ? runs - 1 : 0, std::size_t(std::max(0, pool->maxThreadCount() - 1)));
    QSemaphore helpersDone;
    int started = 0;
    // A pool without a free thread leaves the work to this thread, so that a caller that
    // is itself a pool thread cannot wait on itself.
    for (std::size_t helper = 0; helper < helpers; ++helper) {
        if (!pool->tryStart([&takeRuns, &helpersDone] {
                takeRuns(false);
                helpersDone.release();
            }))
            break;
        ++started;
    }
    takeRuns(true);
    // The helpers use locals of this frame by reference, so every started one must end before the
    // return.
    helpersDone.acquire(started);
    if (done)
        handOnFinished();
}

void forEachInRuns(std::size_t count, const std::function<void(std::size_t)> &work)
{
    forEachInOrderedRuns(count, work, {});
}

} // namespace talvorw
