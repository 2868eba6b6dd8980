#include "windowmemory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QFile>
#include <privatefolders.h>
#include <textfile.h>

#include <cerrno>
#include <sys/stat.h>

namespace talvorw {

namespace {

const QString kPathKey = QStringLiteral("path");

// The places are read and written only in a regular file of ours: QSettings would wait
// on a FIFO at that name and write through a link to wherever it points.
bool isUsable(const QString &path)
{
    const int check = regularFileCheck(path);
    return check == 0 || check == ENOENT;
}

QString canonicalNotebook(const QString &directory)
{
    const QFileInfo info(directory);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

WindowMemory::WindowMemory(const QString &notebookDirectory)
    : m_notebook(canonicalNotebook(notebookDirectory))
{
    // A folder path may hold any character; the group is named by its digest, and the
    // path itself is kept in the group so that the file stays readable.
    m_group = QStringLiteral("notebook-")
        + QString::fromLatin1(QCryptographicHash::hash(m_notebook.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

QString WindowMemory::filePath()
{
    return configFolder() + QStringLiteral("/windows.conf");
}

std::optional<QRect> WindowMemory::place(const QString &windowName) const
{
    if (!isUsable(filePath()))
        return std::nullopt;
    QSettings file(filePath(), QSettings::IniFormat);
    file.beginGroup(m_group);
    if (file.value(kPathKey).toString() != m_notebook)
        return std::nullopt;
    const QRect place = file.value(windowName).toRect();
    if (!place.isValid())
        return std::nullopt;
    return place;
}

bool WindowMemory::remember(const QString &windowName, const QRect &place)
{
    // The file names the notebook's folder: it is the owner's alone, as is its folder.
    if (makePrivateFolder(configFolder()) != 0 || !isUsable(filePath()))
        return false;
    QSettings file(filePath(), QSettings::IniFormat);
    file.beginGroup(m_group);
    file.setValue(kPathKey, m_notebook);
    file.setValue(windowName, place);
    file.endGroup();
    file.sync();
    return file.status() == QSettings::NoError
        && ::chmod(QFile::encodeName(filePath()).constData(), kPrivateMode) == 0;
}

} // namespace talvorw
