/*
 * Searches the index for notes holding every query word, walking the note numbers upward from the
 * scope root under one Reader, so the texts stay put until the last hit is described. The walk
 * compares folded texts and collects note numbers; the hits up to the detail limit are then
 * described in parallel, folding each note again with origins to carry match positions back to the
 * original text. Words must come folded, as foldedQueryWords gives them.
 */
#include "notesearch.h"

#include "folding.h"

#include <notestore.h>
#include <parallelruns.h>

#include <algorithm>

namespace talvorw {

namespace {

// The last note with children: 1464, the last note of level 3.
constexpr int kLastParent = (kLastNote + 9) / 11;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\u3000';
}

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

QString firstLine(QStringView text)
{
    const auto end = std::find_if(text.begin(), text.end(), isLineEnd);
    return text.first(end - text.begin()).toString();
}

bool containsAll(QStringView folded, const QStringList &words)
{
    return std::all_of(words.begin(), words.end(), [folded](const QString &word) { return folded.contains(word); });
}

// An ancestor without text still needs a place in the path.
QString titleOf(const NoteIndex::Reader &reader, int note)
{
    const QString title = reader.state(note) == NoteIndex::NoteState::Indexed ? firstLine(reader.original(note))
                                                                               : QString();
    return title.trimmed().isEmpty() ? QStringLiteral("#%1").arg(note) : title;
}

// The titles of the notes that have children, each looked up once per search: hits
// share their ancestors.
class AncestorTitles {
public:
    explicit AncestorTitles(const NoteIndex::Reader &reader)
        : m_reader(reader)
    {
    }

    // Looks up the titles of the note's ancestors not looked up before.
    void prepare(int note)
    {
        for (int n = NoteStore::parent(note); n > 0; n = NoteStore::parent(n)) {
            QString &title = m_titles[size_t(n)];
            // titleOf never gives an empty title, so null means not looked up yet.
            if (title.isNull())
                title = titleOf(m_reader, n);
        }
    }

    // Only reads, so that hits can be described on several threads; prepare(note) first.
    QStringList path(int note) const
    {
        QStringList titles{titleOf(m_reader, note)};
        for (int n = NoteStore::parent(note); n > 0; n = NoteStore::parent(n))
            titles.prepend(m_titles[size_t(n)]);
        return titles;
    }

private:
    const NoteIndex::Reader &m_reader;
    std::vector<QString> m_titles = std::vector<QString>(size_t(kLastParent) + 1);
};

SearchHit describeHit(const NoteIndex::Reader &reader, const AncestorTitles &ancestors, int note,
                      const QStringList &words)
{
    SearchHit hit;
    hit.note = note;
    hit.titles = ancestors.path(note);
    const QStringView original = reader.original(note);
    const FoldedText folded = foldTextWithOrigins(original);

    // Finds the word that starts earliest. The note must hold the words, as those in `matches` do;
    // with none found, `first` would stay -1 and originalRange would throw.
    qsizetype first = -1;
    qsizetype firstLength = 0;
    for (const QString &word : words) {
        const qsizetype at = folded.text.indexOf(word);
        if (at >= 0 && (first < 0 || at < first)) {
            first = at;
            firstLength = word.size();
        }
    }
    const auto [start, end] = folded.originalRange(int(first), int(firstLength));
    hit.match = TextRange{start, end - start};

    // The reverse search finds the line end before the match, and base() is the position just
    // after it, or the start of the text when there is none.
    const auto lineStart = std::find_if(std::make_reverse_iterator(original.begin() + start),
                                        original.rend(), isLineEnd).base();
    const auto lineEnd = std::find_if(original.begin() + start, original.end(), isLineEnd);
    const int lineOffset = int(lineStart - original.begin());
    hit.line = QStringView(lineStart, lineEnd).toString();

    for (const QString &word : words) {
        // Steps on by one character, so overlapping matches count: "aa" in "aaa" is found at 0 and
        // 1.
        for (qsizetype at = folded.text.indexOf(word); at >= 0; at = folded.text.indexOf(word, at + 1)) {
            const auto [markStart, markEnd] = folded.originalRange(int(at), int(word.size()));
            if (markStart < lineOffset)
                continue;
            // Origins never fall as `at` grows, so the later matches are past the line too.
            if (markStart >= lineOffset + hit.line.size())
                break;
            hit.marks << TextRange{markStart - lineOffset, markEnd - markStart};
        }
    }
    // Gathered word by word, so not yet in order of place.
    std::sort(hit.marks.begin(), hit.marks.end(),
              [](const TextRange &a, const TextRange &b) { return a.start < b.start; });
    return hit;
}

} // namespace

QStringList foldedQueryWords(const QString &query)
{
    QStringList words;
    qsizetype start = 0;
    // Runs one step past the last character so that the end closes a word as a blank does: "ab cd"
    // gives "ab" at i = 2 and "cd" at i = 5.
    for (qsizetype i = 0; i <= query.size(); ++i) {
        if (i < query.size() && !isBlank(query.at(i)))
            continue;
        if (i > start) {
            const QString word = foldText(QStringView(query).sliced(start, i - start));
            // Compared after folding, so か and カ count once.
            if (!word.isEmpty() && !words.contains(word))
                words << word;
        }
        start = i + 1;
    }
    return words;
}

bool isInSubtree(int note, int root)
{
    // Relies on parents having lower numbers than their children: the climb either lands on the
    // root or passes below it.
    while (note > root)
        note = NoteStore::parent(note);
    return note == root;
}

QString joinTitles(const QStringList &titles)
{
    return titles.join(QStringLiteral(" › "));
}

SearchOutcome searchNotes(const NoteIndex &index, const SearchRequest &request, const std::atomic<bool> *cancel)
{
    SearchOutcome outcome;
    // Without this, containsAll would accept every note for an empty list.
    if (request.words.isEmpty())
        return outcome;
    const NoteIndex::Reader reader = index.reader();
    AncestorTitles ancestors(reader);
    // One cursor moves along with the notes, so `within` must be in ascending order.
    auto candidate = request.within ? request.within->begin() : std::vector<int>::const_iterator();
    for (int note = request.scopeRoot; note <= kLastNote; ++note) {
        // Looked at once in 256 notes. A cancelled outcome keeps the matches so far but no hits.
        if (cancel && (note & 0xff) == 0 && cancel->load(std::memory_order_relaxed)) {
            outcome.cancelled = true;
            return outcome;
        }
        const NoteIndex::NoteState state = reader.state(note);
        if (state == NoteIndex::NoteState::Absent || !isInSubtree(note, request.scopeRoot))
            continue;
        // Comes before the `within` test, so that a narrowed search still reports the note.
        if (state == NoteIndex::NoteState::Unreadable) {
            outcome.unreadable.push_back(note);
            continue;
        }
        if (request.within) {
            while (candidate != request.within->end() && *candidate < note)
                ++candidate;
            if (candidate == request.within->end() || *candidate != note)
                continue;
        }
        if (!containsAll(reader.folded(note), request.words))
            continue;
        outcome.matches.push_back(note);
        // The match just added is counted: with a limit of 50 the 50th is still prepared. It must
        // happen here, before the threads start, since they only read the titles.
        if (outcome.matches.size() <= size_t(request.detailLimit))
            ancestors.prepare(note);
    }
    // Describing a hit folds its note again to find the match in the original text: for
    // a word in every note that is most of the work, so it goes to both cores.
    outcome.hits.resize(qBound(qsizetype(0), qsizetype(request.detailLimit), qsizetype(outcome.matches.size())));
    SearchHit *hits = outcome.hits.data();
    forEachInRuns(size_t(outcome.hits.size()), [&](size_t i) {
        hits[i] = describeHit(reader, ancestors, outcome.matches[i], request.words);
    });
    return outcome;
}

} // namespace talvorw
