// Reshaping a full notebook (16105 notes): two notes trade places with everything below
// them, for subtrees of 1, 12, 133 and 1464 notes (a level-4 note, a level-3 note with
// its children, a level-2 note with two levels below, a level-1 child with all three),
// each swap writing and removing its journal with its fsyncs. Once as the moves library
// does it, once as the pages do it (saving first, then every open page refilled and the
// focus placed). The cost should grow with the moved subtrees, not with the notebook.
// The journal lives beside the notebook's temporary directory, on the same filesystem.

#include "benchsupport.h"

#include <notebook.h>
#include <notebookmover.h>
#include <pagewindow.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace talvorw;
using namespace talvorw::bench;

namespace {

struct SubtreePair {
    int first;
    int second;
    int notes; // in each subtree
};

// Swapped back and forth: a swap is its own inverse, so every iteration moves the same files.
constexpr SubtreePair kPairs[] = {{1465, 1466, 1}, {134, 135, 12}, {13, 14, 133}, {2, 3, 1464}};

std::unique_ptr<StartedNotebook> notebook;

void BM_SwapLibrary(benchmark::State &state)
{
    const SubtreePair pair = kPairs[state.range(0)];
    moves::NotebookMover mover(notebook->directory().path());
    for (auto _ : state) {
        const moves::MoveOutcome outcome = mover.swap(pair.first, pair.second);
        if (!outcome.succeeded()) {
            state.SkipWithError(qPrintable(outcome.reason()));
            return;
        }
    }
    state.counters["files"] = 2.0 * pair.notes;
}

void BM_SwapPages(benchmark::State &state)
{
    const SubtreePair pair = kPairs[state.range(0)];
    // The level-1 page and the level-2 page of note 2 are open, as a user moving notes has them.
    notebook->page(1)->openChild(2);
    for (auto _ : state) {
        if (!notebook->notebook().swapNotes(pair.first, pair.second, notebook->page(1)).succeeded()) {
            state.SkipWithError(qPrintable(notebook->prompts().informed.value(0)));
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents); // the repaints the refill queued
    }
    state.counters["files"] = 2.0 * pair.notes;
}

BENCHMARK(BM_SwapLibrary)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwapPages)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (!startBenchmarks(argc, argv))
        return 1;
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QApplication app(argc, argv);
    notebook = std::make_unique<StartedNotebook>(allNotes());
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    notebook.reset();

    std::printf("\n");
    for (const char *kind : {"Library", "Pages"}) {
        for (int i = 0; i < 4; ++i) {
            const std::string name = std::string("BM_Swap") + kind + "/" + std::to_string(i);
            const std::optional<double> ms = reporter.milliseconds(name);
            std::printf("%-8s swap of two subtrees of %4d notes: %s ms\n", kind, kPairs[i].notes,
                        ms ? qPrintable(QString::number(*ms, 'f', 2)) : "missing");
        }
        const std::string prefix = std::string("BM_Swap") + kind + "/";
        printRatio((std::string(kind) + ": 1464 notes / 133 notes").c_str(), reporter.milliseconds(prefix + "3"),
                   reporter.milliseconds(prefix + "2"));
        printRatio((std::string(kind) + ": 133 notes / 12 notes").c_str(), reporter.milliseconds(prefix + "2"),
                   reporter.milliseconds(prefix + "1"));
    }
    std::printf("targets: level-2 subtrees (1464 notes each) with the pages <= 200 ms; a level-4 note < 5 ms\n");
    benchmark::Shutdown();
    return 0;
}
