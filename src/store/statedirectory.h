#pragma once

// What the program keeps about a notebook outside its folder (a folder a sync engine may
// copy to other machines): the journal of a move, the text a shutdown could not save.
// It lives in the user's state directory, $XDG_STATE_HOME or ~/.local/state, under
// talvorw/<kind>/, named by a key made from the notebook's canonical path.

#include <QString>

namespace talvorw {

// The notebook directory's canonical path (its absolute path when it cannot be resolved).
QString canonicalNotebookPath(const QString &notebookDirectory);

// <state dir>/talvorw/<kind>/<key><suffix>.
QString notebookStatePath(const QString &notebookDirectory, const QString &kind, const QString &suffix);

} // namespace talvorw
