#pragma once

#include "terminalenvironment.h"

#include <QProcess>
#include <QStringList>
#include <QtTest>

// What a run of the program printed and how it ended; status -1 when it did not end by
// itself within a minute.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// The program without a display, as from a terminal. Asynchronous, so that a test can
// answer as the running program meanwhile.
inline Run runProgram(const QStringList &arguments, const QString &workingDirectory,
                      const QString &program = QStringLiteral(TALVORW_PROGRAM))
{
    QProcess process;
    process.setProcessEnvironment(terminalEnvironment());
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    Run run;
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 60000)
        || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
