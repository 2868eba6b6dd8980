#pragma once

#include "importedoutline.h"

#include <fileerror.h>

#include <optional>
#include <vector>

namespace talvorw {

class NoteStore;

// A note the import writes, with its whole text (lines joined by CR LF).
struct PlannedNote {
    int note = 0;
    QString text;
};

// Items the tree had no place for, written as indented lines into `note`.
struct FoldedInto {
    int note = 0;
    int items = 0;
};

// Folded lines are indented two blanks for each level below their note, up to this many
// levels; deeper items take the deepest indentation, so that a file nested thousands of
// levels deep gives lines of a readable length and a text in step with the file's size.
constexpr int kDeepestFoldIndent = 16;

// What an import will do, shown before it is done.
struct ImportPlan {
    int place = 0;
    std::vector<PlannedNote> notes; // in tree order, the place first; empty items write no file
    std::vector<FoldedInto> folds;  // by increasing number
    int itemsIndentedAtDeepest = 0; // folded items deeper than kDeepestFoldIndent below their note
    int foldedItems() const;
    // The lowest and the highest note written.
    std::pair<int, int> noteRange() const;
};

// Places the outline at `place`:
// - one top item: it becomes the place's note and its children the place's children;
// - several: they become the place's children, and the place gets the file's title as its
//   text, or stays without a file when the file has none;
// - a child past the eleventh of its note, or an item below the tree's last level, is
//   folded into the nearest note above it that the tree holds: appended to its text, two
//   blanks of indentation for each level below that note (at most kDeepestFoldIndent
//   levels), its own children folded with it.
ImportPlan fitOutline(const ImportedOutline &outline, int place);

// A note the import writes, as a preview lists it.
struct PreviewRow {
    int note = 0;
    int level = 0;        // below the place: 0 for the place itself
    QString firstLine;
    int foldedItems = 0;  // items folded into it as further lines
};

// The plan's notes in tree order, the tree the import will write.
std::vector<PreviewRow> previewRows(const ImportPlan &plan);

// Why a place cannot take an import.
struct PlaceRefusal {
    enum class Reason { NoSuchNote, HasFile, HasNoteBelow };
    Reason reason = Reason::NoSuchNote;
    int place = 0;
    int noteBelow = 0; // for HasNoteBelow: a note below the place that has a file
    QString describe() const;
};

// Why `place` cannot take an import, or nothing when it can: it must be a note of the tree
// that has no file and no note with a file below it.
std::optional<PlaceRefusal> whyNotAnEmptyPlace(const NoteStore &store, int place);

} // namespace talvorw
