#include "notebookkey.h"

#include <notefilenames.h>
#include <textfile.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <optional>

namespace talvorw {

namespace {

std::optional<QString> readId(const QDir &notebookDirectory)
{
    // Only a regular file holds an id: a FIFO at the name is never waited on, a link never followed.
    QByteArray start;
    if (readFileStart(notebookDirectory.filePath(notefilenames::kNotebookIdFile), start, 64) != 0)
        return std::nullopt;
    // Anything else in that file (an editor's mangling, a sync engine's half file) is no id.
    static const QRegularExpression kId(QStringLiteral("^[0-9a-f]{32}$"));
    const QString id = QString::fromLatin1(start).trimmed();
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
    // A new file only: anything at that name (perhaps one that another start is writing
    // just now, or what someone else put there) is never replaced; it is read again below.
    writeNewFile(notebookDirectory.filePath(notefilenames::kNotebookIdFile),
                 QUuid::createUuid().toRfc4122().toHex() + '\n');
    const std::optional<QString> id = readId(notebookDirectory);
    if (!id)
        return pathKey(notebookDirectory);
    const QString byPath = pathKey(notebookDirectory);
    if (historyRoot.exists(byPath) && !historyRoot.exists(*id))
        QDir(historyRoot).rename(byPath, *id);
    return *id;
}

} // namespace talvorw
