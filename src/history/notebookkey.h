#pragma once

// Which history belongs to a notebook folder.
//
// The history is kept on this machine, outside the notebook, so it must be found again
// when the folder is moved, renamed or reached through a symlink. A path cannot do that;
// a small id file written once into the folder ("./.talvorw-id", a dot file: no note, no
// conflict copy, skipped by the watcher's listing and by sync engines' temporary-file
// rules alike) travels with it. A folder the program may not write into is keyed by its
// canonical path instead, and that history is taken over by the id once one can be written.

#include <QDir>
#include <QString>

namespace talvorw {

class NotebookKey {
public:
    // The key of `notebookDirectory`, as far as it can be told without writing anything:
    // its id, or the key of its path when it has no id file.
    static QString find(const QDir &notebookDirectory);

    // The key, writing the id file first when there is none. Falls back to the path key
    // when the id file cannot be written. `historyRoot` is where histories live: a history
    // kept under the path key before the id existed is moved under the id.
    static QString findOrCreate(const QDir &notebookDirectory, const QDir &historyRoot);

    static QString pathKey(const QDir &notebookDirectory);
};

} // namespace talvorw
