#include "notefilenames.h"

#include "notestore.h"

#include <QRegularExpression>

namespace talvorw::notefilenames {

namespace {

std::optional<int> noteOfDigits(const QString &digits)
{
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok || n < 1 || n > kLastNote)
        return std::nullopt;
    return n;
}

std::optional<int> noteOfMatch(const QRegularExpression &pattern, const QString &fileName)
{
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() ? noteOfDigits(match.captured(1)) : std::nullopt;
}

} // namespace

std::optional<int> noteOfFile(const QString &fileName)
{
    static const QRegularExpression kNote(QStringLiteral("^([1-9][0-9]{0,4})\\.txt$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return noteOfMatch(kNote, fileName);
}

std::optional<int> noteOfConflictCopy(const QString &fileName)
{
    static const QRegularExpression kConflict(
        QStringLiteral("^([1-9][0-9]{0,4})"
                       "(?:\\.sync-conflict-[0-9]{8}-[0-9]{6}-[A-Z0-9]{7}"
                       "|\\.conflict-[0-9]{8}-[0-9]{6}(?:-[0-9]+)?"
                       "| \\([^()]*conflicted copy[^()]*\\))"
                       "\\.txt$"),
        QRegularExpression::CaseInsensitiveOption);
    return noteOfMatch(kConflict, fileName);
}

bool isTransient(const QString &fileName)
{
    return fileName.startsWith(u'.') || fileName.startsWith(u'~')
        || fileName.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive)
        || fileName.endsWith(QLatin1String(".part"), Qt::CaseInsensitive);
}

QString ownConflictCopyName(int n, const QDateTime &when)
{
    return QStringLiteral("%1.conflict-%2.txt").arg(n).arg(when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

} // namespace talvorw::notefilenames
