// Reshaping a full notebook (16105 notes): two notes trade places with everything below
// them, for subtrees of 1, 12, 133 and 1464 notes (a level-4 note, a level-3 note with
// its children, a level-2 note with two levels below, a level-1 child with all three),
// each swap writing and removing its journal with its fsyncs. Once as the moves library
// does it, once as the pages do it (saving first, then every open page refilled and the
// focus placed). The cost should grow with the moved subtrees, not with the notebook.
// The journal lives beside the notebook's temporary directory, on the same filesystem.
// The library runs once without and once with a history keeping every replaced note (the
// pages always keep one), so the history's share of a move shows.

#include "benchsupport.h"

#include <notebook.h>
#include <notebookmover.h>
#include <notehistory.h>
#include <pagewindow.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>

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

void swapLibrary(benchmark::State &state, SubtreePair pair, bool withHistory)
{
    moves::NotebookMover mover(notebook->directory().path());
    QTemporaryDir historyRoot;
    NoteHistory history(notebook->directory().path(), historyRoot.path());
    if (withHistory)
        mover.setHistory(&history);
    for (auto _ : state) {
        const moves::MoveOutcome outcome = mover.swap(pair.first, pair.second);
        if (!outcome.succeeded()) {
            state.SkipWithError(qPrintable(outcome.reason()));
            return;
        }
    }
    state.counters["files"] = 2.0 * pair.notes;
}

void swapPages(benchmark::State &state, SubtreePair pair)
{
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

std::string nameOf(const char *kind, int notes)
{
    return std::string("Swap") + kind + "_" + std::to_string(notes);
}

void registerSwaps()
{
    for (const SubtreePair &pair : kPairs) {
        benchmark::RegisterBenchmark(nameOf("Library", pair.notes).c_str(), swapLibrary, pair, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(nameOf("LibraryWithHistory", pair.notes).c_str(), swapLibrary, pair, true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(nameOf("Pages", pair.notes).c_str(), swapPages, pair)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (!startBenchmarks(argc, argv))
        return 1;
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QApplication app(argc, argv);
    notebook = std::make_unique<StartedNotebook>(allNotes());
    registerSwaps();
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    notebook.reset();

    std::printf("\n");
    for (const char *kind : {"Library", "Pages"}) {
        for (const SubtreePair &pair : kPairs) {
            const std::optional<double> ms = reporter.milliseconds(nameOf(kind, pair.notes));
            std::printf("%-8s swap of two subtrees of %4d notes: %s ms\n", kind, pair.notes,
                        ms ? qPrintable(QString::number(*ms, 'f', 2)) : "missing");
        }
        printRatio((std::string(kind) + ": 1464 notes / 133 notes").c_str(),
                   reporter.milliseconds(nameOf(kind, 1464)), reporter.milliseconds(nameOf(kind, 133)));
        printRatio((std::string(kind) + ": 133 notes / 12 notes").c_str(), reporter.milliseconds(nameOf(kind, 133)),
                   reporter.milliseconds(nameOf(kind, 12)));
    }
    std::printf("targets: level-2 subtrees (1464 notes each) with the pages <= 200 ms; a level-4 note < 5 ms\n");
    benchmark::Shutdown();
    return 0;
}
