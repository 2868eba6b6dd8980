#pragma once

// Search over the notes of a notebook.
//
// folding.h makes texts comparable; NoteIndex holds every note's folded text in memory
// (read on all cores, kept fresh by saves and by a stat per file); searchNotes runs one
// query over it. The window and the command line share all of it.

#include "noteindex.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

namespace talvorw {

// The words of a query, folded: split at ASCII and full-width blanks, taken literally.
QStringList foldedQueryWords(const QString &query);

struct SearchRequest {
    QStringList words;          // as foldedQueryWords gives them; all must occur
    int scopeRoot = 1;          // the subtree searched; note 1 is the whole notebook
    int detailLimit = 500;      // hits beyond these are only counted
    // When set, only these notes (in tree order) can match: the hits of a query that this
    // one only lengthens.
    const std::vector<int> *within = nullptr;
};

struct TextRange {
    int start = 0;
    int length = 0;
    bool operator==(const TextRange &other) const { return start == other.start && length == other.length; }
};

struct SearchHit {
    int note = 0;
    QStringList titles;      // the first line of note 1, of each ancestor below it, and of the note
    QString line;            // the line of the first match, without its line end
    QList<TextRange> marks;  // every match of a query word in `line`
    TextRange match;         // the first match, in the note's text (lines joined by CR LF)
};

struct SearchOutcome {
    QList<SearchHit> hits;      // the first detailLimit matches, in tree order
    std::vector<int> matches;   // every matching note, in tree order
    std::vector<int> unreadable; // notes in the scope whose files could not be read
    bool cancelled = false;
};

// Tree order is the order of the note numbers: level by level, and by number within one.
// `cancel`, when set meanwhile, ends the search early with `cancelled`.
SearchOutcome searchNotes(const NoteIndex &index, const SearchRequest &request,
                          const std::atomic<bool> *cancel = nullptr);

// Whether `note` is `root` or lies below it.
bool isInSubtree(int note, int root);

// "夢ノート 2027 › 健康 › 週3回走る"
QString joinTitles(const QStringList &titles);

} // namespace talvorw
