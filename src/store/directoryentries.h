#pragma once

#include <QFile>
#include <QString>

#include <cstring>

#include <dirent.h>

namespace talvorw {

// Calls visit(name, inode) for every entry of `directory` but "." and "..", the name as
// the bytes the filesystem holds, until visit returns false. readdir directly: a full
// notebook holds 16105 files, and a listing through Qt's file information costs more than
// reading all of them. False when the directory cannot be opened.
template <typename Visit>
bool forEachDirectoryEntry(const QString &directory, Visit visit)
{
    DIR *listing = ::opendir(QFile::encodeName(directory).constData());
    if (!listing)
        return false;
    while (const struct dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (!visit(static_cast<const char *>(entry->d_name), quint64(entry->d_ino)))
            break;
    }
    ::closedir(listing);
    return true;
}

} // namespace talvorw
