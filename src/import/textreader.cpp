#include "outlinereaders.h"
#include "readersupport.h"

#include <optional>

namespace talvorw {

namespace {

// A tab is a step of its own however wide an editor shows it; counted as a tab stop of
// eight columns it nests the same as eight spaces would, so a file mixing the two still
// nests as it looks.
constexpr int kTabWidth = 8;

// "| text" (or "|" alone, an empty line) is a further line of the item above, as this
// program's text export writes a note of several lines.
std::optional<QString> furtherLine(const QString &rest)
{
    if (rest == u"|")
        return QString();
    if (rest.startsWith(QLatin1String("| ")))
        return rest.mid(2);
    return std::nullopt;
}

// A line that would read as indentation or as a further line is written with a
// backslash before it; one backslash of such a line is the export's.
QString unescaped(const QString &rest)
{
    qsizetype k = 0;
    while (k < rest.size() && rest.at(k) == u'\\')
        ++k;
    const bool escaped = k > 0 && k < rest.size() && (rest.at(k) == u' ' || rest.at(k) == u'\t' || rest.at(k) == u'|');
    return escaped ? rest.mid(1) : rest;
}

} // namespace

OutlineRead readIndentedText(const QString &text)
{
    OutlineRead read;
    std::vector<ImportedItem> &items = read.outline.items;
    readersupport::DepthByWidth depths;
    for (const QString &line : readersupport::fileLines(text)) {
        // An empty line separates, as in any text; a line of blanks alone is an empty
        // item, which is how the export keeps a note's place when it has no text.
        if (line.isEmpty())
            continue;
        const readersupport::Indentation indented = readersupport::splitIndentation(line, kTabWidth);
        if (const std::optional<QString> further = furtherLine(indented.rest)) {
            if (items.empty())
                items.push_back({depths.depthFor(indented.width), {}});
            if (items.back().lines.isEmpty())
                items.back().lines << QString();
            items.back().lines << *further;
            continue;
        }
        ImportedItem item;
        item.depth = depths.depthFor(indented.width);
        if (!indented.rest.isEmpty())
            item.lines << unescaped(indented.rest);
        items.push_back(std::move(item));
    }
    for (ImportedItem &item : items)
        item.lines = readersupport::withoutTrailingEmptyLines(item.lines);
    return read;
}

} // namespace talvorw
