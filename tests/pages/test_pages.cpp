/*
 * Drives a whole notebook through its page windows with real key presses, focus changes and menu
 * actions, then compares what the cells show with the bytes in the note files. Each test builds a
 * fixture, writes any files it needs before start(), acts as a user would, and reads files,
 * captions and recorded prompts afterwards. Most saves happen as a side effect of the focus
 * leaving a cell, so moving the focus is often the step under test rather than preparation.
 * Messages are recorded by the fixture, and an empty record is how a test shows that nothing went
 * wrong on the way.
 */
#include "notebookfixture.h"

#include <gridlayout.h>
#include <helptexts.h>
#include <twips.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <filesizelimit.h>

#include <unistd.h>

using namespace talvorw;

namespace {
// What a cell still showing the start text leaves in its file: the text plus the CR LF that a save
// appends.
const QByteArray kStartBytes = "TALVORW\r\n";

// Titles of levels 1 to 4 in that order, so one comparison covers them all. Pages that are not
// visible count too, since lower levels carry captions before they are opened.
QStringList captions(NotebookFixture &f)
{
    QStringList result;
    for (int level = 1; level <= 4; ++level)
        result << f.page(level)->windowTitle();
    return result;
}

// Looks an entry up by object name and gives null when the page has none. menus() relies on that
// null for the exit entry; the other callers use the result directly, so they must name an entry
// their level has.
QAction *action(PageWindow *page, const char *name)
{
    return page->findChild<QAction *>(QLatin1String(name));
}

// Note 26 lives in "26.txt": the number alone makes the name, without padding or level.
QString noteName(int node)
{
    return QStringLiteral("%1.txt").arg(node);
}
} // namespace

class TestPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With no files at all the level-1 cells get the start text, and nothing is on disk until a
    // save, here the one made by the exit command.
    void firstStartInAnEmptyDirectory()
    {
        NotebookFixture f;
        f.start();
        QCOMPARE(captions(f), (QStringList{QStringLiteral("TALVOR"), QStringLiteral("TALVOR第2面"),
                                          QStringLiteral("TALVOR第3面"), QStringLiteral("TALVOR第4面")}));
        for (int k = 1; k <= 12; ++k)
            QCOMPARE(f.cell(1, k)->toPlainText(), QStringLiteral("TALVORW"));
        QCOMPARE(f.notebook().settings().editorCommand, QString());
        QVERIFY(f.page(1)->isVisible());
        for (int level = 2; level <= 4; ++level)
            QVERIFY(!f.page(level)->isVisible());
        // The center is cell 1 and on level 1 it stands for note 1, so the cell number and the
        // note number agree here. On lower levels they do not.
        QCOMPARE(QApplication::focusWidget(), f.cell(1, 1));
        QCOMPARE(f.page(1)->focusedNote(), 1);

        // Exit at once writes the start text into the twelve notes.
        QSignalSpy ended(&f.notebook(), &Notebook::ended);
        action(f.page(1), "mnuEnd")->trigger();
        QCOMPARE(ended.count(), 1);
        for (int k = 1; k <= 12; ++k)
            QCOMPARE(f.read(QStringLiteral("%1.txt").arg(k)), kStartBytes);
        QVERIFY(f.prompts().informed.isEmpty());
    }

    // The first line of 1.txt becomes the title on level 1 and follows a level prefix on the
    // others. Cells without a file, such as 6, still get the start text beside cells that have
    // one.
    void startInAPreparedDirectory()
    {
        NotebookFixture f;
        f.write("1.txt", "私のノート\r\n二行目\r\n");
        f.write("5.txt", "five\r\n");
        // The settings are told apart by position: line one is the editor command, with its
        // arguments kept in the same string, and line two is kept separately.
        f.write("talvorw.ini", "gedit --wait\r\nview\r\n");
        f.start();
        QCOMPARE(captions(f), (QStringList{QStringLiteral("私のノート"), QStringLiteral("第２面:私のノート"),
                                          QStringLiteral("第３面:私のノート"), QStringLiteral("第４面:私のノート")}));
        QCOMPARE(f.cell(1, 1)->toPlainText(), QStringLiteral("私のノート\n二行目"));
        QCOMPARE(f.cell(1, 5)->toPlainText(), QStringLiteral("five"));
        QCOMPARE(f.cell(1, 6)->toPlainText(), QStringLiteral("TALVORW"));
        QCOMPARE(f.notebook().settings().editorCommand, QStringLiteral("gedit --wait"));
        QCOMPARE(f.notebook().settings().secondLine, QStringLiteral("view"));
        for (int k = 1; k <= 12; ++k)
            QCOMPARE(f.page(1)->noteAt(k), k);
    }

    void emptyTitleLine()
    {
        // An empty first line captions level 1 "Talvor" and leaves the lower captions alone,
        // also when they carry an earlier title.
        NotebookFixture f;
        f.write("1.txt", "Old\r\n");
        f.start();
        // Rewritten behind the running notebook, so load() has to read the file again to find the
        // empty first line. The lower captions still say "Old" from the first start.
        f.write("1.txt", "\r\nbody\r\n");
        f.notebook().load();
        QCOMPARE(captions(f), (QStringList{QStringLiteral("Talvor"), QStringLiteral("第２面:Old"),
                                          QStringLiteral("第３面:Old"), QStringLiteral("第４面:Old")}));
        // A file of zero bytes is still a file: its cell becomes empty instead of keeping "body".
        // A missing file is treated differently, see reloadKeepsTextOfFilesDeletedOutside().
        f.write("1.txt", "");
        f.notebook().load();
        QCOMPARE(f.page(1)->windowTitle(), QStringLiteral("Talvor"));
        QCOMPARE(f.cell(1, 1)->toPlainText(), QString());
    }

    // Checks the mapping from a cell to a note number on two levels, and that moving the focus on
    // one page does not disturb what the other remembers.
    void focusTracksTheNote()
    {
        NotebookFixture f;
        f.start();
        QVERIFY(f.focus(1, 7));
        QCOMPARE(f.page(1)->focusedNote(), 7);
        f.open(1, 3); // level 2 shows the children of note 3: 24 .. 34
        // The children start at cell 2, so with 24 there, cell 3 is 25 and cell 4 is 26.
        QVERIFY(f.focus(2, 4));
        QCOMPARE(f.page(2)->focusedNote(), 26);
        // The center of a lower page shows the parent's text, and focusing it reports 0 rather
        // than 3. Code that takes a note number from the focus has to expect that 0.
        QVERIFY(f.focus(2, 1));
        QCOMPARE(f.page(2)->focusedNote(), 0);
        QCOMPARE(f.page(1)->focusedNote(), 3); // each page keeps its own
    }

    void controlA_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("editable level-1 center") << 1;
        QTest::newRow("read-only level-2 center") << 2;
    }

    // Runs on an editable and on a read-only center, because selecting everything must work in
    // both and change neither.
    void controlA()
    {
        QFETCH(int, level);
        NotebookFixture f;
        f.write("1.txt", "abc\r\ndef\r\n");
        f.write("2.txt", "two\r\nlines\r\n");
        f.start();
        if (level == 2)
            f.open(1, 2);
        QVERIFY(f.focus(level, 1));
        Cell *c = f.cell(level, 1);
        const QString before = c->toPlainText();
        QTest::keyClick(c, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(c->toPlainText(), before);
        QCOMPARE(c->textCursor().selectionStart(), 0);
        // A line break takes one position in the document, so "abc" and "def" on two lines give a
        // selection from 0 to 7, the length of the plain text.
        QCOMPARE(c->textCursor().selectionEnd(), int(before.size()));
    }

    // Ctrl+Enter is a command: on the center it reloads, on a child it opens the page below.
    // Either way the key must be used up before the editor turns it into a line break.
    void controlEnterTypesNoLineBreak()
    {
        NotebookFixture f;
        f.write("1.txt", "Title\r\n");
        f.start();
        QVERIFY(f.focus(1, 1));
        // With the caret at the end, a break that slipped through would show as a trailing newline
        // in the text and as an extra CR LF in the file.
        f.cell(1, 1)->moveCursor(QTextCursor::End);
        QTest::keyClick(f.cell(1, 1), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(f.cell(1, 1)->toPlainText(), QStringLiteral("Title")); // reloaded, nothing typed
        QCOMPARE(f.read("1.txt"), QByteArray("Title\r\n"));

        QVERIFY(f.focus(1, 4));
        QTest::keyClick(f.cell(1, 4), Qt::Key_Enter, Qt::ControlModifier); // keypad Enter as well
        QVERIFY(f.page(2)->isVisible());
        QCOMPARE(f.cell(1, 4)->toPlainText(), QStringLiteral("TALVORW"));

        QVERIFY(f.focus(1, 5));
        QTest::keyClick(f.cell(1, 5), Qt::Key_Return); // plain Enter breaks the line as usual
        QVERIFY(f.cell(1, 5)->toPlainText().contains(QLatin1Char('\n')));
    }

    void leavingACellSavesIt_data()
    {
        QTest::addColumn<int>("cellNumber");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("fileBytes"); // empty: no file
        // The two kana are written as Shift_JIS, two bytes each, followed by the line end.
        QTest::newRow("child text") << 5 << QStringLiteral("メモ") << QByteArray("\x83\x81\x83\x82\r\n");
        QTest::newRow("multi-line child") << 5 << QStringLiteral("a\nb") << QByteArray("a\r\nb\r\n");
        // A save appends one CR LF whatever the text ends in, so the break typed after "a" and the
        // appended one make two.
        QTest::newRow("text ending in a line break") << 5 << QStringLiteral("a\n") << QByteArray("a\r\n\r\n");
        QTest::newRow("emptied child deletes its file") << 5 << QString() << QByteArray();
        // The center is the exception to deleting: emptied, it keeps its file with just the
        // appended line end, while an emptied child loses its file.
        QTest::newRow("emptied center keeps one line end") << 1 << QString() << QByteArray("\r\n");
    }

    // The file exists beforehand with "old", so each row has to replace or remove something real.
    // An empty fileBytes stands for a file that must be gone.
    void leavingACellSavesIt()
    {
        QFETCH(int, cellNumber);
        QFETCH(QString, text);
        QFETCH(QByteArray, fileBytes);
        NotebookFixture f;
        f.write(QStringLiteral("%1.txt").arg(cellNumber), "old\r\n");
        f.start();
        QVERIFY(f.focus(1, cellNumber));
        Cell *c = f.cell(1, cellNumber);
        // Selecting and then deleting or inserting goes through the editor, so the cell counts as
        // changed. A cell that does not count as changed may be left without a write.
        c->selectAll();
        if (text.isEmpty())
            QTest::keyClick(c, Qt::Key_Delete);
        else
            c->insertPlainText(text); // as typed, including line breaks and kana
        // Puts the caret away from the start, otherwise the later check for position 0 would hold
        // without the cell doing anything.
        c->moveCursor(QTextCursor::End);
        // Leaving is what saves. The center goes to cell 2 and a child goes to the center, so the
        // target is never the cell being tested.
        QVERIFY(f.focus(1, cellNumber == 1 ? 2 : 1));

        const QString name = QStringLiteral("%1.txt").arg(cellNumber);
        QCOMPARE(f.exists(name), !fileBytes.isEmpty());
        QCOMPARE(f.read(name), fileBytes);
        QCOMPARE(c->textCursor().position(), 0); // shows the start of its text again
        QVERIFY(f.prompts().informed.isEmpty());
    }

    void reloadShowsTheNewTitleEverywhere()
    {
        NotebookFixture f;
        f.write("1.txt", "Old\r\n");
        f.start();
        f.open(1, 2);
        QVERIFY(f.page(2)->isVisible());
        QVERIFY(f.focus(1, 1));
        // Two lines, of which only the first may reach the captions.
        NotebookFixture::typeOver(f.cell(1, 1), QStringLiteral("New title\nbody"));
        f.open(1, 1); // double-click on the center: save and reload
        QCOMPARE(f.read("1.txt"), QByteArray("New title\r\nbody\r\n"));
        QCOMPARE(captions(f), (QStringList{QStringLiteral("New title"), QStringLiteral("第２面:New title"),
                                          QStringLiteral("第３面:New title"), QStringLiteral("第４面:New title")}));
        // A reload also closes the lower page that was open, although its caption has already
        // taken the new title.
        QVERIFY(!f.page(2)->isVisible());
    }

    // A file that vanished does not blank its cell on reload. The text on screen is then the last
    // copy, and passing the focus through the cell writes the file back.
    void reloadKeepsTextOfFilesDeletedOutside()
    {
        NotebookFixture f;
        f.write("8.txt", "eight\r\n");
        f.start();
        QFile::remove(f.path("8.txt"));
        f.notebook().reload();
        QCOMPARE(f.cell(1, 8)->toPlainText(), QStringLiteral("eight"));
        QVERIFY(f.focus(1, 8));
        QVERIFY(f.focus(1, 9));
        QCOMPARE(f.read("8.txt"), QByteArray("eight\r\n"));
    }

    // Three outcomes in one exit: an emptied child is deleted, an emptied center keeps a line end,
    // and ordinary text is written. None of the cells was left through the focus first, so the
    // exit itself must go through them.
    void exitSavesTheTwelveCells()
    {
        NotebookFixture f;
        f.write("3.txt", "three\r\n");
        f.start();
        NotebookFixture::typeOver(f.cell(1, 3), QString());
        NotebookFixture::typeOver(f.cell(1, 1), QString());
        NotebookFixture::typeOver(f.cell(1, 12), QStringLiteral("twelve"));
        QSignalSpy ended(&f.notebook(), &Notebook::ended);
        action(f.page(1), "mnuEnd")->trigger();
        QCOMPARE(ended.count(), 1);
        QVERIFY(!f.exists("3.txt"));
        QCOMPARE(f.read("1.txt"), QByteArray("\r\n"));
        QCOMPARE(f.read("12.txt"), QByteArray("twelve\r\n"));
        QVERIFY(!f.page(1)->isVisible());
    }

    // Taking the notebook down without its exit command (a test, a program that ends
    // otherwise) saves what was typed first, while every page is whole: a page being
    // taken down runs nothing of its own, the focus leaving its cells included.
    void takingDownSavesWhileThePagesAreWhole()
    {
        NotebookFixture f;
        f.start();
        f.open(1, 2);
        QVERIFY(f.focus(2, 3));
        NotebookFixture::typeOver(f.cell(2, 3), QStringLiteral("typed"));
        NotebookFixture::typeOver(f.cell(1, 6), QStringLiteral("six"));
        // Read while the page exists; after takeDown() there is no page left to ask.
        const int typedNote = f.page(2)->noteAt(3);
        QList<bool> savedByWholePage;
        for (int level = 1; level <= 2; ++level) {
            PageWindow *page = f.page(level);
            // The cast goes through the virtual metaObject(). Once the PageWindow part of an
            // object has been destroyed, that answers with a base class and the cast gives null,
            // so a save signalled that late records false.
            QObject::connect(page, &PageWindow::noteSaved, [page, &savedByWholePage] {
                savedByWholePage << (qobject_cast<PageWindow *>(static_cast<QObject *>(page)) != nullptr);
            });
        }
        // Has to run inside the test, while the list that the connected lambdas write to is still
        // alive.
        f.takeDown();
        // Needed beside the next check, because an empty list contains no false either and would
        // pass with nothing saved.
        QVERIFY(!savedByWholePage.isEmpty());
        QVERIFY(!savedByWholePage.contains(false));
        QCOMPARE(f.read(QStringLiteral("%1.txt").arg(typedNote)), QByteArray("typed\r\n"));
        QCOMPARE(f.read("6.txt"), QByteArray("six\r\n"));
    }

    // The same close request means different things by level: a lower page hides after saving its
    // cell, while level 1 ends the notebook.
    void windowManagerClose()
    {
        NotebookFixture f;
        f.start();
        f.open(1, 2);
        QVERIFY(f.focus(2, 3));
        NotebookFixture::typeOver(f.cell(2, 3), QStringLiteral("typed"));
        f.page(2)->close(); // a lower page goes up and keeps what was typed
        QVERIFY(!f.page(2)->isVisible());
        // The page is hidden but not destroyed, so it can still tell which note cell 3 holds.
        QCOMPARE(f.read(QStringLiteral("%1.txt").arg(f.page(2)->noteAt(3))), QByteArray("typed\r\n"));

        QSignalSpy ended(&f.notebook(), &Notebook::ended);
        NotebookFixture::typeOver(f.cell(1, 6), QStringLiteral("six"));
        f.page(1)->close(); // level 1 runs the exit command
        QCOMPARE(ended.count(), 1);
        QCOMPARE(f.read("6.txt"), QByteArray("six\r\n"));
    }

    // A failed save must lose nothing: the text stays in the cell, the user is told which file
    // failed, and the exit does not go through unasked.
    void failedSaveKeepsTheText()
    {
        NotebookFixture f;
        f.start();
        // Made after start(), since a directory of that name found at the start would bring a
        // message of its own and upset the count.
        QVERIFY(QDir(f.path(QString())).mkdir(QStringLiteral("5.txt"))); // cannot be replaced by a file
        QVERIFY(f.focus(1, 5));
        NotebookFixture::typeOver(f.cell(1, 5), QStringLiteral("precious"));
        QVERIFY(f.focus(1, 6));
        // Retries through the event loop, as the message may come only after the focus change has
        // returned.
        QTRY_COMPARE(f.prompts().informed.size(), 1);
        QVERIFY(f.prompts().informed.first().contains(QStringLiteral("5.txt")));
        QCOMPARE(f.cell(1, 5)->toPlainText(), QStringLiteral("precious"));

        // Exit does not silently drop it either: it asks, and No keeps the program running.
        f.prompts().informed.clear();
        QSignalSpy ended(&f.notebook(), &Notebook::ended);
        action(f.page(1), "mnuEnd")->trigger();
        QCOMPARE(f.prompts().informed.size(), 1);
        QCOMPARE(f.prompts().asked.size(), 1);
        QCOMPARE(ended.count(), 0);
        QVERIFY(f.page(1)->isVisible());
    }

    void unreadableNoteIsToldOnceAndLeftAlone_data()
    {
        QTest::addColumn<bool>("modeZeroFile"); // else a symbolic link to a directory
        QTest::newRow("symbolic link to a directory") << false;
        QTest::newRow("file that may not be read") << true;
    }

    // A file that exists but could not be shown must survive the focus passing through
    // its cell: the empty cell must not delete it, nor anything replace it.
    void unreadableNoteIsToldOnceAndLeftAlone()
    {
        QFETCH(bool, modeZeroFile);
        if (modeZeroFile && ::geteuid() == 0)
            QSKIP("root reads a file of mode 000");
        NotebookFixture f;
        if (modeZeroFile) {
            f.write("4.txt", "secret\r\n");
            // An empty permission set is mode 000: the file is there, but opening it fails for
            // anyone but root.
            QVERIFY(QFile::setPermissions(f.path("4.txt"), {}));
        } else {
            QVERIFY(QDir(f.path(QString())).mkdir(QStringLiteral("elsewhere")));
            QVERIFY(QFile::link(f.path("elsewhere"), f.path("4.txt")));
        }
        // A second unreadable note in both rows. One message has to name both files, so failures
        // are gathered rather than told one by one.
        QVERIFY(QDir(f.path(QString())).mkdir(QStringLiteral("7.txt")));
        f.start();
        QCOMPARE(f.prompts().informed.size(), 1);
        QVERIFY(f.prompts().informed.first().contains(QStringLiteral("4.txt")));
        QVERIFY(f.prompts().informed.first().contains(QStringLiteral("7.txt")));
        // A link shows why in its place, and the cell takes no typing towards it.
        if (modeZeroFile) {
            QCOMPARE(f.cell(1, 4)->toPlainText(), QString());
        } else {
            QVERIFY(f.cell(1, 4)->toPlainText().startsWith(QStringLiteral("シンボリックリンクです")));
            QVERIFY(f.cell(1, 4)->isReadOnly());
        }
        // Cell 5 comes after the unreadable 4, so its start text shows that one bad note does not
        // stop the others from being filled.
        QCOMPARE(f.cell(1, 5)->toPlainText(), QStringLiteral("TALVORW")); // the fill went on
        QVERIFY(f.focus(1, 4));
        QVERIFY(f.focus(1, 5));
        const QFileInfo after(f.path("4.txt"));
        if (modeZeroFile) {
            // The size needs no read permission: "secret" and CR LF are 8 bytes. A file replaced
            // by an empty cell's text would differ.
            QCOMPARE(after.size(), qint64(8));
        } else {
            // isSymLink() looks at the link itself and isDir() follows it, so together they show
            // that the link survived and still leads to a directory.
            QVERIFY(after.isSymLink());
            QVERIFY(after.isDir());
        }
        // Still the message from the start. Passing through the cell attempts no save that could
        // fail and bring a second one.
        QCOMPARE(f.prompts().informed.size(), 1);
    }

    // The file on disk wins over a cell nobody typed in, and typed text wins over the file. The
    // decision falls when the cell is left, not when the other program writes.
    void fileChangedOnDiskWhileTheCellSatUntouched()
    {
        NotebookFixture f;
        f.write("9.txt", "before\r\n");
        f.write("10.txt", "before\r\n");
        f.start();
        f.write("9.txt", "from another program\r\n");
        f.write("10.txt", "from another program\r\n");
        f.write("12.txt", "created meanwhile\r\n"); // its cell shows the start text

        QVERIFY(f.focus(1, 12));
        QVERIFY(f.focus(1, 9));
        // Cell 12 held only the start text. Writing that on leaving would have destroyed the file
        // created meanwhile, so the cell takes the file's text instead.
        QCOMPARE(f.cell(1, 12)->toPlainText(), QStringLiteral("created meanwhile"));
        QCOMPARE(f.read("12.txt"), QByteArray("created meanwhile\r\n"));

        QVERIFY(f.focus(1, 9)); // untouched: takes the file's new text
        QVERIFY(f.focus(1, 10));
        QCOMPARE(f.cell(1, 9)->toPlainText(), QStringLiteral("from another program"));
        QCOMPARE(f.read("9.txt"), QByteArray("from another program\r\n"));

        // The keys go in at the caret, at the start of the old text, giving "mine before". The
        // other program's version of the file is overwritten.
        QTest::keyClicks(f.cell(1, 10), QStringLiteral("mine ")); // changed: the user's text wins
        QVERIFY(f.focus(1, 11));
        QCOMPARE(f.read("10.txt"), QByteArray("mine before\r\n"));
    }

    // Contents that would change if they were decoded and encoded again: mixed or foreign line
    // ends, a missing final line end, a byte-order mark, undecodable bytes. They survive only when
    // an untouched cell is not written at all.
    void untouchedCellsWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The literal is split because b is a hexadecimal digit and would otherwise be read as
        // part of the escape before it. The byte-order mark row is split for the same reason.
        QTest::newRow("no-break space in UTF-8") << QByteArray("a\xC2\xA0" "b");
        QTest::newRow("LF CR LF from a Linux editor") << QByteArray("abc\n\r\n");
        QTest::newRow("LF line ends") << QByteArray("one\ntwo\n");
        QTest::newRow("CR line ends") << QByteArray("one\rtwo\r");
        QTest::newRow("trailing blanks, no final line end") << QByteArray("x  \r\n  ");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "abc\r\n");
        // Converters disagree on which Unicode character this pair stands for, so reading and
        // writing it back need not give the same bytes.
        QTest::newRow("Shift_JIS wave dash") << QByteArray("\x81\x60\r\n");
        QTest::newRow("bytes no encoding decodes") << QByteArray("\x81\x20\xff\xfe broken\r\n");
        // A write of the emptied center would add a line end here and turn 0 bytes into 2.
        QTest::newRow("zero bytes") << QByteArray();
    }

    // Clicking into cells and pressing Tab, or reloading, without typing keeps every byte.
    void untouchedCellsWriteNothing()
    {
        // The same bytes go into the center, a child on level 1 and a note for the page below,
        // because each kind of cell is loaded and left along a different path.
        QFETCH(QByteArray, bytes);
        NotebookFixture f;
        f.write("1.txt", bytes);
        f.write("2.txt", bytes);
        f.write("13.txt", bytes);
        f.start();
        QVERIFY(f.focus(1, 2));
        // Tab moves on to the next cell; were it typed as a character, the cell would be changed
        // and then saved.
        QTest::keyClick(f.cell(1, 2), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.cell(1, 3));
        QVERIFY(f.focus(1, 1));
        QTest::keyClick(f.cell(1, 1), Qt::Key_Return, Qt::ControlModifier); // reload
        f.open(1, 2);
        QVERIFY(f.focus(2, 2));
        QVERIFY(f.focus(2, 3));
        for (const char *name : {"1.txt", "2.txt", "13.txt"})
            QCOMPARE(f.read(QLatin1String(name)), bytes);
        QVERIFY(f.prompts().informed.isEmpty());
    }

    // A box of ours taking the focus is not the user leaving the cell that had it.
    void oneMessagePerFailedSave()
    {
        NotebookFixture f;
        f.start();
        // The fixture now shows real boxes, which take the focus away from the cell as they do for
        // a user.
        f.prompts().showsBoxes = true;
        QVERIFY(f.focus(1, 3));
        NotebookFixture::typeOver(f.cell(1, 3), QStringLiteral("typed on a full disk"));
        // Kept outside the block so that the result can be checked after the limit is lifted.
        bool told = false;
        {
            // Checks wait until the disk has room again: a failing check writes its report.
            const FileSizeLimit fullDisk(0);
            QTest::keyClick(f.cell(1, 3), Qt::Key_Tab);
            // Waits for the message and for its box to close, since the focus goes back to a cell
            // only after that.
            told = QTest::qWaitFor([&] { return !f.prompts().informed.isEmpty() && !QApplication::activeModalWidget(); });
            // Lets events still waiting run, so that a second message, if one were on its way,
            // would be counted below.
            QCoreApplication::processEvents();
        }
        QVERIFY(told);
        QCOMPARE(f.prompts().informed.size(), 1);
        QVERIFY(f.prompts().informed.first().contains(QStringLiteral("3.txt")));
        QCOMPARE(f.cell(1, 3)->toPlainText(), QStringLiteral("typed on a full disk"));
        // Tab put the focus in cell 4 and the box took it away again. Had that counted as leaving,
        // cell 4 would have been saved or would have brought a message of its own.
        QVERIFY(!f.exists("4.txt"));
        QVERIFY(f.focus(1, 5)); // Text4 is left now, and saved
        QCOMPARE(f.read("4.txt"), kStartBytes);
        // That save worked, so the disk has room: the text that waited in Text3 follows it.
        QCOMPARE(f.read("3.txt"), QByteArray("typed on a full disk\r\n"));
        // The text of cell 3 was saved on the second attempt without another word to the user.
        QCOMPARE(f.prompts().informed.size(), 1);
    }

    void leavingThePageWindowSaves_data()
    {
        QTest::addColumn<bool>("toAnotherApplication"); // else to another page window
        QTest::newRow("a click on another page window") << false;
        QTest::newRow("another application") << true;
    }

    // The focused cell stays the same within its page; only the window stops being the active one,
    // and that must save as well.
    void leavingThePageWindowSaves()
    {
        QFETCH(bool, toAnotherApplication);
        NotebookFixture f;
        f.start();
        f.open(1, 2);
        QVERIFY(f.focus(2, 3));
        NotebookFixture::typeOver(f.cell(2, 3), QStringLiteral("typed"));
        // A null window stands for the whole application losing activation. The file is read right
        // after, so the save has to be finished before this call returns.
        QApplication::setActiveWindow(toAnotherApplication ? nullptr : f.page(1));
        QCOMPARE(f.read(noteName(f.page(2)->noteAt(3))), QByteArray("typed\r\n"));
        QVERIFY(f.prompts().informed.isEmpty());
    }

    void helpAndAbout_data()
    {
        QTest::addColumn<QString>("entry");
        // One string for each message shown, in order. The comparison is exact, so a page that is
        // missing, extra or swapped fails.
        QTest::addColumn<QStringList>("pages");
        // The how-to as it always was, then a page of what came after it.
        QTest::newRow("help") << QStringLiteral("mnuhelp") << QStringList{helpText(), addedFeaturesText()};
        QTest::newRow("about") << QStringLiteral("mnuabout") << QStringList{aboutText()};
    }

    void helpAndAbout()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, pages);
        NotebookFixture f;
        f.start();
        f.page(1)->findChild<QAction *>(entry)->trigger();
        QCOMPARE(f.prompts().informed, pages);
    }

    void menus_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("menuBar");
        QTest::addColumn<QString>("screenPrint");
        const QStringList top = {QStringLiteral("機能(&F)"), QStringLiteral("ヘルプ(&H)"),
                                 QStringLiteral("外部ｴﾃﾞｨﾀ(&E)"), QStringLiteral("編集(&M)"),
                                 QStringLiteral("検索(&S)")};
        const QStringList lower = {QStringLiteral("印刷(&P)"), QStringLiteral("外部ｴﾃﾞｨﾀ(&E)"),
                                   QStringLiteral("編集(&M)"), QStringLiteral("履歴(&R)"), QStringLiteral("検索(&S)")};
        QTest::newRow("level 1") << 1 << top << QStringLiteral("画面印刷(&G)");
        QTest::newRow("level 2") << 2 << lower << QStringLiteral("画面印刷(&C)");
        QTest::newRow("level 4") << 4 << lower << QStringLiteral("画面印刷(&C)");
    }

    // Compares the captions of the menu bar from left to right, then two entries inside the menus
    // that vary by level.
    void menus()
    {
        QFETCH(int, level);
        QFETCH(QStringList, menuBar);
        QFETCH(QString, screenPrint);
        NotebookFixture f;
        f.start();
        QStringList shown;
        for (QAction *a : f.page(level)->menuBar()->actions())
            shown << a->text();
        QCOMPARE(shown, menuBar);
        // The entry has one object name on every tested level; only its access key differs, G on
        // level 1 and C below.
        QCOMPARE(action(f.page(level), "mnuPrn")->text(), screenPrint);
        // The exit entry must be found on level 1 and must be missing on the others.
        QCOMPARE(action(f.page(level), "mnuEnd") != nullptr, level == 1);
    }

    void tabOrder_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("level 1") << 1
            << QStringList{"Text9", "Text10", "Text11", "Text12", "Command2", "Command1"};
        QTest::newRow("level 3 swaps the last two cells") << 3
            << QStringList{"Text9", "Text10", "Text12", "Text11", "Command2", "Command1"};
    }

    void tabOrder()
    {
        QFETCH(int, level);
        QFETCH(QStringList, order);
        NotebookFixture f;
        f.start();
        // Level 3 can be reached only through level 2, so each page on the way is opened from cell
        // 2 of the one above. For level 1 the loop does not run.
        for (int l = 2; l <= level; ++l)
            f.open(l - 1, 2);
        QVERIFY(f.focus(level, 9));
        // The starting widget is already in the list, which is why the loop begins at 1 and
        // presses Tab five times for six names.
        QStringList seen{QApplication::focusWidget()->objectName()};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, order);
    }

    void zoomButtons()
    {
        NotebookFixture f;
        f.start();
        f.open(1, 2);
        // Taken before any click, to compare with after level 1 has been zoomed.
        const double lowerSize = f.cell(2, 5)->fontPoints();
        QCOMPARE(f.cell(1, 1)->fontPoints(), 9.0);

        f.page(1)->upButton()->click();
        for (int k = 1; k <= 12; ++k)
            QCOMPARE(f.cell(1, k)->fontPoints(), 10.0);
        QCOMPARE(f.cell(2, 5)->fontPoints(), lowerSize); // pages zoom on their own

        // Six clicks from 10 points: four reach 6 and the last two must change nothing.
        for (int i = 0; i < 6; ++i)
            f.page(1)->downButton()->click();
        QCOMPARE(f.cell(1, 7)->fontPoints(), 6.0); // the floor

        // A resize keeps the cells' zoom and resets only the buttons' font.
        f.page(1)->upButton()->click();
        const double buttonBefore = f.page(1)->upButton()->font().pointSizeF();
        // Doubling both sides makes the buttons' font clearly larger, so a plain comparison is
        // enough without an exact size.
        f.page(1)->resize(f.page(1)->width() * 2, f.page(1)->height() * 2);
        QTRY_VERIFY(f.page(1)->upButton()->font().pointSizeF() > buttonBefore);
        // 7 is the floor of 6 plus the one click before the resize. A resize that reset the cells
        // would bring another size.
        QCOMPARE(f.cell(1, 7)->fontPoints(), 7.0);
    }

    // A cell has no scroll bars: text that does not fit gets a mark in the corner and the
    // whole note in the tooltips, and the caret still scrolls the text. The mark follows
    // the text's real extent as "↑" grows the font: a last line cut in half is marked.
    void textThatDoesNotFitIsMarked()
    {
        NotebookFixture f;
        f.write("5.txt", "short\r\n");
        // Twenty-two lines, far more than a cell shows, with a last line that can be recognised in
        // the tooltips.
        f.write("6.txt", "first\r\n" + QByteArray("more words\r\n").repeated(20) + "the very end\r\n");
        f.write("7.txt", "one\r\ntwo\r\n");
        f.start();
        Cell *shortCell = f.cell(1, 5);
        Cell *longCell = f.cell(1, 6);
        // The overflow state may settle only after the layout has run, so it is awaited once and
        // the checks after it can be immediate.
        QTRY_VERIFY(longCell->textOverflows());
        QVERIFY(longCell->overflowMark()->isVisible());
        // The mark sits on the last pixel row: bottom() is inclusive, hence the height minus 1.
        QVERIFY(longCell->overflowMark()->geometry().bottom() == longCell->height() - 1);
        QCOMPARE(longCell->accessibleDescription(), QStringLiteral("first、続きがあります")); // said, not only drawn
        QVERIFY(longCell->toolTip().contains(QStringLiteral("the very end")));
        QVERIFY(longCell->overflowMark()->toolTip().contains(QStringLiteral("the very end")));
        // The note's text has CR LF between lines but not the final line end that the file has.
        QCOMPARE(longCell->noteText(), QStringLiteral("first\r\n") + QStringLiteral("more words\r\n").repeated(20)
                                           + QStringLiteral("the very end"));
        QVERIFY(!shortCell->textOverflows());
        QVERIFY(!shortCell->overflowMark()->isVisible());
        QVERIFY(shortCell->toolTip().isEmpty());

        QVERIFY(f.focus(1, 6));
        QTest::keyClick(longCell, Qt::Key_End, Qt::ControlModifier);
        // Without scroll bars to see, the hidden bar's value still shows that the text followed
        // the caret.
        QVERIFY(longCell->verticalScrollBar()->value() > 0);
        QVERIFY(longCell->textOverflows()); // the beginning is out of sight now

        // Typing the text away takes the mark off.
        NotebookFixture::typeOver(longCell, QStringLiteral("now short"));
        QTRY_VERIFY(!longCell->textOverflows());
        QVERIFY(!longCell->overflowMark()->isVisible());
        QCOMPARE(longCell->accessibleDescription(), QStringLiteral("now short"));
        QVERIFY(longCell->toolTip().isEmpty());

        Cell *growing = f.cell(1, 7);
        bool seenFitting = false;
        bool seenCut = false;
        // The font goes from 9 points up by one each round, so the two lines are checked at 9 to
        // 20 points, first fitting and then cut.
        for (int step = 0; step < 12; ++step) {
            // textCursor() gives a copy. Moving it measures the last line without moving the
            // cell's own caret, which could scroll the text and falsify the result.
            QTextCursor end = growing->textCursor();
            end.movePosition(QTextCursor::End);
            const int lastLineBottom = growing->cursorRect(end).bottom();
            const int height = growing->viewport()->height();
            // The viewport's rows run from 0 to height - 1, so a bottom equal to the height is
            // already cut by one pixel.
            if (lastLineBottom >= height)
                QVERIFY2(growing->textOverflows(), qPrintable(QStringLiteral("step %1 cut, unmarked").arg(step)));
            // Between the two conditions either answer is accepted, as the document's margins lie
            // there. With a height of 60 and a margin of 4, a bottom below 52 must be unmarked, 60
            // or more must be marked, and 52 to 59 is left open.
            if (lastLineBottom < height - 2 * growing->document()->documentMargin())
                QVERIFY2(!growing->textOverflows(), qPrintable(QStringLiteral("step %1 fits, marked").arg(step)));
            seenFitting |= !growing->textOverflows();
            seenCut |= growing->textOverflows();
            f.page(1)->upButton()->click();
        }
        // Makes sure the rounds covered both states; otherwise one of the two conditions above
        // might never have been tried.
        QVERIFY(seenFitting && seenCut);
    }

    void cellsFollowTheWindowSize()
    {
        NotebookFixture f;
        f.start();
        PageWindow *p = f.page(1);
        QWidget *area = p->centralWidget();
        const int dpi = area->logicalDpiY();
        p->resize(p->width() + 100, p->height() + 60);
        // Repeats the page's own calculation: the area in pixels becomes twips, layoutGrid() takes
        // the height before the width, and the result goes back to pixels. At 96 dpi a pixel is 15
        // twips. The cells are counted from 0 there, so cells[1] is cell 2. Both sides are worked
        // out again on every retry, following the area as it changes.
        QTRY_COMPARE(p->cell(2)->geometry().left(),
                     Twips(dpi).toPixels(layoutGrid(qRound64(Twips(dpi).fromPixels(area->height())),
                                                    qRound64(Twips(dpi).fromPixels(area->width())))
                                             .cells[1].left));
        QVERIFY(p->cell(2)->geometry().top() > 0);
        // bottom() + 1 is the first row below cell 2, and being greater than that demands a gap of
        // at least one pixel between the rows.
        QVERIFY(p->cell(5)->geometry().top() > p->cell(2)->geometry().bottom() + 1);
        QCOMPARE(p->cell(5)->geometry().left(), p->cell(2)->geometry().left());
        QCOMPARE(p->cell(1)->geometry().top(), p->cell(5)->geometry().top());
        QVERIFY(p->upButton()->geometry().right() < p->downButton()->geometry().left());
    }

    void japaneseInputMethodText()
    {
        // What an input method hands over: a preedit shown while composing, then the
        // committed conversion. Only the committed text is the note's text.
        NotebookFixture f;
        f.start();
        QVERIFY(f.focus(1, 5));
        Cell *c = f.cell(1, 5);
        c->clear();
        QInputMethodEvent preedit(QStringLiteral("にほん"), {});
        QApplication::sendEvent(c, &preedit);
        // The composing text is drawn in the cell but is not part of the document, so a save at
        // this moment would not write it.
        QCOMPARE(c->toPlainText(), QString());
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("日本"));
        QApplication::sendEvent(c, &commit);
        QCOMPARE(c->toPlainText(), QStringLiteral("日本"));
        QVERIFY(f.focus(1, 6));
        // The committed word goes through the normal save on leaving the cell and arrives as
        // Shift_JIS, two bytes a character.
        QCOMPARE(f.read("5.txt"), QByteArray("\x93\xfa\x96\x7b\r\n"));
    }

    void levelOneFontHasJapaneseGlyphs()
    {
        NotebookFixture f;
        f.start();
        const QFontMetrics metrics(f.cell(1, 1)->font());
        // U+6F22 is a common kanji, used as a sample. On failure the family named is the one the
        // system really picked, which can differ from the one the cell asked for.
        QVERIFY2(metrics.inFont(QChar(0x6F22)), qPrintable(QFontInfo(f.cell(1, 1)->font()).family()));
    }
};

QTEST_MAIN(TestPages)
#include "test_pages.moc"
