#include <messageframe.h>
#include <notebookinstance.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace talvorw;

Q_DECLARE_METATYPE(MessageFrameReader::State)

namespace {

// A connection to a notebook's socket, made as any local program could make one.
class RawConnection {
public:
    explicit RawConnection(const QString &socketPath)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socketPath);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_connected = m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return m_connected; }
    // As much of `bytes` as the socket takes now.
    void send(const QByteArray &bytes) { ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }
    // Whether the other end closed the connection within `timeoutMs`.
    bool closedWithin(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            pollfd entry{m_fd, POLLIN, 0};
            if (::poll(&entry, 1, int(deadline.remainingTime())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

} // namespace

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

    // A socket's address holds little more than a hundred bytes; a runtime or state folder
    // deep in a home holds more. A second start still finds the first program.
    void deepRuntimeFolderStillHandsOver()
    {
        QString deep = m_runtime.path();
        while (deep.size() < 150) {
            deep += QStringLiteral("/a-rather-long-folder-name");
            QVERIFY(QDir().mkdir(deep));
            QVERIFY(QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
        const auto restore = qScopeGuard([this] { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path())); });
        QVERIFY(NotebookInstance::serverName(notebook(QStringLiteral("a"))).startsWith(deep));

        QProcess *owner = startProbe(notebook(QStringLiteral("a")));
        QVERIFY(waitForLine(owner, "owner"));
        QProcess *second = startProbe(notebook(QStringLiteral("a")));
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->readAllStandardOutput(), QByteArray("handed-over\n"));
        QVERIFY(waitForLine(owner, "raised"));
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

    // A command on the notebook (a swap, or one only looking whether a program has it)
    // holds the lock for a moment without listening. A start that meets that moment takes
    // the notebook once the lock is free, not only after its whole wait for an answer:
    // by then the command may hold the lock again, and the start would fail.
    void startWaitsOutAMomentaryHolder()
    {
        const QString dir = notebook(QStringLiteral("a"));
        QLockFile command(NotebookInstance::lockPath(dir));
        QVERIFY(command.tryLock(0));
        QProcess *start = startProbe(dir);
        QVERIFY(start->waitForStarted());
        QThread::msleep(1500);
        command.unlock();
        QThread::msleep(2000);
        const bool commandCameBack = command.tryLock(0);
        QVERIFY(waitForLine(start, "owner"));
        QVERIFY(!commandCameBack);
    }

    // A message comes whole however it is cut into pieces; a damaged one is told as soon
    // as its bytes show it, a too long one from its length alone.
    void messageFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<MessageFrameReader::State>("state");
        QTest::addColumn<QByteArray>("message");
        using State = MessageFrameReader::State;
        const QByteArray odd("import\ttext\t5\t/a\nb\t\xff\r\n.txt");
        for (const int piece : {1, 3, 1000}) {
            const QByteArray cut = QByteArray::number(piece) + "-byte pieces";
            QTest::addRow("odd bytes, %s", cut.constData()) << framedMessage(odd) << piece << State::Complete << odd;
            QTest::addRow("empty, %s", cut.constData()) << QByteArray("0\n") << piece << State::Complete << QByteArray();
            QTest::addRow("cut short, %s", cut.constData()) << QByteArray("10\nswap 13 1") << piece << State::Incomplete
                                                             << QByteArray();
            QTest::addRow("bytes after it, %s", cut.constData()) << QByteArray("5\nraise\n") << piece << State::Damaged
                                                                  << QByteArray();
        }
        QTest::newRow("a line without a length") << QByteArray("raise\n") << 1000 << State::Damaged << QByteArray();
        QTest::newRow("no digits") << QByteArray("\nraise") << 1000 << State::Damaged << QByteArray();
        QTest::newRow("longer than taken") << QByteArray("65537\n") << 1 << State::Damaged << QByteArray();
        QTest::newRow("endless digits") << QByteArray(40, '0') << 1 << State::Damaged << QByteArray();
    }
    void messageFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, pieceSize);
        QFETCH(MessageFrameReader::State, state);
        QFETCH(QByteArray, message);
        MessageFrameReader reader(64 * 1024);
        for (qsizetype i = 0; i < bytes.size(); i += pieceSize)
            reader.add(bytes.constData() + i, qMin<qsizetype>(pieceSize, bytes.size() - i));
        QCOMPARE(reader.state(), state);
        if (state == MessageFrameReader::State::Complete)
            QCOMPARE(reader.message(), message);
    }

    // Connections that never say anything (a stuck or hostile program, hundreds of them)
    // neither use up the owner's descriptors nor shut out a later start.
    void idleConnectionsLeaveTheOwnerReachable()
    {
        const QString dir = notebook(QStringLiteral("a"));
        QProcess *owner = startProbe(dir, 64);
        QVERIFY(waitForLine(owner, "owner"));
        std::vector<std::unique_ptr<RawConnection>> idle;
        for (int i = 0; i < 300; ++i) {
            idle.push_back(std::make_unique<RawConnection>(NotebookInstance::serverName(dir)));
            if (!idle.back()->connected())
                QThread::msleep(5); // the queue is full for a moment
        }
        QProcess *second = startProbe(dir);
        QVERIFY(second->waitForFinished(30000));
        QCOMPARE(second->readAllStandardOutput(), QByteArray("handed-over\n"));
        QVERIFY(waitForLine(owner, "raised"));
    }

    // What is no request, or none that comes whole, is closed; the owner goes on answering.
    void unfinishedRequestsAreClosed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("a length without its end") << QByteArray("12");
        QTest::newRow("a request cut short") << QByteArray("10\nswap 13 1");
        QTest::newRow("a line that never ends") << QByteArray(1 << 20, 'x');
        QTest::newRow("a length past any request") << QByteArray("4000000000\n");
    }
    void unfinishedRequestsAreClosed()
    {
        QFETCH(QByteArray, bytes);
        const QString dir = notebook(QStringLiteral("a"));
        QProcess *owner = startProbe(dir);
        QVERIFY(waitForLine(owner, "owner"));
        RawConnection connection(NotebookInstance::serverName(dir));
        QVERIFY(connection.connected());
        connection.send(bytes);
        QVERIFY(connection.closedWithin(60000));
        QProcess *second = startProbe(dir);
        QVERIFY(second->waitForFinished(30000));
        QCOMPARE(second->readAllStandardOutput(), QByteArray("handed-over\n"));
    }

private:
    QString notebook(const QString &name) const { return m_notebooks->filePath(name); }

    // `mostFiles`, when given, is as many descriptors as the probe may have open.
    QProcess *startProbe(const QString &dir, rlim_t mostFiles = 0)
    {
        return startProgram(PROBE_PROGRAM, {dir}, mostFiles);
    }

    QProcess *startProgram(const QString &program, const QStringList &arguments, rlim_t mostFiles = 0)
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess *process = m_processes.back().get();
        process->setProcessChannelMode(QProcess::SeparateChannels);
        if (mostFiles > 0) {
            process->setChildProcessModifier([mostFiles] {
                rlimit limit{};
                ::getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = mostFiles;
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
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
