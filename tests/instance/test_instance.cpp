#include <notebookinstance.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <vector>

using namespace talvorw;

// Real processes against one another: the probe claims a notebook the way the program
// does; the last test runs the program itself twice.
class TestInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // The probes inherit it, and lockPath() here must agree with theirs.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void init()
    {
        m_notebooks = std::make_unique<QTemporaryDir>();
        QVERIFY(m_notebooks->isValid());
        QVERIFY(QDir(m_notebooks->path()).mkpath(QStringLiteral("a/inner")));
        QVERIFY(QDir(m_notebooks->path()).mkpath(QStringLiteral("b")));
        QVERIFY(QFile::link(notebook(QStringLiteral("a")), notebook(QStringLiteral("link"))));
    }

    void cleanup()
    {
        for (const auto &process : m_processes) {
            process->kill();
            process->waitForFinished();
        }
        m_processes.clear();
    }

    void secondStartHandsOver_data()
    {
        QTest::addColumn<QString>("secondSpelling");
        QTest::newRow("same path") << QStringLiteral("a");
        QTest::newRow("through a symbolic link") << QStringLiteral("link");
        QTest::newRow("with a detour") << QStringLiteral("a/inner/../");
    }

    void secondStartHandsOver()
    {
        QFETCH(QString, secondSpelling);
        QProcess *owner = startProbe(notebook(QStringLiteral("a")));
        QVERIFY(waitForLine(owner, "owner"));

        QProcess *second = startProbe(notebook(secondSpelling));
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(second->readAllStandardOutput(), QByteArray("handed-over\n"));
        QVERIFY(waitForLine(owner, "raised"));
        QCOMPARE(owner->state(), QProcess::Running);
        // Nothing for a sync engine to copy: the notebook folder holds only what it held.
        QCOMPARE(QDir(notebook(QStringLiteral("a"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"inner"});
    }

    void differentNotebooksRunSideBySide()
    {
        QProcess *first = startProbe(notebook(QStringLiteral("a")));
        QProcess *second = startProbe(notebook(QStringLiteral("b")));
        QVERIFY(waitForLine(first, "owner"));
        QVERIFY(waitForLine(second, "owner"));
        QVERIFY(NotebookInstance::lockPath(notebook(QStringLiteral("a")))
                != NotebookInstance::lockPath(notebook(QStringLiteral("b"))));
    }

    // SIGKILL leaves the lock file and the socket behind.
    void killedOwnerDoesNotBlock()
    {
        QProcess *killed = startProbe(notebook(QStringLiteral("a")));
        QVERIFY(waitForLine(killed, "owner"));
        killed->kill();
        QVERIFY(killed->waitForFinished());
        QVERIFY(QFileInfo::exists(NotebookInstance::lockPath(notebook(QStringLiteral("a")))));

        QProcess *next = startProbe(notebook(QStringLiteral("a")));
        QVERIFY(waitForLine(next, "owner"));
        QProcess *third = startProbe(notebook(QStringLiteral("a")));
        QVERIFY(third->waitForFinished(10000));
        QCOMPARE(third->readAllStandardOutput(), QByteArray("handed-over\n"));
    }

    // A runtime folder that is not the user's own with mode 0700 (none at all, one open to
    // others, one another user made first) is not used: the lock and the socket go to a
    // private folder in the state folder, and one program per notebook still holds.
    void runtimeFolderMustBePrivate_data()
    {
        QTest::addColumn<QString>("runtime"); // "unset", "open" or "foreign"
        QTest::newRow("no XDG_RUNTIME_DIR") << QStringLiteral("unset");
        QTest::newRow("folder open to others") << QStringLiteral("open");
        QTest::newRow("another user's folder") << QStringLiteral("foreign");
    }
    void runtimeFolderMustBePrivate()
    {
        QFETCH(QString, runtime);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(folder));
        if (runtime == QLatin1String("open")) {
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        } else if (runtime == QLatin1String("foreign")) {
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
            if (::geteuid() != 0 || ::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0)
                QSKIP("giving a folder to another user needs root");
        }
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedState = qgetenv("XDG_STATE_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
            qputenv("XDG_STATE_HOME", savedState);
        });
        if (runtime == QLatin1String("unset"))
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));

        const QString privateFolder = home.filePath(QStringLiteral("state/talvorw/run"));
        QVERIFY2(NotebookInstance::lockPath(notebook(QStringLiteral("a"))).startsWith(privateFolder + u'/'),
                 qPrintable(NotebookInstance::lockPath(notebook(QStringLiteral("a")))));
        QFileInfo made(privateFolder);
        QCOMPARE(int(made.permissions() & 0x0077), 0); // nothing for the group nor others
        QProcess *first = startProbe(notebook(QStringLiteral("a")));
        QVERIFY(waitForLine(first, "owner"));
        QProcess *second = startProbe(notebook(QStringLiteral("a")));
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->readAllStandardOutput(), QByteArray("handed-over\n"));
        QVERIFY(QDir(folder).isEmpty());
    }

    void programStartedTwice()
    {
        const QString dir = notebook(QStringLiteral("a"));
        QProcess *first = startProgram(TALVORW_PROGRAM, {dir});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(NotebookInstance::serverName(dir)), 10000);

        QProcess *second = startProgram(TALVORW_PROGRAM, {notebook(QStringLiteral("link"))});
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
    }

    // A holder that is alive but answers nothing (stopped, hung): the notebook is not
    // opened a second time beside it, and the start says why and fails.
    void programFacingAHungHolder()
    {
        const QString dir = notebook(QStringLiteral("a"));
        QProcess *hung = startProbe(dir);
        QVERIFY(waitForLine(hung, "owner"));
        QCOMPARE(::kill(pid_t(hung->processId()), SIGSTOP), 0);

        QProcess *second = startProgram(TALVORW_PROGRAM, {dir});
        const bool ended = second->waitForFinished(20000);
        ::kill(pid_t(hung->processId()), SIGCONT);
        QVERIFY2(ended, "the second start opened the notebook");
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        QVERIFY(second->readAllStandardError().contains("does not answer"));
    }

private:
    QString notebook(const QString &name) const { return m_notebooks->filePath(name); }

    QProcess *startProbe(const QString &dir) { return startProgram(PROBE_PROGRAM, {dir}); }

    QProcess *startProgram(const QString &program, const QStringList &arguments)
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess *process = m_processes.back().get();
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(program, arguments);
        return process;
    }

    static bool waitForLine(QProcess *process, const QByteArray &line)
    {
        QByteArray seen;
        while (process->waitForReadyRead(10000)) {
            seen += process->readAllStandardOutput();
            if (seen.split('\n').contains(line))
                return true;
        }
        qWarning("waited for \"%s\", got \"%s\"", line.constData(), seen.constData());
        return false;
    }

    QTemporaryDir m_runtime;
    std::unique_ptr<QTemporaryDir> m_notebooks;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

QTEST_GUILESS_MAIN(TestInstance)
#include "test_instance.moc"
