// The notebook's output commands: print.txt, printing a page (or, without a printer, a
// PDF of it), and the overview chart.

#include "notebook.h"

#include <chartcontent.h>
#include <chartoutput.h>
#include <outputmessages.h>
#include <pageexport.h>
#include <pageprinter.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPrinter>

namespace talvorw {

namespace {

const QString kPdfSuffix = QStringLiteral("pdf");
const QString kPdfFilter = QStringLiteral("PDF (*.pdf)");

QString savedText(const QString &what, const QString &path)
{
    return QStringLiteral("%1を「%2」に保存しました。").arg(what, QDir::toNativeSeparators(path));
}

} // namespace

void Notebook::runOutput(PageWindow *pw, OutputCommand output)
{
    // The question depends on both the output and the page's level; a refusal ends the command
    // before anything is written or printed.
    if (!m_prompts->confirm(pw, confirmationText(output, pw->level())))
        return;
    if (output != OutputCommand::TextExport) {
        printPage(pw, output);
        return;
    }
    if (std::optional<FileError> failure = writeExport(pw->content(), m_store.directory()))
        m_prompts->inform(pw, failure->describe());
    else
        m_prompts->inform(pw, exportDoneText());
}

// Tries the printer first and falls back to a PDF drawn by the same function. The fallback is
// offered when no printer opens or when printing on one fails; cancelling the printer dialog ends
// the command without it.
void Notebook::printPage(PageWindow *pw, OutputCommand output)
{
    // Taken once, so that the printer and the PDF fallback get the same text whatever happens
    // during the dialogs.
    const PageContent content = pw->content();
    // The page as it stood when the user chose to print it, before any dialog.
    const QImage image = output == OutputCommand::ScreenPrint ? pw->grab().toImage() : QImage();
    // Captures content and image by reference, so it must not outlive this call.
    const auto printOn = [&content, &image, output](QPrinter &printer) {
        return output == OutputCommand::TextPrint ? printPageText(content, printer) : printPageImage(image, printer);
    };

    QString whyNot;
    if (const std::unique_ptr<QPrinter> printer = m_printer->open(&whyNot)) {
        if (!m_prompts->choosePrinter(pw, *printer))
            return;
        const std::optional<QString> failure = printOn(*printer);
        if (!failure)
            return;
        // A failed print joins the path of a missing printer: its message becomes the start of the
        // PDF question.
        whyNot = *failure;
    }
    // Nothing reached a printer: the same output can still be kept, as a PDF file.
    if (!m_prompts->confirm(pw, whyNot + QStringLiteral("\n\n同じ内容をPDFファイルに保存しますか？")))
        return;
    const std::optional<SaveFileChoice> file =
        m_outputFiles.choose(pw, QStringLiteral("PDFに保存"), kPdfSuffix, {kPdfFilter});
    if (!file)
        return;
    const QString path = OutputFiles::withSuffix(file->path, kPdfSuffix);
    const std::optional<QString> failure = savePdf(path, printOn);
    m_prompts->inform(pw, failure ? *failure : savedText(QStringLiteral("PDF"), path));
}

void Notebook::runChart(PageWindow *pw)
{
    // The chart is read from the store, not from the cells, so the focused cell has to be left
    // first; if it cannot be, no chart is made.
    if (!pw->leaveFocusedCell())
        return;
    const std::optional<ChartChoice> choice = m_prompts->chooseChartOutput(pw);
    if (!choice)
        return;
    const ChartContent chart = readChart(m_store, centerOf(pw));
    // Notes that cannot be read are reported, but the chart still goes out with what was read.
    if (!chart.unreadable.isEmpty())
        pw->reportFailures(chart.unreadable);
    if (choice->action != ChartAction::Print) {
        saveChart(pw, *choice, chart);
        return;
    }
    // chartColours() also looks up the level below, so the page must be of level 1 to 3: for level
    // 4 it would ask the four-row table for a fifth row, and at() would throw. The level 4 menu
    // has no chart entry.
    if (std::optional<QString> failure = printChart(chart, chartColours(pw->level()), *m_printer))
        m_prompts->inform(pw, *failure);
}

void Notebook::saveChart(PageWindow *pw, const ChartChoice &choice, const ChartContent &chart)
{
    // Print never comes here; whatever is not SavePdf is written as PNG, which takes no paper
    // choice.
    const bool pdf = choice.action == ChartAction::SavePdf;
    const QString suffix = pdf ? kPdfSuffix : QStringLiteral("png");
    const std::optional<SaveFileChoice> file = m_outputFiles.choose(
        pw, QStringLiteral("全体図を保存"), suffix, {pdf ? kPdfFilter : QStringLiteral("PNG (*.png)")});
    if (!file)
        return;
    const QString path = OutputFiles::withSuffix(file->path, suffix);
    const ChartColours colours = chartColours(pw->level());
    const std::optional<FileError> failure =
        pdf ? writeChartPdf(chart, colours, choice.paper, path) : writeChartPng(chart, colours, path);
    m_prompts->inform(pw, failure ? failure->describe() : savedText(QStringLiteral("全体図"), path));
}

} // namespace talvorw
