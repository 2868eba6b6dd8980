// How long opening a child of the level-1 page takes (save the cell, mark it, fill the
// level-2 page with the child's note and its eleven children, show and repaint it) on a
// full notebook of 16105 notes, compared with a notebook that holds only the notes those
// pages show. An open must not slow down with the size of the notebook, and should fit
// in one frame at 60 Hz.

#include "benchsupport.h"

#include <notebook.h>
#include <notestore.h>
#include <pagewindow.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace talvorw;
using namespace talvorw::bench;

namespace {


// Children of the level-1 page are opened in turn, so every open refills the page below.
constexpr int kFirstChild = 2;

// What the opened pages show: the level-1 page and, for each of its children, that
// child with its own eleven children (notes 1 to 133).
std::vector<int> shownNotes()
{
    std::vector<int> ids;
    for (int id = 1; id <= kCells; ++id)
        ids.push_back(id);
    for (int child = kFirstChild; child <= kCells; ++child)
        for (int k = 0; k < kCells - 1; ++k)
            ids.push_back(NoteStore::firstChild(child) + k);
    return ids;
}

std::vector<int> allNotes()
{
    std::vector<int> ids;
    for (int id = 1; id <= kLastNote; ++id)
        ids.push_back(id);
    return ids;
}

// A notebook on its own directory, started as the program starts.
class StartedNotebook {
public:
    explicit StartedNotebook(const std::vector<int> &ids)
    {
        if (!m_dir.isValid()) {
            std::fprintf(stderr, "cannot make a temporary directory: %s\n", qPrintable(m_dir.errorString()));
            std::exit(1);
        }
        const QDir directory(m_dir.path());
        for (int id : ids)
            writeNote(directory, id);
        auto prompts = std::make_unique<RecordingPrompts>();
        m_prompts = prompts.get();
        m_notebook = std::make_unique<Notebook>(std::move(prompts), nullptr, m_dir.path());
        m_notebook->load();
        while (!page(1)->windowHandle() || !page(1)->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    PageWindow *page(int level) const { return m_notebook->page(level); }
    const RecordingPrompts &prompts() const { return *m_prompts; }

private:
    QTemporaryDir m_dir;
    RecordingPrompts *m_prompts = nullptr;
    std::unique_ptr<Notebook> m_notebook;
};

// Made after the QApplication and removed before it.
struct Notebooks {
    StartedNotebook full{allNotes()};
    StartedNotebook small{shownNotes()};
};

std::unique_ptr<Notebooks> notebooks;

void openChildren(benchmark::State &state, StartedNotebook &notebook)
{
    PageWindow *top = notebook.page(1);
    int cellNumber = kFirstChild;
    for (auto _ : state) {
        top->openChild(cellNumber);
        QCoreApplication::processEvents(QEventLoop::AllEvents); // the repaint the open queued
        cellNumber = cellNumber == kCells ? kFirstChild : cellNumber + 1;
    }
    if (!notebook.prompts().informed.isEmpty())
        state.SkipWithError(qPrintable(notebook.prompts().informed.first()));
    else if (!notebook.page(2)->isVisible())
        state.SkipWithError("the level-2 page is not shown");
}

void BM_OpenChildFull(benchmark::State &state)
{
    openChildren(state, notebooks->full);
}

void BM_OpenChildSmall(benchmark::State &state)
{
    openChildren(state, notebooks->small);
}

BENCHMARK(BM_OpenChildFull)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OpenChildSmall)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatformUnlessSet();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication app(argc, argv);
    notebooks = std::make_unique<Notebooks>();
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    notebooks.reset();

    const std::optional<double> full = reporter.milliseconds("BM_OpenChildFull");
    const std::optional<double> small = reporter.milliseconds("BM_OpenChildSmall");
    std::printf("\n");
    printFrameCheck("open a child, full notebook", full);
    printFrameCheck("open a child, shown notes only", small);
    printRatio("full / shown notes only", full, small, 1.5);
    benchmark::Shutdown();
    return 0;
}
