#include "pageprinter.h"

#include "celllines.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocument>

#include <textfile.h>

namespace talvorw {

namespace {

// Inside the printer's own margins, so a page of text is not written edge to edge.
constexpr double kTextMarginMm = 10.0;

std::unique_ptr<QPrinter> refuse(QString *whyNot, const QString &reason)
{
    if (whyNot)
        *whyNot = reason;
    return nullptr;
}

// A text document scales its margins from the screen's logical resolution to the
// device's, whatever device it is laid out on.
qreal logicalPixels(double millimetres)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return millimetres / 25.4 * (screen ? screen->logicalDotsPerInchY() : 96.0);
}

// Cell texts are mostly Japanese; a font without those glyphs prints empty boxes.
QFont japaneseFont(const QFont &base)
{
    QFont font = base;
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("Noto Sans CJK JP"), base.family()});
    return font;
}

QString noImageText()
{
    return QStringLiteral("画面の画像を取得できませんでした。印刷できませんでした。");
}

} // namespace

// Names where the job was going: the printer, or the file of a PDF printer.
QString notPrintedText(const QPrinter &printer)
{
    const QString destination =
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    return QStringLiteral("「%1」に印刷できませんでした。").arg(destination);
}

// QTextDocument::print and QPainter::end say nothing when the device refused the
// job; the printer's state is the one place that tells.
std::optional<QString> printingOutcome(const QPrinter &printer)
{
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        return notPrintedText(printer);
    return std::nullopt;
}

std::unique_ptr<QPrinter> DefaultPrinterTarget::open(QString *whyNot)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return refuse(whyNot, QStringLiteral("既定のプリンタが見つかりません。印刷できませんでした。"));
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (!printer->isValid())
        return refuse(whyNot, QStringLiteral("既定のプリンタ「%1」を使えません。印刷できませんでした。")
                                  .arg(info.printerName()));
    return printer;
}

std::unique_ptr<QPrinter> PdfPrinterTarget::open(QString *whyNot)
{
    if (m_pdfPath.isEmpty())
        return refuse(whyNot, QStringLiteral("PDFの出力先が指定されていません。印刷できませんでした。"));
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(m_pdfPath);
    return printer;
}

std::optional<QString> printPageText(const PageContent &page, PrinterTarget &target)
{
    QString whyNot;
    const std::unique_ptr<QPrinter> printer = target.open(&whyNot);
    if (!printer)
        return whyNot;
    return printPageText(page, *printer);
}

std::optional<QString> printPageText(const PageContent &page, QPrinter &printer)
{
    QString text;
    for (const QString &cell : page.texts)
        text += cellLines(cell).join(QLatin1Char('\n')) + QLatin1Char('\n');

    // Laid out on the printer itself and cut into pages of its printable area: the
    // text measures in the printer's resolution, and a document that is already
    // paginated gets no page numbers stamped into it by print(). The margin is
    // repeated on every page and keeps the first line of the next page clear of the
    // bottom edge of this one.
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&printer);
    document.setDefaultFont(japaneseFont(document.defaultFont()));
    document.setDocumentMargin(logicalPixels(kTextMarginMm));
    document.setPlainText(text);
    document.setPageSize(QSizeF(printer.width(), printer.height()));
    document.print(&printer);
    return printingOutcome(printer);
}

std::optional<QString> printPageImage(const QImage &image, PrinterTarget &target)
{
    // Checked before the printer is opened, so no empty document reaches it.
    if (image.isNull())
        return noImageText();

    QString whyNot;
    const std::unique_ptr<QPrinter> printer = target.open(&whyNot);
    if (!printer)
        return whyNot;
    return printPageImage(image, *printer);
}

std::optional<QString> printPageImage(const QImage &image, QPrinter &printer)
{
    if (image.isNull())
        return noImageText();
    QPainter painter;
    if (!painter.begin(&printer))
        return notPrintedText(printer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect page = painter.viewport();
    const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    // Centered across the page, from its top, like a screen shot pasted onto paper.
    const QPoint topLeft(page.left() + (page.width() - size.width()) / 2, page.top());
    painter.drawImage(QRect(topLeft, size), image);
    if (!painter.end())
        return notPrintedText(printer);
    return printingOutcome(printer);
}

std::optional<QString> savePdf(const QString &path, const std::function<std::optional<QString>(QPrinter &)> &print)
{
    // QPrinter writes its PDF straight into a file as it goes: it makes it in a folder of
    // its own, and the finished bytes replace the user's file at once.
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        return QStringLiteral("PDFを作る一時フォルダを作れませんでした。保存できませんでした。");
    QString whyNot;
    PdfPrinterTarget target(scratch.filePath(QStringLiteral("page.pdf")));
    const std::unique_ptr<QPrinter> printer = target.open(&whyNot);
    if (!printer)
        return whyNot;
    if (std::optional<QString> failure = print(*printer))
        return failure;
    QFile made(printer->outputFileName());
    if (!made.open(QIODevice::ReadOnly))
        return notPrintedText(*printer);
    if (std::optional<FileError> failure = writeFileAtomically(path, made.readAll()))
        return failure->describe();
    return std::nullopt;
}

} // namespace talvorw
