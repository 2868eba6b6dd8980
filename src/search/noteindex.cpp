/*
 * Holds the notes' original and folded texts in two long strings, with a record per note number
 * for where each text lies and which file stamp it had. Files are read into NoteText values
 * without the lock; the write lock is taken afterwards to put the results in, so searches go on
 * meanwhile. Rereads asked for during the first build wait in a list that build() works off at its
 * end. m_pendingMutex and m_lock are never held together.
 */
#include "noteindex.h"

#include "folding.h"

#include <notestore.h>
#include <parallelruns.h>

namespace talvorw {

struct NoteIndex::NoteText {
    int note = 0;
    QString path; // empty: the note has no file
    NoteState state = NoteState::Absent;
    FileStamp stamp;
    QString original;
    QString folded;
};

void NoteIndex::readTexts(std::vector<NoteText> &texts)
{
    // Each call touches only its own element, so the threads need no lock.
    const auto readInto = [](NoteText &text) {
        if (text.path.isEmpty()) {
            text.state = NoteState::Absent;
            return;
        }
        NoteFileRead read = readNoteFile(text.note, text.path);
        if (read.error) {
            text.state = NoteState::Unreadable;
            // Remembered so that a file that stays unreadable is not tried at every refresh.
            text.stamp = stampOf(text.path).value_or(FileStamp{});
            return;
        }
        text.state = NoteState::Indexed;
        text.stamp = read.stamp;
        text.folded = foldText(read.text);
        text.original = std::move(read.text);
    };
    forEachInRuns(texts.size(), [&texts, &readInto](size_t i) { readInto(texts[i]); });
}

NoteIndex::NoteIndex(const QDir &directory)
    : m_directory(directory)
    , m_entries(size_t(kLastNote) + 1)
    , m_states(size_t(kLastNote) + 1, NoteState::Absent)
{
}

void NoteIndex::build()
{
    {
        std::lock_guard<std::mutex> guard(m_pendingMutex);
        // Set before the folder is listed, so that a save reported from here on is queued instead
        // of dropped.
        m_buildStarted = true;
    }
    std::vector<NoteStore::StoredNote> stored = NoteStore(m_directory.path()).storedNotes();
    std::vector<NoteText> texts;
    texts.reserve(stored.size());
    for (NoteStore::StoredNote &note : stored)
        texts.push_back(NoteText{note.id, std::move(note.path), NoteState::Absent, {}, {}, {}});
    readTexts(texts);

    qsizetype originalChars = 0;
    qsizetype foldedChars = 0;
    for (const NoteText &text : texts) {
        originalChars += text.original.size();
        foldedChars += text.folded.size();
    }
    {
        QWriteLocker locker(&m_lock);
        // With the states set to Absent, store() doesn't count the old spans as unused; they
        // vanish with the cleared strings.
        std::fill(m_states.begin(), m_states.end(), NoteState::Absent);
        m_originals.clear();
        m_folded.clear();
        m_originals.reserve(originalChars);
        m_folded.reserve(foldedChars);
        m_unusedChars = 0;
        for (const NoteText &text : texts)
            store(text.note, text);
        ++m_generation;
    }

    std::vector<int> pending;
    {
        std::lock_guard<std::mutex> guard(m_pendingMutex);
        // Taking the list and setting m_built under one lock leaves no gap: a save is either in
        // the list or finds m_built set and reads the file itself.
        pending.swap(m_pendingRereads);
        m_built = true;
    }
    // Done after the mutex is released, since reread() locks it too.
    for (int note : pending)
        reread(note);
}

void NoteIndex::refresh()
{
    std::vector<QString> paths(size_t(kLastNote) + 1);
    for (NoteStore::StoredNote &note : NoteStore(m_directory.path()).storedNotes())
        paths[size_t(note.id)] = std::move(note.path);
    std::vector<NoteState> states;
    std::vector<FileStamp> stamps(size_t(kLastNote) + 1);
    {
        QReadLocker locker(&m_lock);
        // Copied so that the stats below run without holding up a writer.
        states = m_states;
        for (size_t i = 0; i < m_entries.size(); ++i)
            stamps[i] = m_entries[i].stamp;
    }

    std::vector<NoteText> changed;
    for (int note = 1; note <= kLastNote; ++note) {
        const QString &path = paths[size_t(note)];
        const NoteState state = states[size_t(note)];
        if (path.isEmpty()) {
            if (state != NoteState::Absent)
                changed.push_back(NoteText{note, {}, NoteState::Absent, {}, {}, {}});
            continue;
        }
        const std::optional<FileStamp> now = stampOf(path);
        // An unreadable file with the same stamp is passed over. A listed file that can't be
        // stat'ed now goes to readTexts, which records how it stands.
        if (state == NoteState::Absent || !now || *now != stamps[size_t(note)])
            changed.push_back(NoteText{note, path, NoteState::Absent, {}, {}, {}});
    }
    readTexts(changed);
    applyReads(changed);
}

void NoteIndex::reread(int note)
{
    {
        std::lock_guard<std::mutex> guard(m_pendingMutex);
        if (!m_built) {
            // Without a build under way there is nothing to keep fresh yet.
            if (m_buildStarted)
                m_pendingRereads.push_back(note);
            return;
        }
    }
    // A note without a file gets an empty path, which readTexts turns into Absent, so a deleted
    // note leaves the index.
    const NoteStore store(m_directory.path());
    std::vector<NoteText> texts{NoteText{note, store.exists(note) ? store.filePath(note) : QString(),
                                         NoteState::Absent, {}, {}, {}}};
    readTexts(texts);
    applyReads(texts);
}

void NoteIndex::renumber(const std::vector<std::pair<int, int>> &moves)
{
    {
        std::lock_guard<std::mutex> guard(m_pendingMutex);
        if (!m_built) {
            // A build under way may have read either name: both are read again at its end.
            if (m_buildStarted) {
                for (const auto &[from, to] : moves)
                    m_pendingRereads.insert(m_pendingRereads.end(), {from, to});
            }
            return;
        }
    }
    QWriteLocker locker(&m_lock);
    std::vector<std::pair<Entry, NoteState>> moving;
    moving.reserve(moves.size());
    // All sources are copied out before any slot is cleared or filled, so a swap works: with (5,
    // 7) and (7, 5), filling 7 first would lose the record that 5 needs. The texts stay where they
    // are in the strings; only the records move.
    for (const auto &move : moves)
        moving.emplace_back(m_entries[size_t(move.first)], m_states[size_t(move.first)]);
    for (const auto &move : moves) {
        m_entries[size_t(move.first)] = Entry{};
        m_states[size_t(move.first)] = NoteState::Absent;
    }
    // A move marks the files it renamed as modified now, for sync engines; their texts
    // are the ones read, so they take the new stamps.
    const NoteStore store(m_directory.path());
    for (size_t i = 0; i < moves.size(); ++i) {
        Entry &entry = m_entries[size_t(moves[i].second)];
        entry = moving[i].first;
        m_states[size_t(moves[i].second)] = moving[i].second;
        if (moving[i].second == NoteState::Indexed)
            if (const std::optional<FileStamp> stamp = stampOf(store.filePath(moves[i].second)))
                entry.stamp = *stamp;
    }
    ++m_generation;
}

void NoteIndex::applyReads(const std::vector<NoteText> &texts)
{
    if (texts.empty())
        return;
    QWriteLocker locker(&m_lock);
    for (const NoteText &text : texts)
        store(text.note, text);
    compactIfWasteful();
    ++m_generation;
}

// Replaces the note's record; the new text goes to the end of both strings. The old characters
// stay and are only counted: 100 original and 98 folded ones add 198 to m_unusedChars.
void NoteIndex::store(int note, const NoteText &text)
{
    Entry &entry = m_entries[size_t(note)];
    NoteState &state = m_states[size_t(note)];
    if (state == NoteState::Indexed)
        m_unusedChars += entry.originalLength + entry.foldedLength;
    state = text.state;
    entry = Entry{};
    // Kept for an unreadable note too, since refresh() compares it.
    entry.stamp = text.stamp;
    if (state != NoteState::Indexed)
        return;
    entry.originalStart = qint32(m_originals.size());
    entry.originalLength = qint32(text.original.size());
    entry.foldedStart = qint32(m_folded.size());
    entry.foldedLength = qint32(text.folded.size());
    m_originals.append(text.original);
    m_folded.append(text.folded);
}

void NoteIndex::compactIfWasteful()
{
    const qsizetype used = m_originals.size() + m_folded.size();
    // Goes on only when more than half is unused: of 1000 characters, 500 unused ones stay and 501
    // start a copy.
    if (m_unusedChars * 2 <= used)
        return;
    QString originals;
    QString folded;
    // The waste is known only as a sum over both strings, so half of it is taken off each as an
    // estimate; squeeze() gives back what is left over.
    originals.reserve(m_originals.size() - m_unusedChars / 2);
    folded.reserve(m_folded.size() - m_unusedChars / 2);
    for (size_t note = 1; note < m_entries.size(); ++note) {
        if (m_states[note] != NoteState::Indexed)
            continue;
        Entry &entry = m_entries[note];
        const qint32 originalStart = qint32(originals.size());
        const qint32 foldedStart = qint32(folded.size());
        originals.append(QStringView(m_originals).sliced(entry.originalStart, entry.originalLength));
        folded.append(QStringView(m_folded).sliced(entry.foldedStart, entry.foldedLength));
        entry.originalStart = originalStart;
        entry.foldedStart = foldedStart;
    }
    originals.squeeze();
    folded.squeeze();
    m_originals = std::move(originals);
    m_folded = std::move(folded);
    m_unusedChars = 0;
}

qsizetype NoteIndex::memoryBytes() const
{
    QReadLocker locker(&m_lock);
    return (m_originals.capacity() + m_folded.capacity()) * qsizetype(sizeof(QChar))
        + qsizetype(m_entries.capacity() * sizeof(Entry) + m_states.capacity() * sizeof(NoteState));
}

// The lock is taken here and freed with the Reader; the views it hands out point into the index's
// strings and must not outlive it.
NoteIndex::Reader::Reader(const NoteIndex &index)
    : m_locker(&index.m_lock)
    , m_index(index)
{
}

QStringView NoteIndex::Reader::folded(int note) const
{
    // Absent and unreadable notes have zero start and length, which gives an empty view.
    const Entry &entry = m_index.m_entries[size_t(note)];
    return QStringView(m_index.m_folded).sliced(entry.foldedStart, entry.foldedLength);
}

QStringView NoteIndex::Reader::original(int note) const
{
    const Entry &entry = m_index.m_entries[size_t(note)];
    return QStringView(m_index.m_originals).sliced(entry.originalStart, entry.originalLength);
}

} // namespace talvorw
