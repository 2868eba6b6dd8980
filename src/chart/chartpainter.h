#pragma once

#include "chartcontent.h"

#include <QRectF>
#include <array>

class QPainter;

namespace talvorw {

// Where the parts of the chart go on a page, in the page's own units.
struct ChartGeometry {
    QRectF header;
    std::array<QRectF, kChartCells> blocks;                                 // in the places of Text1..Text12
    std::array<std::array<QRectF, kChartCells>, kChartCells> cells;         // [block][cell]
};

// `page` is the whole sheet, in any units; every measure follows its width.
ChartGeometry chartGeometry(const QRectF &page);

// Draws the chart to fill `page` (device units of the painter's device, whose resolution
// gives the font sizes their real size: text stays legible, at least 6 pt, and what does
// not fit in a cell at that size ends in "…").
void paintChart(QPainter &painter, const QRectF &page, const ChartContent &chart, const ChartColours &colours);

} // namespace talvorw
