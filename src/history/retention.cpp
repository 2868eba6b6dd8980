#include "retention.h"

#include <QSet>

namespace talvorw {

std::vector<bool> retainedVersions(const std::vector<qint64> &timesMs, qint64 nowMs, const RetentionRules &rules)
{
    constexpr qint64 kHourMs = qint64(3600) * 1000;
    constexpr qint64 kDayMs = 24 * kHourMs;
    std::vector<bool> keep(timesMs.size(), false);
    // Newest first, so the first version met in an hour or a day is that period's newest.
    QSet<qint64> hoursTaken;
    QSet<qint64> daysTaken;
    for (size_t i = 0; i < timesMs.size(); ++i) {
        const qint64 age = nowMs - timesMs[i];
        if (int(i) < rules.alwaysNewest || age <= rules.everythingMs)
            keep[i] = true;
        else if (age <= rules.hourlyMs)
            keep[i] = !hoursTaken.contains(timesMs[i] / kHourMs);
        else if (age <= rules.dailyMs)
            keep[i] = !daysTaken.contains(timesMs[i] / kDayMs);
        // A kept version fills its hour and its day, so an older one of the same period
        // adds nothing.
        if (keep[i]) {
            hoursTaken.insert(timesMs[i] / kHourMs);
            daysTaken.insert(timesMs[i] / kDayMs);
        }
    }
    return keep;
}

} // namespace talvorw
