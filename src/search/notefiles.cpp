/*
 * Gets a note file's stamp by one stat, or its decoded text together with the stamp. Both ways go
 * through stampFrom, so a stamp kept from a read can be compared with a later stat.
 */
#include "notefiles.h"

#include <notestore.h>
#include <textcodec.h>
#include <textfile.h>

#include <QFile>

#include <sys/stat.h>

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
    NoteFileRead read;
    QByteArray bytes;
    struct stat info;
    // On failure only the error is set: the text stays empty and the stamp keeps its defaults.
    if (const int error = readFileBytes(path, bytes, &info)) {
        read.error = FileError::fromCode(FileError::Operation::Read, note, path, error);
        return read;
    }
    read.stamp = stampFrom(info);
    read.text = noteTextOf(decodeText(bytes).text);
    return read;
}

} // namespace talvorw
