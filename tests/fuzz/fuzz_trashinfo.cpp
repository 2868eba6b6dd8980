// The original path a .trashinfo records, for any notebook path: only the characters the
// Trash specification allows in Path= (so no line break can end the entry early), and
// decoded by a file manager back to the very path.
#include <trash.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray value = talvorw::trashInfoPathValue(path);
    for (const char c : value) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == '%';
        if (!allowed)
            std::abort();
    }
    if (QByteArray::fromPercentEncoding(value) != path.toUtf8())
        std::abort();
    return 0;
}
