#pragma once

// Reshaping a notebook: swaps and moves of subtrees, their undo and redo, and the
// finishing of a reshaping a crash interrupted.
//
// How the parts fit: swapplan decides which files a swap renames (or why it cannot be
// done) and reads their bytes; journal writes that intent durably outside the notebook;
// journalrunner carries it out with renameat2 (or temporary names where that is missing)
// and finishes it at the next start; durablefiles holds the system calls. NotebookMover
// ties them to one notebook directory and keeps the undo and redo stacks. NewFilesBatch
// uses the same journal to add many new note files at once. None of them knows a window:
// the pages save unsaved cells first and follow the result, the command line prints it.

#include "journalrunner.h"
#include "swapplan.h"

#include <functional>
#include <vector>

namespace talvorw::moves {

struct MoveOutcome : Verdict {
    int first = 0;  // the two notes whose subtrees traded places
    int second = 0;
    std::vector<JournalEntry> renamed; // every file that moved: its old and new name
};

class NotebookMover {
public:
    // The journal lives at journalPathFor(notebookDirectory) unless a path is given.
    explicit NotebookMover(const QString &notebookDirectory, const QString &journalPath = {});

    // Swaps the subtrees of `first` and `second` (a move when one place is empty) and
    // remembers it for undo; a new move forgets what could be redone.
    MoveOutcome swap(int first, int second);

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // Swaps back the last move, refused when any of its files changed since.
    MoveOutcome undo();
    MoveOutcome redo();
    // The notes of the move that undo (or redo) would swap; {0, 0} when none.
    std::pair<int, int> undoNotes() const;
    std::pair<int, int> redoNotes() const;

    // Finishes a journal left behind by a crash. Call before anything reads the notes.
    Recovery recover() { return m_runner.recover(); }

    void setStepObserver(std::function<void(int)> observer) { m_runner.setStepObserver(std::move(observer)); }
    const QString &directory() const { return m_directory; }
    const QString &journalPath() const { return m_runner.journalPath(); }

private:
    // The files a swap left, by name and hash: what an undo expects to find.
    struct Record {
        int first = 0;
        int second = 0;
        std::vector<JournalEntry> after;
    };
    MoveOutcome carryOut(int first, int second, const std::vector<JournalEntry> *expected);
    MoveOutcome replay(std::vector<Record> &from, std::vector<Record> &to);

    QString m_directory;
    JournalRunner m_runner;
    std::vector<Record> m_undo;
    std::vector<Record> m_redo;
};

} // namespace talvorw::moves
