#pragma once

// How a request and its answer travel on a notebook's socket: the length of the message
// in decimal digits, a line end, then exactly that many bytes. Whatever a message holds
// (a path with line ends, tabs, bytes that are no UTF-8) so arrives as it was sent, and
// a reader knows from the first few bytes how much to expect and when it is complete.

#include <QByteArray>

namespace talvorw {

QByteArray framedMessage(const QByteArray &message);

// Reads one framed message as it arrives, in pieces of any size. Every byte is looked at
// once; a message longer than the reader takes is refused from its length alone, before
// its bytes come.
class MessageFrameReader {
public:
    enum class State { Incomplete, Complete, Damaged };

    explicit MessageFrameReader(qsizetype largestMessage)
        : m_largest(largestMessage)
    {
    }

    // Takes the next bytes that arrived. Bytes after a complete message damage it: one
    // connection carries one message.
    State add(const char *bytes, qsizetype size);
    State state() const { return m_state; }
    // The message, once complete.
    const QByteArray &message() const { return m_message; }

private:
    State takeLengthDigit(char c);

    qsizetype m_largest = 0;
    qsizetype m_length = 0;
    qsizetype m_lengthDigits = 0;
    bool m_lengthRead = false;
    QByteArray m_message;
    State m_state = State::Incomplete;
};

} // namespace talvorw
