#include "textfile.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvorw {

namespace {

// The bytes the file at `path` holds now, or nothing for a file that is missing or
// cannot be read (the write then reports what is wrong with it).
std::optional<QByteArray> currentContent(const QString &path)
{
    QByteArray bytes;
    if (readFileBytes(path, bytes) != 0)
        return std::nullopt;
    return bytes;
}

int codeForType(mode_t mode)
{
    if (S_ISREG(mode))
        return 0;
    if (S_ISLNK(mode))
        return kIsSymbolicLink;
    return S_ISDIR(mode) ? EISDIR : kIsNotRegularFile;
}

// Opens a regular file, never through a link and never waiting: O_NONBLOCK makes the open
// of a FIFO return at once, and the type is then told on the descriptor itself, so nothing
// can be swapped in between a look and the open. errno-style; the descriptor in `fd`.
int openRegularFile(const QByteArray &name, int flags, struct stat &status, int &fd)
{
    fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    // A FIFO without a reader answers an open for writing so, a socket always.
    if (fd < 0)
        return errno == ENXIO || errno == EOPNOTSUPP ? kIsNotRegularFile : errno;
    int error = ::fstat(fd, &status) != 0 ? errno : codeForType(status.st_mode);
    if (error != 0) {
        ::close(fd);
        fd = -1;
    }
    return error;
}

int writeAll(int fd, QByteArrayView bytes)
{
    // A full disk first shows as a short write; only the next write reports the reason.
    while (!bytes.isEmpty()) {
        const ssize_t put = ::write(fd, bytes.data(), size_t(bytes.size()));
        if (put < 0 && errno != EINTR)
            return errno;
        if (put > 0)
            bytes = bytes.sliced(put);
    }
    return 0;
}

int readInto(const QString &path, QByteArray &bytes, struct stat *info, qsizetype limit)
{
    bytes.clear();
    struct stat status;
    int fd = -1;
    if (const int error = openRegularFile(QFile::encodeName(path), O_RDONLY, status, fd))
        return error;
    int error = 0;
    // One byte more than the file holds, so that a file that grew meanwhile is read whole.
    qsizetype filled = 0;
    bytes.resize(limit >= 0 ? qMin(qsizetype(status.st_size), limit) + 1 : qsizetype(status.st_size) + 1);
    for (;;) {
        const qsizetype wanted = limit >= 0 ? qMin(bytes.size(), limit) - filled : bytes.size() - filled;
        if (wanted <= 0)
            break;
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(wanted));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        filled += got;
        // A read that stopped short at the size the file had when opened is at its end:
        // asking again only to hear so costs a whole-notebook read a quarter of its calls.
        if (filled == qsizetype(status.st_size) && got < wanted)
            break;
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
    }
    ::close(fd);
    if (error != 0) {
        bytes.clear();
        return error;
    }
    bytes.truncate(filled);
    if (info)
        *info = status;
    return 0;
}

QStringList splitLines(const QString &text, bool lineFeedEndsLine)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            lines << text.mid(start, i - start);
            if (i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        } else if (c == u'\n' && lineFeedEndsLine) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    if (start < size)
        lines << text.mid(start);
    return lines;
}


int writeNewFileSynced(const QString &path, const QByteArray &bytes, bool synced, unsigned mode)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL never follows a link: whatever stands at the name, the open fails.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode == kUmaskMode ? 0666 : mode);
    if (fd < 0)
        return errno;
    int error = writeAll(fd, bytes);
    // The umask may take bits the file is to have (a conflict copy takes its note's mode).
    if (error == 0 && mode != kUmaskMode && ::fchmod(fd, mode) != 0)
        error = errno;
    if (error == 0 && synced && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(name.constData());
    return error;
}

// Written beside the file under a name of its own, then renamed over it, so the old bytes
// stay until the new ones are whole. The rename replaces the directory entry, never what
// a link there points to; a link or a special file found there first is refused rather
// than replaced. Plain system calls: a QTemporaryFile costs more than the small files
// written this way, and QSaveFile writes to the target of a link.
int replaceFile(const QString &path, const QByteArray &bytes, bool synced, FileAccess access)
{
    static std::atomic<quint64> counter{0};
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    unsigned mode = kPrivateMode;
    if (::lstat(name.constData(), &status) == 0) {
        if (const int error = codeForType(status.st_mode))
            return error;
        if (access == FileAccess::Shared)
            mode = status.st_mode & 07777;
    } else if (errno != ENOENT) {
        return errno;
    } else if (access == FileAccess::Shared) {
        mode = kUmaskMode;
    }
    const QString temporary =
        path + QStringLiteral(".tmp-%1-%2").arg(::getpid()).arg(counter.fetch_add(1));
    int error = writeNewFileSynced(temporary, bytes, synced, mode);
    if (error == 0 && std::rename(QFile::encodeName(temporary).constData(), name.constData()) != 0) {
        error = errno;
        ::unlink(QFile::encodeName(temporary).constData());
    }
    return error;
}

} // namespace

int writeNewFileDurably(const QString &path, const QByteArray &bytes, unsigned mode)
{
    return writeNewFileSynced(path, bytes, true, mode);
}

int writeNewFile(const QString &path, const QByteArray &bytes, unsigned mode)
{
    return writeNewFileSynced(path, bytes, false, mode);
}

int appendToPrivateFile(const QString &path, const QByteArray &bytes, Durability durability)
{
    struct stat status;
    int fd = -1;
    if (const int error = openRegularFile(QFile::encodeName(path), O_WRONLY | O_APPEND | O_CREAT, status, fd))
        return error;
    int error = writeAll(fd, bytes);
    if (error == 0 && (status.st_mode & 077) != 0 && ::fchmod(fd, kPrivateMode) != 0)
        error = errno;
    if (error == 0 && durability == Durability::Synced && ::fdatasync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

std::optional<FileError> syncFileSystemOf(const QString &directory)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = fd < 0 ? errno : (::syncfs(fd) == 0 ? 0 : errno);
    if (fd >= 0)
        ::close(fd);
    if (error != 0)
        return FileError{FileError::Operation::Write, 0, directory, QString::fromLocal8Bit(std::strerror(error))};
    return std::nullopt;
}

std::optional<FileError> writeFileAtomically(const QString &path, const QByteArray &bytes, int node,
                                             Durability durability, FileAccess access)
{
    if (const int error = replaceFile(path, bytes, durability == Durability::Synced, access))
        return FileError::fromCode(FileError::Operation::Write, node, path, error);
    return std::nullopt;
}

int readFileBytes(const QString &path, QByteArray &bytes, struct stat *info)
{
    return readInto(path, bytes, info, -1);
}

int readFileStart(const QString &path, QByteArray &bytes, qsizetype limit)
{
    return readInto(path, bytes, nullptr, limit);
}

int regularFileCheck(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return errno;
    return codeForType(status.st_mode);
}

TextFileContent readTextFile(const QString &path, int node)
{
    TextFileContent content;
    if (const int error = readFileBytes(path, content.bytes)) {
        content.error = FileError::fromCode(FileError::Operation::Read, node, path, error);
        return content;
    }
    content.decoded = decodeText(content.bytes);
    return content;
}

TextFileWrite writeTextFile(const QString &path, const QString &text, int node)
{
    const std::optional<QByteArray> current = currentContent(path);
    TextFileWrite write;
    write.bytes = encodeText(text, current ? decodeText(*current).encoding : TextEncoding::ShiftJis);
    // Rewriting the same bytes would only cost a sync to disk.
    if (!current || *current != write.bytes)
        write.error = writeFileAtomically(path, write.bytes, node);
    return write;
}

std::optional<FileError> writeFreshTextFile(const QString &path, const QString &text, int node)
{
    return writeFileAtomically(path, encodeText(text, TextEncoding::ShiftJis), node);
}

QStringList splitNoteLines(const QString &text)
{
    return splitLines(text, false);
}

QStringList splitSettingsLines(const QString &text)
{
    return splitLines(text, true);
}

} // namespace talvorw
