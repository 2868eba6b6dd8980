#pragma once

// What the names in a notebook directory mean. Besides the notes themselves (<id>.txt,
// any letter case of the extension) a synced folder holds conflict copies of notes, which
// are second versions for the user to merge and never notes themselves, and the files a
// sync engine or editor writes while it works, which mean nothing until renamed into place.

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace talvorw::notefilenames {

// The notebook's id, written once into its folder so that the history on this machine
// finds the notebook wherever the folder goes. A dot file: never a note, nor a conflict copy.
inline constexpr QLatin1String kNotebookIdFile(".talvorw-id");

// The note a file name is the file of, for ids 1..16105: "5.txt", "5.TXT".
std::optional<int> noteOfFile(QStringView fileName);

// The note a conflict copy belongs to:
//   5.sync-conflict-20261213-213000-ABCDEF1.txt    (Syncthing)
//   5 (conflicted copy 2026-12-13 213000).txt       (Nextcloud, ownCloud)
//   5 (Ann's conflicted copy 2026-12-13).txt        (Dropbox)
//   5.conflict-20261213-213000.txt                  (this program's own)
std::optional<int> noteOfConflictCopy(const QString &fileName);

// A file that is still being written: Syncthing's ".syncthing.5.txt.tmp", names starting
// with '.' or '~', ending in ".tmp" or ".part".
bool isTransient(const QString &fileName);

// The name this program gives the outside version of note n it keeps beside the user's
// text, stamped with local time.
QString ownConflictCopyName(int n, const QDateTime &when);

} // namespace talvorw::notefilenames
