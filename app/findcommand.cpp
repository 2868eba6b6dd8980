#include "findcommand.h"
#include "clitext.h"
#include "commandfailure.h"
#include "wholenotebook.h"

#include <filesearch.h>
#include <notesearch.h>

#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

int runFindCommand(const QString &query, const QString &directory)
{
    const QFileInfo info(directory);
    if (!info.isDir()) {
        std::fprintf(stderr, "talvorw: %s: %s\n", qPrintable(directory),
                     qPrintable(info.exists() ? cliText("not a directory", "フォルダではありません")
                                              : cliText("no such directory", "そのフォルダはありません")));
        return 2;
    }
    if (const std::optional<int> status = settleBeforeReading(directory))
        return *status;
    // All hits of a full notebook are over a megabyte: into a pipe or a file they go in
    // large writes rather than the standard 4 kB ones. A terminal keeps its line buffering.
    static char outputBuffer[64 * 1024];
    if (!::isatty(STDOUT_FILENO))
        std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    // Straight over the files: a search that runs once has no use for an index. Each hit's
    // line is made on the thread that found it.
    const talvorw::FileSearchOutcome outcome = talvorw::searchNoteFiles(
        directory, talvorw::foldedQueryWords(query),
        [](const talvorw::FileHit &hit) {
            QString line = QString::number(hit.note);
            line += u'\t';
            line += consoleField(hit.titles);
            line += u'\t';
            line += consoleField(hit.line.toString());
            line += u'\n';
            return line.toUtf8();
        },
        [](const QByteArray &line) { std::fwrite(line.constData(), 1, size_t(line.size()), stdout); });
    for (const talvorw::FileError &error : outcome.unreadable)
        std::fprintf(stderr, "talvorw: %s\n", qPrintable(describeForConsole(error)));
    if (!outcome.unreadable.isEmpty())
        return 2;
    return outcome.matches == 0 ? 1 : 0;
}
