/*
 * Hands a file's bytes to the reader for its format, after decoding them once for all formats but
 * OPML, whose XML reader needs the raw bytes to find the encoding; text that does not decode
 * exactly reaches no reader.
 */
#include "outlinereaders.h"

#include <textcodec.h>

namespace talvorw {

QString ReadFailure::describe() const
{
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(reason) : reason;
}

OutlineRead readOutlineFile(const QByteArray &bytes, ImportFormat format)
{
    if (format == ImportFormat::Opml)
        return readOpml(bytes);
    const DecodedText decoded = decodeText(bytes);
    if (!decoded.exact)
        return {{}, ReadFailure{QStringLiteral("the file is neither UTF-8 nor Shift_JIS text"), 0}};
    switch (format) {
    case ImportFormat::Markdown:
        return readMarkdown(decoded.text);
    case ImportFormat::Html:
        return readHtml(decoded.text);
    case ImportFormat::Text:
        return readIndentedText(decoded.text);
    case ImportFormat::Opml:
        break;
    }
    Q_UNREACHABLE();
}

} // namespace talvorw
