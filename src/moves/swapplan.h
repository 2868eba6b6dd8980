#pragma once

// Which files a swap of two notes' subtrees renames, or why it cannot be done.
//
// Every file of either subtree travels: the notes' own files (in any letter case of
// the extension) and their conflict copies, whose names start with the note's number
// and keep the rest. The notes' lists of versions travel with them, in the history's
// own folder. A subtree fits at the other place only when its deepest file still
// lands inside the tree. The plan reads and hashes every file it renames, so that the
// journal can tell later where each one's bytes are.

#include "journal.h"

#include <notenames.h>

namespace talvorw::moves {

enum class Refusal {
    None,
    NoSuchNote,     // outside 1..16105
    SameNote,
    FirstNote,      // note 1 is the notebook's root and stays
    InsideOther,    // one note lies below the other
    DoesNotFit,     // detail: the note whose file would fall below the deepest level
    FileInTheWay,   // detail: a file that is no note holds a name a note needs
    Unreadable,     // detail: a file of the subtrees that cannot be read
    UnsavedNote,    // detail: the note whose text could not be saved first
    EditorOpen,     // detail: the note the external editor has open
    ChangedSince,   // an undo or redo whose files were changed since; detail: a file name
    NothingToUndo,
    Pending,        // a journal left behind could not be finished; detail: its path
    Failed,         // the filesystem refused; detail: the system's words
};

struct SwapPlan {
    int first = 0;
    int second = 0;
    Refusal refusal = Refusal::None;
    QString detail;
    Journal journal; // the renames, when nothing refused
    std::vector<QByteArray> bytes; // what each entry's file holds, in the journal's order
};

// Looks at the notebook directory now. Reads only the files of the two subtrees (and
// the names of the directory); with NamesOnly not even those, for a quick verdict (a
// drag over a cell) that leaves the journal empty.
enum class PlanReading { NamesAndBytes, NamesOnly };
SwapPlan planSwap(const QString &notebookDirectory, int first, int second,
                  PlanReading reading = PlanReading::NamesAndBytes);

// For the window: one sentence in the program's language. For the command line: the
// same in English. With `names`, the notes a refusal speaks of are named by their titles.
QString refusalMessage(Refusal refusal, const QString &detail, const NoteNames *names = nullptr);
QString refusalReason(Refusal refusal, const QString &detail, const NoteNames *names = nullptr);

// What a reshaping answers: done, or refused with its reason.
struct Verdict {
    Refusal refusal = Refusal::None;
    QString detail;

    bool succeeded() const { return refusal == Refusal::None; }
    // Refused by the filesystem: Failed, with the file and the system's reason.
    void fail(const FileError &error)
    {
        refusal = Refusal::Failed;
        detail = error.path + QStringLiteral(": ") + error.reason;
    }
    QString message(const NoteNames *names = nullptr) const { return refusalMessage(refusal, detail, names); }
    QString reason(const NoteNames *names = nullptr) const { return refusalReason(refusal, detail, names); }
};

// Adds to `journal` the renames that carry the lists of versions of the two subtrees'
// notes (files named by their note's number in `listsDirectory`, the history's folder)
// along with the notes. A list of a place no note can take (one kept for a note deleted
// deep below) stays where it is. Refused as Unreadable when a list cannot be read.
Verdict addHistoryListsToSwap(Journal &journal, int first, int second, const QString &listsDirectory);

} // namespace talvorw::moves
