#include "journal.h"

#include "durablefiles.h"

#include <privatefolders.h>
#include <textfile.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace talvorw::moves {

bool JournalEntry::operator==(const JournalEntry &other) const
{
    return from == other.from && to == other.to && temp == other.temp && size == other.size
        && hash == other.hash && area == other.area;
}

namespace {

// A JSON string: UTF-8 as it is, the quote, the backslash and control characters escaped.
void appendJsonString(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    // Names almost never hold a character to escape: then they go in whole.
    if (std::none_of(utf8.begin(), utf8.end(), [](char c) { return c == '"' || c == '\\' || uchar(c) < 0x20; })) {
        out += utf8;
        out += '"';
        return;
    }
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (uchar(c) < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[(c >> 4) & 0xf];
            out += "0123456789abcdef"[c & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendJsonMember(QByteArray &out, const char *name, const QString &value)
{
    out += '"';
    out += name;
    out += "\": ";
    appendJsonString(out, value);
}

} // namespace

// Written by hand rather than through QJsonObject: the journal goes before every move and
// import, an entry per file, and building it as objects cost more than all the renames of
// a whole notebook's import. One entry a line, for a person reading it.
QByteArray Journal::toJson() const
{
    QByteArray out;
    out.reserve(qsizetype(entries.size()) * 160 + 256);
    out += "{\n    ";
    appendJsonMember(out, "notebook", notebook);
    if (!historyLists.isEmpty()) {
        out += ",\n    ";
        appendJsonMember(out, "history", historyLists);
    }
    out += ",\n    \"files\": [";
    for (size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry &entry = entries[i];
        out += i == 0 ? "\n        {" : ",\n        {";
        appendJsonMember(out, "from", entry.from);
        out += ", ";
        appendJsonMember(out, "to", entry.to);
        out += ", \"size\": ";
        out += QByteArray::number(entry.size);
        out += ", \"sha256\": \"";
        out += entry.hash.toHex();
        out += '"';
        if (!entry.temp.isEmpty()) {
            out += ", ";
            appendJsonMember(out, "temp", entry.temp);
        }
        if (entry.area == JournalArea::HistoryLists)
            out += ", \"in\": \"history\"";
        out += '}';
    }
    out += "\n    ]\n}\n";
    return out;
}

namespace {

// A size as the journal holds it: a whole number of bytes that a double keeps exactly;
// -1 for anything else (a fraction, text, a number no file reaches).
qint64 fileSizeOf(const QJsonValue &value)
{
    constexpr double kLargestExact = 9007199254740992.0; // 2^53
    const double size = value.toDouble(-1);
    if (!(size >= 0 && size <= kLargestExact) || size != std::floor(size))
        return -1;
    return qint64(size);
}

} // namespace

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
        entry.size = fileSizeOf(file.value(QStringLiteral("size")));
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

QString journalPathFor(const QString &notebookDirectory)
{
    return notebookStatePath(notebookDirectory, QStringLiteral("journals"), QStringLiteral(".json"));
}

namespace {

FileError journalError(FileError::Operation operation, const QString &path, int error)
{
    return FileError::fromCode(operation, 0, path, error);
}

} // namespace

std::optional<FileError> writeJournal(const QString &path, const Journal &journal)
{
    const QString directory = QFileInfo(path).absolutePath();
    if (const int error = makePrivateFolder(directory))
        return journalError(FileError::Operation::Write, blockingPartOf(directory), error);
    // A journal is only ever replaced by the next one: a link in its place is not ours.
    if (const int error = regularFileCheck(path); error != 0 && error != ENOENT)
        return journalError(FileError::Operation::Write, path, error);
    const QString temporary = path + QStringLiteral(".new");
    ::unlink(QFile::encodeName(temporary).constData()); // left by a start that was killed
    if (const int error = writeNewFileDurably(temporary, journal.toJson(), kPrivateMode))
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
    // No folder in which a journal could be (the state folder's name taken by a file) is no
    // journal: the next write of one says what stands in the way.
    if (file.presence == Presence::Missing || file.error == ENOTDIR)
        return read;
    if (file.presence == Presence::Unreadable) {
        read.error = journalError(FileError::Operation::Read, path, file.error);
        return read;
    }
    read.journal = Journal::fromJson(file.bytes);
    if (!read.journal)
        read.error = FileError{FileError::Operation::Read, 0, path, QStringLiteral("is not a journal this program wrote")};
    return read;
}

} // namespace talvorw::moves
