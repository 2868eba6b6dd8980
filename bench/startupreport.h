#pragma once

// What a start measured by bench_startup reports, shared by the notebook's start and the
// floor program: once the window is exposed, the CPU time used since the process began
// (so the dynamic loader's work counts) and the resident memory once what the first show
// queued has run. The elapsed time is taken by the parent, from the start of the child
// to this report, the same way for every case.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>
#include <QWindow>

#include <sys/resource.h>

#include <cstdio>

namespace talvorw::bench {

// VmRSS of this process, or of another one's /proc/<pid>/status.
inline qint64 residentKb(const QString &statusFile = QStringLiteral("/proc/self/status"))
{
    // A /proc file has no size, so it is read whole rather than line by line up to atEnd().
    QFile status(statusFile);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline long long cpuMicrosecondsSinceStart()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec
           + usage.ru_stime.tv_usec;
}

// Waits for `window` to be exposed, then prints "CPU-µs resident-kB" on stdout; the exit
// status for main.
inline int reportWhenExposed(QWidget *window)
{
    constexpr int kExposeTimeoutMs = 10000;
    // A busy loop rather than QTest::qWaitForWindowExposed, which sleeps 10 ms between its
    // checks and would round every start up to that step.
    QElapsedTimer waited;
    waited.start();
    while (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        if (waited.hasExpired(kExposeTimeoutMs)) {
            std::fprintf(stderr, "the window was not exposed within %d ms\n", kExposeTimeoutMs);
            return 1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    const long long cpu = cpuMicrosecondsSinceStart();
    std::printf("%lld ", cpu);
    std::fflush(stdout); // the parent's clock stops at the first byte
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::printf("%lld\n", static_cast<long long>(residentKb()));
    std::fflush(stdout);
    return 0;
}

} // namespace talvorw::bench
