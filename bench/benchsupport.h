#pragma once

// What the notebook benchmarks share: notes on disk, a Prompts that never blocks, a
// notebook started on its own directory, and a reporter that keeps the figures for the
// ratios printed at the end.

#include <prompts.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvorw {
class Notebook;
class PageWindow;
} // namespace talvorw

namespace talvorw::bench {

// Without a display unless the caller chose a platform.
void useOffscreenPlatformUnlessSet();

// useOffscreenPlatformUnlessSet, then Google Benchmark's own options taken from the
// command line; false (with a message) for an argument it does not know.
bool startBenchmarks(int &argc, char **argv);

// The level-1 page's menus as the floor program reads them (--menus=FILE): one menu a
// line, its caption and its entries' captions TAB-separated.
QByteArray floorMenus();

// The value of `--name=value` on the command line (`name` given as "--name="), if given.
std::optional<QString> option(int argc, char **argv, const char *name);

// The text of note `id`: three short lines, the usual kind of note.
QString noteText(int id);

// noteText(id) in Shift_JIS as note `id`'s file. A benchmark without its notes means
// nothing, so a failed write ends the program.
void writeNote(const QDir &directory, int id);

// Records what the notebook would tell or ask, so that a failing read shows up in the
// figures instead of waiting on a modal box. Every question is answered No.
class RecordingPrompts : public Prompts {
public:
    QStringList informed;
    QStringList asked;

    void inform(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &text) override;
};

// Every note id, 1 .. 16105: a full notebook.
std::vector<int> allNotes();

// A notebook on its own directory holding the notes `ids`, started as the program
// starts: loaded, level 1 shown and exposed.
class StartedNotebook {
public:
    explicit StartedNotebook(const std::vector<int> &ids);
    ~StartedNotebook();

    Notebook &notebook() const { return *m_notebook; }
    PageWindow *page(int level) const;
    QDir directory() const { return QDir(m_dir.path()); }
    const RecordingPrompts &prompts() const { return *m_prompts; }

private:
    QTemporaryDir m_dir;
    RecordingPrompts *m_prompts = nullptr;
    std::unique_ptr<Notebook> m_notebook;
};

// The usual console table, plus each benchmark's real time per iteration in
// milliseconds (the median when repeated), by benchmark name.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    FigureReporter();

    void ReportRuns(const std::vector<Run> &runs) override;

    std::optional<double> milliseconds(const std::string &name) const;

private:
    std::map<std::string, double> m_milliseconds;
};

// "label  1.23  (target <= 1.3: met)", without the verdict for a ratio that is only
// there to explain another; says so when a figure is missing.
void printRatio(const char *label, std::optional<double> top, std::optional<double> bottom,
                std::optional<double> target = std::nullopt);

// "label  1.23 ms  (under 16.7 ms: yes)": whether a figure fits in one frame at 60 Hz.
void printFrameCheck(const char *label, std::optional<double> milliseconds);

// The middle of the figures; of an even count, the mean of the two middle ones.
double median(std::vector<double> values);

} // namespace talvorw::bench
