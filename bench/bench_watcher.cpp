// What watching the notebook directory costs and gives, on a full notebook of 16105 notes:
//
// - idle: CPU time over 10 s of an event loop with the directory watcher (the notes on
//   screen watched too) against the same loop without it. Target: no more, within
//   measurement error.
// - outside write: from a note file renamed into place (as sync engines write) to the
//   level-1 cell showing its text. Target: under 250 ms.
// - burst: every one of the 16105 notes replaced at once, as a sync bringing a whole
//   notebook does; how many reports the watcher makes, how often each shown cell is
//   refilled (target: once), and how long after the last file the pages are up to date.

#include "benchsupport.h"

#include <cell.h>
#include <notebook.h>
#include <notebookwatcher.h>
#include <pagewindow.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

using namespace talvorw;
using namespace talvorw::bench;

namespace {

constexpr int kIdleMs = 10000;
constexpr double kShowTargetMs = 250;
constexpr int kWaitLimitMs = 10000;
constexpr int kWatchedNote = 5; // shown in level-1 cell 5

double processCpuSeconds()
{
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
}

// As sync engines write: the new version under a temporary name, renamed over the note.
void replaceNote(const QDir &directory, int id, const QByteArray &bytes)
{
    const QString temporary = directory.filePath(QStringLiteral(".syncthing.%1.txt.tmp").arg(id));
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(temporary));
        std::exit(1);
    }
    file.close();
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(directory.filePath(QStringLiteral("%1.txt").arg(id))).constData()) != 0) {
        std::fprintf(stderr, "cannot rename %s\n", qPrintable(temporary));
        std::exit(1);
    }
}

// Runs the event loop until `done` holds; false when it did not within the limit.
template <typename Condition>
bool runUntil(Condition done, int limitMs = kWaitLimitMs)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The notebook of the idle cases: the notes only, no program around them.
std::unique_ptr<QTemporaryDir> idleDirectory;
// The notebook of the other cases, started when first needed so that it does not run
// during the idle ones.
std::unique_ptr<StartedNotebook> notebook;

StartedNotebook &startedNotebook()
{
    if (!notebook)
        notebook = std::make_unique<StartedNotebook>(allNotes());
    return *notebook;
}

// The event loop left alone; the CPU time it used is the iteration's time.
void idleLoop(benchmark::State &state, bool watching)
{
    for (auto _ : state) {
        std::unique_ptr<NotebookWatcher> watcher;
        if (watching) {
            watcher = std::make_unique<NotebookWatcher>(QDir(idleDirectory->path()));
            watcher->setShownNotes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        }
        const double start = processCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(processCpuSeconds() - start);
    }
}

void BM_IdleWithoutWatcher(benchmark::State &state)
{
    idleLoop(state, false);
}

void BM_IdleWithWatcher(benchmark::State &state)
{
    idleLoop(state, true);
}

BENCHMARK(BM_IdleWithoutWatcher)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWithWatcher)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OutsideWriteShows(benchmark::State &state)
{
    StartedNotebook &started = startedNotebook();
    const Cell *cell = started.page(1)->cell(kWatchedNote);
    int version = 0;
    for (auto _ : state) {
        const QString text = QStringLiteral("outside version %1").arg(++version);
        replaceNote(started.directory(), kWatchedNote, text.toLatin1() + "\r\n");
        QElapsedTimer shown;
        shown.start();
        if (!runUntil([&] { return cell->toPlainText() == text; })) {
            state.SkipWithError("the cell did not show the outside write");
            return;
        }
        state.SetIterationTime(double(shown.nsecsElapsed()) / 1e9);
    }
    if (!started.prompts().informed.isEmpty())
        state.SkipWithError(qPrintable(started.prompts().informed.first()));
}

BENCHMARK(BM_OutsideWriteShows)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// Time from the last of the 16105 files landing to every shown cell showing its new text.
// The counters say how many reports the watcher made meanwhile and how many times the
// shown cells were refilled.
void BM_BurstOfAllNotes(benchmark::State &state)
{
    StartedNotebook &started = startedNotebook();
    started.page(1)->openChild(2); // level 2 shows note 2 and notes 13 .. 23
    QCoreApplication::processEvents();
    QList<const Cell *> shownCells;
    int refills = 0;
    int reports = 0;
    for (int level = 1; level <= 2; ++level) {
        for (int number = 1; number <= kCells; ++number) {
            const Cell *cell = started.page(level)->cell(number);
            shownCells << cell;
            QObject::connect(cell, &QPlainTextEdit::textChanged, &started.notebook(), [&refills] { ++refills; });
        }
    }
    QObject::connect(&started.notebook().watcher(), &NotebookWatcher::changed, &started.notebook(),
                     [&reports] { ++reports; });

    int round = 0;
    for (auto _ : state) {
        ++round;
        refills = 0;
        reports = 0;
        const QByteArray suffix = QByteArray(" in burst ") + QByteArray::number(round);
        // Written by another thread, as by a sync engine, while the program's event loop runs.
        std::atomic<bool> written = false;
        std::thread writer([&] {
            for (int id = 1; id <= kLastNote; ++id)
                replaceNote(started.directory(), id, "note " + QByteArray::number(id) + suffix + "\r\n");
            written = true;
        });
        runUntil([&] { return written.load(); }, 600000);
        writer.join();
        QElapsedTimer settled;
        settled.start();
        const bool allShown = runUntil([&] {
            for (const Cell *cell : std::as_const(shownCells))
                if (!cell->toPlainText().endsWith(QString::fromLatin1(suffix)))
                    return false;
            return true;
        });
        state.SetIterationTime(double(settled.nsecsElapsed()) / 1e9);
        if (!allShown) {
            state.SkipWithError("the pages did not show the burst");
            return;
        }
        // Late reports of the burst, if any, are counted too.
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    state.counters["reports"] = reports;
    state.counters["shown_cells"] = shownCells.size();
    state.counters["cell_refills"] = refills;
}

BENCHMARK(BM_BurstOfAllNotes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void printFigure(const char *label, std::optional<double> milliseconds, const char *verdict)
{
    if (!milliseconds)
        std::printf("%-46s   n/a\n", label);
    else
        std::printf("%-46s %8.2f ms  %s\n", label, *milliseconds, verdict);
}

} // namespace

int main(int argc, char **argv)
{
    if (!startBenchmarks(argc, argv))
        return 1;
    QApplication app(argc, argv);
    idleDirectory = std::make_unique<QTemporaryDir>();
    for (int id : allNotes())
        writeNote(QDir(idleDirectory->path()), id);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    notebook.reset();
    idleDirectory.reset();

    const std::optional<double> idleBare = reporter.milliseconds("BM_IdleWithoutWatcher");
    const std::optional<double> idleWatching = reporter.milliseconds("BM_IdleWithWatcher");
    const std::optional<double> shows = reporter.milliseconds("BM_OutsideWriteShows");
    std::printf("\n");
    printFigure("idle CPU over 10 s, without the watcher", idleBare, "");
    printFigure("idle CPU over 10 s, with the watcher", idleWatching, "");
    if (idleBare && idleWatching)
        printFigure("  watcher's share", *idleWatching - *idleBare, "(target: 0 within measurement error)");
    printFigure("outside write to the cell showing it", shows,
                !shows ? "" : *shows < kShowTargetMs ? "(target < 250 ms: met)" : "(target < 250 ms: NOT met)");
    std::printf("burst of all notes: see reports, shown_cells and cell_refills above "
                "(target: each shown cell refilled once)\n");
    benchmark::Shutdown();
    return 0;
}
