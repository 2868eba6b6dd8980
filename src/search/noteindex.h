#pragma once

#include "notefiles.h"

#include <QDir>
#include <QReadWriteLock>
#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

namespace talvorw {

// The folded text of every note, held in memory so that a search reads no file.
//
// Texts sit end to end in two long strings (the notes as read, and folded), so that a
// note costs its characters and one small record, not two heap blocks of its own. A
// note read again goes to the end of those strings; the space it left is taken back
// once it outweighs the rest.
//
// Thread-safe: it is built and refreshed on worker threads while the window's thread
// tells it about saves; a Reader holds it still for the length of one search.
class NoteIndex {
public:
    enum class NoteState : quint8 { Absent, Indexed, Unreadable };

    explicit NoteIndex(const QDir &directory);

    const QDir &directory() const { return m_directory; }

    // Reads every note file, on all cores. Blocks: run it off the window's thread.
    void build();
    bool isBuilt() const { return m_built.load(); }
    // One stat per note file; reads again what changed on disk since it was read, drops
    // what is gone and adds what is new. Blocks.
    void refresh();
    // Reads note `note` again (the program just wrote it). During the first build the
    // note is read again at its end, since the build may have seen the older file;
    // before it, nothing is held that could be stale.
    void reread(int note);
    // Notes moved to other numbers (from, to) with their files unchanged, as a swap of
    // subtrees renames them: their texts follow without a read. A note that is a `from`
    // and no `to` is gone.
    void renumber(const std::vector<std::pair<int, int>> &moves);

    // Changes with every change of content, so that a search can tell whether the
    // hits of the one before it still hold.
    quint64 generation() const { return m_generation.load(); }

    // Memory held for the texts and records.
    qsizetype memoryBytes() const;

    class Reader {
    public:
        NoteState state(int note) const { return m_index.m_states[size_t(note)]; }
        QStringView folded(int note) const;
        QStringView original(int note) const;

    private:
        friend class NoteIndex;
        explicit Reader(const NoteIndex &index);
        QReadLocker m_locker;
        const NoteIndex &m_index;
    };
    // Holds off every change until it is gone.
    Reader reader() const { return Reader(*this); }

private:
    struct Entry {
        FileStamp stamp;
        qint32 originalStart = 0;
        qint32 originalLength = 0;
        qint32 foldedStart = 0;
        qint32 foldedLength = 0;
    };
    struct NoteText; // one note as read, waiting to be stored

    static void readTexts(std::vector<NoteText> &texts); // on all cores when there are many
    void store(int note, const NoteText &text);   // call with the write lock held
    void compactIfWasteful();                     // the same
    void applyReads(const std::vector<NoteText> &texts);

    QDir m_directory;
    mutable QReadWriteLock m_lock;
    std::vector<Entry> m_entries;
    std::vector<NoteState> m_states;
    QString m_originals;
    QString m_folded;
    qsizetype m_unusedChars = 0;
    std::atomic<bool> m_built{false};
    bool m_buildStarted = false; // guarded by m_pendingMutex
    std::atomic<quint64> m_generation{0};

    std::mutex m_pendingMutex;
    std::vector<int> m_pendingRereads; // saves told before the first build ended
};

} // namespace talvorw
