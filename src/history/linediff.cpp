/*
 * Compares two lists of lines in stages: the shared head and tail are set aside, the middles are
 * compared through a table of common lengths, and the result is put out as head, middle, tail.
 * Leaving out the Added entries gives `before` again, leaving out the Removed ones gives `after`.
 */
#include "linediff.h"

namespace talvorw {

std::vector<DiffLine> diffLines(const QStringList &before, const QStringList &after)
{
    // Lines the two share at either end need no table.
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    // The head is subtracted so that no line counts in both: [a] against [a, a] has head 1 and
    // tail 0.
    while (tail < before.size() - head && tail < after.size() - head
           && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const qsizetype n = before.size() - head - tail;
    const qsizetype m = after.size() - head - tail;

    std::vector<DiffLine> out;
    for (qsizetype i = 0; i < head; ++i)
        out.push_back({DiffLine::Kind::Same, before[i]});

    // The longest common subsequence of the middles. A note is short; for a middle too
    // large for the table the whole middle counts as replaced, which is still true.
    constexpr qsizetype kLargestTable = 4'000'000;
    // Middles of 1,999 lines each just fit, with 2,000 x 2,000 cells. An empty middle needs no
    // table either.
    if (n > 0 && m > 0 && (n + 1) * (m + 1) <= kLargestTable) {
        std::vector<int> common(size_t((n + 1) * (m + 1)), 0);
        const auto at = [&](qsizetype i, qsizetype j) -> int & { return common[size_t(i * (m + 1) + j)]; };
        // at(i, j) is the length of the longest common subsequence from i and j to the ends.
        // Filling backwards has the needed cells ready; the extra row and column stay 0.
        for (qsizetype i = n - 1; i >= 0; --i)
            for (qsizetype j = m - 1; j >= 0; --j)
                at(i, j) = before[head + i] == after[head + j] ? at(i + 1, j + 1) + 1
                                                               : qMax(at(i + 1, j), at(i, j + 1));
        qsizetype i = 0;
        qsizetype j = 0;
        // Added lines wait here until the next Same line or the end, so that removals in the same
        // gap come out first.
        std::vector<DiffLine> added;
        const auto flushAdded = [&] {
            out.insert(out.end(), added.begin(), added.end());
            added.clear();
        };
        while (i < n || j < m) {
            if (i < n && j < m && before[head + i] == after[head + j]) {
                flushAdded();
                out.push_back({DiffLine::Kind::Same, before[head + i]});
                ++i;
                ++j;
            } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
                out.push_back({DiffLine::Kind::Removed, before[head + i]});
                ++i;
            } else {
                added.push_back({DiffLine::Kind::Added, after[head + j]});
                ++j;
            }
        }
        flushAdded();
    } else {
        for (qsizetype i = 0; i < n; ++i)
            out.push_back({DiffLine::Kind::Removed, before[head + i]});
        for (qsizetype j = 0; j < m; ++j)
            out.push_back({DiffLine::Kind::Added, after[head + j]});
    }

    for (qsizetype i = before.size() - tail; i < before.size(); ++i)
        out.push_back({DiffLine::Kind::Same, before[i]});
    return out;
}

} // namespace talvorw
