/*
 * Writes the whole notebook to a file or standard output, or passes a chart request on to the
 * window module. The constructor registers the options and must run while the process still stands
 * in the user's directory, because outputPath later resolves --output against that place. After
 * parsing, run settles an unfinished move first, then picks the mode. An export is built and
 * written in this process; a chart travels as a request of raw UTF-8 pointers. When neither mode
 * is asked for, the empty result tells the caller to carry on.
 */
#include "outputcommands.h"
#include "clitext.h"
#include "commandfailure.h"
#include "wholenotebook.h"
#include "windowmodule.h"

#include <exportformat.h>
#include <notestore.h>
#include <textfile.h>

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace talvorw;

namespace {

// A short write counts as a failure, so a truncated export is not reported as done. The flush
// belongs to the test because buffered bytes may meet a full disk or a closed pipe only when they
// are pushed out.
bool writeToStandardOutput(const QByteArray &bytes)
{
    QFile out;
    return out.open(stdout, QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
}

} // namespace

OutputCommandLine::OutputCommandLine(QCommandLineParser &parser)
    : m_parser(parser)
    , m_export(QStringLiteral("export"),
               cliText("Write the whole notebook in FORMAT (%1) to standard output or to the --output "
                       "file, and exit. Exit status 2 on an error.",
                       "ノートブック全体を FORMAT（%1）で標準出力または --output のファイルに書き出して"
                       "終了します。エラーのときの終了コードは 2 です。")
                   .arg(formatNameList()),
               QStringLiteral("FORMAT"))
    , m_chart(QStringLiteral("chart"),
              cliText("Draw the overview chart of the page of NOTE (1 for level 1, 2..12 for a level-2 "
                      "page, 13..133 for a level-3 page) into the --output file (.pdf or .png), and exit.",
                      "NOTE の面（1 は第1面、2..12 は第2面、13..133 は第3面）の全体図を --output の"
                      "ファイル（.pdf または .png）に描いて終了します。"),
              QStringLiteral("NOTE"))
    , m_output(QStringLiteral("output"),
               cliText("The file --export or --chart writes; it is replaced only once it is complete.",
                       "--export や --chart が書くファイル。書き終えてから置き換えます。"),
               QStringLiteral("FILE"))
    , m_paper(QStringLiteral("paper"),
              cliText("Paper of a --chart PDF: A3 (default) or A4, landscape.",
                      "--chart の PDF の用紙: A3（省略時）または A4、横向き。"),
              QStringLiteral("SIZE"), QStringLiteral("A3"))
{
    parser.addOption(m_export);
    parser.addOption(m_chart);
    parser.addOption(m_output);
    parser.addOption(m_paper);
}

std::optional<int> OutputCommandLine::run(int &argc, char **argv) const
{
    // Settling comes before the option checks and both modes, so neither reads notes that are half
    // moved. The "." works because the process has entered the notebook directory by now.
    if (m_parser.isSet(m_export) || m_parser.isSet(m_chart)) {
        if (const std::optional<int> status = settleBeforeReading(QStringLiteral(".")))
            return *status;
    }
    const bool exporting = m_parser.isSet(m_export);
    const bool charting = m_parser.isSet(m_chart);
    if (exporting && charting)
        return failCommand(cliText("give either --export or --chart, not both",
                            "--export と --chart は、どちらか一方だけ指定してください"));
    if (exporting)
        return runExport();
    if (charting)
        return runChart(argc, argv);
    // isSet looks at what was typed, not at defaults, so the A3 default of --paper does not
    // trigger this error.
    if (m_parser.isSet(m_output) || m_parser.isSet(m_paper))
        return failCommand(cliText("--output and --paper go with --export or --chart",
                            "--output と --paper は --export か --chart と一緒に使います"));
    return std::nullopt;
}

// An absolute --output is kept as it is. Without --output the result names no file, so callers
// test isSet before using it.
QString OutputCommandLine::outputPath() const
{
    return m_startDirectory.absoluteFilePath(m_parser.value(m_output));
}

int OutputCommandLine::runExport() const
{
    const std::optional<ExportFormat> format = exportFormatNamed(m_parser.value(m_export));
    if (!format)
        return failCommand(cliText("unknown export format \"%1\"; use one of: %2",
                            "書き出し形式 \"%1\" はありません。次のどれかを指定してください: %2")
                        .arg(m_parser.value(m_export), formatNameList()));
    if (m_parser.isSet(m_paper))
        return failCommand(cliText("--paper goes with --chart", "--paper は --chart と一緒に使います"));

    // The export is complete in memory before the first byte goes out, and a wrong format or a
    // stray --paper has already returned by then, leaving an existing output file untouched.
    const NotebookExport result = exportNotebook(NoteStore(QStringLiteral(".")), *format);
    if (m_parser.isSet(m_output)) {
        if (std::optional<FileError> failure = writeFileAtomically(outputPath(), result.bytes))
            return failCommand(cliText("cannot write %1", "書き込めません: %1").arg(describeForConsole(*failure)));
    } else if (!writeToStandardOutput(result.bytes)) {
        return failCommand(cliText("cannot write to standard output", "標準出力に書き込めません"));
    }
    // Unreadable notes cause a warning, not a failure: the exit status stays 0 once the bytes are
    // written.
    warnUnreadable(result.unreadable, cliText("were exported as empty items", "空の項目として書き出しました"));
    return 0;
}

int OutputCommandLine::runChart(int &argc, char **argv) const
{
    // Drawing needs the toolkit, which only the window module loads.
    const QByteArray note = m_parser.value(m_chart).toUtf8();
    // The request holds bare pointers, so these byte arrays are named locals that live until
    // runWindowModule returns. Pointing into a temporary would leave them dangling.
    const QByteArray output = outputPath().toUtf8();
    const QByteArray paper = m_parser.value(m_paper).toUtf8();
    TalvorwWindowRequest request{};
    request.chartNote = note.constData();
    // Null stands for a missing --output; the resolved path cannot show that, since it is built
    // from the start directory even then.
    request.chartOutput = m_parser.isSet(m_output) ? output.constData() : nullptr;
    request.chartPaper = paper.constData();
    return runWindowModule(argc, argv, request);
}
