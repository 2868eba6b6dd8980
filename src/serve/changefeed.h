#pragma once

#include <QSet>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace talvorw {

// The open event streams (Server-Sent Events) and what each has yet to be told. Changes
// come in from any thread and wake the streams' worker threads at once; a stream waiting
// for nothing sends a keep-alive comment now and then, and ends after its lifetime (the
// browser opens a new one), so a stream whose phone went away frees its thread in time.
class ChangeFeed {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        int mostStreams = 100;
        // A phone that reloads its page opens a new stream before its old one notices it is
        // gone; beyond this many, its oldest stream ends, so one phone cannot use up the rest.
        int mostStreamsPerDevice = 4;
        std::chrono::milliseconds keepAlive{20'000};
        std::chrono::milliseconds lifetime{180'000};
    };

    struct Stream {
        std::string device; // the device token's hash
        std::set<int> changedNotes;
        bool rearranged = false;
        bool greeted = false;
        Clock::time_point lastSent;
        Clock::time_point ends;
    };

    ChangeFeed() : ChangeFeed(Limits{}) {}
    explicit ChangeFeed(const Limits &limits);

    // A new stream for `device`, or nullptr when as many are open as allowed, or the feed is closed.
    std::shared_ptr<Stream> open(const std::string &device);
    void release(const std::shared_ptr<Stream> &stream);

    // The next text to send on `stream`, once there is one; nullopt: end the stream now.
    std::optional<std::string> next(Stream &stream);

    void notesChanged(const QSet<int> &notes);
    void rearranged();

    // Ends every stream and refuses new ones.
    void close();

private:
    std::optional<std::string> dueText(Stream &stream, Clock::time_point now);

    Limits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<std::shared_ptr<Stream>> m_streams;
    bool m_closed = false;
};

} // namespace talvorw
