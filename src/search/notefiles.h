#pragma once

#include <fileerror.h>

#include <QDir>
#include <QString>
#include <optional>
#include <vector>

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

// The note number a file name (as the directory stores it) stands for: "57.txt" (any letter case of the extension)
// is 57; anything else, such as a sync program's conflict copy "57.sync-conflict-....txt"
// or "057.txt", stands for none (0).
int noteNumberOfFileName(const char *name, qsizetype length);

// The note files of a directory by note number (index 0 unused); an empty path where
// a note has no file. One directory listing, no stat per file. Where two spellings of
// one note stand side by side, the one the note store reads is taken.
std::vector<QString> listNoteFiles(const QDir &directory);

// The stamp of the file at `path` now; nullopt when there is no file.
std::optional<FileStamp> stampOf(const QString &path);

struct NoteFileRead {
    QString text; // by the note store's line rule, as a page shows it
    FileStamp stamp;
    std::optional<FileError> error;
};

NoteFileRead readNoteFile(int note, const QString &path);

} // namespace talvorw
