#include "notestore.h"

#include "directoryentries.h"
#include "notefilenames.h"
#include "textfile.h"
#include "trash.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <array>
#include <cstring>

#include <cerrno>
#include <sys/stat.h>

namespace talvorw {

namespace {

// Whether anything stands at `path`, a link to nothing included: whatever is at a note's
// name is that note, and one that is no regular file is reported rather than passed over
// (a write there would otherwise make the file a dangling link points to).
bool entryExists(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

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
            if (entryExists(path))
                return path;
        }
    }
    return std::nullopt;
}

} // namespace

struct NoteStore::KnownBytes {
    QMutex mutex; // a store is read from worker threads too
    QHash<int, QByteArray> bytes;
};

NoteStore::NoteStore(const QString &directory)
    : m_directory(directory)
    , m_known(std::make_shared<KnownBytes>())
{
}

std::optional<QByteArray> NoteStore::knownBytes(int n) const
{
    const QMutexLocker lock(&m_known->mutex);
    const auto it = m_known->bytes.constFind(n);
    return it == m_known->bytes.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

void NoteStore::setKnownBytes(int n, const std::optional<QByteArray> &bytes) const
{
    const QMutexLocker lock(&m_known->mutex);
    if (bytes)
        m_known->bytes.insert(n, *bytes);
    else
        m_known->bytes.remove(n);
}

int NoteStore::firstChild(int n)
{
    return n >= 1 && n <= 1500 ? 11 * n - 9 : 0;
}

int NoteStore::parent(int n)
{
    return n >= 2 && n <= kLastNote ? (n + 9) / 11 : 0;
}

QString noteTextOf(const QString &fileText)
{
    // What splitNoteLines(fileText).join(kLineEnd) gives, in one pass: every search reads
    // every note through this.
    QStringView text(fileText);
    if (text.endsWith(kLineEnd))
        text.chop(kLineEnd.size());
    else if (text.endsWith(u'\r'))
        text.chop(1);
    QString note;
    note.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = text.indexOf(u'\r'); i >= 0; i = text.indexOf(u'\r', start)) {
        note.append(text.sliced(start, i - start)).append(kLineEnd);
        start = i + (i + 1 < text.size() && text.at(i + 1) == u'\n' ? 2 : 1);
    }
    return note.append(text.sliced(start));
}

QString NoteStore::fileName(int n)
{
    return QString::number(n) + QLatin1String(".txt");
}

std::optional<QString> NoteStore::storedNotePath(int n) const
{
    const QString exact = m_directory.filePath(fileName(n));
    if (entryExists(exact))
        return exact;
    const QString digits = QString::number(n);
    for (QLatin1String ext : kOtherExtSpellings) {
        const QString path = m_directory.filePath(digits + ext);
        if (entryExists(path))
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
    // Names looked at as bytes. Every entry counts, not only files: whatever stands under a
    // note's name is that note, and one that cannot be read (a directory) is reported as
    // unreadable.
    QString prefix = m_directory.path();
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    std::vector<int> doubled;
    const bool listed = forEachDirectoryEntry(m_directory.path(), [&](const char *name, quint64) {
        const qsizetype length = qsizetype(std::strlen(name));
        // Conflict copies and files in the making have other names and are never notes.
        const std::optional<int> id = notefilenames::noteOfFile(QString::fromLatin1(name, length));
        if (!id)
            return true;
        QString &path = paths[size_t(*id)];
        if (!path.isEmpty())
            doubled.push_back(*id);
        path = prefix + QLatin1String(name, length);
        return true;
    });
    if (!listed)
        return {};
    // Two spellings side by side: the one that readNote() reads.
    for (int id : doubled)
        paths[size_t(id)] = filePath(id);

    std::vector<StoredNote> notes;
    for (int id = 1; id <= kLastNote; ++id)
        if (!paths[size_t(id)].isEmpty())
            notes.push_back({id, std::move(paths[size_t(id)])});
    return notes;
}

NoteRead NoteStore::readNote(int n) const
{
    NoteRead read = peekNote(n);
    setKnownBytes(n, read.found && !read.error ? std::optional<QByteArray>(read.bytes) : std::nullopt);
    return read;
}

NoteRead NoteStore::peekNote(int n) const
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
        read.text = noteTextOf(content.decoded.text);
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
        if (!save.error) {
            setKnownBytes(n, write.bytes);
            save.bytes = std::move(write.bytes);
        }
        return save;
    }

    const std::optional<QString> path = storedNotePath(n);
    if (!path)
        return save;
    // The desktop trash lets an accidental delete be undone from the file manager. Only a
    // regular file goes there: anything else in a note's place is reported, not carried
    // off. Where no trash takes it, the note stays and the user is told: deleting it
    // instead would make an emptied cell the one edit that cannot be undone.
    if (const int error = regularFileCheck(*path)) {
        save.error = FileError::fromCode(FileError::Operation::Delete, n, *path, error);
        return save;
    }
    const TrashResult trashed = moveToTrash(*path);
    if (trashed.failure)
        save.error = FileError{FileError::Operation::Delete, n, *path,
                               QStringLiteral("ゴミ箱に移せませんでした（%1）").arg(*trashed.failure)};
    else
        setKnownBytes(n, std::nullopt);
    return save;
}

NoteStore::Contents NoteStore::contents() const
{
    // A folder whose notes were all emptied is still a notebook when it has an id.
    if (entryExists(settingsPath()) || entryExists(m_directory.filePath(notefilenames::kNotebookIdFile)))
        return Contents::Notebook;
    // Every start asks this: the listing ends at the first note, not after 16105 of them.
    Contents contents = Contents::Nothing;
    forEachDirectoryEntry(m_directory.path(), [&contents](const char *name, quint64) {
        if (notefilenames::noteOfFile(QString::fromLatin1(name, qsizetype(std::strlen(name))))) {
            contents = Contents::Notebook;
            return false;
        }
        contents = Contents::OtherFiles;
        return true;
    });
    return contents;
}

ConflictCopy NoteStore::keepConflictCopy(int n, const QByteArray &bytes, const QDateTime &when) const
{
    const QString stamped = notefilenames::ownConflictCopyName(n, when);
    const QString stem = stamped.chopped(4); // without ".txt"
    // The copy is as private as its note: a note only its owner may read keeps a copy so.
    struct stat note;
    const unsigned mode = ::lstat(QFile::encodeName(filePath(n)).constData(), &note) == 0 && S_ISREG(note.st_mode)
        ? unsigned(note.st_mode & 0777)
        : kUmaskMode;
    ConflictCopy copy;
    for (int attempt = 1;; ++attempt) {
        copy.fileName = attempt == 1 ? stamped : QStringLiteral("%1-%2.txt").arg(stem).arg(attempt);
        const QString path = m_directory.filePath(copy.fileName);
        // A new file only: whatever stands at the name (a link too) is passed over.
        const int error = writeNewFile(path, bytes, mode);
        if (error == EEXIST)
            continue;
        if (error != 0)
            copy.error = FileError::fromCode(FileError::Operation::Write, n, path, error);
        return copy;
    }
}

std::optional<QByteArray> NoteStore::currentBytes(int n) const
{
    const std::optional<QString> path = storedNotePath(n);
    if (!path)
        return std::nullopt;
    QByteArray bytes;
    if (readFileBytes(*path, bytes) != 0)
        return std::nullopt;
    return bytes;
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
