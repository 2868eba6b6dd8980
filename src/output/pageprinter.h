#pragma once

#include "pagecontent.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QPrinter;

namespace talvorw {

// Where print jobs go. The program uses the system's default printer; tests point
// it at a PDF file.
class PrinterTarget {
public:
    virtual ~PrinterTarget() = default;
    // A printer ready for one document, or nullptr with the reason in `whyNot`.
    virtual std::unique_ptr<QPrinter> open(QString *whyNot) = 0;
};

class DefaultPrinterTarget : public PrinterTarget {
public:
    std::unique_ptr<QPrinter> open(QString *whyNot) override;
};

class PdfPrinterTarget : public PrinterTarget {
public:
    explicit PdfPrinterTarget(QString pdfPath) : m_pdfPath(std::move(pdfPath)) {}
    std::unique_ptr<QPrinter> open(QString *whyNot) override;
private:
    QString m_pdfPath;
};

// "Could not print to <printer or file>", for a job the device refused.
QString notPrintedText(const QPrinter &printer);
// The printer's verdict on a finished job: nullopt, or notPrintedText(). QPainter::end and
// QTextDocument::print say nothing when the device refused the job.
std::optional<QString> printingOutcome(const QPrinter &printer);

// Each call is one print document. A returned string is the reason nothing (or not
// everything) was printed, ready for the user.
std::optional<QString> printPageText(const PageContent &page, PrinterTarget &target);
std::optional<QString> printPageImage(const QImage &image, PrinterTarget &target);
// The same on a printer already open, such as one the user set up in the print dialog.
std::optional<QString> printPageText(const PageContent &page, QPrinter &printer);
std::optional<QString> printPageImage(const QImage &image, QPrinter &printer);

// A document that `print` makes on a printer, as a PDF file at `path` instead. The file is
// replaced only once the whole document is made. A returned string is the reason it was
// not saved, ready for the user.
std::optional<QString> savePdf(const QString &path, const std::function<std::optional<QString>(QPrinter &)> &print);

} // namespace talvorw
