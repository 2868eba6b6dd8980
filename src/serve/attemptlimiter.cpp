/*
 * Keeps one record per address under a single mutex: the times of recent failures, the end of a
 * ban, and whether an answer is being held back. A failure is counted into the record and its
 * answer chosen from the count; the caller reports back once a late answer is out, which lets the
 * address have another.
 */
#include "attemptlimiter.h"

namespace talvorw {

namespace {

// Beyond this many addresses, those that have nothing against them any more are forgotten,
// so that failures from ever new addresses cannot grow the table without end.
constexpr size_t kAddressesKept = 1024;

} // namespace

AttemptLimiter::AttemptLimiter(Clock now) : m_now(std::move(now))
{
}

qint64 AttemptLimiter::steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool AttemptLimiter::isBanned(const std::string &address)
{
    std::lock_guard lock(m_mutex);
    const auto record = m_records.find(address);
    return record != m_records.end() && record->second.bannedUntil > m_now();
}

AttemptLimiter::Answer AttemptLimiter::failed(const std::string &address)
{
    std::lock_guard lock(m_mutex);
    const qint64 now = m_now();
    // Done before the reference below is taken, since the clean-up may erase this very address's
    // record.
    if (m_records.size() > kAddressesKept)
        forgetOld(now);
    Record &record = m_records[address];
    if (record.bannedUntil > now)
        return Answer::Refused;
    // The oldest are in front. A failure at 0 ms no longer counts at 600000 ms.
    while (!record.failures.empty() && record.failures.front() <= now - kWindowMs)
        record.failures.pop_front();
    record.failures.push_back(now);
    const int failures = int(record.failures.size());
    if (failures >= kFailuresToBan) {
        record.bannedUntil = now + kBanMs;
        // After the ban the address starts again from no failures; those during it are refused
        // without being counted.
        record.failures.clear();
        return Answer::Refused;
    }
    if (failures <= kFailuresBeforeDelay)
        return Answer::Now;
    if (record.holding)
        return Answer::Refused;
    record.holding = true;
    return Answer::Late;
}

void AttemptLimiter::answered(const std::string &address)
{
    std::lock_guard lock(m_mutex);
    const auto record = m_records.find(address);
    if (record != m_records.end())
        record->second.holding = false;
}

void AttemptLimiter::forgetOld(qint64 now)
{
    for (auto it = m_records.begin(); it != m_records.end();) {
        const Record &record = it->second;
        // The last failure is the newest, so once it has left the window all have. A record still
        // holding stays, or the address could get a second late answer meanwhile.
        const bool idle = record.bannedUntil <= now && !record.holding
            && (record.failures.empty() || record.failures.back() <= now - kWindowMs);
        it = idle ? m_records.erase(it) : std::next(it);
    }
}

} // namespace talvorw
