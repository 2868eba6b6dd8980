#include "notebookkey.h"

#include <notefilenames.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <optional>

namespace talvorw {

namespace {

std::optional<QString> readId(const QDir &notebookDirectory)
{
    QFile file(notebookDirectory.filePath(notefilenames::kNotebookIdFile));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Anything else in that file (an editor's mangling, a sync engine's half file) is no id.
    static const QRegularExpression kId(QStringLiteral("^[0-9a-f]{32}$"));
    const QString id = QString::fromLatin1(file.read(64)).trimmed();
    if (!kId.match(id).hasMatch())
        return std::nullopt;
    return QStringLiteral("id-") + id;
}

} // namespace

QString NotebookKey::pathKey(const QDir &notebookDirectory)
{
    QString canonical = QFileInfo(notebookDirectory.path()).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = notebookDirectory.absolutePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("path-") + QString::fromLatin1(hash.left(32));
}

QString NotebookKey::find(const QDir &notebookDirectory)
{
    return readId(notebookDirectory).value_or(pathKey(notebookDirectory));
}

QString NotebookKey::findOrCreate(const QDir &notebookDirectory, const QDir &historyRoot)
{
    if (std::optional<QString> id = readId(notebookDirectory))
        return *id;
    QFile file(notebookDirectory.filePath(notefilenames::kNotebookIdFile));
    // NewOnly: a file there already (perhaps one that another start is writing just now)
    // is never replaced; it is read again below.
    if (!file.exists() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QByteArray id = QUuid::createUuid().toRfc4122().toHex();
        const bool written = file.write(id + '\n') == id.size() + 1 && file.flush();
        file.close();
        if (!written)
            file.remove();
    }
    const std::optional<QString> id = readId(notebookDirectory);
    if (!id)
        return pathKey(notebookDirectory);
    const QString byPath = pathKey(notebookDirectory);
    if (historyRoot.exists(byPath) && !historyRoot.exists(*id))
        QDir(historyRoot).rename(byPath, *id);
    return *id;
}

} // namespace talvorw
