#include "parallelruns.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace talvorw {

void forEachInRuns(std::size_t count, const std::function<void(std::size_t)> &work)
{
    constexpr std::size_t kRun = 256;
    std::atomic<std::size_t> next{0};
    const auto takeRuns = [&] {
        for (std::size_t start = next.fetch_add(kRun); start < count; start = next.fetch_add(kRun))
            for (std::size_t i = start; i < std::min(count, start + kRun); ++i)
                work(i);
    };
    const std::size_t runs = (count + kRun - 1) / kRun;
    QThreadPool *pool = QThreadPool::globalInstance();
    const std::size_t helpers = std::min(runs > 0 ? runs - 1 : 0, std::size_t(std::max(0, pool->maxThreadCount() - 1)));
    QSemaphore finished;
    int started = 0;
    // A pool without a free thread leaves the work to this thread, so that a caller that
    // is itself a pool thread cannot wait on itself.
    for (std::size_t helper = 0; helper < helpers; ++helper) {
        if (!pool->tryStart([&takeRuns, &finished] {
                takeRuns();
                finished.release();
            }))
            break;
        ++started;
    }
    takeRuns();
    finished.acquire(started);
}

} // namespace talvorw
