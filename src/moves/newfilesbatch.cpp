#include "newfilesbatch.h"

#include "durablefiles.h"

#include <directoryentries.h>
#include <parallelruns.h>
#include <textfile.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace talvorw::moves {

namespace {

// Every name in the directory, as bytes. An import may add thousands of notes: a listing
// through QDir cost a full notebook's import a fifth of its own work.
QSet<QByteArray> namesIn(const QString &directory)
{
    QSet<QByteArray> names;
    forEachDirectoryEntry(directory, [&names](const char *name, quint64) {
        names.insert(QByteArray(name));
        return true;
    });
    return names;
}

} // namespace

NewFilesBatch::NewFilesBatch(const QString &notebookDirectory, const QString &journalPath)
    : m_directory(notebookDirectory)
    , m_token(newToken())
    , m_runner(notebookDirectory, journalPath.isEmpty() ? journalPathFor(notebookDirectory) : journalPath)
{
    m_journal.notebook = canonicalNotebookPath(notebookDirectory);
}

NewFilesBatch::~NewFilesBatch()
{
    removeStaged();
}

std::optional<FileError> NewFilesBatch::add(const QString &fileName, const QByteArray &bytes)
{
    return addAll({NewNoteFile{fileName, bytes}});
}

std::optional<FileError> NewFilesBatch::addAll(const std::vector<NewNoteFile> &files)
{
    const size_t first = m_journal.entries.size();
    std::vector<int> errors(files.size(), 0);
    for (size_t i = 0; i < files.size(); ++i) {
        const QString staged = stagedFileName(m_token, int(first + i));
        m_journal.entries.push_back(JournalEntry{staged, files[i].name, {}, files[i].bytes.size(), {}});
    }
    const QDir directory(m_directory);
    // Made durable all together in commit(): an fsync per file costs more than the import.
    forEachInRuns(files.size(), [&](size_t i) {
        JournalEntry &entry = m_journal.entries[first + i];
        errors[i] = writeNewFile(directory.filePath(entry.from), files[i].bytes);
        entry.hash = hashOf(files[i].bytes);
    });
    const auto failed = std::find_if(errors.begin(), errors.end(), [](int error) { return error != 0; });
    if (failed == errors.end())
        return std::nullopt;
    // None of these files is staged then: the batch stays as it was before the call.
    const FileError error{FileError::Operation::Write, 0,
                          directory.filePath(m_journal.entries[first + size_t(failed - errors.begin())].from),
                          systemReason(*failed)};
    for (size_t i = first; i < m_journal.entries.size(); ++i)
        QFile::remove(directory.filePath(m_journal.entries[i].from));
    m_journal.entries.resize(first);
    return error;
}

BatchOutcome NewFilesBatch::commit()
{
    BatchOutcome outcome;
    if (m_runner.hasPendingJournal()) {
        outcome.refusal = Refusal::Pending;
        outcome.detail = m_runner.journalPath();
        return outcome;
    }
    // One listing rather than a look-up per name: an import may add thousands.
    QSet<QByteArray> taken = namesIn(m_directory);
    for (const JournalEntry &entry : m_journal.entries) {
        QByteArray name = QFile::encodeName(entry.to);
        if (taken.contains(name)) {
            outcome.refusal = Refusal::FileInTheWay;
            outcome.detail = entry.to;
            return outcome;
        }
        taken.insert(std::move(name));
    }
    // The staged bytes must be on disk before the journal that names them.
    if (const std::optional<FileError> error = syncFileSystemOf(m_directory)) {
        outcome.fail(*error);
        return outcome;
    }
    if (std::optional<FileError> error = m_runner.run(m_journal)) {
        outcome.fail(*error);
        return outcome;
    }
    outcome.created = std::move(m_journal.entries);
    m_journal.entries.clear();
    return outcome;
}

void NewFilesBatch::removeStaged()
{
    for (const JournalEntry &entry : m_journal.entries)
        QFile::remove(QDir(m_directory).filePath(entry.from));
    m_journal.entries.clear();
}

} // namespace talvorw::moves
