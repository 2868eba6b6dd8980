/*
 * Computes the page's cell and button rectangles, the font size steps and the neighbour of a cell,
 * all without state. One table of grid places drives both the layout and the neighbour search, so
 * what the arrow keys reach matches what is drawn. Gaps derive from cell sizes, which derive from
 * the client area.
 */
#include "gridlayout.h"

#include <algorithm>
#include <cmath>

namespace talvorw {

namespace {

// Grid cell (row, column) of Text1 .. Text12: the center in the middle of row 1,
// the children in reading order around it.
constexpr std::array<std::array<int, 2>, 12> kCellPlace = {{
    {1, 1},                         // Text1
    {0, 0}, {0, 1}, {0, 2},         // Text2 .. Text4
    {1, 0}, {1, 2},                 // Text5, Text6
    {2, 0}, {2, 1}, {2, 2},         // Text7 .. Text9
    {3, 0}, {3, 1}, {3, 2},         // Text10 .. Text12
}};

double roundToFourPlaces(double value)
{
    return std::round(value * 10000.0) / 10000.0;
}

} // namespace

qint64 tenthRoundedHalfEven(qint64 value)
{
    // Assumes a value of zero or more: a negative remainder would never round away from zero.
    qint64 quotient = value / 10;
    const qint64 remainder = value % 10;
    if (remainder > 5 || (remainder == 5 && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

GridGeometry layoutGrid(qint64 clientHeightTwips, qint64 clientWidthTwips)
{
    // A negative size counts as zero, giving empty rectangles.
    const qint64 h = std::max<qint64>(clientHeightTwips, 0);
    const qint64 w = std::max<qint64>(clientWidthTwips, 0);

    const qint64 cellHeight = h / 5;
    const qint64 cellWidth = (2 * w) / 7; // whole part of W / 3.5
    const qint64 rowGap = tenthRoundedHalfEven(cellHeight);
    const qint64 columnGap = tenthRoundedHalfEven(cellWidth);

    auto rowTop = [&](qint64 row) { return row * cellHeight + (row + 1) * rowGap; };
    auto columnLeft = [&](qint64 column) { return column * cellWidth + (column + 1) * columnGap; };

    GridGeometry g;
    for (size_t i = 0; i < g.cells.size(); ++i) {
        const auto [row, column] = kCellPlace[i];
        g.cells[i] = {float(columnLeft(column)), float(rowTop(row)), float(cellWidth),
                      float(cellHeight)};
    }

    // One gap below the fourth row: height 5150 gives cells of 1030, gaps of 103, a top of 4635
    // and a bottom of 5047.
    const float buttonTop = float(4 * cellHeight + 5 * rowGap);
    const float buttonHeight = float(4 * rowGap);
    const float buttonWidth = float(0.4 * double(cellWidth));
    g.up = {float(columnLeft(2)), buttonTop, buttonWidth, buttonHeight};
    // Starts a tenth of a cell width right of the up button's end.
    g.down = {float(double(3 * columnGap) + 2.5 * double(cellWidth)), buttonTop, buttonWidth, buttonHeight};
    g.buttonFontPoints = float(rowGap) / 7.0f;
    return g;
}

double zoomedIn(double pointSize, double cellHeightTwips)
{
    double size = roundToFourPlaces(pointSize + 1.0);
    // The cap can shrink the font: 12 points in a cell height of 10 gives 10.
    if (cellHeightTwips < size)
        size = cellHeightTwips;
    return std::max(size, kSmallestFontPoints);
}

double zoomedOut(double pointSize)
{
    // A size already below 6 is raised to it.
    return std::max(roundToFourPlaces(pointSize - 1.0), 6.0);
}

int cellInDirection(int cellNumber, GridDirection direction)
{
    // Checked before the subtraction below, since 0 would wrap to a huge index.
    if (cellNumber < 1 || cellNumber > int(kCellPlace.size()))
        return 0;
    auto [row, column] = kCellPlace[size_t(cellNumber - 1)];
    switch (direction) {
    case GridDirection::Left: --column; break;
    case GridDirection::Right: ++column; break;
    case GridDirection::Up: --row; break;
    case GridDirection::Down: ++row; break;
    }
    // A step off the grid matches no entry. Right from 5 reaches {1, 1}, cell 1.
    const auto found = std::find(kCellPlace.begin(), kCellPlace.end(), std::array<int, 2>{row, column});
    return found == kCellPlace.end() ? 0 : int(found - kCellPlace.begin()) + 1;
}

} // namespace talvorw
