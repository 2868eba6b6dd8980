#include "notestore.h"

#include "textfile.h"

#include <QFile>
#include <QFileInfo>
#include <array>

namespace talvorw {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");
const QString kSettingsName = QStringLiteral("talvorw.ini");

// Notes and the settings file count whatever letter case their names are stored in
// (older notebooks come from a file system that ignores it), but the exact name wins.
// Each lookup is a handful of stats, never a listing of a directory of 16105 files.

// Every spelling of the extension but the exact one, the usual upper-case form first.
// Digits have no letter case, so these and the exact name are all a note's file can be.
const std::array<QLatin1String, 7> kOtherExtSpellings{
    QLatin1String(".TXT"), QLatin1String(".Txt"), QLatin1String(".tXt"), QLatin1String(".txT"),
    QLatin1String(".TXt"), QLatin1String(".TxT"), QLatin1String(".tXT")};

// The name of n's file as stored in dirr, or nullopt when there is none.
std::optional<QString> storedNoteName(const QString &dirr, int n)
{
    const QString exact = NoteStore::nodename(n);
    if (QFileInfo::exists(dirr + exact))
        return exact;
    const QString digits = QString::number(n);
    for (QLatin1String ext : kOtherExtSpellings) {
        const QString name = digits + ext;
        if (QFileInfo::exists(dirr + name))
            return name;
    }
    return std::nullopt;
}

// The settings name has too many letters to try every spelling, and listing a full
// notebook's directory at every load costs more than the load itself. The spellings
// that editors and file managers produce (lower, upper, capitalised; each part on its
// own) are tried, the exact name first.
std::optional<QString> storedSettingsName(const QString &dirr)
{
    static const QStringList kStems = {QStringLiteral("talvorw"), QStringLiteral("TALVORW"),
                                       QStringLiteral("Talvorw")};
    static const QStringList kExtensions = {QStringLiteral(".ini"), QStringLiteral(".INI"),
                                            QStringLiteral(".Ini")};
    for (const QString &stem : kStems) {
        for (const QString &extension : kExtensions) {
            const QString name = stem + extension;
            if (QFileInfo::exists(dirr + name))
                return name;
        }
    }
    return std::nullopt;
}

} // namespace

NoteStore::NoteStore(QString dirr)
    : m_dirr(std::move(dirr))
{
}

int NoteStore::down(int n)
{
    return n >= 1 && n <= 1500 ? 11 * n - 9 : 0;
}

QString NoteStore::nodename(int n)
{
    return QString::number(n) + ext();
}

QString NoteStore::nodepath(int n) const
{
    return m_dirr + storedNoteName(m_dirr, n).value_or(nodename(n));
}

bool NoteStore::nodeexists(int n) const
{
    return storedNoteName(m_dirr, n).has_value();
}

NoteRead NoteStore::readf(const QString &path, int node) const
{
    TextFileContent content = readTextFile(path, node);
    NoteRead read;
    read.bytes = std::move(content.bytes);
    read.error = std::move(content.error);
    if (!read.error) {
        read.text = splitNoteLines(content.decoded.text).join(kLineEnd);
        read.exact = content.decoded.exact;
    }
    return read;
}

TitleRead NoteStore::readf2(const QString &path) const
{
    const TextFileContent content = readTextFile(path, 1);
    TitleRead read;
    read.error = content.error;
    if (!read.error)
        read.title = splitNoteLines(content.decoded.text).value(0);
    return read;
}

std::optional<FileError> NoteStore::savecell(int n, const QString &text) const
{
    // Node 1 holds the title and is never deleted: its empty text is a file with one line end.
    if (!text.isEmpty() || n == 1)
        return writeTextFile(nodepath(n), text + kLineEnd, n);

    const std::optional<QString> name = storedNoteName(m_dirr, n);
    if (!name)
        return std::nullopt;
    QFile file(m_dirr + *name);
    if (!file.remove())
        return FileError{FileError::Operation::Delete, n, file.fileName(), file.errorString()};
    return std::nullopt;
}

std::optional<QByteArray> NoteStore::currentBytes(int n) const
{
    const std::optional<QString> name = storedNoteName(m_dirr, n);
    if (!name)
        return std::nullopt;
    QFile file(m_dirr + *name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<FileError> NoteStore::readini(Settings &settings) const
{
    const std::optional<QString> name = storedSettingsName(m_dirr);
    if (!name)
        return std::nullopt;
    const TextFileContent content = readTextFile(m_dirr + *name);
    if (content.error)
        return content.error;
    const QStringList lines = splitSettingsLines(content.decoded.text);
    settings.Editor = lines.value(0);
    settings.viewer = lines.value(1);
    if (settings.Editor.isEmpty())
        settings.Editor = QStringLiteral("notepad.exe");
    return std::nullopt;
}

std::optional<FileError> NoteStore::writeini(const Settings &settings) const
{
    return writeTextFile(settingsPath(), settings.Editor + kLineEnd + settings.viewer + kLineEnd);
}

QString NoteStore::settingsPath() const
{
    return m_dirr + storedSettingsName(m_dirr).value_or(kSettingsName);
}

} // namespace talvorw
