#pragma once

// What a screen reader says about a page and its cells, worked out without a widget:
// a cell's name says where it is (page, place in the grid, note number), its
// description what it holds (the first line, or 空) and every mark drawn on it; a page
// window's name says which page it is and what its center holds. The pages set these
// on their widgets whenever a page is refilled or a cell's text or marks change.

#include <QList>
#include <QString>

namespace talvorw {

// The marks a cell can carry besides its text, each drawn on screen and said in words.
enum class CellMark {
    OtherVersions, // conflict copies of the note lie beside it
    Opened,        // the child whose page was opened last (its page may be shown below)
    Overflow,      // the text is larger than the cell: some of it is out of sight
    CutShort,      // another program emptied the note or cut most of it; the history has it
};

// "第２面 中央 ノート 5", "第２面 3番目の子 ノート 27"; a cell that shows no note yet
// leaves the number out. `pageWord` is the page's own name ("第２面"); cell 1 is the
// center, cells 2..12 the children in reading order.
QString cellName(const QString &pageWord, int cellNumber, int note);

// The first line of `text` (line breaks as \n or \r\n) that holds more than blanks, or
// "空"; then each mark in words, in the order given.
QString cellDescription(const QString &text, const QList<CellMark> &marks);

// "第２面 保存": the page's name and the first line of the note in its center.
QString pageName(const QString &pageWord, const QString &centerText);

} // namespace talvorw
