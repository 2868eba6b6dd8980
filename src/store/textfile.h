#pragma once

#include "fileerror.h"
#include "textcodec.h"

#include <QStringList>
#include <optional>

struct stat;

namespace talvorw {

struct TextFileContent {
    QByteArray bytes;    // exactly as stored
    DecodedText decoded;
    std::optional<FileError> error;
};

// Reads a whole file. Never throws; a failure is in `error`.
TextFileContent readTextFile(const QString &path, int node = 0);

// Only a regular file is read, never through a symbolic link, and nothing at a file's
// name is waited on: a FIFO there would block an open or a read forever.
// The bytes of a whole file, with plain system calls: one open, one fstat, one read (one
// more for a file that grew meanwhile) and one close, as grep does. QFile adds stats of
// its own, and the search, the export and the moves read every note. errno-style: 0 when
// `bytes` holds the file; kIsSymbolicLink for a link, EISDIR for a directory,
// kIsNotRegularFile for anything else that is no regular file. `info`, when given, gets
// the status of the file that was read.
int readFileBytes(const QString &path, QByteArray &bytes, struct stat *info = nullptr);
// As readFileBytes, at most the first `limit` bytes.
int readFileStart(const QString &path, QByteArray &bytes, qsizetype limit);

// What stands at `path`, without following a link: 0 for a regular file, ENOENT for
// nothing, else the code readFileBytes would answer.
int regularFileCheck(const QString &path);

struct TextFileWrite {
    std::optional<FileError> error;
    QByteArray bytes; // what the file holds after a successful write
};

// Who may read a file this program writes.
enum class FileAccess {
    Shared,  // a note or a settings file: the mode the file has, else the umask's
    Private, // our own state (history, journals, window places): the owner alone, 0600
};

// Replaces the file atomically (the old content survives a crash or a full disk).
// An existing file keeps its encoding; a new one is Shift_JIS where the text allows.
// A file that already holds exactly these bytes is left alone.
TextFileWrite writeTextFile(const QString &path, const QString &text, int node = 0);

// As writeTextFile, for a file that is made anew each time whatever it held before:
// Shift_JIS where the text allows, else UTF-8.
std::optional<FileError> writeFreshTextFile(const QString &path, const QString &text, int node = 0);

// When a write has to be on disk.
enum class Durability {
    Synced,   // before the call returns
    Deferred, // at the next syncFileSystemOf(): many files written together then cost one flush, not one each
};

// Replaces the file with exactly `bytes`, atomically: a failed write leaves the old file as
// it was. The bytes go to a new file beside it, which is renamed over the old one; a
// symbolic link or anything else that is no regular file at `path` is refused (never
// written through, never replaced). A replaced file keeps its mode, unless `access` is
// Private.
std::optional<FileError> writeFileAtomically(const QString &path, const QByteArray &bytes, int node = 0,
                                             Durability durability = Durability::Synced,
                                             FileAccess access = FileAccess::Shared);

// Puts everything written on the filesystem that holds `directory` on disk (syncfs).
std::optional<FileError> syncFileSystemOf(const QString &directory);

// The mode a new file gets: 0 for the umask's choice, else exactly these permission bits.
inline constexpr unsigned kUmaskMode = 0;
inline constexpr unsigned kPrivateMode = 0600;

// Writes bytes to a new file (never replacing one, nor following a link) and fsyncs it.
// errno-style; a failed write leaves no file behind.
int writeNewFileDurably(const QString &path, const QByteArray &bytes, unsigned mode = kUmaskMode);
// As writeNewFileDurably without the fsync: for many files made durable together by
// syncFileSystemOf, which costs one flush instead of one per file.
int writeNewFile(const QString &path, const QByteArray &bytes, unsigned mode = kUmaskMode);

// Appends bytes to a private file of ours, made 0600 when new; a link or anything else that
// is no regular file is refused. errno-style.
int appendToPrivateFile(const QString &path, const QByteArray &bytes, Durability durability);

// The line rule of note files: a line ends at CR or at CR LF; a lone LF stays inside
// the line; a line end at the very end of the text starts no further line.
QStringList splitNoteLines(const QString &text);

// The settings file's line rule: as above, but a lone LF ends a line too, so that a
// settings file saved by an editor that writes LF line ends reads the same.
QStringList splitSettingsLines(const QString &text);

} // namespace talvorw
