#include "notebookmover.h"

#include <QSet>

namespace talvorw::moves {

NotebookMover::NotebookMover(const QString &notebookDirectory, const QString &journalPath)
    : m_directory(notebookDirectory)
    , m_runner(notebookDirectory, journalPath.isEmpty() ? journalPathFor(notebookDirectory) : journalPath)
{
}

MoveOutcome NotebookMover::carryOut(int first, int second, const std::vector<JournalEntry> *expected)
{
    MoveOutcome outcome;
    outcome.first = first;
    outcome.second = second;
    if (m_runner.hasPendingJournal()) {
        outcome.refusal = Refusal::Pending;
        outcome.detail = m_runner.journalPath();
        return outcome;
    }
    SwapPlan plan = planSwap(m_directory, first, second);
    if (plan.refusal != Refusal::None) {
        outcome.refusal = plan.refusal;
        outcome.detail = plan.detail;
        return outcome;
    }
    if (expected) {
        // An undo finds exactly the files the move left, byte for byte, or it does nothing.
        QSet<QPair<QString, QByteArray>> left;
        for (const JournalEntry &entry : *expected)
            left.insert({entry.to, entry.hash});
        QSet<QPair<QString, QByteArray>> now;
        for (const JournalEntry &entry : plan.journal.entries) {
            now.insert({entry.from, entry.hash});
            if (!left.contains({entry.from, entry.hash})) {
                outcome.refusal = Refusal::ChangedSince;
                outcome.detail = entry.from;
                return outcome;
            }
        }
        for (const JournalEntry &entry : *expected) {
            if (!now.contains({entry.to, entry.hash})) {
                outcome.refusal = Refusal::ChangedSince;
                outcome.detail = entry.to;
                return outcome;
            }
        }
    }
    if (std::optional<FileError> error = m_runner.run(plan.journal)) {
        outcome.refusal = Refusal::Failed;
        outcome.detail = error->path + QStringLiteral(": ") + error->reason;
        return outcome;
    }
    outcome.renamed = std::move(plan.journal.entries);
    return outcome;
}

MoveOutcome NotebookMover::swap(int first, int second)
{
    MoveOutcome outcome = carryOut(first, second, nullptr);
    if (outcome.succeeded()) {
        m_undo.push_back(Record{first, second, outcome.renamed});
        m_redo.clear();
    }
    return outcome;
}

MoveOutcome NotebookMover::replay(std::vector<Record> &from, std::vector<Record> &to)
{
    if (from.empty()) {
        MoveOutcome outcome;
        outcome.refusal = Refusal::NothingToUndo;
        return outcome;
    }
    const Record &record = from.back();
    MoveOutcome outcome = carryOut(record.first, record.second, &record.after);
    if (outcome.succeeded()) {
        to.push_back(Record{record.first, record.second, outcome.renamed});
        from.pop_back();
    }
    return outcome;
}

MoveOutcome NotebookMover::undo()
{
    return replay(m_undo, m_redo);
}

MoveOutcome NotebookMover::redo()
{
    return replay(m_redo, m_undo);
}

std::pair<int, int> NotebookMover::undoNotes() const
{
    return m_undo.empty() ? std::pair{0, 0} : std::pair{m_undo.back().first, m_undo.back().second};
}

std::pair<int, int> NotebookMover::redoNotes() const
{
    return m_redo.empty() ? std::pair{0, 0} : std::pair{m_redo.back().first, m_redo.back().second};
}

} // namespace talvorw::moves
