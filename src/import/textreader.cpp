#include "outlinereaders.h"
#include "readersupport.h"

namespace talvorw {

namespace {

// A tab is a step of its own however wide an editor shows it; counted as a tab stop of
// eight columns it nests the same as eight spaces would, so a file mixing the two still
// nests as it looks.
constexpr int kTabWidth = 8;

} // namespace

OutlineRead readIndentedText(const QString &text)
{
    OutlineRead read;
    readersupport::DepthByWidth depths;
    for (const QString &line : readersupport::fileLines(text)) {
        // An empty line separates, as in any text; a line of blanks alone is an empty
        // item, which is how the export keeps a note's place when it has no text.
        if (line.isEmpty())
            continue;
        const readersupport::Indentation indented = readersupport::splitIndentation(line, kTabWidth);
        ImportedItem item;
        item.depth = depths.depthFor(indented.width);
        if (!indented.rest.isEmpty())
            item.lines << indented.rest;
        read.outline.items.push_back(std::move(item));
    }
    return read;
}

} // namespace talvorw
