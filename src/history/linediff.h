#pragma once

// The differences between two texts, line by line, as a reader compares an earlier
// version of a note with the text it has now.

#include <QString>
#include <QStringList>
#include <vector>

namespace talvorw {

struct DiffLine {
    enum class Kind { Same, Removed, Added };
    Kind kind = Kind::Same;
    QString text;
    bool operator==(const DiffLine &other) const { return kind == other.kind && text == other.text; }
};

// From `before` to `after`: the lines of both in order, those only in `before` as
// Removed (ahead of the Added lines that replace them), those only in `after` as Added.
// A longest common run of lines is kept as Same.
std::vector<DiffLine> diffLines(const QStringList &before, const QStringList &after);

} // namespace talvorw
