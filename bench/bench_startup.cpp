// How long the notebook takes from its process start to its first shown, filled
// level-1 page, and how much memory it then holds, against the floor: a program of its
// own (startup_floor, built with this one) that links Qt Widgets only and shows one main
// window of the page's size with twelve empty text boxes. A third case, the floor
// showing what the level-1 page shows (the notes' texts and the level-1 menu bar in
// Japanese), tells how much of the difference is the price of showing Japanese text at
// all (a CJK font found by fallback, loaded and shaped with) rather than the notebook's
// own; it is the one the notebook has to meet.
//
// A QApplication can be made once per process, so every start is a fresh child: the
// notebook's start is this program run again with --case=notebook, the floors are the
// floor program. Each child prints, once its window is exposed, the CPU time it has used
// since its process began and its resident memory; the elapsed time runs here, from
// starting the child to its first output, so the loading of each side's libraries counts
// in all three figures. The CPU time is less at the mercy of other work on the machine
// than the elapsed time. The ratios use the medians.
//
// The starts are repeated here rather than by Google Benchmark, which runs all
// repetitions of one case before the next: alternating the cases keeps a change in the
// machine's load from showing up as a difference between them.
//
// On a virtual machine whose CPUs do not run alike, pin the run to one of them
// (taskset -c 1 bench_startup); the children inherit it.

#include "benchsupport.h"
#include "startupreport.h"

#include <notebook.h>
#include <pagespec.h>
#include <qttranslation.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace talvorw;
using namespace talvorw::bench;

namespace {

constexpr int kStarts = 15;
constexpr int kChildTimeoutMs = 60000;

// The child that starts the notebook as the program does.
int runNotebookStart(const QString &directory, int &argc, char **argv)
{
    QApplication app(argc, argv);
    auto recording = std::make_unique<RecordingPrompts>();
    RecordingPrompts *prompts = recording.get();
    installQtJapanese(app); // as the program starts
    Notebook notebook(std::move(recording), nullptr, directory);
    notebook.load();
    const int status = reportWhenExposed(notebook.page(1));
    if (!prompts->informed.isEmpty()) {
        std::fprintf(stderr, "the notebook reported: %s\n", qPrintable(prompts->informed.join(u'\n')));
        return 1;
    }
    return status;
}

// A directory of its own for the files the children read.
QString temporaryPath(const char *what)
{
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary directory: %s\n", qPrintable(dir.errorString()));
        std::exit(1);
    }
    return dir.filePath(QLatin1String(what));
}

// The notebook the children start on: the twelve notes of the level-1 page.
QString makeNotebook()
{
    const QString path = temporaryPath("notebook");
    QDir().mkpath(path);
    for (int id = 1; id <= kCells; ++id)
        writeNote(QDir(path), id);
    return path + u'/';
}

// The floor's menus file: the level-1 page's menus (floorMenus()).
QString makeMenusFile()
{
    const QString path = temporaryPath("menus.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(floorMenus()) < 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        std::exit(1);
    }
    return path;
}

// One case's figures from all its starts.
struct Figures {
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
    std::vector<double> residentMiB;
};

struct Case {
    const char *label;
    QString program;
    QStringList arguments;
    Figures figures;
};

void startChild(Case &startCase)
{
    QProcess child;
    QElapsedTimer elapsed;
    elapsed.start();
    child.start(startCase.program, startCase.arguments);
    const bool reported = child.waitForReadyRead(kChildTimeoutMs);
    const double milliseconds = elapsed.nsecsElapsed() / 1e6;
    if (!reported || !child.waitForFinished(kChildTimeoutMs) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        std::fprintf(stderr, "the %s start failed: %s\n%s", startCase.label, qPrintable(child.errorString()),
                     child.readAllStandardError().constData());
        std::exit(1);
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    std::array<double, 2> values{};
    for (size_t i = 0; i < values.size(); ++i) {
        bool ok = false;
        values[i] = fields.value(qsizetype(i)).toDouble(&ok);
        if (!ok || values[i] < 0) {
            std::fprintf(stderr, "the %s start printed no figures\n", startCase.label);
            std::exit(1);
        }
    }
    startCase.figures.milliseconds.push_back(milliseconds);
    startCase.figures.cpuMilliseconds.push_back(values[0] / 1e3);
    startCase.figures.residentMiB.push_back(values[1] / 1024);
}

void printRow(const Case &startCase)
{
    const Figures &figures = startCase.figures;
    const auto [least, most] = std::minmax_element(figures.milliseconds.begin(), figures.milliseconds.end());
    std::printf("%-18s %8.1f (%5.1f .. %5.1f) %9.1f %13.1f\n", startCase.label, median(figures.milliseconds), *least,
                *most, median(figures.cpuMilliseconds), median(figures.residentMiB));
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatformUnlessSet();
    if (option(argc, argv, "--case=") == QLatin1String("notebook"))
        return runNotebookStart(option(argc, argv, "--dir=").value_or(QStringLiteral("./")), argc, argv);

    QCoreApplication app(argc, argv); // for QProcess and this program's own path
    const QString notebookDir = makeNotebook();
    const QRect client = pageSpec(1).clientTwips;
    const QStringList floorSize{QStringLiteral("--width=%1").arg(client.width()),
                                QStringLiteral("--height=%1").arg(client.height())};
    Case notebook{"notebook", QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--case=notebook"), QStringLiteral("--dir=") + notebookDir}, {}};
    Case floor{"floor", QStringLiteral(STARTUP_FLOOR_PROGRAM), floorSize, {}};
    Case floorWithContent{"floor with content", QStringLiteral(STARTUP_FLOOR_PROGRAM),
                          floorSize + QStringList{QStringLiteral("--notes=") + notebookDir,
                                                  QStringLiteral("--menus=") + makeMenusFile()},
                          {}};

    // Interleaved, so that a change in the machine's load hits all cases alike.
    for (int i = 0; i < kStarts; ++i) {
        for (Case *startCase : {&notebook, &floor, &floorWithContent})
            startChild(*startCase);
    }

    std::printf("medians of %d starts   startup ms (least .. most)    CPU ms  resident MiB\n", kStarts);
    for (const Case *startCase : {&notebook, &floor, &floorWithContent})
        printRow(*startCase);
    std::printf("\n");
    const Figures &n = notebook.figures;
    printRatio("startup notebook / floor", median(n.milliseconds), median(floor.figures.milliseconds));
    printRatio("resident memory notebook / floor", median(n.residentMiB), median(floor.figures.residentMiB));
    printRatio("CPU notebook / floor", median(n.cpuMilliseconds), median(floor.figures.cpuMilliseconds));
    // The floor that shows what the page shows is the one to meet.
    const Figures &content = floorWithContent.figures;
    printRatio("startup notebook / floor with content", median(n.milliseconds), median(content.milliseconds), 1.05);
    printRatio("CPU notebook / floor with content", median(n.cpuMilliseconds), median(content.cpuMilliseconds));
    printRatio("memory notebook / floor with content", median(n.residentMiB), median(content.residentMiB), 1.10);
    return 0;
}
