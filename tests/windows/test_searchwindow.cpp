#include "notebookfixture.h"

#include <searchrunner.h>
#include <textcodec.h>
#include <searchwindow.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QInputMethodEvent>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw;

namespace {

const QColor kLightCyan(0, 255, 255);

QByteArray shiftJis(const QString &text)
{
    return encodeText(text + QStringLiteral("\r\n"), TextEncoding::ShiftJis);
}

QColor background(Cell *c)
{
    return c->palette().color(QPalette::Base);
}

// A started notebook with its search window open from the page of `level`.
class SearchFixture : public NotebookFixture {
public:
    SearchWindow *window() { return notebook().searchWindow(); }

    void openSearch(int level) { action(level, QStringLiteral("mnuSearch"))->trigger(); }

    // Enters `query` as an input method commits Japanese text, and waits for its results.
    bool search(const QString &query)
    {
        QSignalSpy shown(window(), &SearchWindow::resultsShown);
        window()->queryEdit()->clear();
        QInputMethodEvent commit;
        commit.setCommitString(query);
        QApplication::sendEvent(window()->queryEdit(), &commit);
        return shown.wait(10000);
    }

    QList<int> resultNotes()
    {
        QList<int> notes;
        for (int row = 0; row < window()->resultList()->count(); ++row)
            notes << window()->resultList()->item(row)->data(Qt::UserRole).toInt();
        return notes;
    }

    QString status() { return window()->statusLabel()->text(); }
};

} // namespace

class TestSearchWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandEndsEveryMenuBar_data()
    {
        QTest::addColumn<int>("level");
        for (int level = 1; level <= 4; ++level)
            QTest::addRow("level %d", level) << level;
    }
    void commandEndsEveryMenuBar()
    {
        QFETCH(int, level);
        NotebookFixture f;
        f.start();
        const QList<QAction *> bar = f.page(level)->menuBar()->actions();
        QCOMPARE(bar.last()->objectName(), QStringLiteral("mnuSearch"));
        QCOMPARE(bar.last()->text(), QStringLiteral("検索(&S)"));
        QCOMPARE(bar.last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    }

    // The search window opens clear of the open page's cells, and where the user left it
    // once the notebook is opened again.
    void opensClearOfTheCells()
    {
        QTemporaryDir config;
        const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const auto restoreConfig = qScopeGuard([&configBefore] { qputenv("XDG_CONFIG_HOME", configBefore); });
        SearchFixture f;
        f.start();
        f.openSearch(1);
        QTRY_VERIFY(f.window()->isVisible());
        const QRect frame(f.window()->pos(), f.window()->size().grownBy(WindowPlaces::kFrameGuess));
        for (int number = 1; number <= kCells; ++number) {
            const Cell *cell = f.cell(1, number);
            const QRect cellRect(cell->mapToGlobal(QPoint(0, 0)), cell->size());
            QVERIFY2(!frame.intersects(cellRect), qPrintable(QStringLiteral("cell %1 at %2,%3 under the window at %4,%5")
                                                                 .arg(number).arg(cellRect.x()).arg(cellRect.y())
                                                                 .arg(frame.x()).arg(frame.y())));
        }
        f.window()->move(frame.topLeft() + QPoint(7, 9));
        const QRect left(f.window()->pos(), f.window()->size());
        f.notebook().saveEverything();
        // The next run of this notebook puts it there, whatever the pages cover.
        WindowPlaces nextRun(f.path(QString()));
        QWidget nextWindow;
        nextWindow.setObjectName(f.window()->objectName());
        nextRun.placeSideWindow(nextWindow, {f.page(1)}, *f.page(1));
        QCOMPARE(QRect(nextWindow.pos(), nextWindow.size()), left);
    }

    void ctrlFOpensOneWindowForAllPages()
    {
        NotebookFixture f;
        f.start();
        QVERIFY(f.focus(1, 3));
        QTest::keyClick(f.cell(1, 3), Qt::Key_F, Qt::ControlModifier);
        SearchWindow *window = f.notebook().searchWindow();
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("検索"));
        QVERIFY(!window->isModal());
        QCOMPARE(window->scopeBox()->text(), QStringLiteral("この面の下だけ"));

        f.open(1, 2);
        f.action(2, QStringLiteral("mnuSearch"))->trigger();
        QCOMPARE(f.notebook().searchWindow(), window);

        // Escape closes it from the query and from the list, Tab goes query, scope, list.
        QTRY_VERIFY(window->queryEdit()->hasFocus());
        QTest::keyClick(window->queryEdit(), Qt::Key_Tab);
        QTRY_VERIFY(window->scopeBox()->hasFocus());
        QTest::keyClick(window->scopeBox(), Qt::Key_Tab);
        QTRY_VERIFY(window->resultList()->hasFocus());
        window->queryEdit()->setFocus();
        QTest::keyClick(window->queryEdit(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        f.action(2, QStringLiteral("mnuSearch"))->trigger();
        QTRY_VERIFY(window->isActiveWindow());
        window->resultList()->setFocus();
        QTest::keyClick(window->resultList(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
    }

    void resultsFollowTheTyping()
    {
        SearchFixture f;
        f.write("1.txt", shiftJis(QStringLiteral("夢ノート 2027")));
        f.write("2.txt", shiftJis(QStringLiteral("健康\r\nはしる")));
        f.write("13.txt", shiftJis(QStringLiteral("週3回走る\r\nﾊｼﾙ")));
        f.start();
        f.openSearch(1);
        QVERIFY(f.search(QStringLiteral("ハシル")));
        QCOMPARE(f.resultNotes(), (QList<int>{2, 13}));
        QCOMPARE(f.status(), QStringLiteral("2 件"));
        QCOMPARE(f.window()->resultList()->item(1)->text(),
                 QStringLiteral("夢ノート 2027 › 健康 › 週3回走る\nﾊｼﾙ"));

        QVERIFY(f.search(QStringLiteral("ハシル 走る")));
        QCOMPARE(f.resultNotes(), QList<int>{13});
        QVERIFY(f.search(QStringLiteral("　")));
        QCOMPARE(f.resultNotes(), QList<int>{});
        QCOMPARE(f.status(), QString());
    }

    // A row is drawn from rich text: what the note holds must show as it is, not as markup.
    void resultRowShowsTheNoteAsWritten()
    {
        SearchFixture f;
        f.write("1.txt", "a <i>title</i>\r\n");
        f.write("2.txt", "x<b>y &amp; z\r\nbefore <u>&lt; found & after\r\n");
        f.start();
        f.openSearch(1);
        QVERIFY(f.search(QStringLiteral("found")));
        QCOMPARE(f.resultNotes(), QList<int>{2});
        const int htmlRole = Qt::UserRole + 3; // what the row's painter draws
        QTextDocument row;
        row.setHtml(f.window()->resultList()->item(0)->data(htmlRole).toString());
        QCOMPARE(row.toPlainText().replace(QChar::Nbsp, u' '),
                 QStringLiteral("a <i>title</i> › x<b>y &amp; z  No.2\nbefore <u>&lt; found & after"));
    }

    void manyResultsAndUnreadableNotesAreCounted()
    {
        SearchFixture f;
        for (int note = 2; note <= 620; ++note)
            f.write(QStringLiteral("%1.txt").arg(note), "common\r\n");
        QVERIFY(QDir(f.path(QString())).mkdir(QStringLiteral("700.txt")));
        QVERIFY(QDir(f.path(QString())).mkdir(QStringLiteral("701.txt")));
        QVERIFY(QDir(f.path(QString())).mkdir(QStringLiteral("702.txt")));
        f.start();
        f.openSearch(1);
        QVERIFY(f.search(QStringLiteral("common")));
        QCOMPARE(f.window()->resultList()->count(), 500);
        QCOMPARE(f.status(), QStringLiteral("619 件（最初の 500 件を表示、ほかに 119 件）"
                                            "　3 件のノートを読めませんでした"));
    }

    void scopeIsThePageBelowTheCenter()
    {
        SearchFixture f;
        for (int note : {3, 4, 35, 36, 46, 380})
            f.write(QStringLiteral("%1.txt").arg(note), "word\r\n");
        f.start();
        f.open(1, 4); // level 2 with note 4 in its center
        f.openSearch(2);
        QVERIFY(f.search(QStringLiteral("word")));
        QCOMPARE(f.resultNotes(), (QList<int>{3, 4, 35, 36, 46, 380}));
        QSignalSpy shown(f.window(), &SearchWindow::resultsShown);
        f.window()->scopeBox()->setChecked(true);
        QVERIFY(shown.wait());
        QCOMPARE(f.resultNotes(), (QList<int>{4, 35, 36, 380}));
    }

    void aMatchIsSelectedInItsCell_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("selected");
        QTest::newRow("at the start") << QStringLiteral("passport") << 0 << 4 << QStringLiteral("pass");
        QTest::newRow("the whole note") << QStringLiteral("passport") << 0 << 8 << QStringLiteral("passport");
        QTest::newRow("behind a line break") << QStringLiteral("a\nbcd") << 3 << 2 << QStringLiteral("bc");
        QTest::newRow("across a line break") << QStringLiteral("ab\ncd") << 1 << 4 << QStringLiteral("b\u2029c");
    }

    void aMatchIsSelectedInItsCell()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, selected);
        Cell cell(2, nullptr);
        cell.fill(text, {});
        cell.selectNoteRange(start, length); // positions in the note, where a line break is CR LF
        QCOMPARE(cell.textCursor().selectedText(), selected);
    }

    void openingAResult_data()
    {
        QTest::addColumn<int>("note");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("cellNumber");
        QTest::addColumn<QList<int>>("highlighted"); // cell opened on each page above

        QTest::newRow("root") << 1 << 1 << 1 << QList<int>{};
        QTest::newRow("level 1 child") << 5 << 1 << 5 << QList<int>{};
        QTest::newRow("level 2") << 57 << 2 << 2 << QList<int>{6};
        QTest::newRow("level 3") << 640 << 3 << 2 << QList<int>{6, 4};
        QTest::newRow("level 4") << 7000 << 4 << 4 << QList<int>{6, 3, 10};
        QTest::newRow("last note") << 16105 << 4 << 12 << QList<int>{12, 12, 12};
    }
    void openingAResult()
    {
        QFETCH(int, note);
        QFETCH(int, level);
        QFETCH(int, cellNumber);
        QFETCH(QList<int>, highlighted);
        SearchFixture f;
        // The match is on the second line, behind characters that fold to other lengths.
        f.write(QStringLiteral("%1.txt").arg(note), shiftJis(QStringLiteral("題\r\nｶﾞｷﾞ目印です")));
        f.start();
        f.open(1, 8); // pages, and a mark on them, that the jump must replace
        f.open(2, 5);
        f.openSearch(1);
        QVERIFY(f.search(QStringLiteral("目印")));
        QCOMPARE(f.resultNotes(), QList<int>{note});
        QTest::keyClick(f.window()->queryEdit(), Qt::Key_Return);

        PageWindow *target = f.page(level);
        QTRY_VERIFY(target->isActiveWindow());
        // Each page above marks the cell opened on the way down, and no other: the page
        // opened before the jump showed another center.
        for (int above = 1; above < level; ++above)
            for (int number = 2; number <= 12; ++number)
                QCOMPARE(background(f.cell(above, number)) == kLightCyan, number == highlighted.at(above - 1));
        for (int below = level + 1; below <= 4; ++below)
            QVERIFY(!f.page(below)->isVisible());
        Cell *cell = f.cell(level, cellNumber);
        QCOMPARE(target->noteAt(cellNumber), note);
        QCOMPARE(QApplication::focusWidget(), cell);
        QCOMPARE(cell->textCursor().selectedText(), QStringLiteral("目印"));
        QCOMPARE(target->focusedNote(), note);

        // While a window manager settles the activation of the pages opened on the way,
        // the focus may leave the cell for a moment; the match stays selected.
        QVERIFY(f.focus(level, cellNumber == 2 ? 3 : 2));
        QVERIFY(f.focus(level, cellNumber));
        QCOMPARE(cell->textCursor().selectedText(), QStringLiteral("目印"));
    }

    void aFailedSaveStopsTheJump()
    {
        SearchFixture f;
        f.write("57.txt", "target\r\n");
        f.start();
        QVERIFY(QDir(f.path(QString())).mkdir(QStringLiteral("3.txt"))); // cell 3 cannot be written
        QVERIFY(f.focus(1, 3));
        f.cell(1, 3)->selectAll();
        QTest::keyClicks(f.cell(1, 3), QStringLiteral("typed"));
        f.openSearch(1); // the cell loses the focus: its save fails and the user is told
        QVERIFY(f.search(QStringLiteral("target")));
        QTest::keyClick(f.window()->queryEdit(), Qt::Key_Return);
        QVERIFY(!f.page(2)->isVisible());
        QCOMPARE(f.cell(1, 3)->toPlainText(), QStringLiteral("typed"));
        QTRY_VERIFY(!f.prompts().informed.isEmpty());
    }

    void savedAndOutsideTextsAreFound()
    {
        SearchFixture f;
        f.write("4.txt", "old\r\n");
        f.start();
        f.openSearch(1);
        QVERIFY(f.search(QStringLiteral("old")));
        QCOMPARE(f.resultNotes(), QList<int>{4});

        // Typed and saved in the program.
        QVERIFY(f.focus(1, 4));
        f.cell(1, 4)->selectAll();
        QTest::keyClicks(f.cell(1, 4), QStringLiteral("fresh"));
        QVERIFY(f.focus(1, 5));
        QCOMPARE(f.read("4.txt"), QByteArray("fresh\r\n"));
        QVERIFY(f.search(QStringLiteral("fresh")));
        QCOMPARE(f.resultNotes(), QList<int>{4});

        // Written by another program while the user was away from the search window.
        f.write("9.txt", "outside\r\n");
        QSignalSpy reopened(f.window(), &SearchWindow::resultsShown);
        f.openSearch(1); // searches the query again, after a look at the files
        QVERIFY(reopened.wait());
        QVERIFY(f.search(QStringLiteral("outside")));
        QCOMPARE(f.resultNotes(), QList<int>{9});
    }
};

QTEST_MAIN(TestSearchWindow)
#include "test_searchwindow.moc"
