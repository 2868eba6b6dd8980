/*
 * Runs shell scripts as editors through EditorLauncher and checks that runAndWait returns when the
 * editor ends, and not earlier unless the wait is abandoned. The scripts and the tests meet in
 * files: scripts log their arguments, process id or end, and some wait for a .go file before they
 * end. Timers act while runAndWait is still on the stack, since it keeps the event loop running;
 * that is how one wait gets nested in another. Notes lie in their own folder, the editor's working
 * directory, apart from scripts and logs.
 */
#include "editorlauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <signal.h>
#include <unistd.h>

using talvorw::EditorLauncher;

// The editors here are small shell scripts, so every wait is on a real process.
class TestEditorLauncher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void runsEditorOnNoteInWorkingDirectory_data();
    void runsEditorOnNoteInWorkingDirectory();
    void anyEndOfTheEditorEndsTheWait_data();
    void anyEndOfTheEditorEndsTheWait();
    void reportsEditorThatCannotStart_data();
    void reportsEditorThatCannotStart();
    void editorSharesTheProgramsStandardChannels();
    void windowsKeepWorkingDuringTheWait();
    void nestedWaitReturnsBeforeOuter_data();
    void nestedWaitReturnsBeforeOuter();
    void abandonAllReturnsAndLeavesEditorsRunning();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString notesDir() const { return path(QStringLiteral("notes")); }
    QString writeScript(const QString &relativePath, const QString &body) const;
    // An editor that records its pid, then runs until `name`.go exists and logs its end.
    QString waitingEditor(const QString &name) const;
    void touch(const QString &name) const;
    QStringList lines(const QString &name) const;
    qint64 pidOf(const QString &name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

QString TestEditorLauncher::writeScript(const QString &relativePath, const QString &body) const
{
    const QString file = path(relativePath);
    QDir().mkpath(QFileInfo(file).path());
    QFile script(file);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n" + body.toUtf8() + '\n');
    // Closed before the script is run: that flushes its text, and the system may refuse to execute
    // a file still open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    return file;
}

QString TestEditorLauncher::waitingEditor(const QString &name) const
{
    // The three values are filled in together: %1 is the path the .pid and .go files share, %2 the
    // name and %3 the log. $$ is the shell's own process id. The log is appended to, so two
    // editors leave their ends there in order.
    return writeScript(QStringLiteral("bin/%1.sh").arg(name),
                       QStringLiteral("echo $$ > '%1.pid'\n"
                                      "while [ ! -e '%1.go' ]; do sleep 0.02; done\n"
                                      "echo '%2 ended' >> '%3'")
                           .arg(path(name), name, path(QStringLiteral("events.log"))));
}

void TestEditorLauncher::touch(const QString &name) const
{
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QStringList TestEditorLauncher::lines(const QString &name) const
{
    // A file not written yet reads as an empty list, so callers can ask again until the lines
    // appear.
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

qint64 TestEditorLauncher::pidOf(const QString &name) const
{
    const QStringList content = lines(name + QStringLiteral(".pid"));
    // 0 stands for no pid yet. Check for it before passing the result to kill, where 0 means the
    // caller's whole process group.
    return content.isEmpty() ? 0 : content.first().toLongLong();
}

void TestEditorLauncher::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(notesDir()));
}

// An abandoned editor outlives its wait; end it so that no test leaves one behind.
void TestEditorLauncher::cleanup()
{
    // The pid files tell which editors were started and may still run, so the folder must not be
    // removed before this loop.
    for (const QFileInfo &pidFile : QDir(m_dir->path()).entryInfoList({QStringLiteral("*.pid")})) {
        const qint64 pid = pidOf(pidFile.completeBaseName());
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    m_dir.reset();
}

void TestEditorLauncher::commandLine_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("node");
    QTest::addColumn<QString>("expected");

    // The line is the editor as given, a blank and the note's file name. An empty editor therefore
    // leaves " 14.txt" with the blank in front, and two blanks become three.
    QTest::newRow("program and note") << "notepad.exe" << 14 << "notepad.exe 14.txt";
    QTest::newRow("empty editor") << "" << 14 << " 14.txt";
    QTest::newRow("blanks kept") << "  " << 1 << "   1.txt";
    QTest::newRow("nothing quoted") << "\"C:\\my editor\\ed.exe\" -n" << 16105
                                    << "\"C:\\my editor\\ed.exe\" -n 16105.txt";
}

void TestEditorLauncher::commandLine()
{
    QFETCH(QString, editor);
    QFETCH(int, node);
    QFETCH(QString, expected);
    QCOMPARE(EditorLauncher::commandLine(editor, node), expected);
}

void TestEditorLauncher::runsEditorOnNoteInWorkingDirectory_data()
{
    // The rows give the script's place and a pattern, not a finished path, because Qt Test calls
    // this before init() has made the folder.
    QTest::addColumn<QString>("scriptPath");
    QTest::addColumn<QString>("editorPattern"); // %1 is the script's absolute path
    QTest::addColumn<QStringList>("moreFiles");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("commandTail"); // after the editor

    const QString plain = QStringLiteral("bin/ed.sh");
    QTest::newRow("plain path") << plain << "%1" << QStringList{} << QStringList{"14.txt"} << " 14.txt";
    QTest::newRow("quoted path with a blank") << "my editors/ed.sh" << "\"%1\"" << QStringList{}
                                              << QStringList{"14.txt"} << " 14.txt";
    QTest::newRow("options before the file") << plain << "%1 -n --wait" << QStringList{}
                                             << QStringList{"-n", "--wait", "14.txt"} << " 14.txt";
    QTest::newRow("quoted option") << plain << "%1 \"a b\"" << QStringList{} << QStringList{"a b", "14.txt"}
                                   << " 14.txt";
    // Split at the blank only: $HOME;exit|x is one argument and >out another. A shell would have
    // expanded the first and created a file for the second.
    QTest::newRow("no shell interprets the words") << plain << "%1 $HOME;exit|x >out" << QStringList{}
                                                   << QStringList{"$HOME;exit|x", ">out", "14.txt"} << " 14.txt";
    // Names with blanks and quotes reach the editor whole, in one process with the note.
    const QStringList copies{"14.sync-conflict-20261213-101500-ABCDEF1.txt", "14 (Ann's conflicted copy 2026-12-13).txt"};
    QTest::newRow("conflict copies after the note")
        << plain << "%1 -n" << copies << QStringList{"-n", "14.txt"} + copies
        << " 14.txt \"14.sync-conflict-20261213-101500-ABCDEF1.txt\" \"14 (Ann's conflicted copy 2026-12-13).txt\"";
}

void TestEditorLauncher::runsEditorOnNoteInWorkingDirectory()
{
    QFETCH(QString, scriptPath);
    QFETCH(QString, editorPattern);
    QFETCH(QStringList, moreFiles);
    QFETCH(QStringList, arguments);
    QFETCH(QString, commandTail);

    // printf puts the real working directory and then each argument on a line of its own. The
    // empty loop leaves the last argument in $last, and a line is appended to that file by its
    // bare name, which lands in the notes folder only if the working directory is right.
    const QString script = writeScript(scriptPath,
        QStringLiteral("printf '%s\\n' \"$(pwd -P)\" \"$@\" > '%1'\n"
                       "for last; do :; done\n"
                       "echo edited >> \"$last\"")
            .arg(path(QStringLiteral("args.log"))));
    const QString editor = editorPattern.arg(script);

    EditorLauncher launcher(notesDir());
    const EditorLauncher::Result result = launcher.runAndWait(editor, 14, moreFiles);

    QVERIFY2(result.started, qPrintable(result.reason));
    QVERIFY(result.reason.isEmpty());
    QCOMPARE(result.commandLine, editor + commandTail);
    // pwd -P resolves links, so the expected folder must be resolved as well; a temporary folder
    // reached through a link would not match otherwise.
    QCOMPARE(lines(QStringLiteral("args.log")),
             QStringList{QFileInfo(notesDir()).canonicalFilePath()} + arguments);
    // In the row with conflict copies the last argument is a copy, so the edited file is that one
    // and not 14.txt.
    QCOMPARE(lines(QStringLiteral("notes/") + arguments.last()), QStringList{"edited"});
    QVERIFY(!QFile::exists(path(QStringLiteral("notes/out"))));
    QVERIFY(!launcher.abandoned());
}

void TestEditorLauncher::anyEndOfTheEditorEndsTheWait_data()
{
    QTest::addColumn<QString>("ending");

    QTest::newRow("exit 0") << "exit 0";
    // An exit status keeps 8 bits, so 259 comes out as 259 - 256 = 3.
    QTest::newRow("exit 3, what 259 becomes") << "exit 3";
    QTest::newRow("killed by a signal") << "kill -KILL $$";
}

void TestEditorLauncher::anyEndOfTheEditorEndsTheWait()
{
    QFETCH(QString, ending);
    // The log line comes before the ending, so it proves that the script ran even when it kills
    // itself.
    const QString script = writeScript(QStringLiteral("bin/ed.sh"),
        QStringLiteral("echo ran > '%1'\n%2").arg(path(QStringLiteral("ran.log")), ending));

    EditorLauncher launcher(notesDir());
    const EditorLauncher::Result result = launcher.runAndWait(script, 2);

    QVERIFY2(result.started, qPrintable(result.reason));
    QCOMPARE(lines(QStringLiteral("ran.log")), QStringList{"ran"});
}

void TestEditorLauncher::reportsEditorThatCannotStart_data()
{
    QTest::addColumn<QString>("editor"); // {dir} stands for the test's directory

    QTest::newRow("no such program") << "{dir}/bin/missing";
    // The file name alone becomes the program, and a note file is no program.
    QTest::newRow("empty editor") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("not executable") << "{dir}/plain.txt";
    QTest::newRow("a directory") << "{dir}/notes";
}

void TestEditorLauncher::reportsEditorThatCannotStart()
{
    QFETCH(QString, editor);
    editor.replace(QStringLiteral("{dir}"), m_dir->path());
    // Both files exist without the right to execute, so their rows fail for that and not because a
    // file is missing.
    touch(QStringLiteral("plain.txt"));
    touch(QStringLiteral("notes/14.txt"));

    EditorLauncher launcher(notesDir());
    const EditorLauncher::Result result = launcher.runAndWait(editor, 14);

    QVERIFY(!result.started);
    QCOMPARE(result.commandLine, EditorLauncher::commandLine(editor, 14));
    QVERIFY(!result.reason.isEmpty());
    QVERIFY(!launcher.abandoned());
}

// A pipe to the editor would break when this program ends first and take the editor
// down with it.
void TestEditorLauncher::editorSharesTheProgramsStandardChannels()
{
    if (!QFile::exists(QStringLiteral("/proc/self/fd/0")))
        QSKIP("needs /proc");
    const auto ownChannel = [](int fd) {
        char target[256] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        return length < 0 ? QString() : QString::fromLocal8Bit(target, length);
    };
    // The links are read for $$, the shell, since readlink's own output goes into the
    // substitution. They are collected before the echo, whose redirection would otherwise change
    // channel 1 while it is being looked at.
    const QString script = writeScript(QStringLiteral("bin/ed.sh"),
        QStringLiteral("channels=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                       "echo \"$channels\" > '%1'")
            .arg(path(QStringLiteral("channels.log"))));

    EditorLauncher launcher(notesDir());
    QVERIFY(launcher.runAndWait(script, 4).started);

    QCOMPARE(lines(QStringLiteral("channels.log")),
             (QStringList{ownChannel(0), ownChannel(1), ownChannel(2)}));
}

// The wait must neither block the event loop nor return before the editor has ended.
void TestEditorLauncher::windowsKeepWorkingDuringTheWait()
{
    const QString editor = waitingEditor(QStringLiteral("a"));
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        // The editor waits for a.go, which comes from the third tick, after about 60 milliseconds.
        // Without a running event loop no tick would fire and the wait would never end. Comparing
        // with == creates the file just once.
        if (++ticks == 3)
            touch(QStringLiteral("a.go"));
    });
    ticker.start(20);

    EditorLauncher launcher(notesDir());
    const EditorLauncher::Result result = launcher.runAndWait(editor, 5);

    QVERIFY(result.started);
    QVERIFY(ticks >= 3);
    QCOMPARE(lines(QStringLiteral("events.log")), QStringList{"a ended"});
}

void TestEditorLauncher::nestedWaitReturnsBeforeOuter_data()
{
    QTest::addColumn<bool>("outerEndsFirst");

    QTest::newRow("outer editor ends during the inner wait") << true;
    QTest::newRow("outer editor ends after the inner wait") << false;
}

void TestEditorLauncher::nestedWaitReturnsBeforeOuter()
{
    QFETCH(bool, outerEndsFirst);
    const QString outerEditor = waitingEditor(QStringLiteral("outer"));
    const QString innerEditor = waitingEditor(QStringLiteral("inner"));
    EditorLauncher launcher(notesDir());
    QStringList returns;

    // Chosen from a menu while the outer editor runs.
    QTimer::singleShot(0, this, [&] {
        // Set before the inner wait starts, but fired by that wait's event loop, so its body runs
        // with both waits on the stack.
        QTimer::singleShot(0, this, [&] {
            if (outerEndsFirst) {
                touch(QStringLiteral("outer.go"));
                // The outer editor has ended here, yet its runAndWait cannot return, as the inner
                // one still lies above it on the stack.
                QTRY_COMPARE(lines(QStringLiteral("events.log")), QStringList{"outer ended"});
                QTest::qWait(50); // let the outer editor's end be delivered inside this wait
            }
            touch(QStringLiteral("inner.go"));
        });
        QVERIFY(launcher.runAndWait(innerEditor, 3).started);
        returns << QStringLiteral("inner");
        // Needed when the outer editor is meant to end last; in the other row the file is there
        // already and nothing changes.
        touch(QStringLiteral("outer.go"));
    });
    QVERIFY(launcher.runAndWait(outerEditor, 2).started);
    returns << QStringLiteral("outer");

    QCOMPARE(returns, (QStringList{"inner", "outer"}));
    QCOMPARE(lines(QStringLiteral("events.log")),
             outerEndsFirst ? (QStringList{"outer ended", "inner ended"})
                            : (QStringList{"inner ended", "outer ended"}));
}

void TestEditorLauncher::abandonAllReturnsAndLeavesEditorsRunning()
{
    const QString outerEditor = waitingEditor(QStringLiteral("outer"));
    const QString innerEditor = waitingEditor(QStringLiteral("inner"));
    EditorLauncher launcher(notesDir());
    QStringList returns;

    QTimer::singleShot(0, this, [&] {
        QTimer::singleShot(0, this, [&] {
            // Both editors must have written their pids first: cleanup() finds editors to end by
            // these files, and the kill below needs a real pid.
            QTRY_VERIFY(pidOf(QStringLiteral("outer")) > 0 && pidOf(QStringLiteral("inner")) > 0);
            // Called from inside both waits, so it returns first, then the inner wait, then the
            // outer; the list of returns records that order.
            launcher.abandonAll();   // the exit command
            returns << QStringLiteral("abandoned");
        });
        QVERIFY(launcher.runAndWait(innerEditor, 3).started);
        QVERIFY(launcher.abandoned());
        returns << QStringLiteral("inner");
    });
    QVERIFY(launcher.runAndWait(outerEditor, 2).started);
    returns << QStringLiteral("outer");

    QCOMPARE(returns, (QStringList{"abandoned", "inner", "outer"}));
    QVERIFY(launcher.abandoned());
    QVERIFY(lines(QStringLiteral("events.log")).isEmpty());
    for (const QString &name : {QStringLiteral("outer"), QStringLiteral("inner")}) {
        const pid_t pid = static_cast<pid_t>(pidOf(name));
        // Signal 0 sends nothing and only tells whether the process exists.
        QVERIFY2(::kill(pid, 0) == 0, qPrintable(name));
    }
    // Still running, not just not yet reaped: both go on to their own end.
    touch(QStringLiteral("outer.go"));
    touch(QStringLiteral("inner.go"));
    // Both editors poll on their own, so the order of their ends is open and only the number of
    // lines is checked.
    QTRY_COMPARE(lines(QStringLiteral("events.log")).size(), 2);
}

QTEST_MAIN(TestEditorLauncher)
#include "tst_editorlauncher.moc"
