#include "findcommand.h"

#include <notefiles.h>
#include <notesearch.h>
#include <notestore.h>
#include <parallelruns.h>

#include <QFileInfo>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

// Each hit is one output line of three TAB-separated fields, whatever the note holds.
QString oneField(QString text)
{
    for (QChar &c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

} // namespace

int runFindCommand(const QString &query, const QString &directory)
{
    const QFileInfo info(directory);
    if (!info.isDir()) {
        std::fprintf(stderr, "talvorw: %s: %s\n", qPrintable(directory),
                     info.exists() ? "not a directory" : "no such directory");
        return 2;
    }
    talvorw::NoteIndex index{QDir(directory)};
    index.build();
    talvorw::SearchRequest request;
    request.words = talvorw::foldedQueryWords(query);
    request.detailLimit = talvorw::kLastNote;
    const talvorw::SearchOutcome outcome = talvorw::searchNotes(index, request);

    // With a word in every note, formatting 16105 lines costs about as much as finding
    // them: each line is formatted on whichever core is free, and all go out in one write.
    std::vector<QByteArray> lines(size_t(outcome.hits.size()));
    talvorw::forEachInRuns(lines.size(), [&](size_t i) {
        const talvorw::SearchHit &hit = outcome.hits.at(qsizetype(i));
        lines[i] = (QString::number(hit.note) + u'\t' + oneField(talvorw::joinTitles(hit.titles)) + u'\t'
                    + oneField(hit.line) + u'\n')
                       .toUtf8();
    });
    QByteArray out;
    out.reserve(std::accumulate(lines.begin(), lines.end(), qsizetype(0),
                                [](qsizetype sum, const QByteArray &line) { return sum + line.size(); }));
    for (const QByteArray &line : lines)
        out += line;
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    const talvorw::NoteStore store(directory);
    for (int note : outcome.unreadable) {
        const talvorw::NoteFileRead read = talvorw::readNoteFile(note, store.filePath(note));
        std::fprintf(stderr, "talvorw: %s: %s\n", qPrintable(store.filePath(note)),
                     read.error ? qPrintable(read.error->reason) : "changed while it was read");
    }
    if (!outcome.unreadable.empty())
        return 2;
    return outcome.matches.empty() ? 1 : 0;
}
