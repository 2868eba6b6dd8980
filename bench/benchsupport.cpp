/*
 * Puts a real notebook on disk for the benchmarks and turns their runs into printed figures. A
 * StartedNotebook writes the notes into its temporary directory, gives the notebook a
 * RecordingPrompts while keeping a plain pointer to it, then loads and pumps events until page 1
 * is exposed. FigureReporter gathers milliseconds while runs are reported; printRatio and
 * printFrameCheck take them as optionals, so a missing benchmark prints n/a. startBenchmarks must
 * run before the application object is constructed, because Qt reads the platform variable then.
 */
#include "benchsupport.h"

#include <notebook.h>
#include <notestore.h>
#include <pagespec.h>
#include <pagewindow.h>
#include <textcodec.h>

#include <QCoreApplication>
#include <QWindow>

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace talvorw::bench {

void useOffscreenPlatformUnlessSet()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QByteArray floorMenus()
{
    QStringList lines;
    for (const MenuSpec &menuSpec : pageSpec(1).menus) {
        // A menu without entries becomes a line with a single field, which startup_floor adds to
        // the menu bar as a plain action.
        QStringList fields{menuSpec.caption};
        for (const MenuEntrySpec &entry : menuSpec.entries)
            fields << entry.caption;
        lines << fields.join(u'\t');
    }
    return lines.join(u'\n').toUtf8();
}

std::optional<QString> option(int argc, char **argv, const char *name)
{
    // `name` carries its own "=", so the rest of the argument is the value: "--menus=a.txt" gives
    // "a.txt", and a bare "--menus=" an empty string rather than nullopt. The first match wins.
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0)
            return QString::fromLocal8Bit(argv[i] + length);
    return std::nullopt;
}

bool startBenchmarks(int &argc, char **argv)
{
    useOffscreenPlatformUnlessSet();
    // Initialize removes the flags it knows from argv, so whatever is left counts as unrecognized.
    // A program's own options have to be taken out of argv before this.
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

QString noteText(int id)
{
    return QStringLiteral("ノート %1 の見出し\r\n二行目の本文、少し長めの文章です。\r\n三行目").arg(id);
}

void writeNote(const QDir &directory, int id)
{
    QFile file(directory.filePath(QString::number(id) + QLatin1String(".txt")));
    const QByteArray bytes = encodeText(noteText(id) + QLatin1String("\r\n"), TextEncoding::ShiftJis);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
        std::exit(1);
    }
}

StartedNotebook::StartedNotebook(const std::vector<int> &ids)
{
    if (!m_dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary directory: %s\n", qPrintable(m_dir.errorString()));
        std::exit(1);
    }
    const QDir directory(m_dir.path());
    for (int id : ids)
        writeNote(directory, id);
    auto prompts = std::make_unique<RecordingPrompts>();
    // Taken before the move below, which leaves `prompts` empty.
    m_prompts = prompts.get();
    m_notebook = std::make_unique<Notebook>(std::move(prompts), nullptr, m_dir.path());
    m_notebook->load();
    // windowHandle() is null until the native window exists, so it is tested before isExposed().
    while (!page(1)->windowHandle() || !page(1)->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Defined here because the header only forward-declares Notebook, and unique_ptr needs the full
// type to delete it. Members go in reverse order, so the notebook is destroyed while its directory
// still exists.
StartedNotebook::~StartedNotebook() = default;

PageWindow *StartedNotebook::page(int level) const
{
    return m_notebook->page(level);
}

std::vector<int> allNotes()
{
    std::vector<int> ids;
    for (int id = 1; id <= kLastNote; ++id)
        ids.push_back(id);
    return ids;
}

void RecordingPrompts::inform(QWidget *, const QString &text)
{
    informed << text;
}

bool RecordingPrompts::confirm(QWidget *, const QString &text)
{
    asked << text;
    return false;
}

FigureReporter::FigureReporter()
    : ConsoleReporter(OO_None)
{
}

void FigureReporter::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    // Aggregates follow the single runs, so a median replaces what those left.
    for (const Run &run : runs) {
        const bool single = run.run_type == Run::RT_Iteration;
        if (run.error_occurred || !(single || run.aggregate_name == "median"))
            continue;
        // The adjusted time is per iteration in the run's own unit, and the multiplier is that
        // unit's count per second: 2500 µs / 1e6 * 1e3 = 2.5 ms. The key leaves out benchmark
        // arguments, so runs of one function with different arguments share an entry and the last
        // one stays.
        m_milliseconds[run.run_name.function_name] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
    }
}

std::optional<double> FigureReporter::milliseconds(const std::string &name) const
{
    const auto found = m_milliseconds.find(name);
    if (found == m_milliseconds.end())
        return std::nullopt;
    return found->second;
}

void printRatio(const char *label, std::optional<double> top, std::optional<double> bottom,
                std::optional<double> target)
{
    // A zero or negative divisor gives no usable ratio and is treated like a missing figure.
    if (!top || !bottom || *bottom <= 0) {
        std::printf("%-38s   n/a  (a benchmark failed or was filtered out)\n", label);
        return;
    }
    const double ratio = *top / *bottom;
    // The verdict uses the unrounded ratio: 1.304 against a target of 1.30 prints as 1.30 and
    // MISSED.
    if (target)
        std::printf("%-38s %5.2f  (target <= %.2f: %s)\n", label, ratio, *target, ratio <= *target ? "met" : "MISSED");
    else
        std::printf("%-38s %5.2f\n", label, ratio);
}

void printFrameCheck(const char *label, std::optional<double> milliseconds)
{
    // About 16.67, printed as 16.7 but compared in full, so 16.68 ms gets NO.
    constexpr double kFrameMs = 1000.0 / 60;
    if (!milliseconds) {
        std::printf("%-38s   n/a\n", label);
        return;
    }
    std::printf("%-38s %5.2f ms  (under %.1f ms: %s)\n", label, *milliseconds, kFrameMs,
                *milliseconds < kFrameMs ? "yes" : "NO");
}

double median(std::vector<double> values)
{
    // Sorts its own copy, so the caller's order is kept. At least one value is required, since
    // middle - 1 would wrap around for none. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace talvorw::bench
