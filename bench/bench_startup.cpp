// How long the notebook takes from the start of the toolkit to its first shown, filled
// level-1 page, and how much memory it then holds, against the least a Qt program needs
// to show one main window with twelve empty text boxes (the floor). A third case, the
// floor showing what the level-1 page shows (the notes' texts and the level-1 menu
// bar), tells how much of the difference is the price of showing Japanese text at all
// (a CJK font found by fallback, loaded and shaped with) rather than the notebook's own.
//
// A QApplication can be made once per process, so every start is a fresh child: this
// program runs itself again with --case=<name>, and the child prints its startup time
// and the CPU time it used (in microseconds) and its resident memory (in kB). The CPU
// time is less at the mercy of other work on the machine than the elapsed time. The
// ratios use the medians.
//
// The starts are repeated here rather than by Google Benchmark, which runs all
// repetitions of one case before the next: alternating the cases keeps a change in the
// machine's load from showing up as a difference between them.
//
// On a virtual machine whose CPUs do not run alike, pin the run to one of them
// (taskset -c 1 bench_startup); the children inherit it.

#include "benchsupport.h"

#include <notebook.h>
#include <pagewindow.h>
#include <qttranslation.h>
#include <twips.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace talvorw;
using namespace talvorw::bench;

namespace {

constexpr int kStarts = 15;
constexpr int kExposeTimeoutMs = 10000;

const char kNotebookCase[] = "notebook";
const char kFloorCase[] = "floor";
const char kFloorWithContentCase[] = "floor-with-content";

// The value of `--name=value` on the command line, if given.
std::optional<QString> option(int argc, char **argv, const char *name)
{
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0)
            return QString::fromLocal8Bit(argv[i] + length);
    return std::nullopt;
}

qint64 residentKb()
{
    // A /proc file has no size, so it is read whole rather than line by line up to atEnd().
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A busy loop rather than QTest::qWaitForWindowExposed, which sleeps 10 ms between its
// checks and would round every start up to that step.
bool waitUntilExposed(QWidget *window)
{
    QElapsedTimer waited;
    waited.start();
    while (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        if (waited.hasExpired(kExposeTimeoutMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// Plain menus with the level-1 page's captions.
void addLevelOneMenus(QMainWindow &window)
{
    for (const MenuSpec &menuSpec : pageSpec(1).menus) {
        if (menuSpec.entries.empty()) {
            window.menuBar()->addAction(menuSpec.caption);
            continue;
        }
        QMenu *menu = window.menuBar()->addMenu(menuSpec.caption);
        for (const MenuEntrySpec &entry : menuSpec.entries)
            menu->addAction(entry.caption);
    }
}

// One main window of the level-1 page's size holding twelve text boxes: empty, or with
// the texts of notes 1 to 12 and the level-1 menus.
std::unique_ptr<QMainWindow> makeFloorWindow(bool withContent)
{
    auto window = std::make_unique<QMainWindow>();
    auto *area = new QWidget(window.get());
    auto *grid = new QGridLayout(area);
    for (int i = 0; i < kCells; ++i) {
        auto *box = new QPlainTextEdit(area);
        if (withContent)
            box->setPlainText(noteText(i + 1));
        grid->addWidget(box, i / 3, i % 3);
    }
    if (withContent)
        addLevelOneMenus(*window);
    window->setCentralWidget(area);
    const QRect client = pageSpec(1).clientTwips;
    const Twips twips = Twips::forWidget(window.get());
    window->resize(twips.toPixels(client.width()), twips.toPixels(client.height()));
    return window;
}

// The child: one start, measured from just before the QApplication.
int runStart(const QString &caseName, const QString &directory, int &argc, char **argv)
{
    const auto started = std::chrono::steady_clock::now();
    const std::clock_t cpuStarted = std::clock();
    QApplication app(argc, argv);

    RecordingPrompts *prompts = nullptr;
    std::unique_ptr<Notebook> notebook;
    std::unique_ptr<QMainWindow> floor;
    QWidget *shown = nullptr;
    if (caseName == QLatin1String(kNotebookCase)) {
        auto recording = std::make_unique<RecordingPrompts>();
        prompts = recording.get();
        installQtJapanese(app); // as the program starts
        notebook = std::make_unique<Notebook>(std::move(recording), nullptr, directory);
        notebook->load();
        shown = notebook->page(1);
    } else if (caseName == QLatin1String(kFloorCase) || caseName == QLatin1String(kFloorWithContentCase)) {
        floor = makeFloorWindow(caseName == QLatin1String(kFloorWithContentCase));
        floor->show();
        shown = floor.get();
    } else {
        std::fprintf(stderr, "unknown case %s\n", qPrintable(caseName));
        return 2;
    }
    if (!waitUntilExposed(shown)) {
        std::fprintf(stderr, "the window was not exposed within %d ms\n", kExposeTimeoutMs);
        return 1;
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const double cpuMicroseconds = double(std::clock() - cpuStarted) * 1e6 / CLOCKS_PER_SEC;

    // Memory once what the first show queued has run.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const qint64 rss = residentKb();

    if (prompts && !prompts->informed.isEmpty()) {
        std::fprintf(stderr, "the notebook reported: %s\n", qPrintable(prompts->informed.join(u'\n')));
        return 1;
    }
    std::printf("%lld %.0f %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()),
                cpuMicroseconds, static_cast<long long>(rss));
    std::fflush(stdout);
    return 0;
}

// The notebook the children start on: the twelve notes of the level-1 page.
const QTemporaryDir &notebookDir()
{
    static const QTemporaryDir dir = [] {
        QTemporaryDir made;
        if (!made.isValid()) {
            std::fprintf(stderr, "cannot make a temporary directory: %s\n", qPrintable(made.errorString()));
            std::exit(1);
        }
        for (int id = 1; id <= kCells; ++id)
            writeNote(made.path() + u'/', id);
        return made;
    }();
    return dir;
}

// One child's figures, or a case's figures from all its starts.
struct Figures {
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
    std::vector<double> residentMiB;
};

void startChild(const char *caseName, Figures &figures)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--case=") + QLatin1String(caseName),
                 QStringLiteral("--dir=") + notebookDir().path() + u'/'});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "the %s start failed: %s\n%s", caseName, qPrintable(child.errorString()),
                     child.readAllStandardError().constData());
        std::exit(1);
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    std::array<double, 3> values{};
    for (size_t i = 0; i < values.size(); ++i) {
        bool ok = false;
        values[i] = fields.value(qsizetype(i)).toDouble(&ok);
        if (!ok || values[i] < 0) {
            std::fprintf(stderr, "the %s start printed no figures\n", caseName);
            std::exit(1);
        }
    }
    figures.milliseconds.push_back(values[0] / 1e3);
    figures.cpuMilliseconds.push_back(values[1] / 1e3);
    figures.residentMiB.push_back(values[2] / 1024);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printRow(const char *label, const Figures &figures)
{
    const auto [least, most] = std::minmax_element(figures.milliseconds.begin(), figures.milliseconds.end());
    std::printf("%-18s %8.1f (%5.1f .. %5.1f) %9.1f %13.1f\n", label, median(figures.milliseconds), *least, *most,
                median(figures.cpuMilliseconds), median(figures.residentMiB));
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatformUnlessSet();
    if (const std::optional<QString> caseName = option(argc, argv, "--case="))
        return runStart(*caseName, option(argc, argv, "--dir=").value_or(QStringLiteral("./")), argc, argv);

    QCoreApplication app(argc, argv); // for QProcess and this program's own path
    notebookDir();

    // Interleaved, so that a change in the machine's load hits all cases alike.
    Figures notebook;
    Figures floor;
    Figures floorWithContent;
    for (int i = 0; i < kStarts; ++i) {
        startChild(kNotebookCase, notebook);
        startChild(kFloorCase, floor);
        startChild(kFloorWithContentCase, floorWithContent);
    }

    std::printf("medians of %d starts   startup ms (least .. most)    CPU ms  resident MiB\n", kStarts);
    printRow("notebook", notebook);
    printRow("floor", floor);
    printRow("floor with content", floorWithContent);
    std::printf("\n");
    printRatio("startup notebook / floor", median(notebook.milliseconds), median(floor.milliseconds));
    printRatio("resident memory notebook / floor", median(notebook.residentMiB), median(floor.residentMiB));
    printRatio("CPU notebook / floor", median(notebook.cpuMilliseconds), median(floor.cpuMilliseconds));
    // The floor that shows what the page shows is the one to meet.
    printRatio("startup notebook / floor with content", median(notebook.milliseconds),
               median(floorWithContent.milliseconds), 1.05);
    printRatio("CPU notebook / floor with content", median(notebook.cpuMilliseconds),
               median(floorWithContent.cpuMilliseconds));
    printRatio("memory notebook / floor with content", median(notebook.residentMiB),
               median(floorWithContent.residentMiB), 1.10);
    return 0;
}
