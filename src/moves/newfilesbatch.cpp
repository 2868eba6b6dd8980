#include "newfilesbatch.h"

#include "durablefiles.h"

#include <textfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

BatchOutcome NewFilesBatch::commit()
{
    BatchOutcome outcome;
    if (m_runner.hasPendingJournal()) {
        outcome.refusal = Refusal::Pending;
        outcome.detail = m_runner.journalPath();
        return outcome;
    }
    QSet<QString> names;
    const QDir directory(m_directory);
    for (const JournalEntry &entry : m_journal.entries) {
        if (names.contains(entry.to) || QFileInfo::exists(directory.filePath(entry.to))) {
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
