#include "notefiles.h"

#include <notestore.h>
#include <textcodec.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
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

int noteNumberOfFileName(const char *name, qsizetype length)
{
    constexpr qsizetype kMaxDigits = 5;
    const QLatin1String extension(".txt");
    const qsizetype digits = length - extension.size();
    if (digits < 1 || digits > kMaxDigits || name[0] == '0'
        || QLatin1String(name + digits, extension.size()).compare(extension, Qt::CaseInsensitive) != 0)
        return 0;
    int number = 0;
    for (qsizetype i = 0; i < digits; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        number = number * 10 + (name[i] - '0');
    }
    return number <= kLastNote ? number : 0;
}

std::vector<QString> listNoteFiles(const QDir &directory)
{
    std::vector<QString> paths(size_t(kLastNote) + 1);
    // readdir directly, and names looked at as bytes: the notebook holds up to 16105
    // files, and a listing through Qt's file info costs more than reading them.
    DIR *listing = ::opendir(QFile::encodeName(directory.path()).constData());
    if (!listing)
        return paths;
    const QString prefix = directory.path() + QLatin1Char('/');
    std::vector<int> doubled;
    while (const struct dirent *entry = ::readdir(listing)) {
        const qsizetype length = qsizetype(std::strlen(entry->d_name));
        const int note = noteNumberOfFileName(entry->d_name, length);
        if (note == 0)
            continue;
        QString &slot = paths[size_t(note)];
        if (!slot.isEmpty())
            doubled.push_back(note);
        slot = prefix + QLatin1String(entry->d_name, length);
    }
    ::closedir(listing);
    const NoteStore store(directory.path());
    for (int note : doubled)
        paths[size_t(note)] = store.filePath(note);
    return paths;
}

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
