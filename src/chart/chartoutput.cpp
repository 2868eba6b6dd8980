/*
 * Turns a ChartContent into PDF bytes, an image, a file or a print job. Every route ends in the
 * same paintChart, which gets a painter and the target rectangle in that device's own dots, so the
 * layout is decided in one place. The two file writers build the whole output in memory before
 * handing it to writeFileAtomically and return its error. printChart instead returns a text when
 * something goes wrong.
 */
#include "chartoutput.h"

#include "chartpainter.h"

#include <pageprinter.h>
#include <textfile.h>

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace talvorw {

namespace {

constexpr int kPdfDotsPerInch = 1200;
constexpr int kImageDotsPerInch = 200;
constexpr double kA3WidthInches = 420.0 / 25.4;
constexpr double kA3HeightInches = 297.0 / 25.4;

QString chartDocumentTitle(const ChartContent &chart)
{
    // A notebook without a title gives "TALVORW 全体図".
    return QStringLiteral("%1 全体図").arg(chart.title.isEmpty() ? QStringLiteral("TALVORW") : chart.title);
}

} // namespace

QByteArray chartPdf(const ChartContent &chart, const ChartColours &colours, ChartPaper paper)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope makes the painter end first and the writer after it, so the PDF is
        // complete in `bytes` before the return.
        QPdfWriter writer(&buffer);
        writer.setResolution(kPdfDotsPerInch);
        // Zero margins make the writer's width and height span the whole sheet, which is the
        // rectangle painted below.
        writer.setPageLayout(QPageLayout(QPageSize(paper == ChartPaper::A3 ? QPageSize::A3 : QPageSize::A4),
                                         QPageLayout::Landscape, QMarginsF()));
        writer.setTitle(chartDocumentTitle(chart));
        writer.setCreator(QStringLiteral("TALVORW"));
        QPainter painter(&writer);
        paintChart(painter, QRectF(0, 0, writer.width(), writer.height()), chart, colours);
    }
    return bytes;
}

QImage chartImage(const ChartContent &chart, const ChartColours &colours)
{
    // 420 mm and 297 mm at 200 dots per inch come to 3307 by 2339 pixels.
    QImage image(qRound(kA3WidthInches * kImageDotsPerInch), qRound(kA3HeightInches * kImageDotsPerInch),
                 QImage::Format_RGB32);
    // The resolution gives the fonts their size: 8 pt on this image is 8 pt on an A3 print.
    const int dotsPerMetre = qRound(kImageDotsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    paintChart(painter, QRectF(image.rect()), chart, colours);
    return image;
}

std::optional<FileError> writeChartPdf(const ChartContent &chart, const ChartColours &colours,
                                       ChartPaper paper, const QString &path)
{
    return writeFileAtomically(path, chartPdf(chart, colours, paper));
}

std::optional<FileError> writeChartPng(const ChartContent &chart, const ChartColours &colours, const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    chartImage(chart, colours).save(&buffer, "PNG");
    return writeFileAtomically(path, bytes);
}

std::optional<QString> printChart(const ChartContent &chart, const ChartColours &colours, PrinterTarget &target)
{
    QString whyNot;
    const std::unique_ptr<QPrinter> printer = target.open(&whyNot);
    if (!printer)
        return whyNot;
    // Orientation, name and full-page mode are set before begin(), since the print job takes them
    // up when painting starts. Full-page mode puts the origin at the corner of the paper, matching
    // the paperRect used below rather than the printable area.
    printer->setPageOrientation(QPageLayout::Landscape);
    printer->setDocName(chartDocumentTitle(chart));
    printer->setFullPage(true);
    // Declared after `printer`, so it is destroyed first on each return path, while its device
    // still exists.
    QPainter painter;
    if (!painter.begin(printer.get()))
        return notPrintedText(*printer);
    paintChart(painter, QRectF(printer->paperRect(QPrinter::DevicePixel)), chart, colours);
    // Ended explicitly rather than by the destructor, so that a failure to finish the job can be
    // returned and printingOutcome looks at the printer after painting is over.
    if (!painter.end())
        return notPrintedText(*printer);
    return printingOutcome(*printer);
}

} // namespace talvorw
