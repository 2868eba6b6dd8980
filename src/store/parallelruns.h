#pragma once

#include <cstddef>
#include <functional>

namespace talvorw {

// Calls work(i) for every i below count, on the calling thread and on the free threads
// of the global thread pool, and returns when all calls have returned. Reading a whole
// notebook is as much decoding as waiting for the disk, so both cores pay off. The
// items go out in runs, which costs less to hand out than item by item; so few items
// that they make one run stay on the calling thread.
void forEachInRuns(std::size_t count, const std::function<void(std::size_t)> &work);

// The same, and done(first, end) on the calling thread for every run in turn, in order,
// once work has returned for all of its items [first, end): what they made can go out
// while later runs are still being worked on.
void forEachInOrderedRuns(std::size_t count, const std::function<void(std::size_t)> &work,
                          const std::function<void(std::size_t first, std::size_t end)> &done);

} // namespace talvorw
