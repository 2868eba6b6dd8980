#include "servingreport.h"

#include <QList>
#include <cstdio>
#include <unistd.h>

void printServingReport(const QByteArray &report)
{
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    for (const QByteArray &line : report.split('\n')) {
        if (line.isEmpty())
            continue;
        // The report's own lines start with a word; the code's lines with a block or a space.
        const bool codeLine = !(line.front() >= 'a' && line.front() <= 'z');
        if (codeLine && terminal)
            std::printf("\033[30;107m%s\033[0m\n", line.constData());
        else
            std::printf("%s\n", line.constData());
    }
    std::fflush(stdout);
}
