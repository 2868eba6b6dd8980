// The pages by keyboard alone and as assistive technology reads them: the keys that move
// between cells and pages, where the focus lands, and the names and descriptions of the
// cells, windows, buttons and menus.
#include "chartdialog.h"
#include "notebookfixture.h"

#include <helptexts.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

using namespace talvorw;

namespace {

// Null while no window of the program has the keyboard focus, so a comparison made before the
// window is active fails.
QWidget *focused()
{
    return QApplication::focusWidget();
}

// The access key of a caption: the character after a single '&'.
QChar accessKey(const QString &caption)
{
    // A caption such as "Save(&s)" gives S; the upper case makes &s and &S count as the same key.
    // Without an '&', or with one at the very end, the result is a null QChar.
    const qsizetype at = caption.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < caption.size() ? caption.at(at + 1).toUpper() : QChar();
}

// Every caption of `actions` has an access key, and no two share one.
QString accessKeyFault(const QList<QAction *> &actions)
{
    // Returns the first fault as text, or an empty string when there is none. The caller does the
    // QVERIFY2, because that macro only leaves the function it stands in and the test itself would
    // go on. The set starts empty on each call, so a key has to be unique within one list only.
    QSet<QChar> seen;
    for (const QAction *a : actions) {
        if (a->isSeparator())
            continue;
        const QChar key = accessKey(a->text());
        if (key.isNull())
            return QStringLiteral("\"%1\" has no access key").arg(a->text());
        if (seen.contains(key))
            return QStringLiteral("\"%1\" repeats the access key %2").arg(a->text(), key);
        seen.insert(key);
    }
    return {};
}

} // namespace

// Apart from the chart dialog test, each test builds its own NotebookFixture and writes the files
// it needs before start(). Pages are addressed by level from 1, and cells by their place on the
// page, 1 to 12, not by note number. The two agree on level 1 only: under center note c, cell n
// holds note 11 * (c - 1) + n, so cell 8 under note 4 is 11 * 3 + 8 = 41.
class TestKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ctrlArrowsFollowTheGrid_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        // The grid:  2  3  4 /  5  1  6 /  7  8  9 / 10 11 12
        QTest::newRow("center left") << 1 << int(Qt::Key_Left) << 5;
        QTest::newRow("center right") << 1 << int(Qt::Key_Right) << 6;
        QTest::newRow("center up") << 1 << int(Qt::Key_Up) << 3;
        QTest::newRow("center down") << 1 << int(Qt::Key_Down) << 8;
        QTest::newRow("down the left column") << 5 << int(Qt::Key_Down) << 7;
        QTest::newRow("along the bottom") << 11 << int(Qt::Key_Right) << 12;
        // At an edge the focus neither wraps round to the other side nor goes on to the next row.
        QTest::newRow("top edge stays") << 3 << int(Qt::Key_Up) << 3;
        QTest::newRow("right edge stays") << 6 << int(Qt::Key_Right) << 6;
        QTest::newRow("bottom edge stays") << 10 << int(Qt::Key_Down) << 10;
    }

    void ctrlArrowsFollowTheGrid()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        NotebookFixture f;
        f.start();
        QVERIFY(f.focus(1, from));
        QTest::keyClick(f.cell(1, from), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(focused(), f.cell(1, to));
    }

    void ctrlArrowSavesTheCellItLeaves()
    {
        NotebookFixture f;
        f.start();
        QVERIFY(f.focus(1, 2));
        NotebookFixture::typeOver(f.cell(1, 2), QStringLiteral("one"));
        QTest::keyClick(f.cell(1, 2), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(focused(), f.cell(1, 3));
        // The file is read straight after the key, with no wait, so the save has to be finished by
        // the time the focus has moved. The line end on disk is CR LF, although none was typed.
        QCOMPARE(f.read("2.txt"), QByteArray("one\r\n"));
        // With Shift the arrows still select words in the cell.
        QTest::keyClick(f.cell(1, 3), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(focused(), f.cell(1, 3));
        // Shows that the key reached the text and was not merely swallowed. This needs some text
        // to the right of the cursor in cell 3.
        QVERIFY(f.cell(1, 3)->textCursor().hasSelection());
    }

    void altDownOpensTheChildAndAltUpComesBack()
    {
        NotebookFixture f;
        f.write("4.txt", "four\r\n");
        f.start();
        QVERIFY(f.focus(1, 4));
        NotebookFixture::typeOver(f.cell(1, 4), QStringLiteral("four!"));
        QTest::keyClick(f.cell(1, 4), Qt::Key_Down, Qt::AltModifier);

        QCOMPARE(f.read("4.txt"), QByteArray("four!\r\n")); // saved before it opened
        // The focus follows only once the new window is active, so the wait has to come before
        // focused() is read.
        QVERIFY(QTest::qWaitForWindowActive(f.page(2)));
        QCOMPARE(f.page(1)->centerNote(), 4);
        QCOMPARE(focused(), f.cell(2, 1)); // on the note just opened

        // From a child cell, not only from the center, and saving it on the way.
        QTest::keyClick(f.cell(2, 1), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(focused(), f.cell(2, 8));
        NotebookFixture::typeOver(f.cell(2, 8), QStringLiteral("child"));
        QTest::keyClick(f.cell(2, 8), Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(f.read("41.txt"), QByteArray("child\r\n"));
        QVERIFY(!f.page(2)->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(f.page(1)));
        QCOMPARE(focused(), f.cell(1, 4)); // back on the cell it came from
    }

    // The user looked at another cell of the page above in between: going up still lands
    // on the cell the lower page was opened from, by key as by the center's double-click.
    void goingUpReturnsToTheOpenedCell_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Alt+Up") << true;
        QTest::newRow("double-click on the center") << false;
    }

    void goingUpReturnsToTheOpenedCell()
    {
        QFETCH(bool, byKey);
        NotebookFixture f;
        f.start();
        QVERIFY(f.focus(1, 4));
        QTest::keyClick(f.cell(1, 4), Qt::Key_Down, Qt::AltModifier);
        QVERIFY(QTest::qWaitForWindowActive(f.page(2)));
        // Moves the focus of page 1 away from cell 4. Without this step, landing on cell 4 would
        // prove nothing, as page 1 could simply have kept its last focus.
        QVERIFY(f.focus(1, 9));
        QVERIFY(f.focus(2, 7));
        if (byKey)
            QTest::keyClick(f.cell(2, 7), Qt::Key_Up, Qt::AltModifier);
        else
            f.open(2, 1);
        QVERIFY(QTest::qWaitForWindowActive(f.page(1)));
        // Polls instead of comparing once, since the focus may reach the cell a little after its
        // window becomes active.
        QTRY_COMPARE(focused(), f.cell(1, 4));
    }

    // Ctrl+Q is 終了 from any page: everything typed is saved, and a note that cannot be
    // saved brings the same question first.
    void ctrlQQuitsFromEveryPage_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("saveFails");
        for (int level = 1; level <= kPageLevels; ++level) {
            QTest::addRow("level %d", level) << level << false;
            QTest::addRow("level %d, a save fails", level) << level << true;
        }
    }

    void ctrlQQuitsFromEveryPage()
    {
        QFETCH(int, level);
        QFETCH(bool, saveFails);
        NotebookFixture f;
        f.start();
        // A page is reached only through the ones above it, and each window has to be active
        // before the next cell is opened. Taking cell 2 every time makes the centers 1, 2, 13 and
        // 134.
        for (int above = 1; above < level; ++above) {
            f.open(above, 2);
            QVERIFY(QTest::qWaitForWindowActive(f.page(above + 1)));
        }
        // The page is asked for the number because it depends on the way down: on level 2, under
        // center 2, cell 3 is note 11 * 1 + 3 = 14, so the file is 14.txt.
        const QString note = QStringLiteral("%1.txt").arg(f.page(level)->noteAt(3));
        // A directory in the place of the file makes the write fail without relying on file
        // permissions. It has to exist before Ctrl+Q is pressed, since that key starts the save.
        if (saveFails)
            QVERIFY(QDir(f.path(QStringLiteral("."))).mkdir(note));
        QVERIFY(f.focus(level, 3));
        NotebookFixture::typeOver(f.cell(level, 3), QStringLiteral("typed"));
        QTest::keyClick(f.cell(level, 3), Qt::Key_Q, Qt::ControlModifier);
        if (saveFails) {
            // Comparing the whole list also proves that the question came exactly once and that no
            // other prompt came with it.
            QCOMPARE(f.prompts().asked, QStringList{QStringLiteral("保存できなかったノートがあります。"
                                                                   "このまま終了すると、その入力内容は失われます。\n終了しますか？")});
            QVERIFY(!f.notebook().hasEnded()); // answered No
        } else {
            QCOMPARE(f.read(note), QByteArray("typed\r\n"));
            QVERIFY(f.notebook().hasEnded());
        }
    }

    // A key that is in no menu's sight (or in one) is still learnt from 操作方法.
    void everyShortcutIsInTheHelp()
    {
        NotebookFixture f;
        f.start();
        const QString help = helpText() + addedFeaturesText();
        for (int level = 1; level <= kPageLevels; ++level)
            for (const QAction *action : f.page(level)->findChildren<QAction *>()) {
                // PortableText spells a key the same way on every platform and in every language,
                // as in Ctrl+Q, so the help has to use that spelling. findChildren() searches the
                // whole window, which also catches actions that are in no menu. Actions without a
                // shortcut pass.
                const QString key = action->shortcut().toString(QKeySequence::PortableText);
                QVERIFY2(key.isEmpty() || help.contains(key), qPrintable(key + u' ' + action->objectName()));
            }
    }

    void keysThatHaveNothingToDo()
    {
        NotebookFixture f;
        f.start();
        QVERIFY(f.focus(1, 1));
        QTest::keyClick(f.cell(1, 1), Qt::Key_Down, Qt::AltModifier); // the center is no child
        QTest::keyClick(f.cell(1, 1), Qt::Key_Up, Qt::AltModifier);   // nothing above level 1
        // Page 2 may not have been built yet, which counts as not shown; the visibility is asked
        // only when the page exists.
        QVERIFY(!f.notebook().builtPage(2) || !f.page(2)->isVisible());
        QCOMPARE(focused(), f.cell(1, 1));

        // Level 4 has no page below.
        for (auto [level, cell] : {std::pair{1, 2}, std::pair{2, 2}, std::pair{3, 2}})
            f.page(level)->openChild(cell);
        // The loop above has to go from level 1 to 3 in order, as each step opens the page that
        // the next one works on. On level 4 the key must then neither move the focus nor hide the
        // page.
        QVERIFY(f.focus(4, 5));
        QTest::keyClick(f.cell(4, 5), Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(focused(), f.cell(4, 5));
        QVERIFY(f.page(4)->isVisible());
    }

    void cellsSayWhereTheyAreAndWhatTheyHold()
    {
        NotebookFixture f;
        // The description takes the first line that has text: the blank line is skipped and あした is
        // left out, which gives 予定.
        f.write("3.txt", "\r\n予定\r\nあした\r\n");
        f.write("5.txt", "five\r\n");
        f.write("24.txt", "first\r\n");
        f.start();
        QCOMPARE(f.cell(1, 1)->accessibleName(), QStringLiteral("第１面 中央 ノート 1"));
        // Children are counted after the center, so cell 3 is the second child. The place and the
        // note number are both said because they differ below level 1.
        QCOMPARE(f.cell(1, 3)->accessibleName(), QStringLiteral("第１面 2番目の子 ノート 3"));
        QCOMPARE(f.cell(1, 3)->accessibleDescription(), QStringLiteral("予定"));
        QCOMPARE(f.cell(1, 7)->accessibleDescription(), QStringLiteral("TALVORW")); // a missing note's start text

        // A refill renames the cells of the page below and its window.
        f.open(1, 3);
        QCOMPARE(f.page(2)->accessibleName(), QStringLiteral("第２面 予定"));
        QCOMPARE(f.cell(2, 1)->accessibleName(), QStringLiteral("第２面 中央 ノート 3"));
        // Center 3 gives 11 * 2 + 2 = 24 for the first child; after the refill with center 5 it is
        // 11 * 4 + 2 = 46.
        QCOMPARE(f.cell(2, 2)->accessibleName(), QStringLiteral("第２面 1番目の子 ノート 24"));
        QCOMPARE(f.cell(2, 2)->accessibleDescription(), QStringLiteral("first"));
        // Note 25 has no file either, yet it reads as 空: the start text seen in cell 7 of level 1
        // does not appear here.
        QCOMPARE(f.cell(2, 3)->accessibleDescription(), QStringLiteral("空"));
        // The mark for the child opened last follows the text after a 、. It moves on with the next
        // open, so cell 3 is read again once cell 5 has been opened.
        QCOMPARE(f.cell(1, 3)->accessibleDescription(), QStringLiteral("予定、最後に開いた子"));
        f.page(2)->goUp();
        f.open(1, 5);
        QCOMPARE(f.page(2)->accessibleName(), QStringLiteral("第２面 five"));
        QCOMPARE(f.cell(2, 2)->accessibleName(), QStringLiteral("第２面 1番目の子 ノート 46"));
        QCOMPARE(f.cell(1, 3)->accessibleDescription(), QStringLiteral("予定"));

        // The description follows the typing.
        QVERIFY(f.focus(2, 2));
        NotebookFixture::typeOver(f.cell(2, 2), QStringLiteral("new\nsecond"));
        // Read while the cell still has the focus, so the description has to change with the text
        // and not wait for a save. Only the first line counts here too.
        QCOMPARE(f.cell(2, 2)->accessibleDescription(), QStringLiteral("new"));
    }

    void conflictCopiesAreSaid()
    {
        NotebookFixture f;
        f.write("2.txt", "mine\r\n");
        f.start();
        // The list is handed straight to the cell, so no second file is needed on disk. This
        // covers the wording, not how copies are found.
        f.cell(1, 2)->setConflictCopies({QStringLiteral("2.sync-conflict-20260101-000000-ABCDEFG.txt")});
        QCOMPARE(f.cell(1, 2)->accessibleDescription(), QStringLiteral("mine、別の版があります"));
        // An empty list has to take the remark away again and leave the text of the note.
        f.cell(1, 2)->setConflictCopies({});
        QCOMPARE(f.cell(1, 2)->accessibleDescription(), QStringLiteral("mine"));
    }

    void windowsAndButtonsHaveNames_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("opensChildren");
        QTest::addColumn<bool>("goesUp");
        // Level 1 has no page above and level 4 none below; level 2 stands for a page with both
        // neighbours.
        QTest::newRow("level 1") << 1 << true << false;
        QTest::newRow("level 2") << 2 << true << true;
        QTest::newRow("level 4") << 4 << false << true;
    }

    void windowsAndButtonsHaveNames()
    {
        QFETCH(int, level);
        QFETCH(bool, opensChildren);
        QFETCH(bool, goesUp);
        NotebookFixture f;
        f.start();
        PageWindow *p = f.page(level);
        QVERIFY(p->accessibleName().startsWith(pageSpec(level).pageWord + u' '));
        // Comparing with the bool works both ways: a row fails when the hint is missing and also
        // when a page names a key that does nothing there.
        QCOMPARE(p->accessibleDescription().contains(QStringLiteral("Alt+↓")), opensChildren);
        QCOMPARE(p->accessibleDescription().contains(QStringLiteral("Alt+↑")), goesUp);
        QCOMPARE(p->upButton()->accessibleName(), QStringLiteral("文字を大きく"));
        QCOMPARE(p->downButton()->accessibleName(), QStringLiteral("文字を小さく"));
        // Seen by a mouse user too: an arrow alone reads as "a level up / down".
        QCOMPARE(p->upButton()->toolTip(), QStringLiteral("文字を大きく"));
        QCOMPARE(p->downButton()->toolTip(), QStringLiteral("文字を小さく"));
    }

    void chartDialogByKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter prints") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    void chartDialogByKeys()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        ChartDialog dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The key goes to whichever widget the dialog focuses on opening, as a user's key would.
        // Before the wait above, focusWidget() could still be null.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(dialog.result(), result);
        // Needed beside the result: QDialog::Rejected is 0, which is also the result of a dialog
        // nobody has answered, so for Escape only the closing shows that the key worked.
        QVERIFY(!dialog.isVisible());
        if (result == QDialog::Accepted)
            QCOMPARE(dialog.choice().action, ChartAction::Print);
    }

    void everyMenuCommandHasItsOwnAccessKey_data()
    {
        QTest::addColumn<int>("level");
        for (int level = 1; level <= kPageLevels; ++level)
            QTest::newRow(qPrintable(QStringLiteral("level %1").arg(level))) << level;
    }

    void everyMenuCommandHasItsOwnAccessKey()
    {
        QFETCH(int, level);
        NotebookFixture f;
        f.start();
        // The captions on the bar compete with each other, and so do the entries of one menu, but
        // not those of different menus. Each list is therefore checked on its own.
        const QList<QAction *> bar = f.page(level)->menuBar()->actions();
        QString fault = accessKeyFault(bar);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (const QAction *a : bar) {
            if (!a->menu())
                continue;
            fault = accessKeyFault(a->menu()->actions());
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }
};

// Creates the QApplication that windows and keyboard focus depend on.
QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
