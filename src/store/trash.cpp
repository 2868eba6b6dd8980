#include "trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace talvorw {

namespace {

std::optional<dev_t> deviceOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_dev;
}

// The device of `path`, or of its nearest existing ancestor while it is yet to be made.
std::optional<dev_t> deviceOfNearest(QString path)
{
    for (;;) {
        if (const std::optional<dev_t> device = deviceOf(path))
            return device;
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return std::nullopt;
        path = parent;
    }
}

// The mount point above `directory`: the highest ancestor on the same device.
QString topDirectoryOf(QString directory, dev_t device)
{
    while (directory != QLatin1String("/")) {
        const QString parent = QFileInfo(directory).path();
        if (deviceOf(parent) != device)
            break;
        directory = parent;
    }
    return directory;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A directory only this user may enter, made with mode 0700 where missing (its missing
// parents too); one that exists must be a real directory of this user, not a link.
std::optional<QString> privateDirectory(const QString &path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            return QStringLiteral("%1 は自分のフォルダではありません").arg(path);
        return std::nullopt;
    }
    const QString parent = QFileInfo(path).path();
    if (parent != path && !QFileInfo(parent).isDir())
        if (std::optional<QString> failure = privateDirectory(parent))
            return failure;
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("%1 を作れません: %2").arg(path, systemReason(errno));
    return std::nullopt;
}

std::optional<QString> prepareTrash(const QString &trash)
{
    for (const QString &dir : {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")})
        if (std::optional<QString> failure = privateDirectory(dir))
            return failure;
    return std::nullopt;
}

QString trashName(const QFileInfo &file, int attempt)
{
    if (attempt == 1)
        return file.fileName();
    const QString suffix = file.suffix();
    return file.completeBaseName() + QStringLiteral(" (%1)").arg(attempt)
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// Writes the info first, under a name no other trashed file holds, then moves (or, from
// another file system, copies and removes) the file into files/ under that name.
TrashResult putInto(const QString &trash, const QString &path, const QString &recordedPath, const QDateTime &when)
{
    TrashResult result;
    if (std::optional<QString> failure = prepareTrash(trash)) {
        result.failure = failure;
        return result;
    }
    const QFileInfo file(path);
    const QByteArray info = "[Trash Info]\nPath=" + trashInfoPathValue(recordedPath)
        + "\nDeletionDate=" + when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString name = trashName(file, attempt);
        QFile infoFile(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        if (!infoFile.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (infoFile.exists())
                continue;
            result.failure = QStringLiteral("%1 を作れません: %2").arg(infoFile.fileName(), infoFile.errorString());
            return result;
        }
        const QString target = trash + QStringLiteral("/files/") + name;
        if (QFileInfo::exists(target)) { // a file without its info: leave it alone
            infoFile.remove();
            continue;
        }
        if (infoFile.write(info) != info.size() || !infoFile.flush()) {
            result.failure = QStringLiteral("%1 に書けません: %2").arg(infoFile.fileName(), infoFile.errorString());
            infoFile.remove();
            return result;
        }
        infoFile.close();
        const QByteArray from = QFile::encodeName(path);
        const QByteArray to = QFile::encodeName(target);
        if (::rename(from.constData(), to.constData()) == 0) {
            result.infoPath = infoFile.fileName();
            return result;
        }
        const int renameError = errno;
        if (renameError == EXDEV && QFile::copy(path, target)) {
            if (QFile::remove(path)) {
                result.infoPath = infoFile.fileName();
                return result;
            }
            QFile::remove(target);
        }
        infoFile.remove();
        result.failure = QStringLiteral("%1 へ移せません: %2").arg(target, systemReason(renameError));
        return result;
    }
    result.failure = QStringLiteral("ゴミ箱に同じ名前のファイルが多すぎます");
    return result;
}

// The trash an administrator made at the top of a file system for all users: a real
// directory with the sticky bit. Each user has a directory of their own in it.
std::optional<QString> sharedTopTrash(const QString &topDirectory)
{
    const QString shared = topDirectory + QStringLiteral("/.Trash");
    struct stat st {};
    if (::lstat(QFile::encodeName(shared).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_ISVTX))
        return std::nullopt;
    return shared + QLatin1Char('/') + QString::number(::getuid());
}

} // namespace

QByteArray trashInfoPathValue(const QString &path)
{
    return QUrl::toPercentEncoding(path, "/");
}

TrashResult moveToTrash(const QString &path, const QDateTime &when)
{
    const QFileInfo file(path);
    const QString absolute = file.absoluteFilePath();
    const std::optional<dev_t> device = deviceOf(absolute);
    if (!device)
        return {QStringLiteral("%1 が見つかりません").arg(absolute), {}};

    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return {QStringLiteral("ユーザーのデータフォルダがわかりません"), {}};
    const QString homeTrash = dataHome + QStringLiteral("/Trash");
    if (deviceOfNearest(homeTrash) == device)
        return putInto(homeTrash, absolute, absolute, when);

    // Another file system: its own trash at the top, unless that top is the folder the
    // file lies in, whose contents are the user's own (a notebook mounted there).
    const QString folder = file.absolutePath();
    const QString top = topDirectoryOf(folder, *device);
    QStringList failures;
    if (top != folder) {
        const QString relative = QDir(top).relativeFilePath(absolute);
        for (const std::optional<QString> &trash :
             {sharedTopTrash(top), std::optional<QString>(top + QStringLiteral("/.Trash-") + QString::number(::getuid()))}) {
            if (!trash)
                continue;
            TrashResult result = putInto(*trash, absolute, relative, when);
            if (!result.failure)
                return result;
            failures << *result.failure;
        }
    }
    TrashResult result = putInto(homeTrash, absolute, absolute, when);
    if (result.failure && !failures.isEmpty())
        result.failure = failures.join(QStringLiteral("; ")) + QStringLiteral("; ") + *result.failure;
    return result;
}

} // namespace talvorw
