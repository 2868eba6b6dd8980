// An outline file of one format (IMPORT_FORMAT), as the import reads a file chosen by the
// user: decoded, read into items, and fitted below the root as the preview does.
#include <outlinereaders.h>
#include <treefitting.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const talvorw::OutlineRead read = talvorw::readOutlineFile(bytes, talvorw::ImportFormat::IMPORT_FORMAT);
    if (!read.failure)
        talvorw::fitOutline(read.outline, 1);
    return 0;
}
