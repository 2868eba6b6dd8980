#pragma once

// The file-system calls a crash-safe reshaping rests on: renames that never replace a
// file, the exchange of two names in one step and whole-file reads (new files are written
// by the store's writeNewFile and writeNewFileDurably).
// renameat2 does the first two on the local filesystems; where it is missing (older
// kernels, some network and FUSE filesystems) a rename after a check stands in for the
// first, and the caller falls back to three renames through a temporary name for the
// second.

#include <QByteArray>
#include <QString>
#include <optional>

namespace talvorw::moves {

// errno-style result: 0 on success.
int renameNoReplace(const QString &from, const QString &to);
// EINVAL or ENOSYS when the filesystem cannot exchange names.
int exchangeNames(const QString &first, const QString &second);
// Whether a failure of exchangeNames means "not supported here" rather than a real fault.
bool isUnsupported(int error);

// For tests: act as on a filesystem without renameat2.
void setRenameat2Disabled(bool disabled);

int fsyncDirectory(const QString &directory);

// Sets the file's modification time to now. A rename keeps it, and sync engines that
// tell a change by size and modification time would miss two notes of equal size
// trading names within the same clock tick.
int markModifiedNow(const QString &path);

enum class Presence { Missing, Present, Unreadable };
struct WholeFile {
    Presence presence = Presence::Missing;
    QByteArray bytes;
    int error = 0; // errno-style, why it is missing or unreadable
};
WholeFile readWholeFile(const QString &path);

QString systemReason(int error);

} // namespace talvorw::moves
