#include "notefiles.h"

#include <notestore.h>
#include <textcodec.h>

#include <QDirIterator>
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

int noteNumberOfFileName(QStringView name)
{
    constexpr int kMaxDigits = 5;
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 1 || dot > kMaxDigits || name.at(0) == u'0'
        || name.sliced(dot).compare(u".txt", Qt::CaseInsensitive) != 0)
        return 0;
    int number = 0;
    for (QChar c : name.first(dot)) {
        if (c < u'0' || c > u'9')
            return 0;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number <= kLastNote ? number : 0;
}

std::vector<QString> listNoteFiles(const QDir &directory)
{
    std::vector<QString> paths(size_t(kLastNote) + 1);
    std::vector<int> doubled;
    QDirIterator it(directory.path(), QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        const int note = noteNumberOfFileName(it.fileName());
        if (note == 0)
            continue;
        QString &slot = paths[size_t(note)];
        if (!slot.isEmpty())
            doubled.push_back(note);
        slot = path;
    }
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
    NoteFileRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        read.error = FileError{FileError::Operation::Read, note, path, file.errorString()};
        return read;
    }
    struct stat info;
    if (::fstat(file.handle(), &info) == 0)
        read.stamp = stampFrom(info);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        read.error = FileError{FileError::Operation::Read, note, path, file.errorString()};
        return read;
    }
    read.text = noteTextOf(decodeText(bytes).text);
    return read;
}

} // namespace talvorw
