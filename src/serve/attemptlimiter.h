#pragma once

#include <QtGlobal>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace talvorw {

// Failed attempts per client address (a missing, forged or revoked token, a wrong pairing
// code). From the 5th failure within 10 minutes each further failure is answered late; from
// the 20th the address is banned for 15 minutes. A late answer holds one worker thread, so
// an address gets one at a time: a failure while its last one is still held back is
// refused at once instead.
class AttemptLimiter {
public:
    using Clock = std::function<qint64()>; // milliseconds on a steady clock

    static constexpr int kFailuresBeforeDelay = 4;
    static constexpr int kFailuresToBan = 20;
    static constexpr qint64 kWindowMs = 10 * 60 * 1000;
    static constexpr qint64 kBanMs = 15 * 60 * 1000;
    static constexpr std::chrono::milliseconds kDelay{250};

    explicit AttemptLimiter(Clock now = steadyMilliseconds);

    bool isBanned(const std::string &address);

    enum class Answer { Now, Late, Refused };
    // Counts a failure. Late: hold the answer back kDelay, then call answered(). Refused:
    // answer 429 at once (the address is banned, or one of its answers is held back already).
    Answer failed(const std::string &address);
    void answered(const std::string &address);

    static qint64 steadyMilliseconds();

private:
    struct Record {
        std::deque<qint64> failures; // within the window, oldest first
        qint64 bannedUntil = 0;
        bool holding = false;
    };

    void forgetOld(qint64 now);

    Clock m_now;
    std::mutex m_mutex;
    std::unordered_map<std::string, Record> m_records;
};

} // namespace talvorw
