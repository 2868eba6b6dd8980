#pragma once

// The proportional layout of a page and the rules of the two font buttons, as pure
// functions so that they can be checked without windows. Lengths are twips, font
// sizes points. 64-bit arithmetic keeps the same formulas valid for any window size.

#include <QtGlobal>
#include <array>

namespace talvorw {

// Single precision, as the lengths are handed to the window toolkit.
struct TwipsRect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    bool operator==(const TwipsRect &o) const
    {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

struct GridGeometry {
    std::array<TwipsRect, 12> cells; // [0] is Text1 (the center), [11] is Text12
    TwipsRect up;                    // Command1 "↑"
    TwipsRect down;                  // Command2 "↓"
    float buttonFontPoints = 0;      // row gap / 7; 0 when the row gap is 0
};

GridGeometry layoutGrid(qint64 clientHeightTwips, qint64 clientWidthTwips);

// A half goes to the even neighbour: 515 -> 52, 525 -> 52, 535 -> 54.
qint64 tenthRoundedHalfEven(qint64 value);

// "↑": one point larger, then capped by the cell height read as a number of points.
double zoomedIn(double pointSize, double cellHeightTwips);
// "↓": one point smaller, but not below 6 points.
double zoomedOut(double pointSize);

enum class GridDirection { Left, Right, Up, Down };

// The cell next to `cellNumber` (1..12) in `direction` as the cells stand on the page
// (three columns, four rows, the center in the middle of the second row); 0 at the edge.
int cellInDirection(int cellNumber, GridDirection direction);

// The smallest size the toolkit accepts; sizes the rules would set below it are raised.
constexpr double kSmallestFontPoints = 1.0;

} // namespace talvorw
