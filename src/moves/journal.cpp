#include "journal.h"

#include "durablefiles.h"

#include <textfile.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cerrno>
#include <unistd.h>

namespace talvorw::moves {

bool JournalEntry::operator==(const JournalEntry &other) const
{
    return from == other.from && to == other.to && temp == other.temp && size == other.size
        && hash == other.hash && area == other.area;
}

QByteArray Journal::toJson() const
{
    QJsonArray files;
    for (const JournalEntry &entry : entries) {
        QJsonObject file{{QStringLiteral("from"), entry.from},
                         {QStringLiteral("to"), entry.to},
                         {QStringLiteral("size"), double(entry.size)},
                         {QStringLiteral("sha256"), QString::fromLatin1(entry.hash.toHex())}};
        if (!entry.temp.isEmpty())
            file.insert(QStringLiteral("temp"), entry.temp);
        if (entry.area == JournalArea::HistoryLists)
            file.insert(QStringLiteral("in"), QStringLiteral("history"));
        files.append(file);
    }
    QJsonObject document{{QStringLiteral("notebook"), notebook}, {QStringLiteral("files"), files}};
    if (!historyLists.isEmpty())
        document.insert(QStringLiteral("history"), historyLists);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

std::optional<Journal> Journal::fromJson(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    Journal journal;
    journal.notebook = document.object().value(QStringLiteral("notebook")).toString();
    journal.historyLists = document.object().value(QStringLiteral("history")).toString();
    const QJsonValue files = document.object().value(QStringLiteral("files"));
    if (!files.isArray())
        return std::nullopt;
    for (const QJsonValue &value : files.toArray()) {
        const QJsonObject file = value.toObject();
        JournalEntry entry;
        entry.from = file.value(QStringLiteral("from")).toString();
        entry.to = file.value(QStringLiteral("to")).toString();
        entry.temp = file.value(QStringLiteral("temp")).toString();
        entry.size = qint64(file.value(QStringLiteral("size")).toDouble(-1));
        entry.hash = QByteArray::fromHex(file.value(QStringLiteral("sha256")).toString().toLatin1());
        const QJsonValue area = file.value(QStringLiteral("in"));
        if (area == QStringLiteral("history") && QDir::isAbsolutePath(journal.historyLists))
            entry.area = JournalArea::HistoryLists;
        else if (!area.isUndefined())
            return std::nullopt;
        // Names are plain file names: a journal never reaches outside the notebook.
        for (const QString &name : {entry.from, entry.to}) {
            if (name.isEmpty() || name.contains(u'/') || name == QLatin1String("..") || name == QLatin1String("."))
                return std::nullopt;
        }
        if (entry.temp.contains(u'/') || entry.size < 0 || entry.hash.size() != 32)
            return std::nullopt;
        journal.entries.push_back(std::move(entry));
    }
    return journal;
}

QByteArray hashOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString canonicalNotebookPath(const QString &notebookDirectory)
{
    const QString canonical = QFileInfo(notebookDirectory).canonicalFilePath();
    return canonical.isEmpty() ? QDir(notebookDirectory).absolutePath() : canonical;
}

QString journalPathFor(const QString &notebookDirectory)
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    const QByteArray key = QCryptographicHash::hash(canonicalNotebookPath(notebookDirectory).toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(24);
    return QDir(state).filePath(QStringLiteral("talvorw/journals/") + QString::fromLatin1(key)
                                + QStringLiteral(".json"));
}

namespace {

FileError journalError(FileError::Operation operation, const QString &path, int error)
{
    return FileError{operation, 0, path, systemReason(error)};
}

} // namespace

std::optional<FileError> writeJournal(const QString &path, const Journal &journal)
{
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory))
        return FileError{FileError::Operation::Write, 0, directory, QStringLiteral("cannot create the directory")};
    const QString temporary = path + QStringLiteral(".new");
    ::unlink(QFile::encodeName(temporary).constData()); // left by a start that was killed
    if (const int error = writeNewFileDurably(temporary, journal.toJson()))
        return journalError(FileError::Operation::Write, temporary, error);
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(temporary).constData());
        return journalError(FileError::Operation::Write, path, error);
    }
    if (const int error = fsyncDirectory(directory))
        return journalError(FileError::Operation::Write, directory, error);
    return std::nullopt;
}

std::optional<FileError> removeJournal(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return journalError(FileError::Operation::Delete, path, errno);
    if (const int error = fsyncDirectory(QFileInfo(path).absolutePath()); error != 0 && error != ENOENT)
        return journalError(FileError::Operation::Delete, QFileInfo(path).absolutePath(), error);
    return std::nullopt;
}

JournalRead readJournal(const QString &path)
{
    JournalRead read;
    const WholeFile file = readWholeFile(path);
    if (file.presence == Presence::Missing)
        return read;
    if (file.presence == Presence::Unreadable) {
        read.error = FileError{FileError::Operation::Read, 0, path, QStringLiteral("cannot be read")};
        return read;
    }
    read.journal = Journal::fromJson(file.bytes);
    if (!read.journal)
        read.error = FileError{FileError::Operation::Read, 0, path, QStringLiteral("is not a journal this program wrote")};
    return read;
}

} // namespace talvorw::moves
