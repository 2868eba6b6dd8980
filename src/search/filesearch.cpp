#include "filesearch.h"

#include "folding.h"
#include "notefiles.h"

#include <notestore.h>
#include <parallelruns.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace talvorw {

namespace {

// The last note with children: 1464, the last note of level 3.
constexpr int kLastParent = (kLastNote + 9) / 11;

const QString kTitleSeparator = QStringLiteral(" › ");

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// An ancestor without text still needs a place in the path.
QString titleOf(QStringView text, int note)
{
    const QStringView title = text.first(std::find_if(text.begin(), text.end(), isLineEnd) - text.begin());
    return title.trimmed().isEmpty() ? QStringLiteral("#%1").arg(note) : title.toString();
}

// Where the first of the words starts in `folded`; -1 when one of them is missing.
qsizetype firstMatch(QStringView folded, const QStringList &words)
{
    qsizetype first = -1;
    for (const QString &word : words) {
        const qsizetype at = folded.indexOf(word);
        if (at < 0)
            return -1;
        if (first < 0 || at < first)
            first = at;
    }
    return first;
}

// The line of `original` that folded character `at` came from. Folding keeps every line
// end as it is, one for one, so the line is found by counting them.
QStringView lineAt(QStringView original, QStringView folded, qsizetype at)
{
    auto ends = std::count_if(folded.begin(), folded.begin() + at, isLineEnd);
    const QChar *start = original.begin();
    for (; ends > 0; ++start)
        if (isLineEnd(*start))
            --ends;
    return QStringView(start, std::find_if(start, original.end(), isLineEnd));
}

// What one note gave the search.
struct NoteResult {
    std::optional<FileError> error;
    QString text;
    QString folded;
    qsizetype match = -1;
};

NoteResult examine(const NoteStore::StoredNote &stored, const QStringList &words)
{
    NoteResult result;
    NoteFileRead read = readNoteFile(stored.id, stored.path);
    if (read.error) {
        result.error = std::move(read.error);
        return result;
    }
    result.folded = foldText(read.text);
    result.match = firstMatch(result.folded, words);
    result.text = std::move(read.text);
    return result;
}

} // namespace

FileSearchOutcome searchNoteFiles(const QString &directory, const QStringList &words,
                                  const std::function<QByteArray(const FileHit &)> &describe,
                                  const std::function<void(const QByteArray &)> &write)
{
    FileSearchOutcome outcome;
    if (words.isEmpty())
        return outcome;
    const std::vector<NoteStore::StoredNote> stored = NoteStore(directory).storedNotes();
    const size_t parents = size_t(std::find_if(stored.begin(), stored.end(),
                                               [](const NoteStore::StoredNote &n) { return n.id > kLastParent; })
                                  - stored.begin());

    // The notes with children first: every hit's path is made of their titles.
    std::vector<NoteResult> parentResults(parents);
    forEachInRuns(parents, [&](size_t i) { parentResults[i] = examine(stored[i], words); });
    std::vector<QString> paths(size_t(kLastParent) + 1); // each note's path with a separator after it
    std::vector<QString> titles(size_t(kLastParent) + 1);
    for (size_t i = 0; i < parents; ++i)
        if (!parentResults[i].error)
            titles[size_t(stored[i].id)] = titleOf(parentResults[i].text, stored[i].id);
    for (int note = 1; note <= kLastParent; ++note) {
        const QString &title = titles[size_t(note)];
        paths[size_t(note)] = paths[size_t(NoteStore::parent(note))]
            + (title.isNull() ? QStringLiteral("#%1").arg(note) : title) + kTitleSeparator;
    }

    std::vector<QByteArray> described(stored.size());
    std::vector<char> matched(stored.size(), 0); // not a vector<bool>: threads write side by side
    std::vector<std::optional<FileError>> errors(stored.size());
    const auto describeNote = [&](size_t i, const NoteResult &result) {
        if (result.error) {
            errors[i] = result.error;
            return;
        }
        if (result.match < 0)
            return;
        const int note = stored[i].id;
        FileHit hit;
        hit.note = note;
        hit.titles = paths[size_t(NoteStore::parent(note))] + titleOf(result.text, note);
        hit.line = lineAt(result.text, result.folded, result.match);
        described[i] = describe(hit);
        matched[i] = 1;
    };
    // Written as soon as every note before them is done, while later notes are still being read.
    const auto writeDescribed = [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            if (errors[i]) {
                outcome.unreadable << *errors[i];
            } else if (matched[i]) {
                ++outcome.matches;
                write(described[i]);
                described[i] = QByteArray();
            }
        }
    };
    forEachInRuns(parents, [&](size_t i) { describeNote(i, parentResults[i]); });
    parentResults.clear();
    writeDescribed(0, parents);
    forEachInOrderedRuns(
        stored.size() - parents, [&](size_t k) { describeNote(parents + k, examine(stored[parents + k], words)); },
        [&](size_t first, size_t end) { writeDescribed(parents + first, parents + end); });
    return outcome;
}

} // namespace talvorw
