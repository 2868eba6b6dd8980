#pragma once

// The note store: the numbering of the note tree and the files that hold it.
//
// Notes live as <id>.txt in one directory (the current directory in the running
// program, a temporary one in tests). A note exists when its file does; the store
// caches nothing, so every read sees the disk as it is now. Failures come back as
// FileError values naming the note, the path and the system's reason.

#include "fileerror.h"
#include "settings.h"
#include "textcodec.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace talvorw {

constexpr int kLastNote = 16105;

struct NoteRead {
    bool found = false;  // false when the note has no file; the rest is then empty
    QString text;
    bool exact = true;   // false when the file holds bytes no encoding could decode
    QByteArray bytes;    // the file as it was read, to notice a later change on disk
    std::optional<FileError> error;
};

struct TitleRead {
    QString title;
    std::optional<FileError> error;
};

struct ConflictCopy {
    QString fileName; // the name the copy was written under
    std::optional<FileError> error;
};

struct NoteSave {
    std::optional<FileError> error;
    // The note's file after the save, as written or as found unchanged; nullopt when the
    // note has no file (an emptied note) or the save failed.
    std::optional<QByteArray> bytes;
};

// A note's text from its file's decoded text, by the line rule: lines joined by CR LF,
// without the final line end.
QString noteTextOf(const QString &fileText);

class NoteStore {
public:
    explicit NoteStore(const QString &directory = QStringLiteral("."));

    const QDir &directory() const { return m_directory; }

    // First child of n: 11n - 9 for n in 1..1500, else 0.
    static int firstChild(int n);

    // The note whose child n is: (n + 9) / 11 for n in 2..16105, else 0.
    static int parent(int n);

    // "5.txt" for note 5.
    static QString fileName(int n);

    // Path of n's file in the notebook directory: the exact name, or else a stored name
    // that differs only in letter case ("5.TXT"), or the exact name when there is none.
    QString filePath(int n) const;

    // Whether note n has a file.
    bool exists(int n) const;

    // Every note that has a file, in increasing order, with the path filePath() gives, from
    // one listing of the directory (for walks over the whole tree, where a lookup per
    // possible note would cost more). Other files, such as conflict copies
    // "5.sync-conflict-....txt", are not notes.
    struct StoredNote {
        int id = 0;
        QString path;
    };
    std::vector<StoredNote> storedNotes() const;

    // The whole text of note n, by the line rule, without the final line end. A note
    // without a file is no error: `found` is false.
    NoteRead readNote(int n) const;
    // readNote for a note whose file is known to be at `path` (from storedNotes()).
    NoteRead readNoteAt(int n, const QString &path) const;
    // readNote without the store remembering the read: a look at a note that is no edit
    // of it (a phone's page, a note named in a message).
    NoteRead peekNote(int n) const;

    // The notebook's title: the first line of note 1 (empty for an empty or missing note).
    TitleRead readTitle() const;

    // Writes text + CR LF, or for an empty text moves the file to the desktop trash (where
    // no trash takes it, the file stays and the error says why); note 1 is always written.
    NoteSave saveNote(int n, const QString &text) const;

    // Keeps `bytes` (another program's version of note n) beside the note as
    // "n.conflict-YYYYMMDD-HHMMSS.txt" in local time, never replacing a file: a second copy
    // within the same second is "n.conflict-YYYYMMDD-HHMMSS-2.txt", and so on.
    ConflictCopy keepConflictCopy(int n, const QByteArray &bytes, const QDateTime &when) const;

    // Raw bytes of n's file now, or nullopt when it has none (or it cannot be read, as a
    // directory in its place); compared with NoteRead::bytes.
    std::optional<QByteArray> currentBytes(int n) const;

    // What the directory holds: nothing at all, a notebook (a note file or the settings
    // file), or only other things (a folder opened by mistake, such as a home folder).
    enum class Contents { Nothing, Notebook, OtherFiles };
    Contents contents() const;

    // The bytes of note n as this store last read them with readNote() or wrote them with
    // saveNote(); nullopt when it never did or the note had no file then. A change another
    // program made is told against these, so that the version before it can be kept.
    // Bulk reads (readNoteAt) are not remembered. Copies of a store share this memory.
    std::optional<QByteArray> knownBytes(int n) const;
    // Sets what knownBytes answers for n, after a change made without this store.
    void setKnownBytes(int n, const std::optional<QByteArray> &bytes) const;

    // The settings file "talvorw.ini". A missing file leaves the settings unchanged.
    std::optional<FileError> loadSettings(Settings &settings) const;
    std::optional<FileError> saveSettings(const Settings &settings) const;
    QString settingsPath() const;

private:
    std::optional<QString> storedNotePath(int n) const;

    struct KnownBytes;

    QDir m_directory;
    std::shared_ptr<KnownBytes> m_known;
};

} // namespace talvorw
