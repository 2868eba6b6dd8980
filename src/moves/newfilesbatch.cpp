#include "newfilesbatch.h"

#include "durablefiles.h"

#include <parallelruns.h>
#include <textfile.h>

#include <QDir>
#include <QFile>
#include <QSet>

namespace talvorw::moves {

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
    const QString staged = stagedFileName(m_token, int(m_journal.entries.size()));
    const QString path = QDir(m_directory).filePath(staged);
    // Made durable all together in commit(): an fsync per file costs more than the import.
    if (const int error = writeNewFile(path, bytes))
        return FileError{FileError::Operation::Write, 0, path, systemReason(error)};
    m_journal.entries.push_back(JournalEntry{staged, fileName, {}, bytes.size(), hashOf(bytes)});
    return std::nullopt;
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
    forEachInRuns(files.size(), [&](size_t i) {
        JournalEntry &entry = m_journal.entries[first + i];
        errors[i] = writeNewFile(directory.filePath(entry.from), files[i].bytes);
        entry.hash = hashOf(files[i].bytes);
    });
    for (size_t i = 0; i < files.size(); ++i) {
        if (errors[i] != 0)
            return FileError{FileError::Operation::Write, 0, directory.filePath(m_journal.entries[first + i].from),
                             systemReason(errors[i])};
    }
    return std::nullopt;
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
    const QStringList listed = QDir(m_directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QSet<QString> present(listed.cbegin(), listed.cend());
    QSet<QString> names;
    for (const JournalEntry &entry : m_journal.entries) {
        if (names.contains(entry.to) || present.contains(entry.to)) {
            outcome.refusal = Refusal::FileInTheWay;
            outcome.detail = entry.to;
            return outcome;
        }
        names.insert(entry.to);
    }
    // The staged bytes must be on disk before the journal that names them.
    if (const std::optional<FileError> error = syncFileSystemOf(m_directory)) {
        outcome.refusal = Refusal::Failed;
        outcome.detail = error->path + QStringLiteral(": ") + error->reason;
        return outcome;
    }
    if (std::optional<FileError> error = m_runner.run(m_journal)) {
        outcome.refusal = Refusal::Failed;
        outcome.detail = error->path + QStringLiteral(": ") + error->reason;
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
