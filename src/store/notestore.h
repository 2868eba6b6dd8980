#pragma once

// The note store: the numbering of the note tree and the files that hold it.
//
// Notes live as <id>.txt in one directory (the prefix `dirr`, "./" in the running
// program, the notebook directory in tests). A note exists when its file does; the
// store caches nothing, so every read sees the disk as it is now. Failures come back
// as FileError values naming the note, the path and the system's reason.

#include "fileerror.h"
#include "settings.h"
#include "textcodec.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace talvorw {

constexpr int kLastNode = 16105;

struct NoteRead {
    QString text;
    bool exact = true;   // false when the file holds bytes no encoding could decode
    QByteArray bytes;    // the file as it was read, to notice a later change on disk
    std::optional<FileError> error;
};

struct TitleRead {
    QString title;
    std::optional<FileError> error;
};

class NoteStore {
public:
    explicit NoteStore(QString dirr = QStringLiteral("./"));

    const QString &dirr() const { return m_dirr; }
    static QString ext() { return QStringLiteral(".txt"); }

    // First child of n: 11n - 9 for n in 1..1500, else 0.
    static int down(int n);

    // "5.txt" for node 5.
    static QString nodename(int n);

    // dirr + the stored file name of n: the exact name, or else a stored name that
    // differs only in letter case ("5.TXT"), or the exact name when there is none.
    QString nodepath(int n) const;

    bool nodeexists(int n) const;

    // Whole text of a note file, by the line rule, without the final line end.
    NoteRead readf(const QString &path, int node = 0) const;

    // First line of node 1's file (empty for an empty file).
    TitleRead readf2(const QString &path) const;

    // Writes text + CR LF, or deletes the file for an empty text (node 1 is always written).
    std::optional<FileError> savecell(int n, const QString &text) const;

    // Raw bytes of n's file now, or nullopt when it has none (or it cannot be read, as a
    // directory in its place); compared with NoteRead::bytes.
    std::optional<QByteArray> currentBytes(int n) const;

    // Settings file: line 1 Editor, line 2 viewer. A missing file leaves both unchanged.
    std::optional<FileError> readini(Settings &settings) const;
    std::optional<FileError> writeini(const Settings &settings) const;
    QString settingsPath() const;

private:
    QString m_dirr;
};

} // namespace talvorw
