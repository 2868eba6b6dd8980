#include <journal.h>
#include <notehistory.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <plainfiles.h>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace talvorw;
using plainfiles::modeOf;
using plainfiles::readFile;
using plainfiles::writeFile;

// The real program on a notebook folder whose contents someone else wrote (a sync engine
// carries links, and anything can stand at a note's name) and with the common umask 022.
class TestCliHostile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        ::umask(022);
        m_home = std::make_unique<QTemporaryDir>();
        m_notebook = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_notebook->isValid());
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(homePath("data")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(homePath("state")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(homePath("config")));
        qunsetenv("XDG_RUNTIME_DIR");
        for (int note : {1, 2, 3, 5, 13})
            write(QStringLiteral("%1.txt").arg(note), QStringLiteral("note %1 word\r\n").arg(note).toLatin1());
    }

    // A link at a note's name: nothing is written through it, and it stays a link.
    void linkedNoteIsNeverWrittenThrough_data()
    {
        QTest::addColumn<bool>("victimExists");
        QTest::newRow("link to a file outside") << true;
        QTest::newRow("link to a missing file") << false;
    }
    void linkedNoteIsNeverWrittenThrough()
    {
        QFETCH(bool, victimExists);
        {
            NoteHistory history(m_notebook->path());
            QVERIFY(!history.keepBeforeChange(2, ChangeCause::OwnSave).error);
        }
        const QString victim = homePath("victim.txt");
        if (victimExists)
            QVERIFY(writeFile(victim, "precious\n"));
        QVERIFY(QFile::remove(notePath("2.txt")));
        QVERIFY(QFile::link(victim, notePath("2.txt")));

        const Run restore = run({QStringLiteral("--restore"), QStringLiteral("2"), QStringLiteral("1")});
        QCOMPARE(restore.status, 2);
        QVERIFY2(restore.errors.contains("symbolic link"), restore.errors.constData());
        QVERIFY(QFileInfo(notePath("2.txt")).isSymLink());
        if (victimExists)
            QCOMPARE(readFile(victim), QByteArray("precious\n"));
        else
            QVERIFY(!QFileInfo::exists(victim));

        // The same refusal in Japanese in a Japanese locale.
        const Run japanese = run({QStringLiteral("--restore"), QStringLiteral("2"), QStringLiteral("1")},
                                 QStringLiteral("ja_JP.UTF-8"));
        QVERIFY2(QString::fromUtf8(japanese.errors).contains(QStringLiteral("シンボリックリンクです")),
                 japanese.errors.constData());

        // --find names it and goes on with the other notes.
        const Run find = run({QStringLiteral("--find"), QStringLiteral("word")});
        QCOMPARE(find.status, 2);
        QVERIFY(find.output.contains("note 3 word"));
        QVERIFY(!find.output.contains("precious"));
        QVERIFY2(find.errors.contains("2.txt: this is a symbolic link"), find.errors.constData());
    }

    // A FIFO at a note's name or at the notebook's id is skipped, never waited on.
    void fifoIsNeverWaitedOn_data()
    {
        QTest::addColumn<QString>("fifoName");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("told");
        const QString note = QStringLiteral("13.txt");
        const QString id = QStringLiteral(".talvorw-id");
        const QByteArray notRegular("13.txt: this is not a regular file");
        QTest::newRow("--find") << note << QStringList{"--find", "word"} << notRegular;
        QTest::newRow("--export") << note << QStringList{"--export", "text"} << notRegular;
        QTest::newRow("--swap") << note << QStringList{"--swap", "2", "3"} << QByteArray("13.txt");
        QTest::newRow("--restore") << note << QStringList{"--restore", "13", "1"} << notRegular;
        QTest::newRow("--history, id") << id << QStringList{"--history", "5"} << QByteArray();
        QTest::newRow("--restore, id") << id << QStringList{"--restore", "5", "1"} << QByteArray();
        QTest::newRow("--swap, id") << id << QStringList{"--swap", "3", "4"} << QByteArray();
    }
    void fifoIsNeverWaitedOn()
    {
        QFETCH(QString, fifoName);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, told);
        {
            // Versions to restore, and for the id rows an id file, which the FIFO replaces.
            NoteHistory history(m_notebook->path());
            QVERIFY(!history.keepBeforeChange(5, ChangeCause::OwnSave).error);
            QVERIFY(!history.keepBeforeChange(13, ChangeCause::OwnSave).error);
        }
        QVERIFY(QFile::remove(notePath(fifoName)));
        QCOMPARE(::mkfifo(QFile::encodeName(notePath(fifoName)).constData(), 0644), 0);

        const Run result = run(arguments);
        QVERIFY2(result.status >= 0, "the program waited on the FIFO");
        QVERIFY2(result.errors.contains(told), result.errors.constData());
        struct stat status;
        QCOMPARE(::lstat(QFile::encodeName(notePath(fifoName)).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
    }

    // With the umask 022, everything kept about the notebook is still its owner's alone,
    // and a folder an older version made open is tightened at the next start.
    void keptThingsArePrivate()
    {
        QVERIFY(QDir().mkpath(homePath("data/talvorw/history/old")));
        QCOMPARE(::chmod(QFile::encodeName(homePath("data/talvorw")).constData(), 0755), 0);
        QCOMPARE(run({QStringLiteral("--restore"), QStringLiteral("5"), QStringLiteral("1")}).status, 1);
        QCOMPARE(modeOf(homePath("data/talvorw")), 0700u);
        write(QStringLiteral("5.txt"), "changed\r\n");
        {
            NoteHistory history(m_notebook->path());
            QVERIFY(!history.keepBeforeChange(5, ChangeCause::OwnSave).error);
        }
        QCOMPARE(run({QStringLiteral("--swap"), QStringLiteral("2"), QStringLiteral("4")}).status, 0);
        QCOMPARE(run({QStringLiteral("--restore"), QStringLiteral("5"), QStringLiteral("1")}).status, 0);

        int files = 0;
        for (const QString &top : {homePath("data/talvorw"), homePath("state/talvorw")}) {
            QCOMPARE(modeOf(top), 0700u);
            QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo entry = it.nextFileInfo();
                if (entry.filePath().contains(QLatin1String("/old")))
                    continue; // made by this test with the umask's mode
                QCOMPARE(modeOf(entry.filePath()), entry.isDir() ? 0700u : 0600u);
                files += entry.isFile() ? 1 : 0;
            }
        }
        QVERIFY(files >= 3); // versions and a list at least
        // The notes keep the umask's mode: they are the user's to share.
        QCOMPARE(modeOf(notePath("5.txt")), 0644u);
    }

    // A journal left in the state folder is finished only when every step is one a move
    // of this program takes: note 1 never moves, whatever the hashes say.
    void journalThatMovesNoteOneIsNotFinished()
    {
        const QByteArray one = readFile(notePath("1.txt"));
        moves::Journal journal;
        journal.notebook = m_notebook->path();
        journal.entries.push_back(moves::JournalEntry{QStringLiteral("1.txt"), QStringLiteral("4.txt"), {},
                                                      one.size(), moves::hashOf(one)});
        QVERIFY(!moves::writeJournal(moves::journalPathFor(m_notebook->path()), journal));

        const Run swap = run({QStringLiteral("--swap"), QStringLiteral("2"), QStringLiteral("3")});
        QCOMPARE(swap.status, 2);
        QVERIFY2(swap.errors.contains("renames 1.txt to 4.txt"), swap.errors.constData());
        QCOMPARE(readFile(notePath("1.txt")), one);
        QVERIFY(!QFileInfo::exists(notePath("4.txt")));
    }

    // A file where the state folder should be is named as what is wrong, not taken for an
    // interrupted move.
    void stateFolderThatIsAFile()
    {
        QVERIFY(QDir().mkpath(homePath("state")));
        QVERIFY(writeFile(homePath("state/talvorw"), "not a folder"));
        const Run swap = run({QStringLiteral("--swap"), QStringLiteral("2"), QStringLiteral("3")});
        QCOMPARE(swap.status, 2);
        QVERIFY2(!swap.errors.contains("interrupted"), swap.errors.constData());
        QVERIFY2(swap.errors.contains(QFile::encodeName(homePath("state/talvorw")) + ": Not a directory"),
                 swap.errors.constData());
        QCOMPARE(readFile(notePath("2.txt")), QByteArray("note 2 word\r\n"));
    }

    // A NUL byte stays in the note's file, and --find prints it as a space: its output is
    // text, one hit a line.
    void findPrintsNoNulByte()
    {
        static const char kNote[] = "a\0b\x1b[2Jc word\r\n";
        write(QStringLiteral("3.txt"), QByteArray(kNote, sizeof kNote - 1));
        const Run find = run({QStringLiteral("--find"), QStringLiteral("word")});
        QCOMPARE(find.status, 0);
        QVERIFY2(find.output.contains("\ta b [2Jc word\n"), find.output.constData());
        QVERIFY(!find.output.contains('\0'));
        QCOMPARE(readFile(notePath("3.txt")), QByteArray(kNote, sizeof kNote - 1));
    }

private:
    struct Run {
        int status = -1; // -1: still running after a minute
        QByteArray output;
        QByteArray errors;
    };

    Run run(const QStringList &arguments, const QString &locale = QStringLiteral("C.UTF-8")) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), locale);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TALVORW_PROGRAM), arguments + QStringList{m_notebook->path()});
        Run result;
        // Generous: the point is that the program ends at all, never how fast.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.status = process.exitCode();
        result.output = process.readAllStandardOutput();
        result.errors = process.readAllStandardError();
        return result;
    }

    QString homePath(const char *name) const { return m_home->filePath(QLatin1String(name)); }
    QString notePath(const QString &name) const { return m_notebook->filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const { QVERIFY(writeFile(notePath(name), bytes)); }


    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_notebook;
};

QTEST_GUILESS_MAIN(TestCliHostile)
#include "test_cli_hostile.moc"

