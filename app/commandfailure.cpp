/*
 * Formats what the command-line modes say on the console. Failures and warnings go to standard
 * error, so standard output carries only results that a script can read. failCommand both prints
 * and supplies the status, which lets a caller end with a single return.
 */
#include "commandfailure.h"
#include "clitext.h"

#include <exportformat.h>

#include <QDir>
#include <QStringList>
#include <cstdio>

int failCommand(const QString &message)
{
    std::fprintf(stderr, "talvorw: %s\n", qPrintable(message));
    return 2;
}

QString formatNameList()
{
    QStringList names;
    for (const talvorw::ExportFormatInfo &info : talvorw::exportFormats())
        names << info.name;
    return names.join(QStringLiteral(", "));
}

QString describeForConsole(const talvorw::FileError &error)
{
    // Both values go in with one arg call, so a "%2" inside the path is not taken for a place to
    // fill.
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(error.path), error.reasonIn(japaneseMessages()));
}

QString consoleField(QString text)
{
    // Each character is replaced one for one, so the length stays the same: "a<TAB>b" becomes "a
    // b".
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    return text;
}

void warnUnreadable(const QList<talvorw::FileError> &unreadable, const QString &whatHappened)
{
    if (unreadable.isEmpty())
        return;
    QStringList parts;
    for (const talvorw::FileError &error : unreadable)
        parts << cliText("note %1 (%2)", "ノート %1（%2）").arg(error.node).arg(describeForConsole(error));
    // The count fills %1 first; the other two then go in together, so a percent sign in a path
    // cannot disturb them.
    std::fprintf(stderr, "talvorw: %s\n",
                 qPrintable(cliText("warning: %1 note(s) could not be read and %2: %3",
                                    "警告: 読み込めなかったノートが %1 件あり、%2: %3")
                                .arg(unreadable.size())
                                .arg(whatHappened, parts.join(QStringLiteral("; ")))));
}
