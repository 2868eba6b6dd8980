#pragma once

// Which versions of a note the history keeps as they age: every version of the last
// 24 hours, then the newest of each hour for 7 days and the newest of each day for
// 90 days, and whatever their age the note's newest 20. Hours and days are counted in
// UTC, so that a change of the clock to or from summer time keeps no more or fewer.

#include <QtGlobal>
#include <vector>

namespace talvorw {

struct RetentionRules {
    qint64 everythingMs = qint64(24) * 3600 * 1000;
    qint64 hourlyMs = qint64(7) * 24 * 3600 * 1000;
    qint64 dailyMs = qint64(90) * 24 * 3600 * 1000;
    int alwaysNewest = 20;
};

// `timesMs` are the versions' times (milliseconds since the epoch), newest first; the
// answer says for each whether it stays. A version from the future (a clock set back)
// counts as new.
std::vector<bool> retainedVersions(const std::vector<qint64> &timesMs, qint64 nowMs,
                                   const RetentionRules &rules = {});

} // namespace talvorw
