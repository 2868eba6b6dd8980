// Search on a full notebook of 16105 short Shift_JIS notes:
//
// - A cold `talvorw --find` (a new process, the files in the page cache) against
//   `grep -rlF` of the same word's Shift_JIS bytes, the two run in turn so that a change
//   in the machine's load falls on both. Wall time and the children's CPU time, medians.
// - Each keystroke's search on the built index, the way the window runs it: the whole
//   notebook, the first 500 hits described. One frame at 60 Hz is the budget.
// - The index's memory against the notes' total file size.
// - Opening a result on level 4 (save, drill down three pages, select the match).

#include "benchsupport.h"

#include <notebook.h>
#include <noteindex.h>
#include <notesearch.h>
#include <notestore.h>
#include <pagewindow.h>
#include <textcodec.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace talvorw;
using namespace talvorw::bench;

namespace {

constexpr int kRounds = 11;

// In every note (the second line of noteText), so both programs report all 16105 files;
// and in one note only.
const QString kCommonWord = QStringLiteral("長めの文章");
const QString kRareWord = QStringLiteral("ノート 12345 の");

// The keystrokes of typing two words, each prefix one search.
const QStringList kTyping = {
    QStringLiteral("長"), QStringLiteral("長め"), QStringLiteral("長めの"), QStringLiteral("長めの文"),
    QStringLiteral("長めの文章"), QStringLiteral("長めの文章 ノ"), QStringLiteral("長めの文章 ノー"),
    QStringLiteral("長めの文章 ノート"), QStringLiteral("長めの文章 ノート 1"), QStringLiteral("長めの文章 ノート 12"),
};

struct FullNotebook {
    QTemporaryDir dir;
    qint64 textBytes = 0;

    FullNotebook()
    {
        if (!dir.isValid()) {
            std::fprintf(stderr, "cannot make a temporary directory\n");
            std::exit(1);
        }
        const QDir directory(dir.path());
        for (int id = 1; id <= kLastNote; ++id) {
            writeNote(directory, id);
            textBytes += QFileInfo(directory.filePath(NoteStore::fileName(id))).size();
        }
    }
};

std::unique_ptr<FullNotebook> notebook;

double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct ProcessTime {
    double wallMs = 0;
    double cpuMs = 0;
};

// Runs the program to its end, its output thrown away. A failed start ends the benchmark.
ProcessTime runProcess(const QString &program, const QStringList &arguments, int expectedExit)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setWorkingDirectory(notebook->dir.path());
    const double cpuBefore = childrenCpuMs();
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != expectedExit) {
        std::fprintf(stderr, "%s failed: %s (exit %d)\n", qPrintable(program), qPrintable(process.errorString()),
                     process.exitCode());
        std::exit(1);
    }
    return ProcessTime{timer.nsecsElapsed() / 1e6, childrenCpuMs() - cpuBefore};
}

void compareWithGrep(const char *label, const QString &word)
{
    // Arguments reach a process in UTF-8, so grep takes the Shift_JIS bytes from a file,
    // one pattern without a line end (an empty line would match everything).
    QTemporaryFile pattern;
    const QByteArray sjis = encodeText(word, TextEncoding::ShiftJis);
    if (!pattern.open() || pattern.write(sjis) != sjis.size() || !pattern.flush()) {
        std::fprintf(stderr, "cannot write the pattern file\n");
        std::exit(1);
    }
    const QStringList grepArguments = {QStringLiteral("-rlF"), QStringLiteral("-f"), pattern.fileName(),
                                       QStringLiteral(".")};
    std::vector<double> findWall, findCpu, grepWall, grepCpu;
    for (int round = 0; round < kRounds; ++round) {
        const ProcessTime grep = runProcess(QStringLiteral("grep"), grepArguments, 0);
        const ProcessTime find = runProcess(QStringLiteral(TALVORW_PROGRAM), {QStringLiteral("--find"), word, QStringLiteral(".")}, 0);
        grepWall.push_back(grep.wallMs);
        grepCpu.push_back(grep.cpuMs);
        findWall.push_back(find.wallMs);
        findCpu.push_back(find.cpuMs);
    }
    std::printf("%s: talvorw --find %.1f ms wall, %.1f ms CPU; grep -rlF %.1f ms wall, %.1f ms CPU (medians of %d)\n",
                label, median(findWall), median(findCpu), median(grepWall), median(grepCpu), kRounds);
    printRatio("  --find / grep -rlF, wall time", median(findWall), median(grepWall), 0.7);
    printRatio("  --find / grep -rlF, CPU time", median(findCpu), median(grepCpu));
}

// Built once, for the keystrokes.
std::unique_ptr<NoteIndex> builtIndex;

void BM_BuildIndex(benchmark::State &state)
{
    for (auto _ : state) {
        NoteIndex fresh{QDir(notebook->dir.path())};
        fresh.build();
        benchmark::DoNotOptimize(fresh.generation());
    }
}

void BM_Keystroke(benchmark::State &state)
{
    int typed = 0;
    qint64 hits = 0;
    for (auto _ : state) {
        SearchRequest request;
        request.words = foldedQueryWords(kTyping.at(typed));
        const SearchOutcome outcome = searchNotes(*builtIndex, request);
        hits += qint64(outcome.matches.size());
        typed = (typed + 1) % int(kTyping.size());
    }
    if (hits == 0)
        state.SkipWithError("nothing found");
}

void BM_RefreshUnchanged(benchmark::State &state)
{
    for (auto _ : state)
        builtIndex->refresh();
}

// Notes on level 4 in different subtrees, so that every open refills three pages.
void BM_OpenLevelFour(benchmark::State &state)
{
    auto prompts = std::make_unique<RecordingPrompts>();
    const RecordingPrompts &told = *prompts;
    talvorw::Notebook pages(std::move(prompts), nullptr, notebook->dir.path());
    pages.load();
    while (!pages.page(1)->windowHandle() || !pages.page(1)->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents);

    constexpr std::array<int, 4> kNotes = {2000, 5555, 9001, 14321};
    size_t next = 0;
    for (auto _ : state) {
        pages.openNote(kNotes[next], TextRange{0, 3});
        QCoreApplication::processEvents(QEventLoop::AllEvents); // the repaints the open queued
        next = (next + 1) % kNotes.size();
    }
    if (!told.informed.isEmpty())
        state.SkipWithError(qPrintable(told.informed.first()));
    else if (!pages.page(4)->isVisible())
        state.SkipWithError("the level-4 page is not shown");
}

BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_OpenLevelFour)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatformUnlessSet();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication app(argc, argv);
    notebook = std::make_unique<FullNotebook>();

    std::printf("Cold searches, %d notes, %.0f kB of Shift_JIS text\n", kLastNote, notebook->textBytes / 1024.0);
    compareWithGrep("word in every note", kCommonWord);
    compareWithGrep("word in one note", kRareWord);
    std::printf("\n");

    builtIndex = std::make_unique<NoteIndex>(QDir(notebook->dir.path()));
    builtIndex->build();
    const double memoryRatio = double(builtIndex->memoryBytes()) / double(notebook->textBytes);

    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    printFrameCheck("each keystroke, built index", reporter.milliseconds("BM_Keystroke"));
    printFrameCheck("open a result on level 4", reporter.milliseconds("BM_OpenLevelFour"));
    std::printf("%-38s %6.2f  (%.0f kB for %.0f kB of notes; target <= 3.0: %s)\n", "index memory / notes' file size",
                memoryRatio, builtIndex->memoryBytes() / 1024.0, notebook->textBytes / 1024.0,
                memoryRatio <= 3.0 ? "met" : "MISSED");
    builtIndex.reset();
    notebook.reset();
    benchmark::Shutdown();
    return 0;
}
