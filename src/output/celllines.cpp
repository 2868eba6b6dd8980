/*
 * Splits cell text with one regular expression, keeping empty lines.
 */
#include "celllines.h"

#include <QRegularExpression>

namespace talvorw {

QStringList cellLines(const QString &text)
{
    // CR LF is tried first, or "a\r\nb" would give three lines.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    return text.split(lineBreak);
}

} // namespace talvorw
