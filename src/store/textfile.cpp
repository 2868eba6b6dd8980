#include "textfile.h"

#include <QFile>
#include <QSaveFile>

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

// A full disk first shows as a short write; only the next write reports the reason.
bool writeAll(QFileDevice &file, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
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


int writeNewFileSynced(const QString &path, const QByteArray &bytes, bool synced)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno != EINTR)
            error = errno;
        else if (put > 0)
            done += put;
    }
    if (error == 0 && synced && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(name.constData());
    return error;
}

// As QSaveFile without its fsync: written beside the file under a name of its own, then
// renamed over it, so the old bytes stay until the new ones are whole. Plain system calls:
// a QTemporaryFile costs more than the small files written this way.
std::optional<FileError> writeFileWithoutSync(const QString &path, const QByteArray &bytes, int node)
{
    static std::atomic<quint64> counter{0};
    const QString temporary =
        path + QStringLiteral(".tmp-%1-%2").arg(::getpid()).arg(counter.fetch_add(1));
    int error = writeNewFileSynced(temporary, bytes, false);
    if (error == 0 && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        error = errno;
        ::unlink(QFile::encodeName(temporary).constData());
    }
    if (error != 0)
        return FileError{FileError::Operation::Write, node, path, QString::fromLocal8Bit(std::strerror(error))};
    return std::nullopt;
}

} // namespace

int writeNewFileDurably(const QString &path, const QByteArray &bytes)
{
    return writeNewFileSynced(path, bytes, true);
}

int writeNewFile(const QString &path, const QByteArray &bytes)
{
    return writeNewFileSynced(path, bytes, false);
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
                                             Durability durability)
{
    if (durability == Durability::Deferred)
        return writeFileWithoutSync(path, bytes, node);
    // Unbuffered: a buffered QSaveFile writes its buffer out inside commit(), which then
    // ignores a failed write and renames the truncated file over the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !writeAll(file, bytes)
        || !file.commit())
        return FileError{FileError::Operation::Write, node, path, file.errorString()};
    return std::nullopt;
}

int readFileBytes(const QString &path, QByteArray &bytes, struct stat *info)
{
    bytes.clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat status;
    int error = ::fstat(fd, &status) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(status.st_mode))
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    // One byte more than the file holds, so that a file that grew meanwhile is read whole.
    qsizetype filled = 0;
    if (error == 0)
        bytes.resize(qsizetype(status.st_size) + 1);
    while (error == 0) {
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        else if (got == 0)
            break;
        else if ((filled += got) == bytes.size())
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

TextFileContent readTextFile(const QString &path, int node)
{
    TextFileContent content;
    if (const int error = readFileBytes(path, content.bytes)) {
        content.error = FileError{FileError::Operation::Read, node, path, qt_error_string(error)};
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
