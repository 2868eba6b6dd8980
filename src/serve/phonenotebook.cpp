#include "phonenotebook.h"

#include "filesearch.h"
#include "notehistory.h"
#include "notesearch.h"

#include <QCryptographicHash>
#include <QDir>

namespace talvorw {

namespace {

constexpr int kLastPageNote = 1464;

QByteArray hashOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

int levelOf(int note)
{
    int level = 1;
    for (int n = note; n > 1; n = NoteStore::parent(n))
        ++level;
    return level;
}

QString firstLine(const QString &text)
{
    return text.section(QLatin1Char('\n'), 0, 0);
}

} // namespace

PhoneNotebook::PhoneNotebook(const NoteStore &store, NoteHistory *history, QObject *parent)
    : QObject(parent), m_store(store), m_history(history)
{
    m_conflictCopies = [directory = store.directory()](int note) {
        const QStringList copies = directory.entryList({QStringLiteral("*conflict*")}, QDir::Files | QDir::Hidden);
        const QString prefix = QString::number(note) + u'.';
        return int(std::count_if(copies.begin(), copies.end(), [&](const QString &name) { return name.startsWith(prefix); }));
    };
}

void PhoneNotebook::setEditedElsewhere(std::function<bool(int)> edited)
{
    m_editedElsewhere = std::move(edited);
}

void PhoneNotebook::setConflictCopies(std::function<int(int)> count)
{
    m_conflictCopies = std::move(count);
}

PhoneCell PhoneNotebook::cell(int note) const
{
    PhoneCell cell;
    cell.note = note;
    const NoteRead read = m_store.readNote(note);
    if (read.error) {
        cell.problem = read.error->describe();
    } else if (read.found) {
        cell.exists = true;
        cell.text = QString(read.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        cell.hash = hashOf(read.bytes);
    }
    if (note <= kLastPageNote) {
        const int first = NoteStore::firstChild(note);
        for (int child = first; child <= first + 10 && !cell.hasChildren; ++child)
            cell.hasChildren = m_store.exists(child);
    }
    cell.conflicts = m_conflictCopies ? m_conflictCopies(note) : 0;
    return cell;
}

std::optional<PhonePage> PhoneNotebook::page(int center) const
{
    if (center < 1 || center > kLastPageNote)
        return std::nullopt;
    PhonePage page;
    page.center = center;
    page.level = levelOf(center);
    page.parent = NoteStore::parent(center);
    page.centerCell = cell(center);
    const int first = NoteStore::firstChild(center);
    for (int child = first; child <= first + 10; ++child)
        page.children.push_back(cell(child));
    for (int n = center; n >= 1; n = NoteStore::parent(n)) {
        page.trail.insert(page.trail.begin(), {n, firstLine(n == center ? page.centerCell.text : cell(n).text)});
        if (n == 1)
            break;
    }
    return page;
}

PhoneSave PhoneNotebook::save(int note, const QString &text, const QByteArray &baseHash)
{
    PhoneSave result;
    const QString noteText = QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const std::optional<QByteArray> current = m_store.currentBytes(note);
    const QByteArray currentHash = current ? hashOf(*current) : QByteArray();
    if (currentHash != baseHash || (m_editedElsewhere && m_editedElsewhere(note))) {
        const QByteArray bytes = encodeText(noteText + QStringLiteral("\r\n"), TextEncoding::Utf8);
        const ConflictCopy copy = m_store.keepConflictCopy(note, bytes, QDateTime::currentDateTime());
        if (copy.error) {
            result.problem = copy.error->describe();
            return result;
        }
        result.status = PhoneSaveStatus::Conflict;
        result.hash = currentHash;
        result.copyName = copy.fileName;
        Q_EMIT saved(note);
        return result;
    }
    if (m_history)
        m_history->keepBeforeChange(note, ChangeCause::OtherDevice);
    const NoteSave written = m_store.saveNote(note, noteText);
    if (written.error) {
        result.problem = written.error->describe();
        return result;
    }
    result.status = PhoneSaveStatus::Saved;
    result.hash = written.bytes ? hashOf(*written.bytes) : QByteArray();
    Q_EMIT saved(note);
    return result;
}

std::vector<PhoneHit> PhoneNotebook::search(const QString &query, int mostHits) const
{
    std::vector<PhoneHit> hits;
    const QStringList words = foldedQueryWords(query);
    if (words.isEmpty())
        return hits;
    searchNoteFiles(
        m_store.directory().path(), words,
        [](const FileHit &hit) {
            return QByteArray::number(hit.note) + '\0' + hit.titles.toUtf8() + '\0' + hit.line.toUtf8();
        },
        [&](const QByteArray &described) {
            if (int(hits.size()) >= mostHits)
                return;
            const QList<QByteArray> parts = described.split('\0');
            PhoneHit hit;
            hit.note = parts.value(0).toInt();
            hit.page = hit.note == 1 ? 1 : NoteStore::parent(hit.note);
            hit.titles = QString::fromUtf8(parts.value(1));
            hit.line = QString::fromUtf8(parts.value(2));
            hits.push_back(hit);
        });
    return hits;
}

} // namespace talvorw
