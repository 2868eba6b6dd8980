#pragma once

// One search straight over the note files, for a search that runs once (the command
// line): no index is built and kept. Each note is read, folded and, when it holds every
// word, described on the thread that read it; only the descriptions are kept, and they
// go out in tree order as soon as every note before them is done.

#include <fileerror.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

namespace talvorw {

struct FileHit {
    int note = 0;
    QString titles;   // the first lines of the root, of each ancestor and of the note, joined by " › "
    QStringView line; // the line of the first match, without its line end
};

struct FileSearchOutcome {
    int matches = 0;
    QList<FileError> unreadable; // in tree order
};

// Finds the notes of `directory` that hold every word (folded, as foldedQueryWords gives
// them). describe(hit) runs on any thread; write(bytes) gets its results on the calling
// thread, in tree order.
FileSearchOutcome searchNoteFiles(const QString &directory, const QStringList &words,
                                  const std::function<QByteArray(const FileHit &)> &describe,
                                  const std::function<void(const QByteArray &)> &write);

} // namespace talvorw
