#pragma once

#include <fileerror.h>

#include <QString>
#include <optional>

namespace talvorw {

// What tells a changed file from an unchanged one without reading it: one stat.
struct FileStamp {
    qint64 modifiedNs = 0;
    qint64 size = -1;
    quint64 inode = 0; // an atomic replace makes a new file even within the same clock tick

    bool operator==(const FileStamp &other) const
    {
        return modifiedNs == other.modifiedNs && size == other.size && inode == other.inode;
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

// The stamp of the file at `path` now; nullopt when there is no file.
std::optional<FileStamp> stampOf(const QString &path);

struct NoteFileRead {
    QString text; // by the note store's line rule, as a page shows it
    FileStamp stamp;
    std::optional<FileError> error;
};

NoteFileRead readNoteFile(int note, const QString &path);

} // namespace talvorw
