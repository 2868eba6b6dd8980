/*
 * Sorts directory entry names into notes, conflict copies and unfinished files by spelling alone,
 * without touching the disk. Both parsers give the note number, or nothing when the name does not
 * fit or the number is past kLastNote.
 */
#include "notefilenames.h"

#include "notestore.h"

#include <QRegularExpression>

namespace talvorw::notefilenames {

std::optional<int> noteOfFile(QStringView fileName)
{
    // Read by hand: the watcher asks this of every name in a directory of 16105 notes.
    constexpr QLatin1String kExtension(".txt");
    if (!fileName.endsWith(kExtension, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView digits = fileName.chopped(kExtension.size());
    // Refusing a leading zero leaves each note one digit spelling and keeps 0 out; at most five
    // digits keep n within int.
    if (digits.isEmpty() || digits.size() > 5 || digits.front() == u'0')
        return std::nullopt;
    int n = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n <= kLastNote ? std::optional<int>(n) : std::nullopt;
}

std::optional<int> noteOfConflictCopy(const QString &fileName)
{
    // The optional number at the end of the second form matches what NoteStore::keepConflictCopy()
    // adds when a stamped name is taken, as in 5.conflict-20261213-213000-2.txt.
    static const QRegularExpression kConflict(
        QStringLiteral("^([1-9][0-9]{0,4})"
                       "(?:\\.sync-conflict-[0-9]{8}-[0-9]{6}-[A-Z0-9]{7}"
                       "|\\.conflict-[0-9]{8}-[0-9]{6}(?:-[0-9]+)?"
                       "| \\([^()]*conflicted copy[^()]*\\))"
                       "\\.txt$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kConflict.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    const int n = match.capturedView(1).toInt();
    return n <= kLastNote ? std::optional<int>(n) : std::nullopt;
}

bool isTransient(const QString &fileName)
{
    return fileName.startsWith(u'.') || fileName.startsWith(u'~')
        || fileName.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive)
        || fileName.endsWith(QLatin1String(".part"), Qt::CaseInsensitive);
}

QString ownConflictCopyName(int n, const QDateTime &when)
{
    // The pattern in noteOfConflictCopy() must keep matching this form, and keepConflictCopy()
    // chops exactly four characters, the .txt, to number further copies.
    return QStringLiteral("%1.conflict-%2.txt").arg(n).arg(when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

} // namespace talvorw::notefilenames
