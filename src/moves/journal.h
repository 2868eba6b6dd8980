#pragma once

// The intent journal: the renames a reshaping of the notebook is about to make, written
// durably before the first of them and removed after the last (its removal is the
// commit). It lives in the user's state directory, keyed by the notebook's canonical
// path, never in the notebook folder, where a sync engine would carry it elsewhere.
//
// Each entry moves one file's bytes from one name to another inside the notebook
// directory, identified by size and hash so that a start after a crash can tell for
// every entry where its bytes are now. Two entries whose names cross form an exchange;
// the first of such a pair carries a temporary name for filesystems that cannot
// exchange two names at once. An entry whose source is a staged file (new bytes written
// beside the notes under a temporary name) creates a note.
//
// A move carries the notes' lists of versions along (see NoteHistory): their renames are
// entries of the same journal, in the history's folder of lists instead of the notebook
// directory, so that a crash leaves every list with the note it belongs to.

#include <fileerror.h>
#include <statedirectory.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace talvorw::moves {

// Where an entry's names are.
enum class JournalArea { Notebook, HistoryLists };

struct JournalEntry {
    QString from;   // plain file names inside the entry's area
    QString to;
    QString temp;   // only on the first entry of an exchange pair
    qint64 size = 0;
    QByteArray hash; // SHA-256 of the bytes, raw
    JournalArea area = JournalArea::Notebook;

    bool operator==(const JournalEntry &other) const;
};

struct Journal {
    QString notebook; // canonical path, for a person reading the file
    QString historyLists; // absolute path of the history's folder of lists, when an entry is there
    std::vector<JournalEntry> entries;

    QByteArray toJson() const;
    static std::optional<Journal> fromJson(const QByteArray &json);
};

QByteArray hashOf(const QByteArray &bytes);

using talvorw::canonicalNotebookPath;

// Where the journal of a notebook lives: <state dir>/talvorw/journals/<key>.json, the
// state directory being $XDG_STATE_HOME or ~/.local/state.
QString journalPathFor(const QString &notebookDirectory);

// Writes the journal durably: a temporary file beside it, fsync, rename, fsync of the
// directory. Returns the failure, if any.
std::optional<FileError> writeJournal(const QString &path, const Journal &journal);
// Removes it durably; a journal that is not there is no error.
std::optional<FileError> removeJournal(const QString &path);

struct JournalRead {
    std::optional<Journal> journal; // nullopt when there is none
    std::optional<FileError> error; // a journal that exists but cannot be read or understood
};
JournalRead readJournal(const QString &path);

} // namespace talvorw::moves
