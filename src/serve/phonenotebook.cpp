/*
 * Builds the pages a phone shows, takes its saves and runs its searches, reading the note files
 * afresh for each answer. A page is put together from cells, and each cell carries the hash of the
 * bytes it was read from. The phone sends that hash back with a save, where it decides between
 * writing the note and keeping a conflict copy beside it. Text changes line ends on the way: "\n"
 * towards the phone, CR LF towards the files.
 */
#include "phonenotebook.h"

#include "secrets.h"

#include <filesearch.h>
#include <notefilenames.h>
#include <notehistory.h>
#include <notenames.h>
#include <notesearch.h>
#include <notestore.h>
#include <textcodec.h>
#include <textfile.h>

#include <QDateTime>
#include <QDir>
#include <QStringList>

namespace talvorw {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");
// The pages form a tree of four levels, 1 + 11 + 121 + 1331 = 1464 notes; the notes below those
// have no children.
constexpr int kLastNoteWithPage = (kLastNote - 1) / 11; // 1464: the last whose children are notes
constexpr int kChildren = 11;

// A phone sends its lines as a browser's text area keeps them; the files keep CR LF.
QString withFileLineEnds(QString text)
{
    // The order matters: pairs are joined before lone CRs are turned, or one CR LF would become
    // two line ends. "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace(kLineEnd, QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(u'\n', kLineEnd);
    return text;
}

QString withPhoneLineEnds(QString text)
{
    return text.replace(kLineEnd, QStringLiteral("\n"));
}

// Counts the steps up to the top page, whose parent is 0; the top page itself is level 1.
int levelOf(int note)
{
    int level = 1;
    for (int above = NoteStore::parent(note); above > 0; above = NoteStore::parent(above))
        ++level;
    return level;
}

} // namespace

PhoneNotebook::PhoneNotebook(const NoteStore &store, NoteHistory *history, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_history(history)
{
}

bool PhoneNotebook::hasPage(int center)
{
    return center >= 1 && center <= kLastNoteWithPage;
}

// An empty file still hashes to 64 hex digits, so it stays distinct from no file at all.
QByteArray PhoneNotebook::hashOf(const std::optional<QByteArray> &bytes)
{
    return bytes ? sha256Hex(*bytes) : QByteArray();
}

std::optional<PhonePage> PhoneNotebook::page(int center) const
{
    if (!hasPage(center))
        return std::nullopt;
    // The folder is listed once here and the names shared by the twelve cells; with a counter set,
    // the listing is skipped.
    const QStringList conflictNames = m_conflictCopies ? QStringList() : conflictCopyNames();
    PhonePage page;
    page.center = center;
    page.level = levelOf(center);
    page.parent = NoteStore::parent(center);
    page.centerCell = cellOf(center, conflictNames);
    const int first = NoteStore::firstChild(center);
    page.children.reserve(kChildren);
    for (int child = first; child < first + kChildren; ++child)
        page.children.push_back(cellOf(child, conflictNames));
    std::vector<int> centers;
    // The climb runs from the center upwards, so each note goes in at the front to leave the top
    // page first.
    for (int above = center; above > 0; above = NoteStore::parent(above))
        centers.insert(centers.begin(), above);
    // The center's text is already read and has phone line ends, hence the split at "\n"; the
    // pages above are peeked at and split at CR LF.
    for (int each : centers)
        page.trail.emplace_back(each, each == center ? page.centerCell.text.section(u'\n', 0, 0) : firstLineOf(each));
    return page;
}

PhoneCell PhoneNotebook::cellOf(int note, const QStringList &conflictNames) const
{
    PhoneCell cell;
    cell.note = note;
    // Notes past the last page have no children to look for. The loop ends at the first child that
    // has a file.
    if (hasPage(note)) {
        const int first = NoteStore::firstChild(note);
        for (int child = first; child < first + kChildren && !cell.hasChildren; ++child)
            cell.hasChildren = m_store.exists(child);
    }
    if (m_conflictCopies) {
        cell.conflicts = m_conflictCopies(note);
    } else {
        for (const QString &name : conflictNames)
            cell.conflicts += notefilenames::noteOfConflictCopy(name) == note ? 1 : 0;
    }
    // Not readNote: what the store remembers as read tells the desktop's own saves from
    // other programs' changes, and a phone looking at a note is neither.
    const NoteRead read = m_store.peekNote(note);
    // Children and conflict copies are filled in before this point, so a note without a file still
    // reports them.
    cell.exists = read.found;
    if (!read.found)
        return cell;
    if (read.error) {
        cell.problem = read.error->describe();
        return cell;
    }
    cell.text = withPhoneLineEnds(read.text);
    cell.hash = hashOf(read.bytes);
    return cell;
}

QString PhoneNotebook::firstLineOf(int note) const
{
    return m_store.peekNote(note).text.section(kLineEnd, 0, 0);
}

QStringList PhoneNotebook::conflictCopyNames() const
{
    QStringList names;
    const QStringList all = m_store.directory().entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : all)
        if (notefilenames::noteOfConflictCopy(name))
            names.append(name);
    return names;
}

// Compares three things in turn: the text now in the file, the hash the phone started from, and
// unsaved typing on the desktop. The result starts out as Failed, so the error paths need to set
// only the reason and the hash.
PhoneSave PhoneNotebook::save(int note, const QString &text, const QByteArray &baseHash)
{
    PhoneSave result;
    const QString fileText = withFileLineEnds(text);
    const std::optional<QByteArray> now = m_store.currentBytes(note);
    const QByteArray nowHash = hashOf(now);
    const std::optional<DecodedText> decoded = now ? std::optional<DecodedText>(decodeText(*now)) : std::nullopt;
    // A missing file counts as empty text. Testing this before the hash lets a phone repeat a save
    // whose answer got lost: the base is then out of date, yet the text matches, so it gets Saved
    // and the current hash instead of a conflict with itself.
    const bool sameText = decoded ? noteTextOf(decoded->text) == fileText : fileText.isEmpty();
    if (sameText) {
        result.status = PhoneSaveStatus::Saved;
        result.hash = nowHash;
        return result;
    }
    // A file that appeared or vanished since also differs here, as one of the two hashes is then
    // empty.
    if (nowHash != baseHash || (m_editedElsewhere && m_editedElsewhere(note))) {
        // Both texts stay: the note as it is, the phone's beside it in the note's encoding
        // (a new note's as the store writes one), as a desktop conflict keeps them.
        const TextEncoding encoding = decoded ? decoded->encoding : TextEncoding::ShiftJis;
        const ConflictCopy copy =
            m_store.keepConflictCopy(note, encodeText(fileText + kLineEnd, encoding), QDateTime::currentDateTime());
        result.hash = nowHash;
        if (copy.error) {
            result.problem = copy.error->describe();
            return result;
        }
        result.status = PhoneSaveStatus::Conflict;
        result.copyName = copy.fileName;
        Q_EMIT saved(note);
        return result;
    }
    // A history that cannot be written does not stop the save, as with the desktop's saves.
    if (m_history)
        m_history->keepBeforeChange(note, ChangeCause::OtherDevice, fileText.isEmpty());
    // Has to follow the history call, which keeps the version this write replaces.
    const NoteSave written = m_store.saveNote(note, fileText);
    if (written.error) {
        result.problem = written.error->describe();
        result.hash = nowHash;
        return result;
    }
    result.status = PhoneSaveStatus::Saved;
    // Hashed from the bytes the store reports as written, so the phone's next save has a base that
    // matches them.
    result.hash = hashOf(written.bytes);
    Q_EMIT saved(note);
    return result;
}

std::vector<PhoneHit> PhoneNotebook::search(const QString &query, int mostHits) const
{
    const QStringList words = foldedQueryWords(query);
    std::vector<PhoneHit> hits;
    if (words.isEmpty())
        return hits;
    // The workers describe a hit as the note's number, its titles and the line, split by
    // a character no line holds.
    constexpr char16_t kSeparator = u'\n';
    searchNoteFiles(
        m_store.directory().path(), words,
        [](const FileHit &hit) {
            return (QString::number(hit.note) + kSeparator + hit.titles + kSeparator + hit.line.toString()).toUtf8();
        },
        [&hits, mostHits](const QByteArray &described) {
            // Hits over the limit are dropped here, but the search itself runs on, as this
            // callback has no way to end it.
            if (int(hits.size()) >= mostHits)
                return;
            // value() gives an empty string for a field that is not there, so a short description
            // cannot read past the list.
            const QStringList fields = QString::fromUtf8(described).split(kSeparator);
            PhoneHit hit;
            hit.note = fields.value(0).toInt();
            hit.page = hit.note == 1 ? 1 : NoteStore::parent(hit.note);
            hit.titles = fields.value(1);
            hit.line = fields.value(2);
            hits.push_back(hit);
        });
    return hits;
}

} // namespace talvorw
