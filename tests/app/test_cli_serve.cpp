/*
 * Starts the real program as a child process, each test with a fresh notebook folder and a free
 * port, and checks what it serves. The expected address is built from the chosen port and looked
 * for in the program's printed report, and curl then asks that address for a status code. start()
 * keeps its processes in m_processes, so cleanup() ends them even when a check fails halfway. Runs
 * that end by themselves go through runProgram and are judged by exit status and text.
 */
#include "programrun.h"

#include <curlrun.h>
#include <notebookinstance.h>
#include <plainfiles.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace talvorw;
using namespace plainfiles;

namespace {

// A port nothing listens on now, from the system.
int freePort()
{
    // The address keeps port 0, so bind has the system pick a free port, and getsockname reads
    // back which one it was. The socket is closed before returning, because the served program has
    // to bind the same port itself.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The HTTP status curl got for `url`, as text ("401").
QString statusOf(const QString &url)
{
    // The body goes to /dev/null and -w prints just the status code. -k accepts a certificate that
    // no authority has signed. When no HTTP answer arrives curl prints 000, which
    // servesUntilStopped relies on.
    return QString::fromLatin1(runCurl({QStringLiteral("-sk"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                        QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("--max-time"),
                                        QStringLiteral("10"), url},
                                       nullptr, 20));
}

// The folder's files by name and bytes.
QMap<QString, QByteArray> contentsOf(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        contents.insert(name, readFile(QDir(folder).filePath(name)));
    return contents;
}

} // namespace

// The serving command against the real program, with curl as the phone on loopback.
class TestCliServe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row, so no test sees notes changed by another. Notes 1
    // and 2 exist and 3 does not, which the swap of 2 and 3 depends on.
    void init()
    {
        m_notebook = std::make_unique<QTemporaryDir>();
        QVERIFY(writeFile(path(QStringLiteral("1.txt")), "plan\r\n"));
        QVERIFY(writeFile(path(QStringLiteral("2.txt")), "two\r\n"));
        m_port = freePort();
    }

    void cleanup()
    {
        // Waiting after the kill makes sure the process has gone before the next init() replaces
        // the notebook folder it was using.
        for (const auto &process : m_processes) {
            process->kill();
            process->waitForFinished();
        }
        m_processes.clear();
    }

    // It prints where to reach it and how to pair, serves until told to stop, holds the
    // notebook meanwhile (a start of the windows or a swap is told why not, and nothing
    // changes), and ends cleanly, leaving the notebook to the next program.
    void servesUntilStopped()
    {
        QProcess *serving = startServing({QStringLiteral("--listen"), QStringLiteral("127.0.0.1")});
        const QString report = readReport(serving);
        const QString origin = QStringLiteral("https://127.0.0.1:%1/").arg(m_port);
        QVERIFY2(report.contains(QStringLiteral("serving ") + origin + u'\n'), qPrintable(report));
        // Thirty-one pairs with a colon and one without make 32 pairs, 95 characters in all. The
        // multiline option lets ^ and $ match at the ends of a line inside the report.
        QVERIFY2(QRegularExpression(QStringLiteral("^fingerprint ([0-9A-F]{2}:){31}[0-9A-F]{2}$"),
                                    QRegularExpression::MultilineOption)
                     .match(report)
                     .hasMatch(),
                 qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("pair ") + origin + QStringLiteral("pair#")));
        QCOMPARE(statusOf(origin + QStringLiteral("api/page/1")), QStringLiteral("401"));
        QCOMPARE(statusOf(origin + QStringLiteral("pair")), QStringLiteral("200"));

        // Taken before the two refused commands, so that the comparison after them shows that
        // neither touched a note.
        const QMap<QString, QByteArray> before = contentsOf(m_notebook->path());
        const Run windows = runProgram({m_notebook->path()}, QDir::tempPath());
        QCOMPARE(windows.status, 1);
        QVERIFY2(windows.err.contains(QStringLiteral("served to phones")), qPrintable(windows.err));
        const Run swap = runProgram({QStringLiteral("--swap"), QStringLiteral("2"), QStringLiteral("3"), m_notebook->path()},
                                    QDir::tempPath());
        QCOMPARE(swap.status, 2);
        QVERIFY2(swap.err.contains(QStringLiteral("served to phones")), qPrintable(swap.err));
        QCOMPARE(contentsOf(m_notebook->path()), before);

        // SIGTERM lets the program end by itself. The kill() in cleanup() could not show a clean
        // exit, as a process ended that way does not count as a normal exit.
        QCOMPARE(::kill(pid_t(serving->processId()), SIGTERM), 0);
        QVERIFY(serving->waitForFinished(10000));
        QCOMPARE(serving->exitStatus(), QProcess::NormalExit);
        QCOMPARE(serving->exitCode(), 0);
        QCOMPARE(statusOf(origin + QStringLiteral("pair")), QStringLiteral("000"));
        // The same swap that was refused with 2 now succeeds, which shows that the hold on the
        // notebook ended with the serving program. Note 3 did not exist, so 3.txt can only come
        // from this swap.
        QCOMPARE(runProgram({QStringLiteral("--swap"), QStringLiteral("2"), QStringLiteral("3"), m_notebook->path()},
                            QDir::tempPath())
                     .status,
                 0);
        QVERIFY(QFile::exists(path(QStringLiteral("3.txt"))));
    }

    // What cannot be served is refused before anything listens.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("plain HTTP beyond loopback")
            << QStringList{QStringLiteral("--plain-http"), QStringLiteral("--listen"), QStringLiteral("0.0.0.0")}
            << QStringLiteral("loopback");
        QTest::newRow("a certificate without its key")
            << QStringList{QStringLiteral("--cert"), QStringLiteral("/etc/hostname")} << QStringLiteral("--cert and --key");
        QTest::newRow("port zero") << QStringList{QStringLiteral("--port"), QStringLiteral("0")} << QStringLiteral("--port");
        // The largest port is 65535. Cut to 16 bits, 70000 would turn into 4464 and look valid, so
        // this row catches a number narrowed before its range is checked.
        QTest::newRow("port past the last")
            << QStringList{QStringLiteral("--port"), QStringLiteral("70000")} << QStringLiteral("--port");
        // Both options are given, so the check that they come together is passed and the refusal
        // has to come from the files themselves.
        QTest::newRow("a certificate that is none")
            << QStringList{QStringLiteral("--cert"), QStringLiteral("/etc/hostname"), QStringLiteral("--key"),
                           QStringLiteral("/etc/hostname")}
            << QStringLiteral("cannot serve");
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const Run run =
            runProgram(QStringList{QStringLiteral("--serve")} + arguments + QStringList{m_notebook->path()}, QDir::tempPath());
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
    }

    // Plain HTTP on loopback, for a reverse proxy that does the TLS in front.
    void plainHttpOnLoopback()
    {
        QProcess *serving = startServing(
            {QStringLiteral("--plain-http"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1")});
        const QString report = readReport(serving);
        const QString origin = QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
        QVERIFY2(report.contains(QStringLiteral("serving ") + origin), qPrintable(report));
        QCOMPARE(statusOf(origin + QStringLiteral("api/page/1")), QStringLiteral("401"));
    }

    // With the program open on the notebook, the command has it serve: one program writes.
    void runningProgramServesInstead()
    {
        QProcess *program = start({m_notebook->path()}, QStringLiteral("offscreen"));
        QByteArray answer;
        // The serve command must not come before the open program answers, or there would be
        // nobody to hand it to. Asking again until it answers covers the start-up time, up to 30
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(NotebookInstance::sendCommand(m_notebook->path(), "hello", &answer)
                                     == NotebookInstance::Delivery::Answered,
                                 30000);
        const Run run = runProgram({QStringLiteral("--serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("--port"), QString::number(m_port), m_notebook->path()},
                                   QDir::tempPath());
        // Status 0 without a signal sent means that the command handed the work over and ended;
        // the address it prints is then served by the open program.
        QCOMPARE(run.status, 0);
        const QString origin = QStringLiteral("https://127.0.0.1:%1/").arg(m_port);
        QVERIFY2(run.out.contains(QStringLiteral("serving ") + origin), qPrintable(run.out + run.err));
        QVERIFY(run.out.contains(QStringLiteral("pair ") + origin + QStringLiteral("pair#")));
        QCOMPARE(statusOf(origin + QStringLiteral("api/page/1")), QStringLiteral("401"));
        QCOMPARE(program->state(), QProcess::Running);
    }

private:
    QString path(const QString &name) const { return QDir(m_notebook->path()).filePath(name); }

    // Returns without waiting for the process to be ready, so callers wait on its output or on an
    // answer. The pointer stays valid until cleanup(), because m_processes owns the object and
    // growing the vector moves only the owner.
    QProcess *start(const QStringList &arguments, const QString &platform = {})
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess *process = m_processes.back().get();
        QProcessEnvironment environment = terminalEnvironment();
        if (!platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(TALVORW_PROGRAM), arguments);
        return process;
    }

    QProcess *startServing(const QStringList &arguments)
    {
        return start(QStringList{QStringLiteral("--serve"), QStringLiteral("--port"), QString::number(m_port)} + arguments
                     + QStringList{m_notebook->path()});
    }

    // The report up to its pairing line.
    static QString readReport(QProcess *serving)
    {
        QString seen;
        // Output comes in pieces, so it is gathered until the pairing line has begun. The loop
        // also ends when the process exits or stays silent for 30 seconds; the text so far is then
        // returned for the caller to check.
        while (!seen.contains(QStringLiteral("\npair ")) && serving->waitForReadyRead(30000))
            seen += QString::fromUtf8(serving->readAllStandardOutput());
        if (!seen.contains(QStringLiteral("\npair ")))
            qWarning("no report: %s / %s", qPrintable(seen), serving->readAllStandardError().constData());
        return seen;
    }

    std::unique_ptr<QTemporaryDir> m_notebook;
    int m_port = 0;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

QTEST_GUILESS_MAIN(TestCliServe)
#include "test_cli_serve.moc"
