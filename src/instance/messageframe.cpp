/*
 * Puts a message behind its decimal length and reads it back from pieces of any size: length
 * digits are taken byte by byte up to the line end, the rest is appended in bulk.
 */
#include "messageframe.h"

namespace talvorw {

namespace {

// More digits than any length a reader takes could need: a longer length is damage.
constexpr qsizetype kMostLengthDigits = 12;

} // namespace

QByteArray framedMessage(const QByteArray &message)
{
    return QByteArray::number(message.size()) + '\n' + message;
}

MessageFrameReader::State MessageFrameReader::add(const char *bytes, qsizetype size)
{
    if (size == 0 || m_state == State::Damaged)
        return m_state;
    qsizetype i = 0;
    while (m_state == State::Incomplete && !m_lengthRead && i < size)
        m_state = takeLengthDigit(bytes[i++]);
    if (m_state == State::Damaged || i == size)
        return m_state;
    // With 3 of 5 bytes held, a further piece of 3 is damage; a complete message has room for 0,
    // so one more byte damages it too.
    if (size - i > m_length - m_message.size())
        return m_state = State::Damaged;
    m_message.append(bytes + i, size - i);
    if (m_message.size() == m_length)
        m_state = State::Complete;
    return m_state;
}

MessageFrameReader::State MessageFrameReader::takeLengthDigit(char c)
{
    if (c == '\n' && m_lengthDigits > 0) {
        m_lengthRead = true;
        m_message.reserve(m_length);
        return m_length == 0 ? State::Complete : State::Incomplete;
    }
    // A line end before the first digit also lands here and is damage.
    if (c < '0' || c > '9' || ++m_lengthDigits > kMostLengthDigits)
        return State::Damaged;
    m_length = m_length * 10 + (c - '0');
    return m_length > m_largest ? State::Damaged : State::Incomplete;
}

} // namespace talvorw
