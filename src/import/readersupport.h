#pragma once

// Small pieces the readers share.

#include "importedoutline.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace talvorw::readersupport {

// The lines of a text file: CR LF, LF and CR each end a line.
QStringList fileLines(const QString &text);

// A line's leading blanks as a width in columns (a tab goes on to the next multiple of
// `tabStop`), and the rest of the line.
struct Indentation {
    int width = 0;
    QString rest;
};
Indentation splitIndentation(const QString &line, int tabStop);

// The character an HTML entity (name or number, without '&' and ';') stands for; empty
// for an unknown name.
QString entityText(QStringView entity);

// The text with every entity reference (&amp; &#10; &#x3042; ...) it holds replaced by
// its character; unknown ones stay as written.
QString decodeEntities(QStringView text);

// Turns widths (an indentation, a heading level) into depths, the way an outline nests:
// an item is the child of the nearest earlier item with a smaller width, so that uneven
// steps and a first line indented more than the rest still give a sound tree.
class DepthByWidth {
public:
    int depthFor(int width);

private:
    std::vector<int> m_open; // widths of the items the next one may be a child of
};

// An item's lines without the empty lines after the last one (a note file has none).
QStringList withoutTrailingEmptyLines(QStringList lines);

} // namespace talvorw::readersupport
