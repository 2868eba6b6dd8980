// A request on the notebook's socket as it arrives from any local process: the first byte
// chooses the size of the pieces the rest comes in. However it is cut, the reader reaches
// the state it reaches for the whole; and any bytes sent framed arrive as they were.
#include <messageframe.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr qsizetype kLargest = 4096;

talvorw::MessageFrameReader readInPieces(const QByteArray &bytes, qsizetype piece)
{
    talvorw::MessageFrameReader reader(kLargest);
    for (qsizetype at = 0; at < bytes.size() && reader.state() != talvorw::MessageFrameReader::State::Damaged;
         at += piece)
        reader.add(bytes.constData() + at, qMin(piece, bytes.size() - at));
    return reader;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using talvorw::MessageFrameReader;
    if (size == 0)
        return 0;
    const qsizetype piece = data[0] % 16 + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const MessageFrameReader whole = readInPieces(bytes, qMax<qsizetype>(bytes.size(), 1));
    const MessageFrameReader pieces = readInPieces(bytes, piece);
    if (whole.state() != pieces.state()
        || (whole.state() == MessageFrameReader::State::Complete && whole.message() != pieces.message()))
        std::abort();

    if (bytes.size() <= kLargest) {
        const MessageFrameReader framed = readInPieces(talvorw::framedMessage(bytes), piece);
        if (framed.state() != MessageFrameReader::State::Complete || framed.message() != bytes)
            std::abort();
    }
    return 0;
}
