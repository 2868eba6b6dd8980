#pragma once

// Reshaping a notebook: swaps and moves of subtrees, their undo and redo, and the
// finishing of a reshaping a crash interrupted.
//
// How the parts fit: swapplan decides which files a swap renames (or why it cannot be
// done) and reads their bytes; journal writes that intent durably outside the notebook;
// journalrunner carries it out with renameat2 (or temporary names where that is missing)
// and finishes it at the next start; durablefiles holds the system calls. NotebookMover
// ties them to one notebook directory and keeps the undo and redo stacks. NewFilesBatch
// uses the same journal to add many new note files at once; the mover adds them that way
// when they are to be undoable (an import). None of them knows a window: the pages save
// unsaved cells first and follow the result, the command line prints it.
//
// Before any of these replaces or removes a note's bytes, the note's history (when one is
// set) keeps them, so every state of a note stays restorable whatever undo does later.
// A swap carries the notes' lists of versions along with their files, in the same
// journal, so a note's history stays with the note (through undo and redo as well).

#include "journalrunner.h"
#include "newfilesbatch.h"
#include "swapplan.h"

#include <QByteArray>
#include <functional>
#include <optional>
#include <vector>

namespace talvorw {
class NoteHistory;
enum class ChangeCause;
}

namespace talvorw::moves {

enum class StepKind {
    Swap,     // two subtrees traded places (a move when one of them was empty)
    NewFiles, // note files were added to empty places (an import)
};

struct MoveOutcome : Verdict {
    StepKind kind = StepKind::Swap;
    int first = 0;  // Swap: the two notes whose subtrees traded places
    int second = 0; // NewFiles: `first` is the place they went into, `second` 0
    // Every file that moved: its old and new name. A file made comes from a staged name,
    // a file taken away (undoing new files) goes to one and is gone afterwards.
    std::vector<JournalEntry> renamed;
    // The history could not keep the earlier bytes; the change was made all the same, as
    // a save is, and stays undoable.
    std::optional<FileError> historyError;
};

// What undo or redo would do next.
struct Step {
    StepKind kind = StepKind::Swap;
    int first = 0;
    int second = 0;
};

class NotebookMover {
public:
    // The journal lives at journalPathFor(notebookDirectory) unless a path is given.
    explicit NotebookMover(const QString &notebookDirectory, const QString &journalPath = {});

    // Swaps the subtrees of `first` and `second` (a move when one place is empty) and
    // remembers it for undo; a new move forgets what could be redone.
    MoveOutcome swap(int first, int second);

    // Adds new note files, all or nothing (see NewFilesBatch), and remembers them for undo.
    // `place` is the note they fill, for the caller to follow.
    MoveOutcome addNewFiles(int place, std::vector<NewNoteFile> files);

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // Undoes the last step: swaps back a move, takes away files added. Refused when any of
    // its files changed since (or, for new files made again, when a place was taken since).
    MoveOutcome undo();
    // Undoes an import whose notes were partly changed since: takes away the files still as
    // they were made, and keeps each changed one with the notes below and above it. Redo
    // makes again only what this took away. Refused like undo when the last step is no
    // import, or when nothing is left to take away.
    MoveOutcome undoKeepingChangedNewFiles();
    MoveOutcome redo();
    std::optional<Step> undoStep() const;
    std::optional<Step> redoStep() const;

    // The history told before note bytes are replaced or removed; none by default.
    void setHistory(NoteHistory *history) { m_history = history; }

    // Finishes a journal left behind by a crash, the lists of versions it moves included.
    // Call before anything reads the notes. Staged files that never reached a journal are
    // no notes and can wait: `strays` may leave them for removeStrayStagedFiles().
    Recovery recover(StrayStagedFiles strays = StrayStagedFiles::Remove);
    void removeStrayStagedFiles() const { m_runner.removeStrayStagedFiles(); }

    void setStepObserver(std::function<void(int)> observer) { m_runner.setStepObserver(std::move(observer)); }
    const QString &directory() const { return m_directory; }
    const QString &journalPath() const { return m_runner.journalPath(); }

private:
    struct Record {
        Step step;
        std::vector<JournalEntry> after; // the files the step left, by name and hash: what its undo expects
        std::vector<NewNoteFile> made;   // NewFiles: names and bytes, to make them again on redo
    };
    MoveOutcome carryOut(int first, int second, const std::vector<JournalEntry> *expected);
    MoveOutcome make(int place, const std::vector<NewNoteFile> &files);
    // What undoing new files does with one changed since: stop, or leave it in place.
    enum class ChangedFiles { StopTheUndo, StayWithTheirNotes };
    MoveOutcome takeAway(const Record &record, ChangedFiles changed);
    MoveOutcome replay(std::vector<Record> &from, std::vector<Record> &to, ChangedFiles changed);
    std::optional<FileError> keepVersions(const std::vector<JournalEntry> &leaving, const std::vector<QByteArray> &bytes,
                                          ChangeCause cause);
    MoveOutcome pendingRefusal() const;

    QString m_directory;
    JournalRunner m_runner;
    NoteHistory *m_history = nullptr;
    std::vector<Record> m_undo;
    std::vector<Record> m_redo;
};

} // namespace talvorw::moves
