// A note file's bytes as the store reads them. A file read exactly in UTF-8 is written
// back byte for byte: a note the user does not edit never changes on disk.
#include <textcodec.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace talvorw;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const DecodedText decoded = decodeText(bytes);
    TextEncoding used = decoded.encoding;
    const QByteArray written = encodeText(decoded.text, decoded.encoding, &used);
    if (decoded.exact && decoded.encoding != TextEncoding::ShiftJis && written != bytes)
        std::abort();
    return 0;
}
