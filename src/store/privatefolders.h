#pragma once

// The folders this program keeps its own state in, under the user's XDG directories:
// $XDG_DATA_HOME/talvorw (the history), $XDG_STATE_HOME/talvorw (the move journals, the
// lock and socket when there is no runtime folder) and $XDG_CONFIG_HOME/talvorw (window
// places). They hold every kept version of every note and the notebooks' paths, so only
// their owner may enter them: they are made with mode 0700, as the XDG directories
// themselves are to be, whatever the umask.

#include <QString>
#include <QStringList>

namespace talvorw {

// $XDG_STATE_HOME/talvorw, the state directory being ~/.local/state when the variable is
// unset or not an absolute path.
QString stateFolder();
// $XDG_DATA_HOME/talvorw and $XDG_CONFIG_HOME/talvorw, where Qt places them.
QString dataFolder();
QString configFolder();

// Makes the folder at `path` with every missing folder above it, each with mode 0700, and
// tightens an existing last folder of ours to 0700. errno-style: ENOTDIR when something
// else than a folder (a file, a link) stands in the way.
int makePrivateFolder(const QString &path);

// The folder a failure of makePrivateFolder is about: the first part of `path` that is
// no folder, else `path`.
QString blockingPartOf(const QString &path);

// Whether `path` is a folder of this user's that no one else may enter (mode 0700 or
// stricter), as the XDG runtime folder must be.
bool isPrivateFolder(const QString &path);

// Tightens this program's folders that exist to 0700: those an older version made with
// the umask's mode. Leaves anything that is no folder of this user's alone.
void tightenOwnFolders();

} // namespace talvorw
