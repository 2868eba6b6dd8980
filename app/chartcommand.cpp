/*
 * Checks the note, the output path and the paper in that order, each refusal leaving through
 * failCommand with status 2. Only then does it start the graphical toolkit, read the notes into a
 * chart and hand that to the PDF or PNG writer. Notes that could not be read do not change the
 * status: the chart is still written and a warning follows.
 */
#include "chartcommand.h"
#include "clitext.h"
#include "commandfailure.h"

#include <chartcontent.h>
#include <chartoutput.h>
#include <notestore.h>
#include <pagespec.h>

#include <QFileInfo>
#include <QGuiApplication>

using namespace talvorw;

int runChartCommand(int &argc, char **argv, const QString &noteText, const std::optional<QString> &output,
                    const QString &paper)
{
    bool isNumber = false;
    const int note = noteText.toInt(&isNumber);
    // toInt also returns 0 for text that is no number, so isNumber is tested before the chart
    // level is asked for.
    if (!isNumber || chartLevel(note) == 0)
        return failCommand(cliText("--chart needs the note of a page with grandchildren: 1..133, not \"%1\"",
                            "--chart には孫のある面のノート 1..133 を指定してください（\"%1\" ではなく）")
                        .arg(noteText));
    if (!output)
        return failCommand(cliText("--chart needs --output FILE.pdf or FILE.png",
                            "--chart には --output FILE.pdf または FILE.png が必要です"));
    const QString &path = *output;
    // The suffix is what follows the last dot, so "plan.v2.PDF" gives "pdf", and a name without a
    // dot gives an empty suffix and is refused.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("pdf") && suffix != QLatin1String("png"))
        return failCommand(cliText("the chart is written as .pdf or .png, not \"%1\"",
                            "全体図は .pdf か .png で書きます（\"%1\" ではなく）").arg(path));
    const QString paperName = paper.toUpper();
    if (paperName != QLatin1String("A3") && paperName != QLatin1String("A4"))
        return failCommand(cliText("--paper is A3 or A4, not \"%1\"", "--paper は A3 か A4 です（\"%1\" ではなく）")
                        .arg(paper));

    // Drawing text needs the toolkit's fonts, though no window opens: without a display,
    // the offscreen platform gives them.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt reads QT_QPA_PLATFORM while this object is built, so the variable has to be set before
    // it. The object keeps a reference to argc, which is why argc is passed by reference.
    QGuiApplication app(argc, argv);

    const ChartContent chart = readChart(NoteStore(QStringLiteral(".")), note);
    const ChartColours colours = chartColours(chart.level);
    // Only A3 and A4 get this far, so the other branch means A3. The paper has no effect on a PNG.
    const std::optional<FileError> failure = suffix == QLatin1String("pdf")
        ? writeChartPdf(chart, colours, paperName == QLatin1String("A4") ? ChartPaper::A4 : ChartPaper::A3, path)
        : writeChartPng(chart, colours, path);
    if (failure)
        return failCommand(cliText("cannot write %1", "書き込めません: %1").arg(describeForConsole(*failure)));
    warnUnreadable(chart.unreadable, cliText("were left empty in the chart", "全体図では空にしました"));
    return 0;
}
