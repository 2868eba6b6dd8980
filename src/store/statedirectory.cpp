/*
 * Names a notebook's state files by a hash of its canonical path, so that a link to the folder and
 * the folder itself share one state.
 */
#include "statedirectory.h"

#include "privatefolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace talvorw {

QString canonicalNotebookPath(const QString &notebookDirectory)
{
    const QString canonical = QFileInfo(notebookDirectory).canonicalFilePath();
    return canonical.isEmpty() ? QDir(notebookDirectory).absolutePath() : canonical;
}

QString notebookStatePath(const QString &notebookDirectory, const QString &kind, const QString &suffix)
{
    // 24 hex digits keep 96 bits of the hash, a fixed length however long the path is.
    const QByteArray key = QCryptographicHash::hash(canonicalNotebookPath(notebookDirectory).toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(24);
    return stateFolder() + u'/' + kind + u'/' + QString::fromLatin1(key) + suffix;
}

} // namespace talvorw
