/*
 * Stores each rescued text as a file of its own, with the file name as the only index: keep()
 * writes the note number and time into it, and pending() reads them back from it. The entries
 * pending() returns carry the path that bytesOf() and forget() then work on. The object holds
 * nothing but the folder path, so every call sees the folder as it is at that moment.
 */
#include "rescuedtexts.h"

#include <statedirectory.h>
#include <textcodec.h>
#include <textfile.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace talvorw {

namespace {

constexpr mode_t kPrivateDirectory = 0700;

FileError rescueError(FileError::Operation operation, int note, const QString &path, int error)
{
    return FileError{operation, note, path, QString::fromLocal8Bit(std::strerror(error))};
}

// Makes the folder `path` (its parent exists) for the user alone, or makes it so.
int makePrivateDirectory(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), kPrivateDirectory) != 0 && errno != EEXIST)
        return errno;
    // A folder made by hand, or under another umask, gets the same protection.
    return ::chmod(name.constData(), kPrivateDirectory) == 0 ? 0 : errno;
}

} // namespace

RescuedTexts::RescuedTexts(const QString &notebookDirectory)
    : m_directory(notebookStatePath(notebookDirectory, QStringLiteral("rescued"), QString()))
{
}

std::optional<FileError> RescuedTexts::keep(int note, const QString &noteText, qint64 nowMs) const
{
    // The program's folder in the state directory is shared with the journals; the
    // rescued texts have their own, closed to others.
    const QString rescuedRoot = QFileInfo(m_directory).path();
    // mkpath() only tells success from failure, so the reason is taken from errno, with EACCES
    // standing in when that is zero; otherwise the message would describe a success.
    if (!QDir().mkpath(QFileInfo(rescuedRoot).path()))
        return rescueError(FileError::Operation::Write, note, QFileInfo(rescuedRoot).path(), errno ? errno : EACCES);
    // Outer folder first: mkdir() makes a single level and needs the parent to exist.
    for (const QString &folder : {rescuedRoot, m_directory})
        if (const int error = makePrivateDirectory(folder))
            return rescueError(FileError::Operation::Write, note, folder, error);
    // In UTF-8, which holds whatever was typed, with the line end the note file would have.
    const QByteArray bytes = encodeText(noteText + QStringLiteral("\r\n"), TextEncoding::Utf8);
    // A taken name moves the time on by a millisecond until one is free: with 3-1000.txt present,
    // a second rescue of note 3 at 1000 becomes 3-1001.txt. The time in a name can therefore be
    // slightly later than nowMs.
    for (qint64 time = nowMs;; ++time) {
        const QString path = QDir(m_directory).filePath(QStringLiteral("%1-%2.txt").arg(note).arg(time));
        const int error = writeNewFileDurably(path, bytes);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return rescueError(FileError::Operation::Write, note, path, error);
        if (::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) != 0)
            return rescueError(FileError::Operation::Write, note, path, errno);
        return std::nullopt;
    }
}

std::vector<RescuedText> RescuedTexts::pending() const
{
    static const QRegularExpression kName(QStringLiteral("^([0-9]+)-([0-9]+)\\.txt$"));
    std::vector<RescuedText> found;
    // A folder that was never made gives an empty list, so a notebook without rescues needs no
    // special case.
    const QStringList names = QDir(m_directory).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = kName.match(name);
        if (!match.hasMatch())
            continue;
        found.push_back({match.captured(1).toInt(), match.captured(2).toLongLong(), QDir(m_directory).filePath(name)});
    }
    // The listing comes ordered by name, which is not the order of time: 10-2000.txt stands before
    // 2-1000.txt. Entries with equal times come in no particular order.
    std::sort(found.begin(), found.end(),
              [](const RescuedText &a, const RescuedText &b) { return a.timeMs < b.timeMs; });
    return found;
}

std::optional<QByteArray> RescuedTexts::bytesOf(const RescuedText &rescued, std::optional<FileError> *error) const
{
    QByteArray bytes;
    // An empty file still yields a value, an empty array; nullopt means the read failed. The
    // caller may pass a null `error` if the reason does not matter.
    if (const int failure = readFileBytes(rescued.path, bytes)) {
        if (error)
            *error = rescueError(FileError::Operation::Read, rescued.note, rescued.path, failure);
        return std::nullopt;
    }
    return bytes;
}

std::optional<FileError> RescuedTexts::forget(const RescuedText &rescued) const
{
    // A file that is already gone counts as settled, so forgetting the same rescue twice succeeds.
    if (!QFile::remove(rescued.path) && QFile::exists(rescued.path))
        return FileError{FileError::Operation::Delete, rescued.note, rescued.path, QStringLiteral("cannot be removed")};
    return std::nullopt;
}

} // namespace talvorw
