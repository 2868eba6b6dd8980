#include "findcommand.h"
#include "clitext.h"

#include <notefiles.h>
#include <notesearch.h>
#include <notestore.h>

#include <QFileInfo>
#include <cstdio>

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
                     qPrintable(info.exists() ? cliText("not a directory", "フォルダではありません")
                                              : cliText("no such directory", "そのフォルダはありません")));
        return 2;
    }
    talvorw::NoteIndex index{QDir(directory)};
    index.build();
    talvorw::SearchRequest request;
    request.words = talvorw::foldedQueryWords(query);
    request.detailLimit = talvorw::kLastNote;
    const talvorw::SearchOutcome outcome = talvorw::searchNotes(index, request);

    // All lines go out in one write; plain appends, since with a word in every note
    // formatting 16105 lines costs more than finding them.
    QString out;
    for (const talvorw::SearchHit &hit : outcome.hits) {
        out += QString::number(hit.note);
        out += u'\t';
        out += oneField(talvorw::joinTitles(hit.titles));
        out += u'\t';
        out += oneField(hit.line);
        out += u'\n';
    }
    const QByteArray bytes = out.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    const talvorw::NoteStore store(directory);
    for (int note : outcome.unreadable) {
        const talvorw::NoteFileRead read = talvorw::readNoteFile(note, store.filePath(note));
        std::fprintf(stderr, "talvorw: %s: %s\n", qPrintable(store.filePath(note)),
                     qPrintable(read.error ? read.error->reason
                                           : cliText("changed while it was read", "読んでいる間に変わりました")));
    }
    if (!outcome.unreadable.empty())
        return 2;
    return outcome.matches.empty() ? 1 : 0;
}
