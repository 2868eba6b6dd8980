#pragma once

// Adds many new files to a notebook at once, all or nothing, through the move journal.
//
// How to use it (an import, for example):
//
//     moves::NewFilesBatch batch(notebookDirectory);
//     for (each note to write)
//         if (auto error = batch.add(NoteStore::fileName(id), bytes)) { report; return; }
//     (or batch.addAll(files) for many at once)
//     const moves::BatchOutcome outcome = batch.commit();
//     if (!outcome.succeeded()) { tell the user outcome.message(); }  // nothing was added
//
// add() writes the bytes at once under a staged name beside the notes
// (".talvorw-new-<token>-<k>.tmp", which neither the store nor the watcher take for a
// note). commit() checks that every final name is free, makes the staged files durable
// with one syncfs (an fsync per file would cost more than a large import itself),
// writes the journal, then
// renames each staged file into its name without ever replacing a file. A kill before
// the journal is written leaves only staged files, which the next start removes; a
// kill after it is rolled forward at the next start (NotebookMover::recover, which the
// program and the command line run first). So the notebook gets all the files or none.
// A batch dropped without commit() removes its staged files. Encoding the text is the
// caller's business: the bytes are written as given.

#include "journalrunner.h"
#include "swapplan.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace talvorw::moves {

struct NewNoteFile {
    QString name; // a plain file name in the notebook directory
    QByteArray bytes;
};

// Refused with FileInTheWay (detail: the name), Pending or Failed.
struct BatchOutcome : Verdict {
    std::vector<JournalEntry> created; // `to` is each new file's name
};

class NewFilesBatch {
public:
    explicit NewFilesBatch(const QString &notebookDirectory, const QString &journalPath = {});
    ~NewFilesBatch();
    NewFilesBatch(const NewFilesBatch &) = delete;
    NewFilesBatch &operator=(const NewFilesBatch &) = delete;

    // Stages `bytes` to become the file `fileName` (a plain name in the notebook directory).
    std::optional<FileError> add(const QString &fileName, const QByteArray &bytes);
    // Stages many files at once, written on every core.
    std::optional<FileError> addAll(const std::vector<NewNoteFile> &files);

    BatchOutcome commit();

    void setStepObserver(std::function<void(int)> observer) { m_runner.setStepObserver(std::move(observer)); }

private:
    void removeStaged();

    QString m_directory;
    QString m_token;
    JournalRunner m_runner;
    Journal m_journal;
};

} // namespace talvorw::moves
