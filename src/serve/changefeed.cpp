/*
 * Gives each open stream its own list of pending news, which changes fill and the stream's worker
 * empties. A worker opens a stream, asks for the next text again and again, sleeping on the shared
 * condition variable until something is due, and releases the stream after being told to end. One
 * mutex guards all streams and the closed flag.
 */
#include "changefeed.h"

#include <algorithm>
#include <vector>

namespace talvorw {

namespace {

// The browser's wait before it opens a new stream after one ended.
constexpr char kGreeting[] = "retry: 3000\n\n";

} // namespace

ChangeFeed::ChangeFeed(const Limits &limits) : m_limits(limits)
{
}

std::shared_ptr<ChangeFeed::Stream> ChangeFeed::open(const std::string &device)
{
    const Clock::time_point now = Clock::now();
    auto stream = std::make_shared<Stream>();
    stream->device = device;
    stream->lastSent = now;
    stream->ends = now + m_limits.lifetime;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return nullptr;
        // Streams already told to end stay in m_streams until released; they are left out here, so
        // that a further reload ends a live one instead of the same one again.
        std::vector<Stream *> devices;
        for (const std::shared_ptr<Stream> &open : m_streams)
            if (open->device == device && open->ends > now)
                devices.push_back(open.get());
        // All streams get the same lifetime, so the earliest end belongs to the oldest. Setting it
        // to now makes that stream's worker stop when the notify below wakes it.
        if (int(devices.size()) >= m_limits.mostStreamsPerDevice)
            (*std::min_element(devices.begin(), devices.end(),
                               [](const Stream *a, const Stream *b) { return a->ends < b->ends; }))->ends = now;
        else if (int(m_streams.size()) >= m_limits.mostStreams)
            return nullptr;
        m_streams.insert(stream);
    }
    m_wake.notify_all();
    return stream;
}

void ChangeFeed::release(const std::shared_ptr<Stream> &stream)
{
    std::lock_guard lock(m_mutex);
    m_streams.erase(stream);
}

std::optional<std::string> ChangeFeed::dueText(Stream &stream, Clock::time_point now)
{
    if (!stream.greeted) {
        stream.greeted = true;
        return std::string(kGreeting);
    }
    if (stream.rearranged) {
        // The page is fetched anew, which shows every change told so far.
        stream.rearranged = false;
        stream.changedNotes.clear();
        return std::string("event: rearranged\ndata: {}\n\n");
    }
    if (!stream.changedNotes.empty()) {
        // Notes 7 and 3 give {"notes":[3,7]}: the set sorts them and holds a note saved twice only
        // once. The blank line ends the event.
        std::string text = "event: changed\ndata: {\"notes\":[";
        for (auto note = stream.changedNotes.begin(); note != stream.changedNotes.end(); ++note)
            text += (note == stream.changedNotes.begin() ? "" : ",") + std::to_string(*note);
        text += "]}\n\n";
        stream.changedNotes.clear();
        return text;
    }
    // A line that starts with a colon is a comment in an event stream, which the browser ignores.
    if (now - stream.lastSent >= m_limits.keepAlive)
        return std::string(": keep\n\n");
    return std::nullopt;
}

std::optional<std::string> ChangeFeed::next(Stream &stream)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        // Checked ahead of the due text, so a stream that has ended gets no more news, even if
        // some is pending.
        if (m_closed || now >= stream.ends)
            return std::nullopt;
        if (std::optional<std::string> text = dueText(stream, now)) {
            stream.lastSent = now;
            return text;
        }
        // Sleeps until the keep-alive or the end, whichever is first: last sent at 170 s of a 180
        // s life, it wakes at 180 s, not 190 s. An early wake-up just goes round the loop again.
        m_wake.wait_until(lock, std::min(stream.lastSent + m_limits.keepAlive, stream.ends));
    }
}

void ChangeFeed::notesChanged(const QSet<int> &notes)
{
    if (notes.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        for (const std::shared_ptr<Stream> &stream : m_streams)
            stream->changedNotes.insert(notes.begin(), notes.end());
    }
    // The streams share one condition variable, so all are woken and each looks for its own news.
    m_wake.notify_all();
}

void ChangeFeed::rearranged()
{
    {
        std::lock_guard lock(m_mutex);
        for (const std::shared_ptr<Stream> &stream : m_streams)
            stream->rearranged = true;
    }
    m_wake.notify_all();
}

void ChangeFeed::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_wake.notify_all();
}

} // namespace talvorw
