#include "terminalenvironment.h"

#include <notebookinstance.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw;

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

// The program without a display, as from a terminal. Asynchronous, so that a test can
// answer as the running program meanwhile.
Run runProgram(const QStringList &arguments, const QString &workingDirectory)
{
    QProcess process;
    process.setProcessEnvironment(terminalEnvironment());
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(TALVORW_PROGRAM), arguments);
    Run run;
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 60000)
        || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QByteArray kPlan = "旅行\n  持ち物\n  予約\n";

} // namespace

class TestCliImport : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_work; // where the user stands, with plan.txt

private Q_SLOTS:
    void initTestCase()
    {
        writeFile(m_work.filePath(QStringLiteral("plan.txt")), kPlan);
        QVERIFY(QDir(m_work.path()).mkdir(QStringLiteral("full")));
        writeFile(m_work.filePath(QStringLiteral("full/1.txt")), "title\r\n");
    }

    // Bad requests end with status 2 and say why; nothing is written.
    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown format") << QStringList{"--import", "docx", "plan.txt", "--into", "2", "full"}
                                        << "unknown import format \"docx\"; use one of: markdown, html, opml, text";
        QTest::newRow("no file") << QStringList{"--import", "text", "--into", "2"}
                                 << "--import needs the FILE to read, then at most one notebook directory";
        QTest::newRow("no place") << QStringList{"--import", "text", "plan.txt", "full"}
                                  << "--import needs --into NOTE, the empty place to fill";
        QTest::newRow("place not a number") << QStringList{"--import", "text", "plan.txt", "--into", "two", "full"}
                                            << "--into needs a note number, not \"two\"";
        QTest::newRow("into alone") << QStringList{"--into", "2", "full"} << "--into and --dry-run go with --import";
        QTest::newRow("place taken") << QStringList{"--import", "text", "plan.txt", "--into", "1", "full"}
                                     << "note 1 has a file; import into an empty place";
        QTest::newRow("no such note") << QStringList{"--import", "text", "plan.txt", "--into", "16106", "full"}
                                      << "there is no note 16106: notes are 1..16105";
        QTest::newRow("missing file") << QStringList{"--import", "opml", "none.opml", "--into", "2", "full"}
                                      << "none.opml: No such file or directory";
        QTest::newRow("not the format") << QStringList{"--import", "opml", "plan.txt", "--into", "2", "full"}
                                        << "plan.txt: line 1: ";
        QTest::newRow("no directory") << QStringList{"--import", "text", "plan.txt", "--into", "2", "nowhere"}
                                      << "nowhere: no such directory";
    }

    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = runProgram(arguments, m_work.path());
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFile::exists(m_work.filePath(QStringLiteral("full/2.txt"))));
    }

    // --dry-run prints the preview and writes nothing; without it, the notes are written
    // and the same lines printed.
    void dryRunThenImport()
    {
        QTemporaryDir notebook;
        const QStringList arguments{"--import", "text", "plan.txt", "--into", "5", notebook.path()};
        const QString preview = "plan.txt: 3 item(s) into note 5\nnotes written: 3 (5 .. 47)\nitems folded: 0\n";
        const Run dry = runProgram(arguments + QStringList{"--dry-run"}, m_work.path());
        QCOMPARE(dry.status, 0);
        QCOMPARE(dry.out, preview);
        QVERIFY(QDir(notebook.path()).isEmpty());

        const Run run = runProgram(arguments, m_work.path());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, preview);
        QCOMPARE(QDir(notebook.path()).entryList(QDir::Files), (QStringList{"46.txt", "47.txt", "5.txt"}));
        QFile five(QDir(notebook.path()).filePath(QStringLiteral("5.txt")));
        QVERIFY(five.open(QIODevice::ReadOnly));
        QCOMPARE(five.readAll(), QByteArray("\x97\xb7\x8d\x73\r\n"));
    }

    // With the notebook open in a program, the command is handed to it and it writes.
    void handedToTheRunningProgram()
    {
        QTemporaryDir notebook;
        NotebookInstance running(notebook.path());
        QCOMPARE(running.claim(), NotebookInstance::Claim::Owner);
        QByteArray received;
        running.setCommandHandler([&received](const QByteArray &command) {
            received = command;
            return QByteArray("ok");
        });
        const Run run = runProgram({"--import", "text", "plan.txt", "--into", "5", notebook.path()}, m_work.path());
        QCOMPARE(run.status, 0);
        QCOMPARE(received, "import\ttext\t5\t" + m_work.filePath(QStringLiteral("plan.txt")).toUtf8());
        QVERIFY(QDir(notebook.path()).isEmpty()); // the running program writes, not the command

        running.setCommandHandler([](const QByteArray &) { return QByteArray("refused busy saving"); });
        const Run refused = runProgram({"--import", "text", "plan.txt", "--into", "5", notebook.path()}, m_work.path());
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("talvorw: busy saving")), qPrintable(refused.err));
    }
};

QTEST_GUILESS_MAIN(TestCliImport)
#include "test_cli_import.moc"
