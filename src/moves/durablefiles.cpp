#include "durablefiles.h"

#include <textfile.h>

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace talvorw::moves {

namespace {

std::atomic<bool> g_renameat2Disabled{false};

int renameWithFlags(const QString &from, const QString &to, unsigned flags)
{
    if (g_renameat2Disabled)
        return EINVAL;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    return ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), flags) == 0 ? 0 : errno;
}

} // namespace

void setRenameat2Disabled(bool disabled)
{
    g_renameat2Disabled = disabled;
}

bool isUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

int renameNoReplace(const QString &from, const QString &to)
{
    const int error = renameWithFlags(from, to, RENAME_NOREPLACE);
    if (!isUnsupported(error))
        return error;
    // Without the flag, a look before the rename: this program is the only one that
    // writes these names while it holds the notebook, so only a sync engine landing a
    // file in the same instant could slip in between.
    struct stat info;
    const QByteArray target = QFile::encodeName(to);
    if (::lstat(target.constData(), &info) == 0)
        return EEXIST;
    const QByteArray source = QFile::encodeName(from);
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

int exchangeNames(const QString &first, const QString &second)
{
    return renameWithFlags(first, second, RENAME_EXCHANGE);
}

int fsyncDirectory(const QString &directory)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some filesystems cannot sync a directory; their renames are as durable as they get.
    return result == EINVAL ? 0 : result;
}

int markModifiedNow(const QString &path)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

WholeFile readWholeFile(const QString &path)
{
    WholeFile file;
    const int error = talvorw::readFileBytes(path, file.bytes);
    file.error = error;
    file.presence = error == 0 ? Presence::Present : error == ENOENT ? Presence::Missing : Presence::Unreadable;
    return file;
}

QString systemReason(int error)
{
    return reasonForCode(error);
}

} // namespace talvorw::moves
