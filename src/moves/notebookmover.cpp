/*
 * Carries out the reshaping steps of one notebook and keeps two stacks of records for undoing and
 * redoing them. A step is refused while a journal is pending; otherwise it works out its renames
 * and runs them as one journal, and a swap or a taking away offers the old bytes to the history
 * first. Only a step that succeeded changes the stacks: a new one goes on the undo stack and
 * empties the redo stack, while replay() carries a record from one stack to the other. The names
 * and hashes in a record let an undo tell whether the files are still as the step left them.
 */
#include "notebookmover.h"

#include "durablefiles.h"
#include "newfilesbatch.h"
#include "subtree.h"

#include <notefilenames.h>
#include <notehistory.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace talvorw::moves {

NotebookMover::NotebookMover(const QString &notebookDirectory, const QString &journalPath)
    : m_directory(notebookDirectory)
    , m_runner(notebookDirectory, journalPath.isEmpty() ? journalPathFor(notebookDirectory) : journalPath)
{
}

MoveOutcome NotebookMover::pendingRefusal() const
{
    // A fresh outcome counts as success, so callers build on this one and return early when
    // succeeded() is false.
    MoveOutcome outcome;
    if (m_runner.hasPendingJournal()) {
        outcome.refusal = Refusal::Pending;
        outcome.detail = m_runner.journalPath();
    }
    return outcome;
}

std::optional<FileError> NotebookMover::keepVersions(const std::vector<JournalEntry> &leaving,
                                                     const std::vector<QByteArray> &bytes, ChangeCause cause)
{
    if (!m_history)
        return std::nullopt;
    std::vector<NoteHistory::NoteBytes> kept;
    // The two vectors run in step: bytes[i] is what leaving[i] held under its old name. An entry
    // whose name noteOfFile() does not recognise moves without a version being kept.
    for (size_t i = 0; i < leaving.size(); ++i)
        if (const std::optional<int> note = notefilenames::noteOfFile(leaving[i].from))
            kept.push_back({*note, bytes[i]});
    return m_history->keepAll(kept, cause).error;
}

MoveOutcome NotebookMover::carryOut(int first, int second, const std::vector<JournalEntry> *expected)
{
    MoveOutcome outcome = pendingRefusal();
    outcome.first = first;
    outcome.second = second;
    if (!outcome.succeeded())
        return outcome;
    SwapPlan plan = planSwap(m_directory, first, second);
    if (plan.refusal != Refusal::None) {
        outcome.refusal = plan.refusal;
        outcome.detail = plan.detail;
        return outcome;
    }
    if (expected) {
        // An undo finds exactly the files the move left, byte for byte, or it does nothing.
        QSet<QPair<QString, QByteArray>> left;
        // After a swap of 5 and 7 the old 5.txt stands as 7.txt, so a `to` name in the record is a
        // `from` name in the plan that swaps back. Name and hash are compared as a pair, so the
        // right bytes under another name do not pass.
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
        // The loop above finds files added or edited since; this one finds files that are gone,
        // which the new plan cannot list.
        for (const JournalEntry &entry : *expected) {
            if (!now.contains({entry.to, entry.hash})) {
                outcome.refusal = Refusal::ChangedSince;
                outcome.detail = entry.to;
                return outcome;
            }
        }
    }
    outcome.historyError = keepVersions(plan.journal.entries, plan.bytes, ChangeCause::Move);
    // The lists of versions go in the same journal as the notes: whatever step a crash
    // interrupts, each list ends with its note.
    std::optional<FileError> failure;
    const auto moveFiles = [&](const QString &listsDirectory) {
        // Works on a copy, so the entries for the lists never reach plan.journal. What ends up in
        // outcome.renamed, and later in the record an undo checks, names the note files alone.
        Journal journal = plan.journal;
        const Verdict lists = addHistoryListsToSwap(journal, first, second, listsDirectory);
        if (!lists.succeeded()) {
            // Assigns only the Verdict part, so the note numbers and a history error already noted
            // survive.
            static_cast<Verdict &>(outcome) = lists;
            return false;
        }
        failure = m_runner.run(journal);
        return !failure;
    };
    if (m_history) {
        // placeAfterSwap() gives 0 for a place below the deepest level. Such a list keeps its
        // number here, which must agree with addHistoryListsToSwap(), where a list that does not
        // fit stays as it is.
        const auto placeAfter = [first, second](int place) {
            const int after = placeAfterSwap(place, first, second);
            return after == 0 ? place : after;
        };
        if (HistoryResult carried = m_history->carryListsThrough(placeAfter, moveFiles); carried.error && !outcome.historyError)
            outcome.historyError = carried.error;
    } else {
        // With an empty folder name no lists are added, and the journal moves the notes alone.
        moveFiles({});
    }
    if (failure)
        outcome.fail(*failure);
    if (!outcome.succeeded())
        return outcome;
    outcome.renamed = std::move(plan.journal.entries);
    return outcome;
}

MoveOutcome NotebookMover::make(int place, const std::vector<NewNoteFile> &files)
{
    MoveOutcome outcome = pendingRefusal();
    outcome.kind = StepKind::NewFiles;
    outcome.first = place;
    if (!outcome.succeeded())
        return outcome;
    // The batch gets the mover's own journal path, so that a journal it leaves behind is the one
    // pendingRefusal() and recover() look for.
    NewFilesBatch batch(m_directory, m_runner.journalPath());
    if (std::optional<FileError> error = batch.addAll(files)) {
        outcome.fail(*error);
        return outcome;
    }
    BatchOutcome made = batch.commit();
    static_cast<Verdict &>(outcome) = made;
    outcome.renamed = std::move(made.created);
    return outcome;
}

MoveOutcome NotebookMover::takeAway(const Record &record, ChangedFiles changed)
{
    MoveOutcome outcome = pendingRefusal();
    outcome.kind = StepKind::NewFiles;
    outcome.first = record.step.first;
    if (!outcome.succeeded())
        return outcome;
    // Only files still exactly as they were made go; one edited since stops the whole undo,
    // which would otherwise lose the edit, unless the user chose to keep the edited notes:
    // then each stays with the notes below it and those above it, its way from the place.
    const QDir directory(m_directory);
    std::vector<WholeFile> files;
    std::vector<int> changedNotes;
    for (const JournalEntry &made : record.after) {
        WholeFile file = readWholeFile(directory.filePath(made.to));
        // The size is compared before the hash, so a file of another length is found changed
        // without hashing it. A missing or unreadable file counts as changed too.
        if (file.presence != Presence::Present || file.bytes.size() != made.size || hashOf(file.bytes) != made.hash) {
            if (changed == ChangedFiles::StopTheUndo) {
                outcome.refusal = Refusal::ChangedSince;
                outcome.detail = made.to;
                return outcome;
            }
            changedNotes.push_back(notefilenames::noteOfFile(made.to).value_or(0));
        }
        // A changed file is pushed as well, to keep files[i] paired with record.after[i] in the
        // loop below.
        files.push_back(std::move(file));
    }
    const auto staysWithAChange = [&](const QString &name) {
        const int note = notefilenames::noteOfFile(name).value_or(0);
        // Looks both up and down the tree. If note 2 was edited, its children 13 to 23 stay
        // because they lie below it, and note 1 stays because 2 lies below it, while note 3 may
        // go.
        return std::any_of(changedNotes.begin(), changedNotes.end(), [note](int edited) {
            return isInSubtree(note, edited) || isInSubtree(edited, note);
        });
    };
    Journal journal;
    std::vector<QByteArray> bytes;
    journal.notebook = canonicalNotebookPath(m_directory);
    const QString token = newToken();
    for (size_t i = 0; i < record.after.size(); ++i) {
        const JournalEntry &made = record.after[i];
        if (staysWithAChange(made.to))
            continue;
        // The staged number counts the entries taken so far, not `i`, so files that stay leave no
        // gap in the numbering.
        journal.entries.push_back(
            JournalEntry{made.to, stagedFileName(token, int(journal.entries.size())), {}, made.size, made.hash});
        bytes.push_back(files[i].bytes);
    }
    if (journal.entries.empty()) {
        outcome.refusal = Refusal::ChangedSince;
        outcome.detail = record.after.empty() ? QString() : record.after.front().to;
        return outcome;
    }
    outcome.historyError = keepVersions(journal.entries, bytes, ChangeCause::Import);
    // Renamed aside under the journal, so a crash leaves all of them or none; the staged
    // names are removed afterwards, or by the next start when a crash comes first.
    if (std::optional<FileError> error = m_runner.run(journal)) {
        outcome.fail(*error);
        return outcome;
    }
    // Reached only once the journal has run. The removal goes by the staged names, so it cannot
    // hit a file that has since appeared under a note's name.
    for (const JournalEntry &entry : journal.entries)
        QFile::remove(directory.filePath(entry.to));
    outcome.renamed = std::move(journal.entries);
    return outcome;
}

Recovery NotebookMover::recover(StrayStagedFiles strays)
{
    Recovery recovery = m_runner.recover(strays);
    // The renames happened behind the history's back, so whatever it read of the lists before may
    // now belong to another number.
    if (recovery.movedHistoryLists && m_history)
        m_history->forgetListsRead();
    return recovery;
}

MoveOutcome NotebookMover::swap(int first, int second)
{
    MoveOutcome outcome = carryOut(first, second, nullptr);
    if (outcome.succeeded()) {
        // The renames are copied, not moved, because the caller still gets them in the outcome.
        m_undo.push_back(Record{Step{StepKind::Swap, first, second}, outcome.renamed, {}});
        m_redo.clear();
    }
    return outcome;
}

MoveOutcome NotebookMover::addNewFiles(int place, std::vector<NewNoteFile> files)
{
    MoveOutcome outcome = make(place, files);
    if (outcome.succeeded()) {
        // make() only reads the files, so they can be moved into the record now. Their bytes must
        // be kept, since an undo deletes the files and a redo has to write them again.
        m_undo.push_back(Record{Step{StepKind::NewFiles, place, 0}, outcome.renamed, std::move(files)});
        m_redo.clear();
    }
    return outcome;
}

MoveOutcome NotebookMover::replay(std::vector<Record> &from, std::vector<Record> &to, ChangedFiles changed)
{
    if (from.empty()) {
        MoveOutcome outcome;
        outcome.refusal = Refusal::NothingToUndo;
        return outcome;
    }
    // A reference into the stack: it dangles after pop_back(), so everything needed from the
    // record is taken before that.
    Record &record = from.back();
    // The direction is told by which stack was passed in, compared by address.
    const bool undoing = &from == &m_undo;
    MoveOutcome outcome;
    // A swap is its own inverse, so undo and redo both run the same pair again, and both demand
    // the files as the previous run left them.
    if (record.step.kind == StepKind::Swap)
        outcome = carryOut(record.step.first, record.step.second, &record.after);
    else if (undoing)
        outcome = takeAway(record, changed);
    else if (outcome = make(record.step.first, record.made); outcome.refusal == Refusal::FileInTheWay)
        outcome.refusal = Refusal::ChangedSince; // a place was filled since the undo
    // After a refusal or failure the record stays on its stack unchanged, so the same step can be
    // tried again.
    if (outcome.succeeded()) {
        // A redo makes again what the undo took away, and only that.
        std::vector<NewNoteFile> made = std::move(record.made);
        if (undoing && record.step.kind == StepKind::NewFiles) {
            QSet<QString> takenAway;
            for (const JournalEntry &entry : outcome.renamed)
                takenAway.insert(entry.from);
            made.erase(std::remove_if(made.begin(), made.end(),
                                      [&](const NewNoteFile &file) { return !takenAway.contains(file.name); }),
                       made.end());
        }
        // The new record expects what this run left. For new files just taken away these are
        // staged names that are already gone; redo does not look at them but works from `made`,
        // and its own outcome then supplies the real names.
        to.push_back(Record{record.step, outcome.renamed, std::move(made)});
        from.pop_back();
    }
    return outcome;
}

MoveOutcome NotebookMover::undoKeepingChangedNewFiles()
{
    // An empty stack passes this test and gets the same refusal from replay().
    if (!m_undo.empty() && m_undo.back().step.kind != StepKind::NewFiles) {
        MoveOutcome outcome;
        outcome.refusal = Refusal::NothingToUndo;
        return outcome;
    }
    return replay(m_undo, m_redo, ChangedFiles::StayWithTheirNotes);
}

MoveOutcome NotebookMover::undo()
{
    return replay(m_undo, m_redo, ChangedFiles::StopTheUndo);
}

MoveOutcome NotebookMover::redo()
{
    // The last argument has no effect here, as it is read only when new files are undone.
    return replay(m_redo, m_undo, ChangedFiles::StopTheUndo);
}

std::optional<Step> NotebookMover::undoStep() const
{
    return m_undo.empty() ? std::nullopt : std::optional<Step>(m_undo.back().step);
}

std::optional<Step> NotebookMover::redoStep() const
{
    return m_redo.empty() ? std::nullopt : std::optional<Step>(m_redo.back().step);
}

} // namespace talvorw::moves
