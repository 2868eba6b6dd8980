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
#include <vector>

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

// The trashes a file at `absolute` may go to, in the order they are tried, each with the
// path its info records. Empty when the file's device cannot be told.
struct TrashPlace {
    QString trash;
    QString recordedPath;
};
std::vector<TrashPlace> trashesFor(const QString &absolute, QString *failure)
{
    const std::optional<dev_t> device = deviceOfNearest(absolute);
    if (!device) {
        *failure = QStringLiteral("%1 が見つかりません").arg(absolute);
        return {};
    }
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) {
        *failure = QStringLiteral("ユーザーのデータフォルダがわかりません");
        return {};
    }
    const QString homeTrash = dataHome + QStringLiteral("/Trash");
    if (deviceOfNearest(homeTrash) == device)
        return {{homeTrash, absolute}};

    // Another file system: its own trash at the top, unless that top is the folder the
    // file lies in, whose contents are the user's own (a notebook mounted there).
    std::vector<TrashPlace> places;
    const QString folder = QFileInfo(absolute).absolutePath();
    const QString top = topDirectoryOf(folder, *device);
    if (top != folder) {
        const QString relative = QDir(top).relativeFilePath(absolute);
        if (const std::optional<QString> shared = sharedTopTrash(top))
            places.push_back({*shared, relative});
        places.push_back({top + QStringLiteral("/.Trash-") + QString::number(::getuid()), relative});
    }
    places.push_back({homeTrash, absolute});
    return places;
}

std::optional<QByteArray> fileBytes(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The original path an info file records, and when it was trashed; nullopt for a file
// that is no trash info.
struct TrashInfo {
    QString path;
    QDateTime deleted;
};
std::optional<TrashInfo> readTrashInfo(const QString &infoPath)
{
    const std::optional<QByteArray> bytes = fileBytes(infoPath);
    if (!bytes || !bytes->startsWith("[Trash Info]"))
        return std::nullopt;
    TrashInfo info;
    for (const QByteArray &line : bytes->split('\n')) {
        if (line.startsWith("Path="))
            info.path = QUrl::fromPercentEncoding(line.mid(5).trimmed());
        else if (line.startsWith("DeletionDate="))
            info.deleted = QDateTime::fromString(QString::fromLatin1(line.mid(13).trimmed()), Qt::ISODate);
    }
    if (info.path.isEmpty())
        return std::nullopt;
    return info;
}

} // namespace

QByteArray trashInfoPathValue(const QString &path)
{
    return QUrl::toPercentEncoding(path, "/");
}

TrashResult moveToTrash(const QString &path, const QDateTime &when)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!deviceOf(absolute))
        return {QStringLiteral("%1 が見つかりません").arg(absolute), {}};
    QString failure;
    const std::vector<TrashPlace> places = trashesFor(absolute, &failure);
    if (places.empty())
        return {failure, {}};
    QStringList failures;
    for (const TrashPlace &place : places) {
        TrashResult result = putInto(place.trash, absolute, place.recordedPath, when);
        if (!result.failure)
            return result;
        failures << *result.failure;
    }
    return {failures.join(QStringLiteral("; ")), {}};
}

TrashRemoval removeTrashedCopy(const QString &originalPath, const QByteArray &bytes)
{
    TrashRemoval removal;
    const QString absolute = QFileInfo(originalPath).absoluteFilePath();
    QString failure;
    QString newestFile;
    QString newestInfo;
    QDateTime newest;
    for (const TrashPlace &place : trashesFor(absolute, &failure)) {
        const QDir infoDirectory(place.trash + QStringLiteral("/info"));
        const QStringList infos = infoDirectory.entryList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden);
        for (const QString &infoName : infos) {
            const std::optional<TrashInfo> info = readTrashInfo(infoDirectory.filePath(infoName));
            if (!info || info->path != place.recordedPath)
                continue;
            const QString file = place.trash + QStringLiteral("/files/") + infoName.chopped(int(qstrlen(".trashinfo")));
            if (fileBytes(file) != bytes)
                continue;
            if (newestFile.isEmpty() || info->deleted > newest) {
                newestFile = file;
                newestInfo = infoDirectory.filePath(infoName);
                newest = info->deleted;
            }
        }
    }
    if (newestFile.isEmpty())
        return removal;
    // The file before its info: a crash between the two leaves an info without its file,
    // which desktops drop, never a file they cannot name.
    if (!QFile::remove(newestFile)) {
        removal.failure = QStringLiteral("%1 を消せません").arg(newestFile);
        return removal;
    }
    if (!QFile::remove(newestInfo)) {
        removal.failure = QStringLiteral("%1 を消せません").arg(newestInfo);
        return removal;
    }
    removal.removedFile = newestFile;
    return removal;
}

} // namespace talvorw
