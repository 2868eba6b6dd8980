#pragma once

// What a start leaves until the user sees its first page, and the start benchmark's way
// of seeing that moment from outside the process.
//
// Header-only and on Qt alone, so that the benchmark's floor program, which links Qt
// Widgets and nothing else, reports the same way as the program does.

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>

namespace talvorw {

// Runs its function once, after its window's next paint is on the screen.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget *window, std::function<void()> then)
        : QObject(window)
        , m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == parent() && !m_pending) {
            m_pending = true;
            // The window's paint event comes before its children are drawn and the backing
            // store is flushed; both are done, in the same pass, before a zero timer runs.
            QTimer::singleShot(0, this, [this] {
                m_then();
                deleteLater(); // once only: going, it stops watching
            });
        }
        return false;
    }

private:
    std::function<void()> m_then;
    bool m_pending = false;
};

// `then`, once `window` (which shows what it is meant to show) has been painted. Of two
// such functions for one paint, the one given last runs first.
inline void afterFirstPaint(QWidget *window, std::function<void()> then)
{
    new FirstPaintWatch(window, std::move(then));
}

// Opt-in, for the start benchmark that watches the program from outside its process:
// with TALVORW_REPORT_FIRST_PAINT=PATH set, once `window` has been painted and the picture
// is on the screen, one line is appended to PATH (a file, or the pipe the benchmark passes
// as /dev/fd/N):
//
//   CLOCK_MONOTONIC-nanoseconds CPU-microseconds-since-the-process-began
struct FirstPaintReport {
    static constexpr const char *kVariable = "TALVORW_REPORT_FIRST_PAINT";

    // Does nothing when the variable is not set.
    static void watch(QWidget *window)
    {
        const QByteArray path = qgetenv(kVariable);
        if (!path.isEmpty())
            afterFirstPaint(window, [path] { write(path); });
    }

    static void write(const QByteArray &path)
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long long cpuMicroseconds = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL
                                          + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
        char line[64];
        const int length = std::snprintf(line, sizeof line, "%lld %lld\n",
                                         static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                                         cpuMicroseconds);
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, line, size_t(length)) != length)
            std::perror(kVariable);
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace talvorw
