// Taking a full notebook (16105 notes) out: each export format as the command line runs
// it, against `grep -rlF` over the same directory (both read every file), the two run
// in turn (random interleaving of repetitions) so that a change in the machine's load
// falls on both. The in-process figures show how much of it is the program's start.
// Then the chart of level 1 (144 cells) as a PDF.

#include "benchsupport.h"

#include <chartcontent.h>
#include <chartoutput.h>
#include <exportformat.h>
#include <notestore.h>
#include <pagespec.h>

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

using namespace talvorw;

namespace {

// Shared by the benchmarks, which take their path from it. main fills it before they run and
// resets it afterwards, which deletes the folder.
std::unique_ptr<QTemporaryDir> notebook;

// Each iteration times a whole process, from its start to its exit. A run that cannot start,
// crashes, exceeds 120 seconds or exits above 1 marks the benchmark as failed and ends its loop.
void runProcess(benchmark::State &state, const QString &program, const QStringList &arguments)
{
    for (auto _ : state) {
        QProcess process;
        // Discarded output keeps the cost of piping an export back to this process out of the
        // figure.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        // grep says 1 when it found nothing, which is what it is given to look for.
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1) {
            state.SkipWithError(qPrintable(program + QStringLiteral(" failed: ") + process.readAllStandardError()));
            return;
        }
    }
}

void BM_Grep(benchmark::State &state)
{
    runProcess(state, QStringLiteral("grep"),
               {QStringLiteral("-rlF"), QStringLiteral("text no note holds"), notebook->path()});
}

void BM_ExportCommand(benchmark::State &state, const char *format)
{
    runProcess(state, QStringLiteral(TALVORW_PROGRAM),
               {QStringLiteral("--export"), QString::fromLatin1(format), notebook->path()});
}

void BM_ExportInProcess(benchmark::State &state, ExportFormat format)
{
    // Built outside the loop, so the figure covers exportNotebook alone.
    const NoteStore store(notebook->path());
    for (auto _ : state) {
        NotebookExport result = exportNotebook(store, format);
        benchmark::DoNotOptimize(result.bytes);
    }
}

void BM_ChartLevelOnePdf(benchmark::State &state)
{
    const NoteStore store(notebook->path());
    const ChartColours colours = chartColours(1);
    for (auto _ : state) {
        // readChart is inside the loop, so the figure includes reading the cells as well as
        // drawing them.
        QByteArray pdf = chartPdf(readChart(store, 1), colours, ChartPaper::A3);
        benchmark::DoNotOptimize(pdf);
    }
}

void BM_ChartLevelOneCommand(benchmark::State &state)
{
    // Made once per call and removed when it returns; every iteration within the call writes to
    // the same path.
    const QTemporaryDir out;
    const QString pdf = QDir(out.path()).filePath(QStringLiteral("chart.pdf"));
    runProcess(state, QStringLiteral(TALVORW_PROGRAM),
               {QStringLiteral("--chart"), QStringLiteral("1"), QStringLiteral("--output"), pdf, notebook->path()});
}

constexpr int kRepetitions = 5;

// Real time matters here: the work happens in a child process, whose processor time the library
// does not count by default.
BENCHMARK(BM_Grep)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
// The second argument becomes the name's suffix, here BM_ExportCommand/markdown. main looks
// figures up by these names, so renaming one means changing the lookup too.
BENCHMARK_CAPTURE(BM_ExportCommand, markdown, "markdown")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_ExportCommand, html, "html")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_ExportCommand, opml, "opml")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_ExportCommand, text, "text")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_ExportInProcess, markdown, ExportFormat::Markdown)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_ExportInProcess, opml, ExportFormat::Opml)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_ChartLevelOnePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_ChartLevelOneCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QGuiApplication is constructed, since that is when Qt picks its platform
    // plugin.
    bench::useOffscreenPlatformUnlessSet();
    // Repetitions of all benchmarks in a random order, unless the caller chose otherwise.
    std::vector<char *> arguments(argv, argv + argc);
    // Writable arrays, because Initialize takes char ** and a string literal is const.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char medianOnly[] = "--benchmark_report_aggregates_only=true";
    // Placed after the program name but before the caller's arguments, so a caller's own setting
    // of the same flag is parsed later and wins. With one argument given, the count goes from 2 to
    // 4.
    arguments.insert(arguments.begin() + 1, {interleave, medianOnly});
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    // Initialize has removed the flags it knows and lowered count; anything left beyond the
    // program name is an error, caught before the notebook is built.
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    // Gets the original argc and argv, not the extended copy. The in-process chart needs it, as Qt
    // cannot lay out text without a GUI application.
    QGuiApplication app(argc, argv);

    notebook = std::make_unique<QTemporaryDir>();
    for (int id = 1; id <= kLastNote; ++id)
        bench::writeNote(QDir(notebook->path()), id);

    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The figures now live in the reporter, so the folder can go before they are printed.
    notebook.reset();

    std::printf("\n");
    const std::optional<double> grep = reporter.milliseconds("BM_Grep");
    for (const char *format : {"markdown", "html", "opml", "text"}) {
        const std::string label = std::string("export ") + format + " / grep -rlF";
        // The name is assembled to match the registered one: "opml" looks up
        // BM_ExportCommand/opml.
        bench::printRatio(label.c_str(), reporter.milliseconds(std::string("BM_ExportCommand/") + format), grep, 1.0);
    }
    bench::printRatio("export markdown in process / grep -rlF", reporter.milliseconds("BM_ExportInProcess/markdown"), grep);
    const std::optional<double> chart = reporter.milliseconds("BM_ChartLevelOnePdf");
    // A missing figure, as when a filter left the benchmark out, prints "n/a" and "NOT met"; so
    // does exactly 1000 ms count as not met. The temporary QByteArray lives until printf returns,
    // which keeps constData() valid.
    std::printf("%-44s %s ms  (target < 1000 ms: %s)\n", "chart of level 1 to PDF, in process",
                chart ? QByteArray::number(*chart, 'f', 1).constData() : "n/a",
                chart && *chart < 1000 ? "met" : "NOT met");
    const std::optional<double> command = reporter.milliseconds("BM_ChartLevelOneCommand");
    std::printf("%-44s %s ms\n", "chart of level 1 to PDF, command line",
                command ? QByteArray::number(*command, 'f', 1).constData() : "n/a");
    benchmark::Shutdown();
    return 0;
}
