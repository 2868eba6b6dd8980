#include "notestore.h"

#include "textfile.h"

#include <QDirIterator>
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

// The settings name has too many letters to try every spelling, and listing a full
// notebook's directory at every load costs more than the load itself. The spellings
// that editors and file managers produce (lower, upper, capitalised; each part on its
// own) are tried, the exact name first.
std::optional<QString> storedSettingsPath(const QDir &directory)
{
    static const QStringList kStems = {QStringLiteral("talvorw"), QStringLiteral("TALVORW"),
                                       QStringLiteral("Talvorw")};
    static const QStringList kExtensions = {QStringLiteral(".ini"), QStringLiteral(".INI"),
                                            QStringLiteral(".Ini")};
    for (const QString &stem : kStems) {
        for (const QString &extension : kExtensions) {
            const QString path = directory.filePath(stem + extension);
            if (QFileInfo::exists(path))
                return path;
        }
    }
    return std::nullopt;
}

} // namespace

NoteStore::NoteStore(const QString &directory)
    : m_directory(directory)
{
}

int NoteStore::firstChild(int n)
{
    return n >= 1 && n <= 1500 ? 11 * n - 9 : 0;
}

QString NoteStore::fileName(int n)
{
    return QString::number(n) + QLatin1String(".txt");
}

std::optional<QString> NoteStore::storedNotePath(int n) const
{
    const QString exact = m_directory.filePath(fileName(n));
    if (QFileInfo::exists(exact))
        return exact;
    const QString digits = QString::number(n);
    for (QLatin1String ext : kOtherExtSpellings) {
        const QString path = m_directory.filePath(digits + ext);
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

QString NoteStore::filePath(int n) const
{
    return storedNotePath(n).value_or(m_directory.filePath(fileName(n)));
}

bool NoteStore::exists(int n) const
{
    return storedNotePath(n).has_value();
}

std::vector<NoteStore::StoredNote> NoteStore::storedNotes() const
{
    std::vector<QString> paths(kLastNote + 1);
    // Every entry, not only files: whatever stands under a note's name is that note, and one
    // that cannot be read (a directory) is reported as unreadable, as the pages do.
    QDirIterator it(m_directory.path(), QDir::NoFilter);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        const qsizetype dot = name.size() - 4;
        // The exact spelling of a note's name: digits without a leading zero, then ".txt" in any case.
        if (dot < 1 || name.at(0) == u'0' || name.mid(dot).compare(QLatin1String(".txt"), Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const int id = QStringView(name).left(dot).toInt(&ok);
        if (!ok || id < 1 || id > kLastNote || QString::number(id).size() != dot)
            continue;
        // The exact name wins over other spellings, as in storedNotePath().
        QString &path = paths[size_t(id)];
        if (path.isEmpty() || name == fileName(id))
            path = m_directory.filePath(name);
    }
    std::vector<StoredNote> notes;
    for (int id = 1; id <= kLastNote; ++id)
        if (!paths[size_t(id)].isEmpty())
            notes.push_back({id, std::move(paths[size_t(id)])});
    return notes;
}

NoteRead NoteStore::readNote(int n) const
{
    const std::optional<QString> path = storedNotePath(n);
    return path ? readNoteAt(n, *path) : NoteRead{};
}

NoteRead NoteStore::readNoteAt(int n, const QString &path) const
{
    NoteRead read;
    read.found = true;
    TextFileContent content = readTextFile(path, n);
    read.bytes = std::move(content.bytes);
    read.error = std::move(content.error);
    if (!read.error) {
        read.text = splitNoteLines(content.decoded.text).join(kLineEnd);
        read.exact = content.decoded.exact;
    }
    return read;
}

TitleRead NoteStore::readTitle() const
{
    TitleRead read;
    const std::optional<QString> path = storedNotePath(1);
    if (!path)
        return read;
    const TextFileContent content = readTextFile(*path, 1);
    read.error = content.error;
    if (!read.error)
        read.title = splitNoteLines(content.decoded.text).value(0);
    return read;
}

NoteSave NoteStore::saveNote(int n, const QString &text) const
{
    NoteSave save;
    // Note 1 holds the title and is never deleted: its empty text is a file with one line end.
    if (!text.isEmpty() || n == 1) {
        TextFileWrite write = writeTextFile(filePath(n), text + kLineEnd, n);
        save.error = std::move(write.error);
        if (!save.error)
            save.bytes = std::move(write.bytes);
        return save;
    }

    const std::optional<QString> path = storedNotePath(n);
    if (!path)
        return save;
    QFile file(*path);
    if (!file.remove())
        save.error = FileError{FileError::Operation::Delete, n, file.fileName(), file.errorString()};
    return save;
}

std::optional<QByteArray> NoteStore::currentBytes(int n) const
{
    const std::optional<QString> path = storedNotePath(n);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<FileError> NoteStore::loadSettings(Settings &settings) const
{
    const std::optional<QString> path = storedSettingsPath(m_directory);
    if (!path)
        return std::nullopt;
    const TextFileContent content = readTextFile(*path);
    if (content.error)
        return content.error;
    const QStringList lines = splitSettingsLines(content.decoded.text);
    settings.editorCommand = lines.value(0);
    settings.secondLine = lines.value(1);
    if (settings.editorCommand.isEmpty())
        settings.editorCommand = QStringLiteral("notepad.exe");
    return std::nullopt;
}

std::optional<FileError> NoteStore::saveSettings(const Settings &settings) const
{
    return writeTextFile(settingsPath(), settings.editorCommand + kLineEnd + settings.secondLine + kLineEnd).error;
}

QString NoteStore::settingsPath() const
{
    return storedSettingsPath(m_directory).value_or(m_directory.filePath(kSettingsName));
}

} // namespace talvorw
