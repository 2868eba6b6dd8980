#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

// curl with `arguments`, its standard output once it ends. This thread's events run
// meanwhile: a server in this process (the notebook's) answers on it. A curl that has not
// ended within `waitSeconds` is killed, and `exitCode` (when given) is -1 then.
inline QByteArray runCurl(const QStringList &arguments, int *exitCode = nullptr, int waitSeconds = 40)
{
    QProcess curl;
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&curl, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    curl.start(QStringLiteral("curl"), arguments);
    QTimer::singleShot(waitSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    if (exitCode)
        *exitCode = curl.state() == QProcess::NotRunning ? curl.exitCode() : -1;
    if (curl.state() != QProcess::NotRunning) {
        curl.kill();
        curl.waitForFinished();
    }
    return curl.readAllStandardOutput();
}
