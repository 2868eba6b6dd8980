/*
 * Works out the per-user folders and makes or tightens them with plain system calls.
 * makePrivateFolder walks the path from the top and ends in tighten, which tightenOwnFolders
 * applies to the program's own folders. After a failure, blockingPartOf walks the path again to
 * find the part to name.
 */
#include "privatefolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace talvorw {

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

QString xdgHome(const char *variable, const char *fallback)
{
    const QString home = qEnvironmentVariable(variable);
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return QDir::cleanPath(home);
    return QDir::home().filePath(QLatin1String(fallback));
}

// 0 when `name` is a folder of this user's, now 0700; ENOTDIR for anything else.
int tighten(const QByteArray &name)
{
    struct stat status;
    // lstat looks at a link itself, so a link ends as ENOTDIR below and chmod, which would follow
    // it, is not reached.
    if (::lstat(name.constData(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    if (status.st_uid != ::geteuid())
        return EPERM;
    // The mask takes in the setgid and sticky bits, so 02700 is also brought back to 0700.
    if ((status.st_mode & 07777) != kPrivateFolderMode && ::chmod(name.constData(), kPrivateFolderMode) != 0)
        return errno;
    return 0;
}

} // namespace

QString stateFolder()
{
    return xdgHome("XDG_STATE_HOME", ".local/state") + QStringLiteral("/talvorw");
}

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/talvorw");
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/talvorw");
}

int makePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Made from the top down, so each new folder is private from the moment it exists.
    qsizetype slash = 0;
    while (slash >= 0) {
        // For /home/a/b this gives /home, /home/a and, at -1, the whole path, which is the last
        // round.
        slash = clean.indexOf(u'/', slash + 1);
        const QByteArray name = QFile::encodeName(slash < 0 ? clean : clean.left(slash));
        if (::mkdir(name.constData(), kPrivateFolderMode) == 0)
            continue;
        // EEXIST says only that the name is taken, perhaps by a file, so stat decides.
        if (errno != EEXIST)
            return errno;
        struct stat status;
        // A link to a folder above ours is the user's own arrangement (a home on another disk).
        if (::stat(name.constData(), &status) != 0)
            return errno;
        if (!S_ISDIR(status.st_mode))
            return ENOTDIR;
    }
    const int tightened = tighten(QFile::encodeName(clean));
    // Another user's folder counts as success and keeps its mode; isPrivateFolder tells whether it
    // is closed to others.
    return tightened == EPERM ? 0 : tightened;
}

QString blockingPartOf(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // The last part is not looked at, being the answer when no part above it blocks.
    for (qsizetype slash = clean.indexOf(u'/', 1); slash >= 0; slash = clean.indexOf(u'/', slash + 1)) {
        struct stat status;
        const QString part = clean.left(slash);
        if (::stat(QFile::encodeName(part).constData(), &status) == 0 && !S_ISDIR(status.st_mode))
            return part;
    }
    return clean;
}

bool isPrivateFolder(const QString &path)
{
    struct stat status;
    // Mode 0500 passes and 0710 does not; stat follows a link, unlike tighten.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

void tightenOwnFolders()
{
    for (const QString &folder : {dataFolder(), stateFolder(), configFolder()})
        tighten(QFile::encodeName(folder));
}

} // namespace talvorw
