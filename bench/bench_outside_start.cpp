// The program's start as the user has it, watched from outside its process: the built
// `talvorw NOTEBOOK_DIR`, which loads its window module (talvorw-window.so) and with it
// Qt's GUI libraries, until level 1 is on the screen with its notes, and the resident
// memory it then holds. bench_startup starts the notebook inside a program that already
// links the pages; here every library and module the program loads counts.
//
//   bench_outside_start [--rounds=N]   (15 rounds unless told)
//
// The cases, one start each per round and in turn, so that a change in the machine's load
// hits them alike (one round before the measured ones is not counted: it fills the page
// cache and lets the first start write what a notebook's first start writes):
// - the program on a notebook of the twelve notes level 1 shows;
// - the program on a full notebook, 16105 short Shift_JIS notes;
// - the same with a history of 90 days of use;
// - the floor: startup_floor showing the same twelve notes in twelve text boxes under the
//   level-1 page's Japanese menus, with Qt's Japanese translation, at the page's size.
//
// Both sides report their first paint through TALVORW_REPORT_FIRST_PAINT (see
// firstpaint.h), here the pipe at /dev/fd/3. The start time is the moment of
// CLOCK_MONOTONIC here, just before the child is spawned; the end is the CLOCK_MONOTONIC
// time the child puts in its line, not the time the line is read here: on a busy machine
// this process may be woken late, and that delay is no part of the child's start. The
// clock is the same in every process of the machine. The resident memory (VmRSS) is read
// from /proc/<pid>/status as soon as the line arrives; the child's CPU time comes with the
// line. Then the child is ended with SIGTERM, as a shutdown would.
//
// Both sides run on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise; for a
// real X server: QT_QPA_PLATFORM=xcb xvfb-run -a bench_outside_start.
// The children's data, state and configuration folders are the benchmark's own.

#include "benchsupport.h"
#include "startupreport.h"

#include <firstpaint.h>
#include <notehistory.h>
#include <notestore.h>
#include <pagespec.h>
#include <textcodec.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char **environ;

using namespace talvorw;
using namespace talvorw::bench;

namespace {

constexpr int kDefaultRounds = 15;
constexpr int kReportTimeoutMs = 60000;
constexpr int kReportFd = 3;
constexpr qint64 kDayMs = qint64(24) * 60 * 60 * 1000;

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_outside_start: %s\n", qPrintable(why));
    std::exit(1);
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

QString makeNotebook(const QString &path, int notes)
{
    if (!QDir().mkpath(path))
        fail(QStringLiteral("cannot make %1").arg(path));
    for (int id = 1; id <= notes; ++id)
        writeNote(QDir(path), id);
    return path;
}

// Ninety days of use as the history has kept them: each day sixty notes edited in three
// sittings (a version before each), ten changed by a sync elsewhere. Pruned once at the
// end, as the running program would have pruned it day by day, so that the measured
// starts find nothing due.
void keepNinetyDays(const QString &notebook)
{
    NoteHistory history(notebook);
    qint64 now = QDateTime::currentMSecsSinceEpoch() - 90 * kDayMs;
    history.setClock([&now] { return now; });
    QRandomGenerator random(90);
    const auto notesOfTheDay = [&random](int count) {
        QSet<int> notes;
        while (notes.size() < count)
            notes.insert(1 + int(random.bounded(kLastNote)));
        return notes;
    };
    for (int day = 0; day < 90; ++day) {
        const qint64 dayStart = now;
        const QSet<int> edited = notesOfTheDay(60);
        for (int sitting = 0; sitting < 3; ++sitting) {
            std::vector<NoteHistory::NoteBytes> versions;
            for (int id : edited) {
                const QString text = noteText(id) + QStringLiteral("\r\n追記 %1-%2").arg(day).arg(sitting);
                versions.push_back({id, encodeText(text, TextEncoding::ShiftJis)});
            }
            now += 3 * 60 * 60 * 1000;
            if (history.keepAll(versions, ChangeCause::OwnSave).error)
                fail(QStringLiteral("cannot build the history"));
        }
        std::vector<NoteHistory::NoteBytes> synced;
        for (int id : notesOfTheDay(10))
            synced.push_back({id, encodeText(noteText(id) + QStringLiteral("\r\nほかの機械で %1").arg(day),
                                             TextEncoding::ShiftJis)});
        if (history.keepAll(synced, ChangeCause::OutsideChange).error)
            fail(QStringLiteral("cannot build the history"));
        now = dayStart + kDayMs;
    }
    history.setClock([] { return QDateTime::currentMSecsSinceEpoch(); });
    const PruneReport pruned = history.prune();
    std::printf("90-day history: %.1f MiB after pruning (%d versions pruned)\n", pruned.bytesAfter / 1048576.0,
                pruned.versionsRemoved);
}

// The floor's menus file: the level-1 page's menus (floorMenus()).
QString writeMenusFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(floorMenus()) < 0)
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return path;
}

struct Start {
    double milliseconds = 0;
    double cpuMilliseconds = 0;
    double residentMiB = 0;
};

struct Case {
    const char *label;
    QByteArray program;
    QList<QByteArray> arguments;
    QByteArray errorLog; // the child's stderr, shown when a start fails
    std::vector<Start> starts;
};

// The first line of `fd` within the timeout; empty when the child ended or took too long.
QByteArray readReport(int fd)
{
    QByteArray line;
    const qint64 deadline = monotonicNs() + qint64(kReportTimeoutMs) * 1000000;
    while (!line.endsWith('\n')) {
        pollfd waiting{fd, POLLIN, 0};
        const int leftMs = int(std::max<qint64>(0, (deadline - monotonicNs()) / 1000000));
        if (poll(&waiting, 1, leftMs) <= 0)
            return {};
        char buffer[128];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return {};
        line.append(buffer, got);
    }
    return line;
}

void endChild(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

Start startOnce(const Case &startCase)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        fail(QStringLiteral("no pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, startCase.errorLog.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char *> argv{const_cast<char *>(startCase.program.constData())};
    for (const QByteArray &argument : startCase.arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const qint64 started = monotonicNs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(report[1]); // so that the child's end shows as the end of the pipe
    if (spawned != 0)
        fail(QStringLiteral("cannot start %1: %2").arg(QString::fromLocal8Bit(argv[0]),
                                                       QString::fromLocal8Bit(std::strerror(spawned))));
    const QByteArray line = readReport(report[0]);
    const qint64 residentKb = talvorw::bench::residentKb(QStringLiteral("/proc/%1/status").arg(pid));
    close(report[0]);
    endChild(pid);

    const QList<QByteArray> fields = line.simplified().split(' ');
    bool timeOk = false;
    bool cpuOk = false;
    const qint64 painted = fields.value(0).toLongLong(&timeOk);
    const qint64 cpuMicroseconds = fields.value(1).toLongLong(&cpuOk);
    if (!timeOk || !cpuOk || residentKb < 0) {
        QFile log(QString::fromLocal8Bit(startCase.errorLog));
        log.open(QIODevice::ReadOnly);
        fail(QStringLiteral("the %1 start reported no first paint\n%2")
                 .arg(QLatin1String(startCase.label), QString::fromLocal8Bit(log.readAll())));
    }
    return {(painted - started) / 1e6, cpuMicroseconds / 1e3, residentKb / 1024.0};
}

std::vector<double> figure(const Case &startCase, double Start::*member)
{
    std::vector<double> values;
    for (const Start &start : startCase.starts)
        values.push_back(start.*member);
    return values;
}

void printRow(const Case &startCase)
{
    const std::vector<double> ms = figure(startCase, &Start::milliseconds);
    const auto [least, most] = std::minmax_element(ms.begin(), ms.end());
    std::printf("%-28s %8.1f (%6.1f .. %6.1f) %9.1f %13.1f\n", startCase.label, median(ms), *least, *most,
                median(figure(startCase, &Start::cpuMilliseconds)), median(figure(startCase, &Start::residentMiB)));
}

void printRatios(const Case &program, const Case &floor)
{
    const std::string name = program.label;
    for (const auto &[what, member] : {std::pair{"time", &Start::milliseconds},
                                       std::pair{"CPU", &Start::cpuMilliseconds},
                                       std::pair{"memory", &Start::residentMiB}}) {
        const std::string label = std::string(what) + " " + name + " / floor";
        printRatio(label.c_str(), median(figure(program, member)), median(figure(floor, member)));
    }
    // On an otherwise idle machine the floor's starts were seen to fall into two groups some
    // 15 ms apart, its median landing in either from one run to the next: the fastest start
    // of each side is the steadier comparison.
    const std::vector<double> programMs = figure(program, &Start::milliseconds);
    const std::vector<double> floorMs = figure(floor, &Start::milliseconds);
    const std::string label = "fastest time " + name + " / floor";
    printRatio(label.c_str(), *std::min_element(programMs.begin(), programMs.end()),
               *std::min_element(floorMs.begin(), floorMs.end()));
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = option(argc, argv, "--rounds=").value_or(QString::number(kDefaultRounds)).toInt();
    if (rounds < 1)
        fail(QStringLiteral("--rounds wants a positive number"));
    useOffscreenPlatformUnlessSet();
    QCoreApplication app(argc, argv);

    // In memory where there is /dev/shm: the history is written with a flush per batch,
    // and the starts read from the page cache either way.
    const QString tmp = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir root(tmp + QStringLiteral("/talvorw-outside-start-XXXXXX"));
    if (!root.isValid())
        fail(QStringLiteral("cannot make a temporary directory: %1").arg(root.errorString()));
    for (const char *variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
        const QString home = root.filePath(QString::fromLatin1(variable).toLower());
        QDir().mkpath(home);
        qputenv(variable, QFile::encodeName(home));
    }
    qputenv(FirstPaintReport::kVariable, QByteArray("/dev/fd/") + QByteArray::number(kReportFd));

    std::printf("writing the notebooks and the history...\n");
    const QString twelve = makeNotebook(root.filePath(QStringLiteral("twelve")), kCells);
    const QString full = makeNotebook(root.filePath(QStringLiteral("full")), kLastNote);
    const QString historied = makeNotebook(root.filePath(QStringLiteral("historied")), kLastNote);
    keepNinetyDays(historied);

    const QByteArray program = QByteArrayLiteral(TALVORW_PROGRAM);
    const QRect client = pageSpec(1).clientTwips;
    const auto errorLog = [&root](const char *name) { return QFile::encodeName(root.filePath(QLatin1String(name))); };
    std::vector<Case> cases{
        {"talvorw, 12 notes", program, {QFile::encodeName(twelve)}, errorLog("twelve.log"), {}},
        {"floor, Japanese Qt", QByteArrayLiteral(STARTUP_FLOOR_PROGRAM),
         {"--width=" + QByteArray::number(client.width()), "--height=" + QByteArray::number(client.height()),
          "--notes=" + QFile::encodeName(twelve),
          "--menus=" + QFile::encodeName(writeMenusFile(root.filePath(QStringLiteral("menus.txt")))),
          "--japanese-qt"},
         errorLog("floor.log"), {}},
        {"talvorw, 16105 notes", program, {QFile::encodeName(full)}, errorLog("full.log"), {}},
        {"talvorw, 16105 + 90 days", program, {QFile::encodeName(historied)}, errorLog("historied.log"), {}},
    };

    const QString loadBefore = loadAverage();
    for (Case &startCase : cases)
        startOnce(startCase); // not counted
    for (int round = 0; round < rounds; ++round)
        for (Case &startCase : cases)
            startCase.starts.push_back(startOnce(startCase));
    const QString loadAfter = loadAverage();

    std::printf("\nplatform %s, %d rounds, load average %s before, %s after\n", qgetenv("QT_QPA_PLATFORM").constData(),
                rounds, qPrintable(loadBefore), qPrintable(loadAfter));
    std::printf("medians                      first paint ms (least .. most)   CPU ms  resident MiB\n");
    for (const Case &startCase : cases)
        printRow(startCase);
    std::printf("\n");
    const Case &floor = cases[1];
    for (const Case *startCase : {&cases[0], &cases[2], &cases[3]})
        printRatios(*startCase, floor);
    return 0;
}
