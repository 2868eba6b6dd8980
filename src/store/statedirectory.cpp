#include "statedirectory.h"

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
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    const QByteArray key = QCryptographicHash::hash(canonicalNotebookPath(notebookDirectory).toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(24);
    return QDir(state).filePath(QStringLiteral("talvorw/") + kind + u'/' + QString::fromLatin1(key) + suffix);
}

} // namespace talvorw
