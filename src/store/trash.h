#pragma once

// The user's trash as the freedesktop.org Trash specification lays it out, which file
// managers and desktops show: a trash directory holds the file under files/ and, under
// info/, a NAME.trashinfo with its original path and the time it was deleted.
//
// A file goes to the home trash ($XDG_DATA_HOME/Trash, made with mode 0700 when missing)
// when it lies on the home trash's file system. A file on another file system goes to
// the trash at the top of that file system ($topdir/.Trash/$UID where the administrator
// made a shared .Trash, else $topdir/.Trash-$UID), or, where none can be made there or
// the top is the file's own folder, into the home trash as a copy. Never anywhere else:
// when no trash takes the file, it stays where it is and the reason comes back.

#include <QDateTime>
#include <QString>
#include <optional>

namespace talvorw {

struct TrashResult {
    std::optional<QString> failure; // the reason, in the user's words; nullopt when trashed
    QString infoPath;                // the .trashinfo written, when trashed
};

// The Path= value of a .trashinfo: the path's bytes percent-encoded, '/' kept as it is.
QByteArray trashInfoPathValue(const QString &path);

TrashResult moveToTrash(const QString &path, const QDateTime &when = QDateTime::currentDateTime());

struct TrashRemoval {
    QString removedFile;             // the copy taken out of the trash; empty when none matched
    std::optional<QString> failure;  // the reason a matching copy stayed
};

// Once a file trashed from `originalPath` is back in its place, its copy in the trash is a
// stale twin: removes the most recently trashed copy from there holding exactly `bytes`
// (the file under files/ and its info). Copies with other bytes are the user's to keep.
TrashRemoval removeTrashedCopy(const QString &originalPath, const QByteArray &bytes);

} // namespace talvorw
