/*
 * Runs the real program as a child process and checks its exit codes, its output and the note
 * files it leaves. init() builds a fresh home and notebook for each test and points the
 * environment there, which the children inherit, so the history kept in this process is the one
 * they read. Note 5 then has two versions and a third text in its file. The tests expect exit code
 * 0 for success, 1 when the note has no such version or no history, and 2 for a wrong call or a
 * damaged history. cleanup() undoes what a test may have left: the locale and a running program.
 */
#include <notebookinstance.h>
#include <notehistory.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace talvorw;

// --history and --restore on the real program, with the history in a temporary data home.
class TestCliHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The directories and variables come before the NoteHistory, so that it and the program's runs
    // settle on the same data home.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_notebook = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_notebook->isValid());
        QDir(m_home->path()).mkpath(QStringLiteral("data"));
        QDir(m_home->path()).mkpath(QStringLiteral("runtime"));
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("data"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home->filePath(QStringLiteral("runtime"))));
        // The XDG rules ask for a runtime directory that only its owner can enter.
        QFile::setPermissions(m_home->filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Two versions of note 5: Shift_JIS "夢" then "second".
        NoteHistory history(m_notebook->path());
        // keepBeforeChange() keeps what the file holds at that moment, so each text is written
        // first and kept afterwards. The last text is only written, and so is no version yet.
        writeNote(QByteArray::fromHex("96b20d0a"));
        QVERIFY(!history.keepBeforeChange(5, ChangeCause::OwnSave).error);
        writeNote("second\r\n");
        QVERIFY(!history.keepBeforeChange(5, ChangeCause::OutsideChange).error);
        writeNote("now\r\n");
    }

    void cleanup()
    {
        // The listing test switches the language; later tests compare English words.
        qputenv("LC_ALL", "C.UTF-8");
        // The program has to be gone before the next init() replaces the directories it works in.
        if (m_program) {
            m_program->kill();
            m_program->waitForFinished();
            m_program.reset();
        }
    }

    // The causes are printed in the console's language.
    void listsVersionsNewestFirst_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("outsideChange");
        QTest::addColumn<QString>("ownSave");
        QTest::newRow("English") << QByteArray("C.UTF-8") << QStringLiteral("outside change") << QStringLiteral("own save");
        QTest::newRow("Japanese") << QByteArray("ja_JP.UTF-8") << QStringLiteral("外部の変更") << QStringLiteral("自分の保存");
    }
    void listsVersionsNewestFirst()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QString, outsideChange);
        QFETCH(QString, ownSave);
        qputenv("LC_ALL", locale);
        const auto [status, out] = run({QStringLiteral("--history"), QStringLiteral("5"), m_notebook->path()});
        QCOMPARE(status, 0);
        const QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The fields are version, time, cause, size in bytes and first line, parted by tabs.
        // "second" with its CR LF makes the 8 bytes.
        QVERIFY2(QRegularExpression(QStringLiteral("^2\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t%1\t8\tsecond$").arg(outsideChange))
                     .match(lines[0]).hasMatch(), qPrintable(lines[0]));
        // The size counts the stored Shift_JIS bytes, two for the character and two for CR LF,
        // while the text is printed as UTF-8.
        QVERIFY2(lines[1].startsWith(u'1') && lines[1].endsWith(ownSave + QStringLiteral("\t4\t夢")), qPrintable(lines[1]));
        // Nothing was ever kept for note 6.
        QCOMPARE(run({QStringLiteral("--history"), QStringLiteral("6"), m_notebook->path()}).first, 1);
    }

    // A version whose stored bytes are damaged is listed without its first line, and the
    // command fails: a script must not take an incomplete history for the whole of it.
    void damagedVersionFailsTheListing()
    {
        const NoteHistory history(m_notebook->path());
        const NoteVersion newest = history.versions(5).at(0);
        // An object is filed under the first two characters of its hash as the directory and the
        // rest as the file name.
        QFile object(history.historyDirectory() + QStringLiteral("/objects/") + QString::fromLatin1(newest.hash.left(2))
                     + u'/' + QString::fromLatin1(newest.hash.mid(2)));
        QVERIFY(object.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The new content is validly compressed but holds another text, so unpacking it without an
        // error does not prove it whole.
        object.write(qCompress(QByteArray("something else")));
        object.close();
        const auto [status, out] = run({QStringLiteral("--history"), QStringLiteral("5"), m_notebook->path()});
        QCOMPARE(status, 2);
        const QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The size is still the 8 bytes of the kept text, not the 14 of the content put in its
        // place, and the first line after it is empty.
        QVERIFY2(lines[0].startsWith(u'2') && lines[0].endsWith(QStringLiteral("\t8\t")), qPrintable(lines[0]));
        QVERIFY2(lines[1].endsWith(QStringLiteral("\t夢")), qPrintable(lines[1]));
    }

    // Only the first row changes the note, and gives back its old bytes unconverted. In the last
    // row the notebook's path comes straight after the note number, which is a wrong call rather
    // than a missing version.
    void restoresWithoutARunningProgram_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("noteAfter");
        QTest::newRow("restored") << QStringList{"1"} << 0 << QByteArray::fromHex("96b20d0a");
        QTest::newRow("no such version") << QStringList{"9"} << 1 << QByteArray("now\r\n");
        QTest::newRow("no version given") << QStringList{} << 2 << QByteArray("now\r\n");
    }
    void restoresWithoutARunningProgram()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, noteAfter);
        const QStringList command = QStringList{QStringLiteral("--restore"), QStringLiteral("5")} + arguments
            + QStringList{m_notebook->path()};
        QCOMPARE(run(command).first, status);
        QCOMPARE(readNote(), noteAfter);
        // The note is named by its first line.
        if (status == 1)
            QVERIFY2(m_lastErrors.contains("\xe2\x80\x9cnow\xe2\x80\x9d (note 5) has no version 9"), m_lastErrors.constData());
    }

    // With the notebook open, the running program restores (from its own history: the
    // command line's data home here has none) and its cell follows.
    void restoresThroughTheRunningProgram()
    {
        // The program is started while XDG_DATA_HOME still names the home with the two versions;
        // it keeps that environment when the variable changes below. The offscreen platform lets
        // it open its windows without a display.
        m_program = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_program->setProcessEnvironment(environment);
        m_program->start(QStringLiteral(TALVORW_PROGRAM), {m_notebook->path()});
        QVERIFY(m_program->waitForStarted());
        QByteArray answer;
        // A started process does not answer at once, so the greeting is repeated until a reply
        // shows that commands will be delivered.
        QTRY_VERIFY_WITH_TIMEOUT(NotebookInstance::sendCommand(m_notebook->path(), "hello", &answer)
                                     == NotebookInstance::Delivery::Answered,
                                 15000);

        QTemporaryDir otherData;
        // From here the command line finds an empty data home. Version 2 can then come only from
        // the running program.
        qputenv("XDG_DATA_HOME", QFile::encodeName(otherData.path()));
        QCOMPARE(run({QStringLiteral("--restore"), QStringLiteral("5"), QStringLiteral("2"), m_notebook->path()}).first, 0);
        QCOMPARE(readNote(), QByteArray("second\r\n"));
        // A failure in the running program also has to reach the exit code of the command.
        QCOMPARE(run({QStringLiteral("--restore"), QStringLiteral("5"), QStringLiteral("7"), m_notebook->path()}).first, 1);
        // The listing must read the history that the running program wrote to.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("data"))));
        // The text replaced by the restore is the newest version now.
        const auto [status, out] = run({QStringLiteral("--history"), QStringLiteral("5"), m_notebook->path()});
        QCOMPARE(status, 0);
        // The restore kept "now" with its CR LF, 5 bytes, as version 3 before overwriting it.
        QVERIFY2(out.startsWith("3\t") && out.contains("\trestore\t5\tnow\n"), out.constData());
    }

    // --swap carries each note's versions along: at the note's new place --history lists
    // its own versions, the other note's are at the place it went to, and --restore gives
    // back the note's own earlier text.
    void swapCarriesTheVersions()
    {
        NoteHistory history(m_notebook->path());
        writeNote("shopping draft\r\n", 14);
        QVERIFY(!history.keepBeforeChange(14, ChangeCause::OwnSave).error);
        writeNote("shopping list\r\nmilk\r\n", 14);
        writeNote("plan, old\r\n", 15);
        QVERIFY(!history.keepBeforeChange(15, ChangeCause::OwnSave).error);
        writeNote("plan\r\n", 15);
        QCOMPARE(run({QStringLiteral("--swap"), QStringLiteral("14"), QStringLiteral("15"), m_notebook->path()}).first, 0);

        // Reduces each line to its cause and first line, as the times differ from run to run. The
        // last section() has no end, so it takes the whole rest of the line.
        const auto textsOf = [this](int note) {
            const auto [status, out] = run({QStringLiteral("--history"), QString::number(note), m_notebook->path()});
            QStringList texts;
            for (const QString &line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts))
                texts << line.section(u'\t', 2, 2) + u' ' + line.section(u'\t', 4);
            return std::make_pair(status, texts);
        };
        // The swap itself keeps each note's current text as a version with the cause "move", above
        // the earlier one that came along.
        QCOMPARE(textsOf(15), std::make_pair(0, QStringList{"move shopping list", "own save shopping draft"}));
        QCOMPARE(textsOf(14), std::make_pair(0, QStringList{"move plan", "own save plan, old"}));
        // Version 1 at place 15 is now the shopping draft; had the versions stayed with the
        // number, this would bring back "plan, old".
        QCOMPARE(run({QStringLiteral("--restore"), QStringLiteral("15"), QStringLiteral("1"), m_notebook->path()}).first, 0);
        QCOMPARE(readNote(15), QByteArray("shopping draft\r\n"));
        // Restoring one of the two leaves the other as the swap placed it.
        QCOMPARE(readNote(14), QByteArray("plan\r\n"));
    }

private:
    // Waits for the program to end and gives its exit code and output. A program that doesn't
    // start or takes over 30 seconds gives -1, which no test expects, and m_lastErrors then still
    // holds the text of the run before.
    std::pair<int, QByteArray> run(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral(TALVORW_PROGRAM), arguments);
        if (!process.waitForFinished(30000))
            return {-1, {}};
        m_lastErrors = process.readAllStandardError();
        return {process.exitCode(), process.readAllStandardOutput()};
    }
    // Replaces the whole file. The QFile closes on return, so the bytes are written out before a
    // history or a child process reads them. A failed QVERIFY leaves only this helper, not the
    // test that called it.
    void writeNote(const QByteArray &bytes, int note = 5)
    {
        QFile file(m_notebook->filePath(QString::number(note) + QStringLiteral(".txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that can't be opened reads as empty, the same as an empty note.
    QByteArray readNote(int note = 5) const
    {
        QFile file(m_notebook->filePath(QString::number(note) + QStringLiteral(".txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_notebook;
    std::unique_ptr<QProcess> m_program;
    QByteArray m_lastErrors; // of the last run
};

// Child processes and timed waits need an application object, but no display.
QTEST_GUILESS_MAIN(TestCliHistory)
#include "test_cli_history.moc"
