#pragma once

// The overview chart of a page: the page's 3×4 grid in the middle of a 3×4 arrangement
// of blocks, and around it the grid of each child as the page below would show it.
// chartcontent.h reads the 144 cell texts from the store, chartpainter.h draws them on
// any paint device, and chartoutput.h makes the PDF, the PNG and the print job.

#include <fileerror.h>

#include <QColor>
#include <QList>
#include <QString>
#include <array>

namespace talvorw {

class NoteStore;

constexpr int kChartCells = 12; // Text1 (center) .. Text12, also the blocks in the same places

struct ChartBlock {
    std::array<QString, kChartCells> texts; // center first, then the children in reading order
};

struct ChartContent {
    QString title;     // the notebook's title line
    int centerNote = 0;
    int level = 0;     // the level of the page whose chart this is
    std::array<ChartBlock, kChartCells> blocks; // blocks[0] is the page itself, blocks[k] its child k
    QList<FileError> unreadable;                // cells left empty because their note could not be read
};

// The page level that shows `note` in its center when that page has grandchildren
// (1 for note 1, 2 for notes 2..12, 3 for 13..133), or 0 when there is no chart of it.
int chartLevel(int note);

ChartContent readChart(const NoteStore &store, int note);

// The level colours, as the pages paint them: the middle block is the page's own level,
// the surrounding blocks the level below.
struct ChartColours {
    QColor middleBackground;
    QColor middleCenter;
    QColor outerBackground;
    QColor outerCenter;
};

} // namespace talvorw
