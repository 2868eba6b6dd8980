// What the history costs and holds:
// - leaving an edited cell with the history on against off (the own save keeps a version
//   at most every five minutes, so most leaves only ask whether one is due), and the
//   rare leave that does keep one;
// - listing one note's versions in a history of 16105 notes with 20 versions each;
// - the history's size against the notebook's after a simulated month of edits, and how
//   many versions the retention keeps of a note edited every ten minutes for 90 days.
// The history lives in a temporary data home, never the user's.

#include "benchsupport.h"

#include <cell.h>
#include <notebook.h>
#include <notehistory.h>
#include <pagewindow.h>
#include <retention.h>
#include <textcodec.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace talvorw;
using namespace talvorw::bench;

namespace {

constexpr int kCell = 5;
constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kDayMs = 24 * 60 * kMinuteMs;

std::vector<int> levelOneNotes()
{
    std::vector<int> ids;
    for (int id = 1; id <= 12; ++id)
        ids.push_back(id);
    return ids;
}

// Types a new text into the cell and leaves it, as the user does, the same way each turn.
void leaveEditedCell(benchmark::State &state, bool withHistory, bool versionEveryTime)
{
    StartedNotebook started(levelOneNotes());
    if (!withHistory)
        started.notebook().stopKeepingHistory();
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (NoteHistory *history = started.notebook().history())
        history->setClock([&now] { return now; });
    PageWindow *page = started.page(1);
    Cell *cell = page->cell(kCell);
    const QString texts[] = {QStringLiteral("書き換えた本文\n二行目"), QStringLiteral("もう一度書き換えた本文")};
    int turn = 0;
    for (auto _ : state) {
        cell->setPlainText(texts[turn ^= 1]);
        cell->document()->setModified(true);
        if (versionEveryTime)
            now += NoteHistory::kOwnSaveIntervalMs;
        if (!page->leaveCell(kCell)) {
            state.SkipWithError("the save failed");
            break;
        }
    }
}

void BM_LeaveEditedCellHistoryOff(benchmark::State &state)
{
    leaveEditedCell(state, false, false);
}
void BM_LeaveEditedCellHistoryOn(benchmark::State &state)
{
    leaveEditedCell(state, true, false);
}
void BM_LeaveEditedCellKeepingAVersion(benchmark::State &state)
{
    leaveEditedCell(state, true, true);
}

// 16105 notes with 20 versions each. Versions share their bytes among a hundred texts:
// listing reads a note's list, never the bytes, and so the fixture stays small on disk.
struct FullHistory {
    QTemporaryDir notebook;
    // In memory where there is /dev/shm: building the full history writes 322,100 lists,
    // each synced to disk on a real file system, which would take many minutes. The
    // listing reads from the page cache either way.
    QTemporaryDir root{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/talvorw-bench-XXXXXX")
                                                                  : QDir::tempPath() + QStringLiteral("/talvorw-bench-XXXXXX")};
    std::unique_ptr<NoteHistory> history;

    FullHistory()
    {
        history = std::make_unique<NoteHistory>(notebook.path(), root.path());
        qint64 now = QDateTime::currentMSecsSinceEpoch() - 20 * kDayMs;
        history->setClock([&now] { return now; });
        for (int version = 0; version < 20; ++version) {
            for (int id = 1; id <= kLastNote; ++id) {
                const QByteArray bytes = encodeText(noteText((id + version) % 100), TextEncoding::ShiftJis);
                // A note's next version differs from its last, so each one counts.
                if (history->keep(id, bytes + QByteArray::number(version), ChangeCause::OwnSave).error) {
                    std::fprintf(stderr, "bench_history: cannot build the history\n");
                    std::exit(1);
                }
            }
            now += kDayMs;
        }
        history->setClock([] { return QDateTime::currentMSecsSinceEpoch(); });
    }
};

std::unique_ptr<FullHistory> fullHistory;

void BM_ListVersions(benchmark::State &state)
{
    int note = 1;
    for (auto _ : state) {
        note = note % kLastNote + 1; // a different note each time, not one the system cached
        std::vector<NoteVersion> versions = fullHistory->history->versions(note);
        if (versions.size() != 20) {
            state.SkipWithError("a note without its 20 versions");
            break;
        }
        benchmark::DoNotOptimize(versions);
    }
}

BENCHMARK(BM_LeaveEditedCellHistoryOff)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LeaveEditedCellHistoryOn)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LeaveEditedCellKeepingAVersion)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ListVersions)->Unit(benchmark::kMicrosecond)->UseRealTime();

qint64 directorySize(const QString &path)
{
    qint64 size = 0;
    for (QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        size += it.fileInfo().size();
    }
    return size;
}

// A month in the life of a 2000-note notebook: each day the user edits 60 notes, each in
// a few sittings over the day with several saves each, and a sync brings 10 notes
// changed elsewhere. The history keeps versions as the program would and prunes daily.
void simulateMonth()
{
    QTemporaryDir notebook;
    NoteHistory history(notebook.path());
    qint64 now = QDateTime::currentMSecsSinceEpoch() - 30 * kDayMs;
    history.setClock([&now] { return now; });
    const NoteStore &store = history.store();
    constexpr int kNotes = 2000;
    for (int id = 1; id <= kNotes; ++id)
        writeNote(QDir(notebook.path()), id);
    QRandomGenerator random(2026);
    int kept = 0;
    for (int day = 0; day < 30; ++day) {
        const qint64 dayStart = now;
        for (int edit = 0; edit < 60; ++edit) {
            const int id = 1 + int(random.bounded(kNotes));
            now = dayStart + qint64(random.bounded(14 * 60)) * kMinuteMs;
            for (int sitting = 0; sitting < 3; ++sitting) {
                for (int save = 0; save < 4; ++save) {
                    now += 2 * kMinuteMs;
                    if (history.ownSaveDue(id) && !history.keepBeforeChange(id, ChangeCause::OwnSave).error)
                        ++kept;
                    store.saveNote(id, noteText(id) + QStringLiteral("\r\n追記 %1-%2-%3").arg(day).arg(sitting).arg(save));
                }
                now += 40 * kMinuteMs;
            }
        }
        for (int change = 0; change < 10; ++change) {
            const int id = 1 + int(random.bounded(kNotes));
            if (!history.keepBeforeChange(id, ChangeCause::OutsideChange).error)
                ++kept;
            store.saveNote(id, noteText(id) + QStringLiteral("\r\nほかの機械で %1").arg(day));
        }
        now = dayStart + kDayMs;
        history.prune();
    }
    const qint64 notes = directorySize(notebook.path());
    const qint64 historyBytes = history.sizeOnDisk();
    std::printf("simulated month, %d notes: %d versions kept, history %.1f KiB, notebook %.1f KiB, "
                "history / notebook %.2f\n",
                kNotes, kept, historyBytes / 1024.0, notes / 1024.0, double(historyBytes) / double(notes));
}

// A note saved every ten minutes for 90 days (with a version each time): what stays.
void retentionAfterNinetyDays()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::vector<qint64> times;
    for (qint64 t = now; t > now - 90 * kDayMs; t -= 10 * kMinuteMs)
        times.push_back(t);
    const std::vector<bool> keep = retainedVersions(times, now);
    std::printf("a note with a version every 10 minutes for 90 days: %zu versions, %td kept\n", times.size(),
                std::count(keep.begin(), keep.end(), true));
}

} // namespace

int main(int argc, char **argv)
{
    if (!startBenchmarks(argc, argv))
        return 1;
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QApplication app(argc, argv);
    std::printf("building a history of 16105 notes x 20 versions...\n");
    fullHistory = std::make_unique<FullHistory>();
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fullHistory.reset();

    std::printf("\n");
    printRatio("leave an edited cell, history on / off", reporter.milliseconds("BM_LeaveEditedCellHistoryOn"),
               reporter.milliseconds("BM_LeaveEditedCellHistoryOff"), 1.2);
    printRatio("leave an edited cell keeping a version / history off",
               reporter.milliseconds("BM_LeaveEditedCellKeepingAVersion"),
               reporter.milliseconds("BM_LeaveEditedCellHistoryOff"));
    if (const std::optional<double> list = reporter.milliseconds("BM_ListVersions"))
        std::printf("list one note's versions among 16105 x 20: %.3f ms (under 10 ms: %s)\n", *list,
                    *list < 10 ? "yes" : "no");
    simulateMonth();
    retentionAfterNinetyDays();
    benchmark::Shutdown();
    return 0;
}
