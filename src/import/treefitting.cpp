/*
 * Fits an outline of any shape into a note tree of limited width and depth. The flat item list is
 * first linked into a tree of indices, then walked from the place down: an item gets a note while
 * there is room, and otherwise its whole branch is folded as text into the note above. Texts are
 * collected by note number and turned into the plan only at the end, because folding can still add
 * lines to a note already placed. The emptiness check for the place is separate, and fitting does
 * not repeat it.
 */
#include "treefitting.h"

#include <notestore.h>
#include <subtree.h>

#include <algorithm>
#include <map>

namespace talvorw {

namespace {

constexpr int kChildrenPerNote = 11;
const QString kLineEnd = QStringLiteral("\r\n");

// The outline as a tree: each item's children, and the top items.
struct OutlineTree {
    // Holds indices into the item list, so the list must stay unchanged while the tree is in use.
    std::vector<std::vector<size_t>> children;
    std::vector<size_t> tops;

    explicit OutlineTree(const std::vector<ImportedItem> &items)
        : children(items.size())
    {
        // An item deeper than one below the item before it is taken as that item's child.
        std::vector<size_t> open; // the chain of ancestors of the next item
        for (size_t i = 0; i < items.size(); ++i) {
            // Depths 0, 2, 1 show the clamping: the second item has one open ancestor, so its 2
            // becomes 1, and the third item cuts the chain back to the first and becomes the
            // second's sibling. A negative depth counts as 0.
            const size_t depth = std::min(size_t(std::max(items[i].depth, 0)), open.size());
            open.resize(depth);
            (open.empty() ? tops : children[open.back()]).push_back(i);
            open.push_back(i);
        }
    }
};

class TreeFitting {
public:
    TreeFitting(const ImportedOutline &outline, int place)
        : m_items(outline.items)
        , m_tree(outline.items)
    {
        m_plan.place = place;
        // With a single top item the file's title is not used. An outline without items takes the
        // other branch and leaves at most the title.
        if (m_tree.tops.size() == 1) {
            placeItem(m_items[m_tree.tops.front()].lines, m_tree.children[m_tree.tops.front()], place);
        } else {
            const QStringList titleLines = outline.title.isEmpty() ? QStringList() : QStringList{outline.title};
            placeItem(titleLines, m_tree.tops, place);
        }
    }

    // Empties the object: the texts are trimmed in place and the plan is moved out, so it can be
    // called just once, on an expiring object.
    ImportPlan plan() &&
    {
        // The order list is needed because the map of texts runs by note number, not in tree
        // order. A note left without lines is dropped here, though notes below it may stay.
        for (int note : m_order) {
            QStringList &lines = m_texts[note];
            while (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            if (!lines.isEmpty())
                m_plan.notes.push_back({note, lines.join(kLineEnd)});
        }
        for (const auto &[note, count] : m_folds)
            m_plan.folds.push_back({note, count});
        return std::move(m_plan);
    }

private:
    // The note's own lines are stored before its children are visited, so folded lines land after
    // them. Of 13 children, those with k from 0 to 10 can get notes and the last two are folded; a
    // `first` of 0 or less leaves no room for any.
    void placeItem(const QStringList &lines, const std::vector<size_t> &children, int note)
    {
        m_texts[note] = lines;
        m_order.push_back(note);
        const int first = NoteStore::firstChild(note);
        for (size_t k = 0; k < children.size(); ++k) {
            const int child = first + int(k);
            if (first > 0 && k < size_t(kChildrenPerNote) && child <= kLastNote)
                placeItem(m_items[children[k]].lines, m_tree.children[children[k]], child);
            else
                fold(children[k], note);
        }
    }

    // Depth first in file order, without recursion: a file may nest far deeper than a
    // stack allows.
    void fold(size_t top, int into)
    {
        QStringList &lines = m_texts[into];
        std::vector<std::pair<size_t, int>> pending{{top, 1}}; // item and its level below `into`
        while (!pending.empty()) {
            // Copied, not referenced, since pop_back() destroys the entry.
            const auto [item, level] = pending.back();
            pending.pop_back();
            ++m_folds[into];
            if (level > kDeepestFoldIndent)
                ++m_plan.itemsIndentedAtDeepest;
            // Level 3 gives 6 blanks; level 17 gives 32, the same as level 16.
            const QString indent(2 * qMin(level, kDeepestFoldIndent), u' ');
            // Empty lines get no blanks, so that plan() still recognises them as empty when it
            // trims the end.
            for (const QString &line : m_items[item].lines)
                lines << (line.isEmpty() ? QString() : indent + line);
            // Pushed in reverse because the last entry is taken first: the first child and its
            // whole branch come out before the second child.
            const std::vector<size_t> &children = m_tree.children[item];
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                pending.emplace_back(*child, level + 1);
        }
    }

    const std::vector<ImportedItem> &m_items;
    OutlineTree m_tree;
    std::map<int, QStringList> m_texts;
    std::vector<int> m_order; // the notes in tree order, as the file has them
    std::map<int, int> m_folds;
    ImportPlan m_plan;
};

} // namespace

int ImportPlan::foldedItems() const
{
    int count = 0;
    for (const FoldedInto &fold : folds)
        count += fold.items;
    return count;
}

std::pair<int, int> ImportPlan::noteRange() const
{
    // Tree order is not number order, so the ends of the list would not do. Without notes both
    // iterators are the end and must not be read, hence the test before they are used; the result
    // is then 0 and 0.
    const auto [lowest, highest] = std::minmax_element(
        notes.begin(), notes.end(), [](const PlannedNote &a, const PlannedNote &b) { return a.note < b.note; });
    return notes.empty() ? std::pair(0, 0) : std::pair(lowest->note, highest->note);
}

std::vector<PreviewRow> previewRows(const ImportPlan &plan)
{
    std::map<int, int> folded;
    for (const FoldedInto &fold : plan.folds)
        folded[fold.note] = fold.items;
    std::vector<PreviewRow> rows;
    rows.reserve(plan.notes.size());
    for (const PlannedNote &note : plan.notes) {
        // A text without a line end is a single line and is shown whole.
        const qsizetype lineEnd = note.text.indexOf(kLineEnd);
        const auto found = folded.find(note.note);
        rows.push_back({note.note, moves::depthOf(note.note) - moves::depthOf(plan.place),
                        lineEnd < 0 ? note.text : note.text.first(lineEnd),
                        found == folded.end() ? 0 : found->second});
    }
    return rows;
}

ImportPlan fitOutline(const ImportedOutline &outline, int place)
{
    return TreeFitting(outline, place).plan();
}

QString PlaceRefusal::describe() const
{
    switch (reason) {
    case Reason::NoSuchNote:
        return QStringLiteral("there is no note %1: notes are 1..%2").arg(place).arg(kLastNote);
    case Reason::HasFile:
        return QStringLiteral("note %1 has a file; import into an empty place").arg(place);
    case Reason::HasNoteBelow:
        return QStringLiteral("note %1 has note %2 below it; import into an empty place").arg(place).arg(noteBelow);
    }
    Q_UNREACHABLE();
}

std::optional<PlaceRefusal> whyNotAnEmptyPlace(const NoteStore &store, int place)
{
    if (place < 1 || place > kLastNote)
        return PlaceRefusal{PlaceRefusal::Reason::NoSuchNote, place, 0};
    for (const NoteStore::StoredNote &stored : store.storedNotes()) {
        // Climbs from the stored note until the number is no longer above the place. It then
        // equals the place only if the note is the place itself or lies below it, which relies on
        // a parent having a smaller number than its children. The first match decides the reason
        // given.
        int above = stored.id;
        while (above > place)
            above = NoteStore::parent(above);
        if (above != place)
            continue;
        if (stored.id == place)
            return PlaceRefusal{PlaceRefusal::Reason::HasFile, place, 0};
        return PlaceRefusal{PlaceRefusal::Reason::HasNoteBelow, place, stored.id};
    }
    return std::nullopt;
}

} // namespace talvorw
