// The editor and output commands as the menus of the running program reach them,
// with real editor processes (small shell scripts), real files and real PDFs.

#include "notebookfixture.h"

#include <editordialog.h>
#include <pageprinter.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <filesizelimit.h>

#include <functional>

#include <signal.h>

using namespace talvorw;

namespace {

// The complete message of a successful export. The success test compares it as a whole, and the
// failure test checks that it does not appear.
const QString kExportDone = QStringLiteral("カレントディレクトリにprint.txtを出力しました。");

// The file of a note is named by its plain number, so note 24 is kept in "24.txt".
QString noteName(int node)
{
    return QString::number(node) + QStringLiteral(".txt");
}

// Writes an executable shell script into the notebook directory and returns its path. A script
// that cannot be written ends the whole test program, since no test that needs it could mean
// anything.
QString writeScript(const NotebookFixture &f, const QString &name, const QString &body)
{
    QFile script(f.path(name));
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\n" + body.toUtf8() + '\n') < 0)
        qFatal("cannot write %s", qPrintable(script.fileName()));
    // Closed before anyone runs it: the buffered text has to reach the disk, and Linux refuses to
    // execute a file that is still open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return script.fileName();
}

// Logs its working directory and then each argument on a line of "editor.log", and
// appends a line to the file named last, the way a user's edit would.
QString loggingEditor(const NotebookFixture &f)
{
    // The loop leaves the last argument in `file`, which is why the note must come last on the
    // command line. printf turns the escapes into a real CR LF, the line ending the notes have on
    // disk.
    return writeScript(f, QStringLiteral("logging-editor.sh"),
                       QStringLiteral("echo \"$PWD\" >> '%1'\n"
                                      "for arg in \"$@\"; do echo \"$arg\" >> '%1'; file=$arg; done\n"
                                      "printf 'edited\\r\\n' >> \"$file\"")
                           .arg(f.path(QStringLiteral("editor.log"))));
}

// Leaves its pid in "<file>.pid" and does the logging editor's work only once
// "<file>.go" exists, so that a test can act while the program waits. After half a
// minute it gives up, so that a failed test leaves no editor behind.
QString waitingEditor(const NotebookFixture &f)
{
    // Takes the note as its first argument, so tests use it as a command without further
    // arguments. The 1500 rounds of 0.02 seconds make up the half minute. The final exec keeps the
    // process id, so the id in the ".pid" file stays right and the program goes on waiting for the
    // same process.
    return writeScript(f, QStringLiteral("waiting-editor.sh"),
                       QStringLiteral("echo $$ > \"$1.pid\"\n"
                                      "i=0\n"
                                      "while [ ! -e \"$1.go\" ]; do\n"
                                      "    i=$((i + 1)); [ $i -gt 1500 ] && exit 1; sleep 0.02\n"
                                      "done\n"
                                      "exec '%1' \"$@\"")
                           .arg(loggingEditor(f)));
}

// Hands the note to no one and ends at once.
QString quittingEditor(const NotebookFixture &f)
{
    return writeScript(f, QStringLiteral("quitting-editor.sh"), QStringLiteral("exit 0"));
}

// The log as a list: for each run the working directory, then one entry per argument. A run that
// is given only the note therefore adds two entries, and later runs append to the same log.
QStringList editorLog(const NotebookFixture &f)
{
    return QString::fromUtf8(f.read(QStringLiteral("editor.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// True once the waiting editor has started on `node`.
bool editorStarted(const NotebookFixture &f, int node)
{
    // Waits for content, not just for the file: the shell creates the ".pid" file before echo has
    // written into it. The wait handles events, so the program's windows stay alive, and it gives
    // false when the time runs out.
    return QTest::qWaitFor([&] { return !f.read(noteName(node) + QStringLiteral(".pid")).isEmpty(); });
}

// Call it only after editorStarted() has returned true. Without a ".pid" file the result is 0,
// which kill() takes for the caller's own process group.
pid_t editorPid(const NotebookFixture &f, int node)
{
    return pid_t(f.read(noteName(node) + QStringLiteral(".pid")).trimmed().toInt());
}

// The script tests only whether the ".go" file exists, so an empty one is enough. Writing it
// before the editor has started also works; the script then does not wait at all.
void letEditorFinish(const NotebookFixture &f, int node)
{
    f.write(noteName(node) + QStringLiteral(".go"), QByteArray());
}

QList<bool> visiblePages(const NotebookFixture &f)
{
    return {f.page(1)->isVisible(), f.page(2)->isVisible(), f.page(3)->isVisible(), f.page(4)->isVisible()};
}

// Opens the first child on every level above `level`, so pages 1 .. level are open.
void openDownTo(NotebookFixture &f, int level)
{
    // For level 3 this opens cell 2 of page 1 and then cell 2 of page 2, so page 2 shows the
    // children of note 2 and page 3 those of note 13. For level 1 the loop does nothing.
    for (int l = 1; l < level; ++l)
        f.open(l, 2);
}

// Gives a cell the focus with no window activation left pending (every page that is
// shown asks for one). Delivered after a command has hidden that page, such an
// activation makes the hidden page active again and moves its focus to the next cell.
bool focusForCommand(NotebookFixture &f, int level, int number)
{
    QCoreApplication::processEvents();
    const bool focused = f.focus(level, number);
    // Handles what the change of focus itself has posted. The focus is then checked again, since
    // one of these events may have moved it on.
    QCoreApplication::processEvents();
    return focused && QApplication::focusWidget() == f.cell(level, number);
}

// Runs `during` from inside the next wait of the program (the first event it handles).
void duringTheWait(NotebookFixture &f, std::function<void()> during)
{
    // A command's trigger() returns only when its editor is done, so whatever a test does
    // meanwhile must run from the event loop inside that call. Arm this directly before the
    // trigger: any handling of events in between would run `during` too early.
    QTimer::singleShot(0, f.page(1), std::move(during));
}

// The questions write the level as a full-width digit. Level 3 takes the character at index 2;
// only levels 1 to 4 have one.
QString levelQuestion(const QString &pattern, int level)
{
    return pattern.arg(QStringLiteral("１２３４").at(level - 1));
}

} // namespace

// Qt Test runs each test slot once, or once per row where a slot of the same name ending in _data
// supplies rows. The tests share no notebook: each run builds its own fixture with a fresh
// directory, so files, settings and recorded prompts start empty.
class TestCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // --- the external editor ---

    void editorOnEachLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("cellNumber");
        // Both lists give the visibility of pages 1 to 4 in this order, first while the editor is
        // running and then after the command has returned.
        QTest::addColumn<QList<bool>>("visibleDuring");
        QTest::addColumn<QList<bool>>("visibleAfter");
        // Every row starts with all four pages open.
        QTest::newRow("level 1 leaves the lower pages open, its reload closes them")
            << 1 << 5 << QList<bool>{true, true, true, true} << QList<bool>{true, false, false, false};
        // From level 2 down, the edited page and the pages below it are hidden while the editor
        // runs, and the reload brings back only the edited one. So with level 2 just page 1 stays
        // during the wait, and pages 1 and 2 are there at the end.
        QTest::newRow("level 2") << 2 << 4 << QList<bool>{true, false, false, false}
                                 << QList<bool>{true, true, false, false};
        QTest::newRow("level 3") << 3 << 12 << QList<bool>{true, true, false, false}
                                 << QList<bool>{true, true, true, false};
        QTest::newRow("level 4") << 4 << 7 << QList<bool>{true, true, true, false}
                                 << QList<bool>{true, true, true, true};
    }

    // Follows one edit from the typed text to the reloaded cell. The command blocks in trigger(),
    // so the callback looks at the program while the editor waits, and the checks come after the
    // command has returned.
    void editorOnEachLevel()
    {
        QFETCH(int, level);
        QFETCH(int, cellNumber);
        QFETCH(QList<bool>, visibleDuring);
        QFETCH(QList<bool>, visibleAfter);
        NotebookFixture f;
        f.start();
        f.notebook().settings().editorCommand = waitingEditor(f);
        openDownTo(f, 4);
        QVERIFY(focusForCommand(f, level, cellNumber));
        const int node = f.page(level)->noteAt(cellNumber);
        // Typed and not yet saved: the command saves it before the editor opens the file.
        NotebookFixture::typeOver(f.cell(level, cellNumber), QStringLiteral("typed"));

        // The callback only records. A failed QVERIFY in it would leave just the lambda, before
        // the editor is told to finish, and the command would go on waiting until the script gives
        // up.
        bool started = false;
        QList<bool> during;
        bool aboveActiveDuring = false;
        duringTheWait(f, [&] {
            started = editorStarted(f, node);
            during = visiblePages(f);
            // Level 1 has no page above it, so the flag stays false there and the check below
            // expects exactly that. On the other levels the activation may come late, hence the
            // wait.
            if (level > 1)
                aboveActiveDuring = QTest::qWaitFor([&] { return f.page(level - 1)->isActiveWindow(); });
            letEditorFinish(f, node);
        });
        f.action(level, QStringLiteral("mnuEdit"))->trigger();

        QVERIFY(started);
        QCOMPARE(during, visibleDuring);
        QCOMPARE(aboveActiveDuring, level > 1);
        // Exactly two entries: the editor ran once, in the notebook directory, and was given the
        // bare file name. The canonical path is used so that a symbolic link in the temporary path
        // makes no difference.
        QCOMPARE(editorLog(f), (QStringList{QDir(f.path(QStringLiteral("."))).canonicalPath(), noteName(node)}));
        // The typed line stands before the editor's line, which shows that the save was complete
        // when the editor opened the file.
        QCOMPARE(f.read(noteName(node)), QByteArray("typed\r\nedited\r\n"));
        QCOMPARE(visiblePages(f), visibleAfter);
        QCOMPARE(f.cell(level, cellNumber)->toPlainText(), QStringLiteral("typed\nedited")); // reloaded
        // The window system reports an activation through events, so this one is waited for.
        QTRY_VERIFY(f.page(level)->isActiveWindow());
        QCOMPARE(f.prompts().informed, QStringList());
    }

    void editorCommandLineIsSplitWithoutAShell()
    {
        NotebookFixture f;
        f.start();
        const QString editor = loggingEditor(f);
        // Quotes keep "two words" together as one argument, while $HOME and a;b must reach the
        // editor as they stand. A shell would replace the first and cut the command at the
        // semicolon of the second.
        f.notebook().settings().editorCommand = editor + QStringLiteral(" \"two words\" $HOME a;b");
        QVERIFY(focusForCommand(f, 1, 8));
        f.action(1, QStringLiteral("mnuEdit"))->trigger();
        // Skips the working directory. The note comes after the arguments of the command line.
        QCOMPARE(editorLog(f).mid(1), (QStringList{QStringLiteral("two words"), QStringLiteral("$HOME"),
                                                   QStringLiteral("a;b"), noteName(8)}));
        // This test writes no 8.txt. TALVORW is the text a level-1 cell shows for a note without a
        // file, and it must be on the disk before the editor appends its line.
        QCOMPARE(f.read(noteName(8)), QByteArray("TALVORW\r\nedited\r\n"));
    }

    // An editor that returns at once and changes nothing must still lead to the normal reload,
    // without a message.
    void editorEndingAtOnceReloadsTheNoteAsItWas()
    {
        NotebookFixture f;
        f.write("24.txt", "as it was\r\n");
        f.start();
        f.notebook().settings().editorCommand = quittingEditor(f);
        f.open(1, 3);
        QVERIFY(focusForCommand(f, 2, 2));
        // Note 25 is in cell 3 of this page, since the children of note 3 start with 24 in cell 2.
        // It is written after the page was filled, so only a reload can show its text.
        f.write("25.txt", "written meanwhile\r\n");
        f.action(2, QStringLiteral("mnuEdit"))->trigger();
        QCOMPARE(visiblePages(f), (QList<bool>{true, true, false, false}));
        QCOMPARE(f.cell(2, 2)->toPlainText(), QStringLiteral("as it was"));
        QCOMPARE(f.cell(2, 3)->toPlainText(), QStringLiteral("written meanwhile"));
        QCOMPARE(f.prompts().informed, QStringList());
    }

    // Level 1 has no row because its center is a note of its own, number 1. On the lower pages the
    // center shows the note the page was opened from.
    void centerOfALowerPageStartsNothing_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("level 2") << 2;
        QTest::newRow("level 3") << 3;
        QTest::newRow("level 4") << 4;
    }

    void centerOfALowerPageStartsNothing()
    {
        QFETCH(int, level);
        NotebookFixture f;
        f.start();
        f.notebook().settings().editorCommand = loggingEditor(f);
        openDownTo(f, level);
        QVERIFY(focusForCommand(f, level, 1));
        // With the center focused, a lower page names no note: 0 means that there is nothing to
        // edit. The command must then leave the pages alone and stay silent.
        QCOMPARE(f.page(level)->focusedNote(), 0);
        const QList<bool> before = visiblePages(f);

        f.action(level, QStringLiteral("mnuEdit"))->trigger();
        QVERIFY(!f.exists(QStringLiteral("editor.log")));
        QCOMPARE(visiblePages(f), before);
        QCOMPARE(f.prompts().informed, QStringList());
    }

    // The reasons are parts of the system's own error texts, one for a missing program and one for
    // a file without execute permission. The message has to pass them on.
    void editorThatCannotStart_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("editorName"); // in the notebook directory
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such program, level 1") << 1 << QStringLiteral("missing-editor")
                                                  << QStringLiteral("No such file");
        QTest::newRow("not a program, level 2") << 2 << QStringLiteral("plain-file")
                                                << QStringLiteral("Permission denied");
        QTest::newRow("no such program, level 4") << 4 << QStringLiteral("missing-editor")
                                                  << QStringLiteral("No such file");
    }

    void editorThatCannotStart()
    {
        QFETCH(int, level);
        QFETCH(QString, editorName);
        QFETCH(QString, reason);
        NotebookFixture f;
        f.start();
        if (editorName == QStringLiteral("plain-file"))
            f.write(editorName, "not a program\n");
        const QString editor = f.path(editorName);
        f.notebook().settings().editorCommand = editor;
        openDownTo(f, level);
        QVERIFY(focusForCommand(f, level, 3));
        const int node = f.page(level)->noteAt(3);
        // A second note on the same page, changed on the disk after the page was filled. Its new
        // text in cell 9 proves that the reload ran although no editor did.
        const int changed = f.page(level)->noteAt(9);
        f.write(noteName(changed), "changed outside\r\n");

        f.action(level, QStringLiteral("mnuEdit"))->trigger();
        QCOMPARE(f.prompts().informed.size(), 1);
        const QString message = f.prompts().informed.first();
        // The message must quote the command as it was tried, including the note's file name, so
        // that the user can see what to correct.
        QVERIFY2(message.contains(editor + QLatin1Char(' ') + noteName(node)), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        // The reload ran as after an edit.
        QVERIFY(f.page(level)->isVisible());
        QCOMPARE(f.cell(level, 9)->toPlainText(), QStringLiteral("changed outside"));
    }

    // The reload after an edit uses the page's state at the end of the wait, not the one at its
    // start. Here level 3 shows the children of note 13 when the editor starts and those of note
    // 15 when it ends.
    void navigationDuringTheWaitDecidesWhatIsRefilled()
    {
        NotebookFixture f;
        f.write("156.txt", "first child of 15\r\n");
        f.start();
        f.notebook().settings().editorCommand = waitingEditor(f);
        f.open(1, 2); // level 2: 13 .. 23
        f.open(2, 2); // level 3: children of 13
        QVERIFY(focusForCommand(f, 3, 5));
        // Children are numbered in runs of eleven: those of note 12 end at 133, so those of 13 run
        // from 134 to 144 and cell 5 holds note 137. Two runs further on, note 15 begins at 156.
        const int node = f.page(3)->noteAt(5);

        duringTheWait(f, [&] {
            if (editorStarted(f, node))
                f.open(2, 4); // note 15: level 3 now shows 156 .. 166
            // Runs whether or not the editor was seen to start, so that the command below can
            // return in both cases.
            letEditorFinish(f, node);
        });
        f.action(3, QStringLiteral("mnuEdit"))->trigger();

        QCOMPARE(f.page(2)->centerNote(), 15);
        QCOMPARE(visiblePages(f), (QList<bool>{true, true, true, false}));
        QCOMPARE(f.page(3)->noteAt(2), 156);
        QCOMPARE(f.cell(3, 2)->toPlainText(), QStringLiteral("first child of 15"));
        // The edit still reached the note the editor was started on, although its page shows other
        // notes by now. That note had no text, so the appended line is all there is.
        QCOMPARE(f.read(noteName(node)), QByteArray("edited\r\n"));
    }

    // The second command is triggered from inside the wait of the first, so it sits on top of it
    // on the call stack and has to return first, whichever editor ends first. The test lets the
    // outer editor, on note 13, end before the inner one, on note 3.
    void nestedCommandsReloadInnermostFirst()
    {
        NotebookFixture f;
        f.write("13.txt", "thirteen\r\n");
        f.write("3.txt", "three\r\n");
        f.start();
        f.notebook().settings().editorCommand = waitingEditor(f);
        f.open(1, 2);
        QVERIFY(focusForCommand(f, 2, 2)); // note 13

        QList<bool> duringFirstWait;
        QList<bool> afterInnerCommand;
        QString firstEditorsNote;
        bool firstEditorEnded = false;
        duringTheWait(f, [&] {
            duringFirstWait = visiblePages(f);
            // If the inner command cannot be set up, the first editor is let go at once. The outer
            // command then returns and the checks below fail instead of hanging.
            if (!editorStarted(f, 13) || !focusForCommand(f, 1, 3))
                return letEditorFinish(f, 13);
            duringTheWait(f, [&] {
                // The first editor ends first; its command must still wait for this one.
                if (editorStarted(f, 3))
                    letEditorFinish(f, 13);
                // The line "edited" is the last thing the script writes, so finding it in the file
                // means that the first editor has done its work while the inner command is still
                // waiting.
                firstEditorEnded = QTest::qWaitFor([&] { return f.read("13.txt").contains("edited"); });
                letEditorFinish(f, 3);
            });
            f.action(1, QStringLiteral("mnuEdit"))->trigger();
            afterInnerCommand = visiblePages(f);
            // Read before the outer command goes on: its editor has already changed 13.txt, but
            // cell 2 must still hold the old text.
            firstEditorsNote = f.cell(2, 2)->toPlainText();
        });
        f.action(2, QStringLiteral("mnuEdit"))->trigger();

        QVERIFY(firstEditorEnded);
        QCOMPARE(duringFirstWait, (QList<bool>{true, false, false, false}));
        // The level-1 reload has run, the level-2 one not yet.
        QCOMPARE(afterInnerCommand, (QList<bool>{true, false, false, false}));
        QCOMPARE(f.cell(1, 3)->toPlainText(), QStringLiteral("three\nedited"));
        QCOMPARE(firstEditorsNote, QStringLiteral("thirteen"));
        // Then the level-2 command refills its page.
        QCOMPARE(visiblePages(f), (QList<bool>{true, true, false, false}));
        QCOMPARE(f.cell(2, 2)->toPlainText(), QStringLiteral("thirteen\nedited"));
    }

    void exitDuringTheWait_data()
    {
        QTest::addColumn<bool>("nested");
        QTest::newRow("one editor") << false;
        QTest::newRow("two nested editors") << true;
    }

    // The exit command is chosen while one or two editors are still open. The waiting commands
    // must then return without a reload, the exit must save what was typed, and the editors must
    // be left running.
    void exitDuringTheWait()
    {
        QFETCH(bool, nested);
        NotebookFixture f;
        f.start();
        f.notebook().settings().editorCommand = waitingEditor(f);
        f.open(1, 3);
        QVERIFY(focusForCommand(f, 2, 2)); // note 24
        QSignalSpy ended(&f.notebook(), &Notebook::ended);
        QList<pid_t> editors;
        // The editors never get their ".go" file here and would go on for up to half a minute. The
        // guard stops them on every way out of the test, also when a check fails, and runs before
        // the fixture removes its directory.
        const auto stopEditors = qScopeGuard([&] {
            for (pid_t pid : std::as_const(editors))
                ::kill(pid, SIGTERM);
        });

        // Typed into another cell than the edited ones and not saved by hand, so the text can only
        // reach 6.txt through the save that belongs to the exit.
        const auto exitNow = [&] {
            NotebookFixture::typeOver(f.cell(1, 6), QStringLiteral("typed during the wait"));
            f.action(1, QStringLiteral("mnuEnd"))->trigger();
        };
        duringTheWait(f, [&] {
            if (editorStarted(f, 24))
                editors << editorPid(f, 24);
            if (!nested)
                return exitNow();
            // Without the focus on cell 7 there is no second command, so the first editor is
            // released and the test fails at its checks.
            if (!focusForCommand(f, 1, 7))
                return letEditorFinish(f, 24);
            duringTheWait(f, [&] {
                if (editorStarted(f, 7))
                    editors << editorPid(f, 7);
                exitNow();
            });
            f.action(1, QStringLiteral("mnuEdit"))->trigger();
        });
        // Returns although the editor is still running, because the exit ends the wait.
        f.action(2, QStringLiteral("mnuEdit"))->trigger();

        // One exit is announced once, even with two commands waiting on top of each other.
        QCOMPARE(ended.count(), 1);
        QCOMPARE(f.read("6.txt"), QByteArray("typed during the wait\r\n"));
        // No reload ran after the exit: it would have shown a page again.
        QCOMPARE(visiblePages(f), (QList<bool>{false, false, false, false}));
        // An editor that was not seen to start is missing from the list, and the loop below would
        // then pass without checking it.
        QCOMPARE(editors.size(), nested ? 2 : 1);
        // Signal 0 is not delivered; kill() only reports whether the process still exists.
        for (pid_t pid : std::as_const(editors))
            QVERIFY2(::kill(pid, 0) == 0, "the editor was stopped with the program");
    }

    // --- a failed save stops what would throw the text away ---

    void failedSaveStopsTheCommand_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("cellNumber");
        QTest::addColumn<QString>("command");
        // The open gesture is Ctrl+Return in the cell. In a child it opens that child, in the
        // level-1 center it reloads the page, and either way cells are refilled and unsaved text
        // would be lost.
        QTest::newRow("reload from the level-1 center") << 1 << 1 << QStringLiteral("open gesture");
        QTest::newRow("editor on level 1") << 1 << 5 << QStringLiteral("editor");
        QTest::newRow("editor on level 2") << 2 << 4 << QStringLiteral("editor");
        QTest::newRow("opening a child on level 1") << 1 << 6 << QStringLiteral("open gesture");
        QTest::newRow("opening a child on level 2") << 2 << 6 << QStringLiteral("open gesture");
        QTest::newRow("window-manager close of level 2") << 2 << 3 << QStringLiteral("window close");
    }

    // Runs each command twice on the same unsaved text. First the save fails and the command must
    // change nothing; then there is room again and the command must go through.
    void failedSaveStopsTheCommand()
    {
        QFETCH(int, level);
        QFETCH(int, cellNumber);
        QFETCH(QString, command);
        NotebookFixture f;
        // Covers the notes the rows edit: 1, 5 and 6 on level 1, and 14, 15 and 17 in cells 3, 4
        // and 6 of the page opened from note 2. Each then has an old text that a failed save could
        // damage.
        for (const char *name : {"1.txt", "2.txt", "5.txt", "6.txt", "14.txt", "15.txt", "17.txt"})
            f.write(QLatin1String(name), "old\r\n");
        f.start();
        f.notebook().settings().editorCommand = loggingEditor(f);
        openDownTo(f, 3); // pages 1 .. 3 open, level 2 showing the children of note 2
        QVERIFY(focusForCommand(f, level, cellNumber));
        Cell *cell = f.cell(level, cellNumber);
        const int node = f.page(level)->noteAt(cellNumber);
        // At the end of the text, so that the typed words follow "old" and the caret's place is
        // known: after twelve characters.
        cell->moveCursor(QTextCursor::End);
        QTest::keyClicks(cell, QStringLiteral(" and more"));
        const auto run = [&] {
            if (command == QStringLiteral("editor"))
                f.action(level, QStringLiteral("mnuEdit"))->trigger();
            else if (command == QStringLiteral("window close"))
                f.page(level)->close();
            else
                QTest::keyClick(cell, Qt::Key_Return, Qt::ControlModifier);
        };

        {
            // The limit holds only to the end of this block, so the checks after it and the second
            // run can write again.
            const FileSizeLimit fullDisk(4);
            run();
        }
        QCOMPARE(f.prompts().informed.size(), 1);
        // The user has to learn which note was not saved and why, so the message must contain both
        // the file name and the system's reason.
        QVERIFY2(f.prompts().informed.first().contains(noteName(node)), qPrintable(f.prompts().informed.first()));
        QVERIFY2(f.prompts().informed.first().contains(QStringLiteral("File too large")),
                 qPrintable(f.prompts().informed.first()));
        // The failed attempt must not have cut or emptied the file: the earlier text is still
        // there in full.
        QCOMPARE(f.read(noteName(node)), QByteArray("old\r\n"));
        // The command did not run: nothing refilled, hidden or started; text and caret stay.
        QCOMPARE(cell->toPlainText(), QStringLiteral("old and more"));
        QCOMPARE(cell->textCursor().position(), int(QStringLiteral("old and more").size()));
        QCOMPARE(visiblePages(f), (QList<bool>{true, true, true, false}));
        // Still as openDownTo() left them: page 1 was left through note 2 and page 2 through note
        // 13. A command that had run in part would have changed one of them.
        QCOMPARE(f.page(1)->centerNote(), 2);
        QCOMPARE(f.page(2)->centerNote(), 13);
        QVERIFY(!f.exists(QStringLiteral("editor.log")));

        // With room on the disk again, the same command saves and runs.
        QVERIFY(focusForCommand(f, level, cellNumber));
        run();
        // Only the start is compared, because in the rows with the editor the logging editor has
        // added its own line after the saved text.
        QVERIFY(f.read(noteName(node)).startsWith("old and more\r\n"));
        QCOMPARE(f.prompts().informed.size(), 1);
    }

    // A lower page's cell whose save failed when the user turned to another page is
    // saved again before that page is refilled; a second failure stops the refill, and
    // the exit lists it among the notes it could not save.
    void earlierFailedSaveIsRetriedBeforeARefill()
    {
        NotebookFixture f;
        // All twelve notes of level 1 get a file, so that the only text in question here is that
        // of note 14, which each message below must name.
        for (int node = 1; node <= 12; ++node)
            f.write(noteName(node), "x\r\n");
        f.start();
        f.open(1, 2);
        QVERIFY(focusForCommand(f, 2, 3)); // note 14
        NotebookFixture::typeOver(f.cell(2, 3), QStringLiteral("typed"));
        QStringList toldWhenLeft;
        int centerAfterOpening = 0;
        QString textAfterOpening;
        QSignalSpy ended(&f.notebook(), &Notebook::ended);
        {
            // Checks wait until the disk has room again: a failing check writes its report.
            const FileSizeLimit fullDisk(0);
            // Leaving cell 3 of page 2 for page 1 saves note 14, and this is the first failure.
            focusForCommand(f, 1, 5);
            if (QTest::qWaitFor([&] { return !f.prompts().informed.isEmpty(); }))
                toldWhenLeft = f.prompts().informed;
            // Opening note 4 would refill page 2, where the unsaved text is. The save is tried
            // again first, fails again, and page 1 must stay at note 2.
            f.open(1, 4);
            centerAfterOpening = f.page(1)->centerNote();
            textAfterOpening = f.cell(2, 3)->toPlainText();
            // No answers are scripted, so the question the exit asks gets No and the program stays
            // open.
            f.action(1, QStringLiteral("mnuEnd"))->trigger(); // answered No
        }
        QCOMPARE(toldWhenLeft.size(), 1);
        // One message came when the cell was left, the other two from the opening and the exit.
        // The exit also asked its one question.
        QCOMPARE(f.prompts().informed.size(), 3);
        for (const QString &message : std::as_const(f.prompts().informed))
            QVERIFY2(message.contains(noteName(14)), qPrintable(message));
        QCOMPARE(centerAfterOpening, 2);
        QCOMPARE(textAfterOpening, QStringLiteral("typed"));
        QCOMPARE(f.prompts().asked.size(), 1);
        QCOMPARE(ended.count(), 0);

        // The same opening with room on the disk: note 14 is saved first, then page 2 is refilled
        // from note 4, and no further message appears.
        f.open(1, 4);
        QCOMPARE(f.read(noteName(14)), QByteArray("typed\r\n"));
        QCOMPARE(f.page(1)->centerNote(), 4);
        QCOMPARE(f.prompts().informed.size(), 3);
    }

    // --- the editor path dialog ---

    void editorDialogCommitsOnEnter_data()
    {
        QTest::addColumn<QByteArray>("iniBefore"); // empty: no settings file
        QTest::addColumn<QString>("shownAtOpen");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QByteArray>("iniAfter");
        // Enter in an empty box commits "notepad", and this creates the settings file. Its first
        // line is the editor; the second, which this dialog does not set, is left empty.
        QTest::newRow("no settings file, Enter in the empty box")
            << QByteArray() << QString() << QString() << QStringLiteral("notepad") << QByteArray("notepad\r\n\r\n");
        // The second line, "view", belongs to another setting and must come through the commit
        // unchanged.
        QTest::newRow("a command with arguments")
            << QByteArray("old-editor\r\nview\r\n") << QStringLiteral("old-editor") << QStringLiteral("gedit --wait")
            << QStringLiteral("gedit --wait") << QByteArray("gedit --wait\r\nview\r\n");
        QTest::newRow("blanks are kept")
            << QByteArray("old-editor\r\nview\r\n") << QStringLiteral("old-editor") << QStringLiteral("  ed  ")
            << QStringLiteral("  ed  ") << QByteArray("  ed  \r\nview\r\n");
    }

    // Opens the dialog by its menu command, types into its box and presses Enter. The command in
    // the box, the setting in memory and the settings file are checked separately, since each
    // could be wrong alone.
    void editorDialogCommitsOnEnter()
    {
        QFETCH(QByteArray, iniBefore);
        QFETCH(QString, shownAtOpen);
        QFETCH(QString, typed);
        QFETCH(QString, editor);
        QFETCH(QByteArray, iniAfter);
        NotebookFixture f;
        if (!iniBefore.isEmpty())
            f.write("talvorw.ini", iniBefore);
        f.start();
        EditorDialog *dialog = f.notebook().editorDialog();
        auto *box = dialog->findChild<QLineEdit *>(QStringLiteral("Text1"));

        f.action(1, QStringLiteral("mnusetEd"))->trigger();
        QVERIFY(dialog->isVisible());
        QCOMPARE(box->text(), shownAtOpen);
        box->clear();
        QTest::keyClicks(box, typed);
        // Typing alone must not touch the disk: either there is still no settings file or it has
        // its old content.
        QVERIFY(!f.exists("talvorw.ini") || f.read("talvorw.ini") == iniBefore); // nothing before Enter
        QTest::keyClick(box, Qt::Key_Return);

        QVERIFY(!dialog->isVisible());
        QCOMPARE(f.notebook().settings().editorCommand, editor);
        QCOMPARE(f.read("talvorw.ini"), iniAfter);
        QCOMPARE(f.prompts().informed, QStringList());
    }

    // With no editor set, the editor command asks for one first, offering the desktop's
    // editor for plain text (made to wait where it would not), else $VISUAL; Enter
    // commits it and the command goes on with it.
    void noEditorSetAsksForOneFirst_data()
    {
        QTest::addColumn<QString>("desktopExec"); // Exec of the default text/plain application; empty: none
        QTest::addColumn<QString>("visual");      // "logging": the logging editor
        QTest::addColumn<QString>("offered");     // "logging" and "bin" stand for their paths
        // The field code %F of the desktop entry is a placeholder for files and must not show up
        // in the offered command.
        QTest::newRow("the desktop's default editor") << "logging %F" << "" << "logging";
        // $VISUAL is set as well, so this row also shows that the desktop's default goes before
        // it. %U is dropped and --wait added.
        QTest::newRow("one that must be told to wait") << "gedit %U" << "logging" << "gedit --wait";
        QTest::newRow("no desktop default: $VISUAL") << "" << "logging" << "logging";
    }

    // Builds a small desktop of its own in a temporary directory and points the environment at it,
    // so that the offered editor does not depend on the machine running the test. The edit command
    // then has to stop at the dialog and go on after Enter.
    void noEditorSetAsksForOneFirst()
    {
        QFETCH(QString, desktopExec);
        QFETCH(QString, visual);
        QFETCH(QString, offered);
        NotebookFixture f;
        QTemporaryDir system;
        const QString logging = loggingEditor(f);
        const auto expand = [&](QString text) { return text.replace(QStringLiteral("logging"), logging); };
        QDir(system.path()).mkpath(QStringLiteral("data/applications"));
        QDir(system.path()).mkpath(QStringLiteral("config"));
        QDir(system.path()).mkpath(QStringLiteral("bin"));
        // A "gedit" that hands the note to the logging editor.
        QFile gedit(system.filePath(QStringLiteral("bin/gedit")));
        QVERIFY(gedit.open(QIODevice::WriteOnly));
        // Passes on all arguments, so the logging editor gets --wait first and the note last, and
        // still appends to the right file.
        gedit.write("#!/bin/sh\nexec '" + logging.toUtf8() + "' \"$@\"\n");
        gedit.close();
        gedit.setPermissions(gedit.permissions() | QFileDevice::ExeOwner);
        if (!desktopExec.isEmpty()) {
            QFile list(system.filePath(QStringLiteral("config/mimeapps.list")));
            QVERIFY(list.open(QIODevice::WriteOnly));
            // The list names two applications for plain text and the first has no entry file, so
            // the search has to go on to the second. The line for text/html must not be taken.
            list.write("[Default Applications]\ntext/html=browser.desktop\ntext/plain=missing.desktop;editor.desktop;\n");
            QFile entry(system.filePath(QStringLiteral("data/applications/editor.desktop")));
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=" + expand(desktopExec).toUtf8() + "\n");
        }
        QList<QPair<const char *, QByteArray>> saved;
        // Keeps the old value before it sets the new one, so that the guard below can put it back.
        const auto setEnv = [&saved](const char *name, const QByteArray &value) {
            saved.append({name, qgetenv(name)});
            qputenv(name, value);
        };
        // The environment belongs to the whole process and later tests start editors too. The
        // guard restores it also when a check ends this test early.
        const auto restore = qScopeGuard([&saved] {
            for (const auto &[name, value] : saved)
                qputenv(name, value);
        });
        setEnv("XDG_CONFIG_HOME", QFile::encodeName(system.filePath(QStringLiteral("config"))));
        // A directory that is never created, so the system-wide defaults of the machine cannot
        // answer instead.
        setEnv("XDG_CONFIG_DIRS", QFile::encodeName(system.filePath(QStringLiteral("none"))));
        setEnv("XDG_DATA_DIRS", QFile::encodeName(system.filePath(QStringLiteral("data"))));
        setEnv("XDG_CURRENT_DESKTOP", "");
        setEnv("VISUAL", QFile::encodeName(expand(visual)));
        // The test's own directory comes first, so its gedit is found before an installed one. The
        // rest stays in place for the commands the scripts call.
        setEnv("PATH", QFile::encodeName(system.filePath(QStringLiteral("bin"))) + ':' + qgetenv("PATH"));

        f.write("5.txt", "five\r\n");
        f.start();
        QVERIFY(focusForCommand(f, 1, 5));
        // Returns while the dialog is still open. Nothing may be started before the user has
        // confirmed an editor.
        f.action(1, QStringLiteral("mnuEdit"))->trigger();
        EditorDialog *dialog = f.notebook().editorDialog();
        auto *box = dialog->findChild<QLineEdit *>(QStringLiteral("Text1"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(box->text(), expand(offered));
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("hint"))->text().contains(QStringLiteral("--wait")));
        QVERIFY(!f.exists(QStringLiteral("editor.log"))); // nothing started yet

        QTest::keyClick(box, Qt::Key_Return);
        // Enter commits the editor and also resumes the edit of note 5. The file is polled, as the
        // editor runs in a process of its own.
        QTRY_COMPARE(f.read(noteName(5)), QByteArray("five\r\nedited\r\n"));
        // Only the last entry is compared, because the row with gedit logs --wait before the note.
        QCOMPARE(editorLog(f).last(), noteName(5));
        QCOMPARE(f.read("talvorw.ini"), expand(offered).toUtf8() + "\r\n\r\n");
        QTRY_COMPARE(f.cell(1, 5)->toPlainText(), QStringLiteral("five\nedited"));
        QCOMPARE(f.prompts().informed, QStringList());
    }

    // Text that was typed but not confirmed with Enter must be lost in two cases: when the menu
    // command is chosen again with the dialog open, and when the dialog is closed.
    void editorDialogDiscardsWhatWasNotCommitted()
    {
        NotebookFixture f;
        f.write("talvorw.ini", "old-editor\r\nview\r\n");
        f.start();
        EditorDialog *dialog = f.notebook().editorDialog();
        auto *box = dialog->findChild<QLineEdit *>(QStringLiteral("Text1"));

        f.action(1, QStringLiteral("mnusetEd"))->trigger();
        QTest::keyClicks(box, QStringLiteral(" --typed"));
        // Choosing the command again fills the box anew from the setting, so the typed addition
        // disappears.
        f.action(1, QStringLiteral("mnusetEd"))->trigger(); // chosen again while open
        QCOMPARE(box->text(), QStringLiteral("old-editor"));

        QTest::keyClicks(box, QStringLiteral(" --typed"));
        dialog->close(); // the close box
        QVERIFY(!dialog->isVisible());
        QCOMPARE(f.notebook().settings().editorCommand, QStringLiteral("old-editor"));
        QCOMPARE(f.read("talvorw.ini"), QByteArray("old-editor\r\nview\r\n"));
        // Opened once more to show that the box too starts from the committed command and not from
        // what it held when it was closed.
        f.action(1, QStringLiteral("mnusetEd"))->trigger();
        QCOMPARE(box->text(), QStringLiteral("old-editor"));
    }

    void unwritableSettingsKeepTheNewEditor_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("a directory in its place") << QStringLiteral("directory");
        // Readable but not writable: a later reload of level 1 reads the old value again.
        QTest::newRow("a file on a read-only file system") << QStringLiteral("read-only file");
    }

    // When the settings file cannot be written, the user is told, but the new editor stays in use
    // for the rest of the session.
    void unwritableSettingsKeepTheNewEditor()
    {
        QFETCH(QString, blocker);
        NotebookFixture f;
        f.start();
        // The obstacle is put in place after the start, so the notebook has loaded without it and
        // meets it for the first time when the dialog commits.
        if (blocker == QStringLiteral("directory"))
            QVERIFY(QDir(f.path(QStringLiteral("."))).mkdir(QStringLiteral("talvorw.ini")));
        else
            QVERIFY(QFile::link(QStringLiteral("/proc/version"), f.path(QStringLiteral("talvorw.ini"))));
        const QString editor = loggingEditor(f);

        f.action(1, QStringLiteral("mnusetEd"))->trigger();
        auto *box = f.notebook().editorDialog()->findChild<QLineEdit *>(QStringLiteral("Text1"));
        box->setText(editor);
        QTest::keyClick(box, Qt::Key_Return);
        // A single message that names the file. The commit itself still holds in memory, as the
        // check of the setting shows.
        QCOMPARE(f.prompts().informed.size(), 1);
        QVERIFY2(f.prompts().informed.first().contains(QStringLiteral("talvorw.ini")),
                 qPrintable(f.prompts().informed.first()));
        QCOMPARE(f.notebook().settings().editorCommand, editor);

        // Used at once, and still in use after the level-1 reload that follows the edit.
        QVERIFY(focusForCommand(f, 1, 4));
        f.action(1, QStringLiteral("mnuEdit"))->trigger();
        // Entry 0 is the working directory and entry 1 the note. value() gives an empty string
        // when the editor did not run, so the check fails instead of reading past the end.
        QCOMPARE(editorLog(f).value(1), noteName(4));
        QCOMPARE(f.notebook().settings().editorCommand, editor);
        f.action(1, QStringLiteral("mnuEdit"))->trigger();
        // Two runs with two entries each. The second run comes after a level-1 reload, so it shows
        // that the reload did not bring back the old setting.
        QCOMPARE(editorLog(f).size(), 4);
    }

    // --- output ---

    void outputAsksFirst_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("question"); // %1: the level as a full-width digit
        QTest::newRow("text print") << QStringLiteral("mnuPrnt") << QStringLiteral("第%1面の全部のテキストを印刷します。");
        QTest::newRow("text export") << QStringLiteral("mnutext")
                                     << QStringLiteral("第%1面の全テキストをprint.txtに出力します。");
        QTest::newRow("screen print") << QStringLiteral("mnuPrn")
                                      << QStringLiteral("第%1面の画面の状態をそのまま印刷します。");
    }

    // Each output command must ask before it does anything. Answered with No on all four levels,
    // it may neither print, nor export, nor report.
    void outputAsksFirst()
    {
        QFETCH(QString, entry);
        QFETCH(QString, question);
        NotebookFixture f;
        f.write("print.txt", "earlier export\r\n");
        // Prints into a PDF file in the notebook directory, so that a print job started by mistake
        // would leave a file behind.
        f.start(std::make_unique<PdfPrinterTarget>(f.path(QStringLiteral("out.pdf"))));
        openDownTo(f, 4);
        for (int level = 1; level <= 4; ++level) {
            f.prompts().asked.clear(); // and no answers: No
            f.action(level, entry)->trigger();
            // Comparing the whole list also shows that there was just one question, with the digit
            // of the page the command was chosen on.
            QCOMPARE(f.prompts().asked, QStringList{levelQuestion(question, level)});
        }
        QCOMPARE(f.prompts().informed, QStringList());
        QCOMPARE(f.read("print.txt"), QByteArray("earlier export\r\n"));
        QVERIFY(!f.exists("out.pdf"));
    }

    void exportWritesPrintTxt_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("expected");
        // Cells 5, 7, 9 and 10 of the page hold unsaved text (shown texts are exported).
        QTest::newRow("level 1") << 1
            << QByteArray("----- 1 \r\nTitle\r\n"
                          "----- 2 \r\nTALVORW\r\n"
                          "----- 3 \r\n\x83\x81\x83\x82\r\n"
                          "----- 4 \r\nTALVORW\r\n"
                          "----- 5 \r\nthree\r\nlines\r\nhere\r\n"
                          "----- 6 \r\nTALVORW\r\n"
                          "----- 7 \r\n\r\n"
                          "----- 8 \r\nTALVORW\r\n"
                          "----- 9 \r\n-----\r\n"
                          "----- 10 \r\nends\r\n\r\n"
                          "----- 11 \r\nTALVORW\r\n"
                          "----- 12 \r\ntwelve\r\n");
        // The children of note 12 run from 123 in cell 2 to 133 in cell 12, so the typed cells 5,
        // 7, 9 and 10 are notes 126, 128, 130 and 131. The center is written first, under a line
        // without a number.
        QTest::newRow("level 2 opened from note 12") << 2
            << QByteArray("-----\r\ntwelve\r\n"
                          "----- 123 \r\nfirst\r\n"
                          "----- 124 \r\n\r\n"
                          "----- 125 \r\n\r\n"
                          "----- 126 \r\nthree\r\nlines\r\nhere\r\n"
                          "----- 127 \r\n\r\n"
                          "----- 128 \r\n\r\n"
                          "----- 129 \r\n\r\n"
                          "----- 130 \r\n-----\r\n"
                          "----- 131 \r\nends\r\n\r\n"
                          "----- 132 \r\n\r\n"
                          "----- 133 \r\nlast\r\nline\r\n");
    }

    // Exports a page that mixes texts from files with texts only typed so far, and compares the
    // result byte for byte, including line endings and the encoding of the Japanese text.
    void exportWritesPrintTxt()
    {
        QFETCH(int, level);
        QFETCH(QByteArray, expected);
        NotebookFixture f;
        f.write("1.txt", "Title\r\n");
        f.write("3.txt", "\x83\x81\x83\x82\r\n"); // メモ
        f.write("12.txt", "twelve\r\n");
        f.write("123.txt", "first\r\n");
        f.write("133.txt", "last\r\nline\r\n");
        f.write("print.txt", QByteArray(4000, 'x')); // replaced completely
        f.start();
        if (level == 2)
            f.open(1, 12);
        // The typed texts cover the special cases: several lines, an emptied cell, a text that
        // looks like a separator, and a final line break. "ends" and a break come out as the
        // word's line and an empty line.
        NotebookFixture::typeOver(f.cell(level, 5), QStringLiteral("three\nlines\nhere"));
        NotebookFixture::typeOver(f.cell(level, 7), QString());
        NotebookFixture::typeOver(f.cell(level, 9), QStringLiteral("-----"));
        NotebookFixture::typeOver(f.cell(level, 10), QStringLiteral("ends\n"));
        // One Yes for the one expected question. A second question would find the list empty and
        // get No.
        f.prompts().answers = {true};

        f.action(level, QStringLiteral("mnutext"))->trigger();
        // The earlier content of 4000 bytes is longer than either expected text, so a file that
        // was overwritten without being shortened would show here.
        QCOMPARE(f.read("print.txt"), expected);
        QCOMPARE(f.prompts().informed, QStringList{kExportDone});
    }

    // A directory named print.txt keeps the export from opening its file. The failure must be
    // reported with that name, and the success message must not appear.
    void exportThatFailsIsReported()
    {
        NotebookFixture f;
        QVERIFY(QDir(f.path(QStringLiteral("."))).mkdir(QStringLiteral("print.txt")));
        f.start();
        f.prompts().answers = {true};
        f.action(1, QStringLiteral("mnutext"))->trigger();
        QCOMPARE(f.prompts().informed.size(), 1);
        const QString message = f.prompts().informed.first();
        QVERIFY2(message.contains(QStringLiteral("print.txt")) && message != kExportDone, qPrintable(message));
        QVERIFY(!message.contains(kExportDone));
        // The export must not clear the obstacle away to make room for its own file.
        QVERIFY(QFileInfo(f.path(QStringLiteral("print.txt"))).isDir());
    }
};

// Provides main() with a QApplication, which the pages need. The class is declared in this source
// file and uses Q_OBJECT, so the code moc generates for it is included below.
QTEST_MAIN(TestCommands)
#include "test_commands.moc"
