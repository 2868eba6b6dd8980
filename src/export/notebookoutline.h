#pragma once

// The whole notebook taken out as one outline: the notes are walked in tree order into
// a list of items with their depths (notebookoutline.h), and a writer turns that list
// into the bytes of one export format (outlinewriters.h, exportformat.h). Nothing here
// knows a window, so the command line and the menu command give the same bytes.

#include <fileerror.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace talvorw {

class NoteStore;

struct OutlineItem {
    int note = 0;
    int depth = 0;     // 0 for note 1, 1 for its children, ... 4 for the deepest notes
    QStringList lines; // the note's lines; none for a place kept for its descendants or siblings
};

struct NotebookOutline {
    QString title;                  // the first line of note 1; empty when it has none
    std::vector<OutlineItem> items; // in tree order: each note, then its children's subtrees
    QList<FileError> unreadable;    // notes that are in the outline as empty items
};

// Every note with a file, and every note without one that has such a note below it or
// after it among its siblings, so that each keeps its depth and its place. Subtrees
// without any file after the last sibling with one are left out.
NotebookOutline readOutline(const NoteStore &store);

} // namespace talvorw
