#include "notebookoutline.h"

#include <notestore.h>
#include <parallelruns.h>
#include <textfile.h>

namespace talvorw {

namespace {

int parentNote(int n)
{
    return (n + 9) / 11;
}

// The lines a cell shows: the note file's line ends, and a lone LF inside a line too.
QStringList noteLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : splitNoteLines(text))
        lines << line.split(u'\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class OutlineWalk {
public:
    explicit OutlineWalk(const NoteStore &store)
        : m_store(store)
    {
        std::vector<NoteStore::StoredNote> stored = store.storedNotes();
        for (const NoteStore::StoredNote &note : stored)
            m_kept[size_t(note.id)] = true;
        for (int n = kLastNote; n >= 2; --n)
            if (m_kept[size_t(n)])
                m_kept[size_t(parentNote(n))] = true;
        // Every file is read before the walk, on both cores; the walk only arranges.
        forEachInRuns(stored.size(), [this, &stored](size_t i) {
            NoteRead read = m_store.readNoteAt(stored[i].id, stored[i].path);
            read.bytes.clear();
            m_reads[size_t(stored[i].id)] = std::move(read);
        });
    }

    NotebookOutline walk()
    {
        if (m_kept[1])
            visit(1, 0);
        return std::move(m_outline);
    }

private:
    void visit(int n, int depth)
    {
        OutlineItem item{n, depth, {}};
        if (const NoteRead &read = m_reads[size_t(n)]; read.found) {
            if (read.error)
                m_outline.unreadable << *read.error;
            else
                item.lines = noteLines(read.text);
        }
        if (n == 1)
            m_outline.title = item.lines.value(0);
        m_outline.items.push_back(std::move(item));
        // firstChild() numbers children up to note 1500, but notes past 16105 do not exist.
        const int first = NoteStore::firstChild(n);
        if (first == 0)
            return;
        int last = qMin(first + 10, kLastNote);
        while (last >= first && !m_kept[size_t(last)])
            --last;
        // An empty place before a sibling is kept as an empty item, so that every note
        // keeps its place among its siblings when the outline is read back.
        for (int child = first; child <= last; ++child)
            visit(child, depth + 1);
    }

    const NoteStore &m_store;
    std::vector<NoteRead> m_reads = std::vector<NoteRead>(kLastNote + 1); // not found: no file
    std::vector<bool> m_kept = std::vector<bool>(kLastNote + 1, false);
    NotebookOutline m_outline;
};

} // namespace

NotebookOutline readOutline(const NoteStore &store)
{
    return OutlineWalk(store).walk();
}

} // namespace talvorw
