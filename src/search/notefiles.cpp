#include "notefiles.h"

#include <notestore.h>
#include <textcodec.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvorw {

namespace {

FileStamp stampFrom(const struct stat &info)
{
    return FileStamp{qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, qint64(info.st_size),
                     quint64(info.st_ino)};
}

} // namespace

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return stampFrom(info);
}

NoteFileRead readNoteFile(int note, const QString &path)
{
    // POSIX calls directly: one open, one fstat, one read and one close per note, as
    // grep does; QFile adds stats of its own, and a search reads every note.
    NoteFileRead read;
    const auto failed = [&](int error) {
        read.error = FileError{FileError::Operation::Read, note, path, qt_error_string(error)};
        return read;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return failed(error);
    }
    read.stamp = stampFrom(info);
    // One byte more than the file holds, so that a file that grew meanwhile is read whole.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return failed(error);
        }
        filled += got;
        if (got == 0 || filled < bytes.size())
            break;
        bytes.resize(bytes.size() * 2);
    }
    ::close(fd);
    bytes.truncate(filled);
    read.text = noteTextOf(decodeText(bytes).text);
    return read;
}

} // namespace talvorw
