/*
 * Opens cells level by level in a fresh notebook and checks which pages are visible, which notes
 * fill them and which cells stay light cyan. Opening a cell from 2 to 12 on levels 1 to 3 fills
 * the page one level down, with the opened note in cell 1 and its children in cells 2 to 12;
 * opening cell 1 of a deeper page goes back up. The children of note n run from 11n - 9 to 11n +
 * 1, so note 6 has 57 to 67.
 */
#include "notebookfixture.h"

#include <QApplication>
#include <QtTest>

using namespace talvorw;

namespace {
const QColor kLightCyan(0, 255, 255);
const QColor kWhite(255, 255, 255);

QColor background(Cell *c)
{
    return c->palette().color(QPalette::Base);
}

// Cell 1 is the center and is left out; cells 2 to 12 give the eleven children in order.
QList<int> childIds(PageWindow *p)
{
    QList<int> ids;
    for (int k = 2; k <= 12; ++k)
        ids << p->noteAt(k);
    return ids;
}

QList<int> range(int first)
{
    QList<int> ids;
    for (int i = 0; i < 11; ++i)
        ids << first + i;
    return ids;
}

// Ordered by level: {true, true, false, false} means that levels 1 and 2 are open.
QList<bool> visibility(NotebookFixture &f)
{
    return {f.page(1)->isVisible(), f.page(2)->isVisible(), f.page(3)->isVisible(), f.page(4)->isVisible()};
}
} // namespace

class TestNavigation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openingAChildFillsTheNextPage()
    {
        NotebookFixture f;
        f.write("6.txt", "six\r\n");
        f.write("57.txt", "first child\r\n");
        f.write("67.txt", "last child\r\nline 2\r\n");
        f.start();
        f.cell(2, 5)->setPlainText(QStringLiteral("stale")); // must not survive the fill
        f.open(1, 6);

        // centerNote() of a page is the child opened from it, which cell 1 of the page below
        // shows.
        QCOMPARE(f.page(1)->centerNote(), 6);
        QCOMPARE(childIds(f.page(2)), range(57));
        QCOMPARE(f.cell(2, 1)->toPlainText(), QStringLiteral("six"));
        QCOMPARE(f.cell(2, 2)->toPlainText(), QStringLiteral("first child"));
        QCOMPARE(f.cell(2, 12)->toPlainText(), QStringLiteral("last child\nline 2"));
        QCOMPARE(f.cell(2, 5)->toPlainText(), QString());
        QCOMPARE(background(f.cell(1, 6)), kLightCyan);
        QCOMPARE(background(f.cell(1, 5)), kWhite);
        QCOMPARE(visibility(f), (QList<bool>{true, true, false, false}));
        // Activation arrives through the event loop, so this check has to wait.
        QTRY_VERIFY(f.page(2)->isActiveWindow());
        QCOMPARE(f.read("6.txt"), QByteArray("six\r\n")); // the opened cell was saved first
    }

    // Note 3 has children 24 to 34. With only 24 and 28 on disk, 28 stays in cell 28 - 24 + 2 = 6,
    // and the gap before it stays empty instead of closing up.
    void childrenKeepTheirFixedCells()
    {
        NotebookFixture f;
        f.write("24.txt", "24\r\n");
        f.write("28.txt", "28\r\n");
        f.start();
        f.open(1, 3);
        for (int k = 2; k <= 12; ++k) {
            const QString expected = k == 2 ? QStringLiteral("24") : k == 6 ? QStringLiteral("28") : QString();
            QCOMPARE(f.cell(2, k)->toPlainText(), expected);
        }
    }

    // Opening saves the cell first, and saving an emptied cell removes its file. Child 35 keeps
    // its own file and still shows under the empty center.
    void emptiedCellIsDeletedBeforeOpening()
    {
        NotebookFixture f;
        f.write("4.txt", "four\r\n");
        f.write("35.txt", "child of four\r\n");
        f.start();
        QVERIFY(f.focus(1, 4));
        NotebookFixture::typeOver(f.cell(1, 4), QString());
        f.open(1, 4);
        QVERIFY(!f.exists("4.txt"));
        QCOMPARE(f.cell(2, 1)->toPlainText(), QString());
        QCOMPARE(f.cell(2, 2)->toPlainText(), QStringLiteral("child of four"));
    }

    // A mark on level 2 is tied to the center it was made under: changing from 2 to 7 clears it,
    // while going up or opening 7 again leaves it.
    void openingAnotherChildWhileDeeperPagesAreOpen()
    {
        NotebookFixture f;
        f.write("13.txt", "thirteen\r\n");
        f.start();
        f.open(1, 2);   // level 2: 13 .. 23
        f.open(2, 2);   // level 3: children of 13
        f.open(3, 2);   // level 4
        QCOMPARE(visibility(f), (QList<bool>{true, true, true, true}));
        QCOMPARE(f.cell(2, 2)->toPlainText(), QStringLiteral("thirteen"));

        f.open(1, 7);   // level 2 refilled in place with 68 .. 78
        QCOMPARE(visibility(f), (QList<bool>{true, true, false, false}));
        QCOMPARE(childIds(f.page(2)), range(68));
        QCOMPARE(f.cell(2, 2)->toPlainText(), QString());
        // The mark of its earlier visit belonged to another center: it goes.
        QCOMPARE(background(f.cell(2, 2)), kWhite);

        f.open(2, 3);   // level 3 under 70, marked on level 2
        f.open(3, 1);   // back up: level 2 keeps the way it went down
        f.open(1, 7);   // the same center again keeps it too
        QCOMPARE(background(f.cell(2, 3)), kLightCyan);
    }

    // The last child is 11n + 1: 12 leads to 133, 133 to 1464 and 1464 to 16105, the highest
    // number the four levels reach.
    void theLastCellOfTheTree()
    {
        NotebookFixture f;
        f.write("16105.txt", "the very last\r\n");
        f.start();
        f.open(1, 12);
        QCOMPARE(f.page(2)->noteAt(12), 133);
        f.open(2, 12);
        QCOMPARE(f.page(3)->noteAt(12), 1464);
        f.open(3, 12);
        QCOMPARE(f.page(3)->centerNote(), 1464);
        QCOMPARE(childIds(f.page(4)), range(16095));
        QCOMPARE(f.cell(4, 12)->toPlainText(), QStringLiteral("the very last"));
    }

    // Levels 1 to 3 each get a mark on the way down; the steps back up check that a mark outlives
    // the page it opened.
    void goingUpKeepsTheHighlightsThatMarkThePath()
    {
        NotebookFixture f;
        f.start();
        f.open(1, 3);
        f.open(2, 5);
        f.open(3, 9);
        QCOMPARE(background(f.cell(3, 9)), kLightCyan);

        f.open(4, 1); // up from level 4: no highlight changes
        QCOMPARE(visibility(f), (QList<bool>{true, true, true, false}));
        QCOMPARE(background(f.cell(3, 9)), kLightCyan);

        f.open(3, 1); // up from level 3: its own highlight goes, level 2 keeps its own
        QCOMPARE(visibility(f), (QList<bool>{true, true, false, false}));
        QCOMPARE(background(f.cell(3, 9)), kWhite);
        QCOMPARE(background(f.cell(2, 5)), kLightCyan);
        QCOMPARE(f.page(2)->centerNote(), 27); // Text5 of level 2 is the fourth child of 3

        f.open(2, 1); // up from level 2: level 1 keeps its mark
        QCOMPARE(visibility(f), (QList<bool>{true, false, false, false}));
        QCOMPARE(background(f.cell(1, 3)), kLightCyan);
        QTRY_VERIFY(f.page(1)->isActiveWindow());
    }

    // Level 4 is the bottom, so opening one of its children must leave text, pages and color as
    // they were.
    void levelFourChildrenOpenNothing()
    {
        NotebookFixture f;
        f.start();
        f.open(1, 2);
        f.open(2, 2);
        f.open(3, 2);
        QVERIFY(f.focus(4, 6));
        NotebookFixture::typeOver(f.cell(4, 6), QStringLiteral("deep"));
        f.open(4, 6);
        QTest::keyClick(f.cell(4, 6), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(f.cell(4, 6)->toPlainText(), QStringLiteral("deep"));
        QCOMPARE(visibility(f), (QList<bool>{true, true, true, true}));
        // Compared with a neighbor, not with white, so the check holds whatever color level 4
        // gives its cells.
        QCOMPARE(background(f.cell(4, 6)), background(f.cell(4, 7)));

        QVERIFY(f.focus(4, 1)); // Ctrl+Enter in the level-4 center goes up
        QTest::keyClick(f.cell(4, 1), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(visibility(f), (QList<bool>{true, true, true, false}));
    }

    // Opening the marked cell again still does the full work: level 2 is read from disk once more,
    // which brings in 13.txt, and level 3 closes.
    void reopeningTheHighlightedCellRefills()
    {
        NotebookFixture f;
        f.start();
        f.open(1, 2);
        f.open(2, 3);
        f.write("13.txt", "written meanwhile\r\n");
        f.open(1, 2);
        QCOMPARE(background(f.cell(1, 2)), kLightCyan);
        QCOMPARE(visibility(f), (QList<bool>{true, true, false, false}));
        QCOMPARE(f.cell(2, 2)->toPlainText(), QStringLiteral("written meanwhile"));
    }
};

QTEST_MAIN(TestNavigation)
#include "test_navigation.moc"
