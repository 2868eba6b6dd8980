#pragma once

// Bringing a plan written elsewhere into the notebook.
//
// A reader (outlinereaders.h) turns a file of one format into an ImportedOutline: items
// in document order, each with its depth and its lines, and the file's title if it has
// one. The fitting (treefitting.h) places that outline below an empty place of the fixed
// tree, folding what the tree cannot hold (a twelfth child, a level below the fourth) into
// the nearest note above it as indented lines, and says so in a preview before anything is
// written. The writer (importwriter.h) puts the notes' files down as one batch.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace talvorw {

struct ImportedItem {
    int depth = 0;     // 0 for a top item; a child is one deeper than its parent
    QStringList lines; // the note's lines; none for an empty item that only keeps a place
};

struct ImportedOutline {
    QString title; // OPML head/title, HTML <title>; empty where the format has none
    std::vector<ImportedItem> items;
    // What the file holds that has no place in a note, as its markup names it ("type=",
    // "<img>"), and how many times.
    QMap<QString, int> notKept;
};

// What stopped a file from being read, in words for the user.
struct ReadFailure {
    QString reason;
    int line = 0; // where in the file, when known
    QString describe() const;
};

} // namespace talvorw
