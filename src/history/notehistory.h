#pragma once

// The history of a notebook's notes: earlier versions of each note, kept on this machine
// and never in the notebook folder, so that a sync engine carries none of it and each
// machine keeps its own.
//
// Layout under the history root ($XDG_DATA_HOME/talvorw/history), per notebook (see
// NotebookKey):
//   <key>/objects/ab/cdef…   a version's exact bytes, compressed, named by the SHA-256 of
//                            the bytes: the same text kept twice is stored once
//   <key>/notes/<n>          note n's versions, one a line, oldest first
//   <key>/removed            the notes that have a version kept when they were emptied or
//                            deleted, one a line
// A note's list travels with the note: a move renames the lists along with the notes'
// files under the move's journal (see moves::NotebookMover), so the list at a place is
// always the list of the note standing there. A history kept by an earlier version of
// the program reads the same way.
// A version's bytes are written whole to a temporary name and renamed into place before
// the line that names them is appended to the note's list, so a crash leaves the history
// as it was (at most an unnamed object, which the next pruning removes, or a line cut
// short, which the reading passes over). One program writes a notebook's
// history at a time (the running program, or a command line run when none is).
//
// The program tells the history before it replaces or removes a note's bytes; pruning
// (HistoryPruner) applies the retention rules and the size cap off the user's thread.

#include "retention.h"

#include <fileerror.h>
#include <notestore.h>
#include <textfile.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <functional>
#include <optional>
#include <vector>

namespace talvorw {

// Why a version was kept: the change that was about to replace it.
enum class ChangeCause { OwnSave, OutsideChange, SyncConflict, Move, Deleted, Import, Restore, OtherDevice };

// 自分の保存, 外部の変更, ...
QString causeLabel(ChangeCause cause);
// own save, outside change, ...: the same words for an English command line.
QString causeLabelInEnglish(ChangeCause cause);

struct NoteVersion {
    int id = 0;            // increasing within a note; never reused
    qint64 timeMs = 0;     // when it was kept, ms since the epoch
    ChangeCause cause = ChangeCause::OwnSave;
    QByteArray hash;       // hex SHA-256 of the bytes
    qint64 size = 0;       // of the bytes, uncompressed
    bool removal = false;  // kept because the note was emptied or deleted

    QDateTime time() const { return QDateTime::fromMSecsSinceEpoch(timeMs); }
};

struct HistoryResult {
    std::optional<FileError> error; // the file of the history that failed
};

enum class RestoreStatus { Restored, NoSuchVersion, Failed };

struct RestoreResult {
    RestoreStatus status = RestoreStatus::Failed;
    int note = 0;                   // where the version went (putBack may choose another place)
    std::optional<FileError> error;
    QByteArray bytes;               // the note's file after the restore
};

// A note whose text was emptied or deleted, with the version kept at that moment.
struct RemovedNote {
    int note = 0;
    NoteVersion version;
    bool placeTaken = false; // the note has a text again, so putting it back needs another place
};

struct PruneReport {
    int versionsRemoved = 0;
    int objectsRemoved = 0;
    qint64 bytesBefore = 0;
    qint64 bytesAfter = 0;
};

class NoteHistory {
public:
    // The history of the notebook in `notebookDirectory`, under `historyRoot`.
    explicit NoteHistory(const QString &notebookDirectory, const QString &historyRoot = defaultRoot());

    // $XDG_DATA_HOME/talvorw/history (~/.local/share/talvorw/history).
    static QString defaultRoot();

    // Own saves keep the version before them only this long after the last kept one.
    static constexpr qint64 kOwnSaveIntervalMs = qint64(5) * 60 * 1000;
    static constexpr qint64 kDefaultSizeCap = qint64(200) * 1024 * 1024;

    // The clock, replaceable so that tests can age a history without waiting.
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    qint64 nowMs() const { return m_nowMs(); }

    const NoteStore &store() const { return m_store; }
    // This notebook's folder under the history root (empty until something was kept, when
    // the notebook has no id yet).
    QString historyDirectory() const;

    // Keeps `bytes` as a version of `note`, about to be replaced for `cause`. The same
    // bytes as the note's newest version add nothing (a restore is always recorded, so
    // that undoing it is one more restore).
    HistoryResult keep(int note, const QByteArray &bytes, ChangeCause cause, bool removal = false);

    // THE call before changing a note's file: keeps what the file holds now (nothing when
    // it has no file). A deletion or emptying passes removal = true.
    HistoryResult keepBeforeChange(int note, ChangeCause cause, bool removal = false);

    // As keep() for several notes changed at once (a move of a subtree, an import taken
    // back): written together and made durable with one flush, the versions' bytes before
    // the lists that name them, instead of one flush per file.
    struct NoteBytes {
        int note = 0;
        QByteArray bytes;
    };
    HistoryResult keepAll(const std::vector<NoteBytes> &notes, ChangeCause cause, bool removal = false);

    // For an own save: whether the note's newest version is older than kOwnSaveIntervalMs
    // (or there is none).
    bool ownSaveDue(int note) const;

    // Note's versions, newest first.
    std::vector<NoteVersion> versions(int note) const;
    std::optional<NoteVersion> version(int note, int versionId) const;
    // The exact bytes of a version; nullopt when it is gone or damaged (its bytes do not
    // match their name), with the reason in `error`.
    std::optional<QByteArray> bytesOf(const NoteVersion &version, std::optional<FileError> *error = nullptr) const;

    // Writes version `versionId` back into the note's file, byte for byte, keeping what the
    // file holds now as a version (cause Restore) first.
    RestoreResult restore(int note, int versionId);

    // Notes emptied or deleted, the most recent first, one entry per note (its last removal),
    // leaving out those whose file holds that version again.
    std::vector<RemovedNote> removedNotes() const;
    // Puts a removed note's version back into its place, or, when that holds a text, into
    // the first empty place beside it (its parent's children, then its level).
    RestoreResult putBack(int note, int versionId);

    // Applies the retention rules, then removes the oldest versions while the history is
    // larger than `sizeCap` bytes, never a note's newest version; removes the files that
    // no version names any more. Safe to run on another thread than the keeping.
    PruneReport prune(qint64 sizeCap = kDefaultSizeCap);

    // The bytes the history takes on disk (its objects and lists).
    qint64 sizeOnDisk() const;

    // Carries the lists of versions through a move of notes. `move` renames the lists in
    // `listsDirectory` (empty while nothing is kept) together with the notes and answers
    // whether it did; meanwhile nothing else writes the history, and a pruning that read
    // the lists before leaves them alone. `placeAfter` says where the list at a place
    // goes (the place itself when it stays).
    HistoryResult carryListsThrough(const std::function<int(int)> &placeAfter,
                                    const std::function<bool(const QString &listsDirectory)> &move);
    // Forgets what was read of the lists, after another program moved them (the finishing
    // of a move a crash interrupted).
    void forgetListsRead();

private:
    struct NoteLog {
        std::vector<NoteVersion> versions; // oldest first
        bool endsWithLineEnd = true;       // false after a write a kill cut short
    };
    // What keeping a version needs of a note's list: its newest version, and whether its
    // last line is whole.
    struct LogTail {
        int newestId = 0; // 0: no version yet
        qint64 newestTimeMs = 0;
        QByteArray newestHash;
        bool endsWithLineEnd = true;
    };
    LogTail tailOf(const QString &keyDir, int note) const;
    QString keyDirectory(bool create) const;
    QString objectPath(const QString &keyDir, const QByteArray &hash) const;
    QString logPath(const QString &keyDir, int note) const;
    NoteLog readLog(const QString &keyDir, int note) const;
    std::optional<FileError> writeLog(const QString &keyDir, int note, const NoteLog &log) const;
    std::optional<FileError> appendToLog(const QString &keyDir, int note, const LogTail &tail,
                                         const NoteVersion &version, Durability durability) const;
    QSet<int> readRemovedList(const QString &keyDir) const;
    std::optional<FileError> writeRemovedList(const QString &keyDir, const QSet<int> &notes,
                                              Durability durability = Durability::Synced) const;
    std::optional<FileError> writeObject(const QString &keyDir, const QByteArray &hash, const QByteArray &bytes,
                                         Durability durability) const;
    RestoreResult writeVersionInto(int target, const NoteVersion &version);
    int freePlaceFor(int note) const;
    bool holdsText(int note) const;

    NoteStore m_store;
    QDir m_notebook;
    QDir m_root;
    std::function<qint64()> m_nowMs;
    mutable QString m_keyDir;                // once known
    mutable QMutex m_mutex;                  // between the keeping and a pruning thread
    mutable QHash<int, LogTail> m_tails;     // note -> its list's tail, as read or kept
    QSet<QByteArray> m_keptDuringPrune;      // objects named while a pruning runs: never removed by it
    bool m_pruning = false;
    quint64 m_listMoves = 0;                 // moves of lists so far: a pruning that saw another count stops
};

} // namespace talvorw
