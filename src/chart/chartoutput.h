#pragma once

#include "chartcontent.h"

#include <fileerror.h>

#include <QByteArray>
#include <QImage>
#include <optional>

namespace talvorw {

class PrinterTarget;

enum class ChartPaper { A3, A4 }; // both landscape

// The chart as a one-page PDF: vector text in an embedded Japanese font.
QByteArray chartPdf(const ChartContent &chart, const ChartColours &colours, ChartPaper paper);

// The chart as an image of an A3 sheet at 200 dots per inch: 3307 × 2339 pixels.
QImage chartImage(const ChartContent &chart, const ChartColours &colours);

// Each writes the file atomically: a failed write leaves an existing file as it was.
std::optional<FileError> writeChartPdf(const ChartContent &chart, const ChartColours &colours,
                                       ChartPaper paper, const QString &path);
std::optional<FileError> writeChartPng(const ChartContent &chart, const ChartColours &colours,
                                       const QString &path);

// One print job, landscape, on the paper the printer has. A returned string is the reason
// nothing was printed, ready for the user.
std::optional<QString> printChart(const ChartContent &chart, const ChartColours &colours, PrinterTarget &target);

} // namespace talvorw
