// Moving notes with everything below them from the pages: the keyboard and drag
// gestures, undo and redo, requests from another start, and the pages following.
#include "notebookfixture.h"

#include <journalrunner.h>
#include <notedrag.h>

#include <QAction>
#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

using namespace talvorw;

namespace {

// Notes 2 and 3 with children; 2 also has a grandchild and a conflict copy.
void writePlan(const NotebookFixture &f)
{
    f.write("1.txt", "Plan\r\n");
    f.write("2.txt", "Health\r\n");
    // The first child of note n is 11n - 9, so 13 lies below 2, 134 below 13 and 24 below 3. Note
    // 24 has no child, which makes the two trees uneven: a swap of 2 and 3 puts nothing in the
    // place of 134.
    f.write("13.txt", "Run\r\n");
    f.write("134.txt", "Shoes\r\n");
    f.write("2.sync-conflict-20261213-213000-ABCDEF1.txt", "Health (laptop)\r\n");
    f.write("3.txt", "Money\r\n");
    f.write("24.txt", "Save\r\n");
}

bool isOutlined(const Cell *cell)
{
    return cell->moveOutline() && cell->moveOutline()->isVisible();
}

} // namespace

// Each test starts on the writePlan() tree. Keys, a drop, swapNotes() and answerCommand() all lead
// to the same exchange of two notes with everything below them, so the tests compare the note
// files as well as the cells.
class TestNotebookMoves : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The version a move keeps of each note goes with the note to its new place; the place
    // a note left holds no one's versions.
    void moveKeepsEarlierVersions()
    {
        NotebookFixture f;
        writePlan(f);
        f.start();
        QCOMPARE(f.notebook().answerCommand("swap 2 3"), QByteArray("ok"));
        const NoteHistory &history = *f.notebook().history();
        // A swap keeps each note's position under its ancestor: 13, first child of 2, becomes 24,
        // first child of 3, and its child 134 becomes 11 * 24 - 9 = 255. The keys are the new
        // numbers, the values the bytes that arrive there.
        const QMap<int, QByteArray> movedTo{{3, "Health\r\n"}, {24, "Run\r\n"}, {255, "Shoes\r\n"},
                                            {2, "Money\r\n"}, {13, "Save\r\n"}};
        for (auto it = movedTo.cbegin(); it != movedTo.cend(); ++it) {
            const std::vector<NoteVersion> versions = history.versions(it.key());
            QCOMPARE(versions.size(), size_t(1));
            QCOMPARE(causeLabel(versions.front().cause), QStringLiteral("移動"));
            QCOMPARE(history.bytesOf(versions.front()).value_or(QByteArray()), it.value());
        }
        // Nothing arrives at 134 in exchange, so a version found here would be one that failed to
        // leave with its note.
        QVERIFY(history.versions(134).empty());
    }

    // Staged bytes a crash left before their journal are no note: they are gone once
    // level 1 is on the screen, and nothing else is touched.
    void strayStagedFilesGoAfterTheFirstPage()
    {
        NotebookFixture f;
        writePlan(f);
        const QString stray = moves::stagedFileName(QStringLiteral("abc"), 0);
        f.write(stray, "staged\r\n");
        f.start();
        // The cleanup may run after start() has returned, so this waits; the checks that follow
        // show that a conflict copy and a note survive it.
        QTRY_VERIFY(!f.exists(stray));
        QCOMPARE(f.read("2.sync-conflict-20261213-213000-ABCDEF1.txt"), QByteArray("Health (laptop)\r\n"));
        QCOMPARE(f.cell(1, 2)->toPlainText(), QStringLiteral("Health"));
    }

    // The first Ctrl+M chooses the focused note; the second, in another cell, carries out the
    // swap. In between, the choice shows in moveSource(), the outline, the window title and the
    // menu text. Afterwards moveSource() is back at 0, which stands for no choice, and outline and
    // title hint are gone.
    void keyboardMoveAndUndo()
    {
        NotebookFixture f;
        writePlan(f);
        f.start();
        QVERIFY(!f.action(1, "mnuUndoMove")->isEnabled());
        QVERIFY(f.focus(1, 2));
        QTest::keyClick(f.cell(1, 2), Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(f.notebook().moveSource(), 2);
        QVERIFY(isOutlined(f.cell(1, 2)));
        QVERIFY(f.page(1)->windowTitle().contains("Esc"));
        QCOMPARE(f.action(1, "mnuMoveNote")->text(), QStringLiteral("ここへ移動(&M)"));

        QVERIFY(f.focus(1, 3));
        QTest::keyClick(f.cell(1, 3), Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(f.notebook().moveSource(), 0);
        QCOMPARE(f.read("3.txt"), QByteArray("Health\r\n"));
        QCOMPARE(f.read("24.txt"), QByteArray("Run\r\n"));
        QCOMPARE(f.read("255.txt"), QByteArray("Shoes\r\n"));
        QCOMPARE(f.read("3.sync-conflict-20261213-213000-ABCDEF1.txt"), QByteArray("Health (laptop)\r\n"));
        QCOMPARE(f.read("2.txt"), QByteArray("Money\r\n"));
        QCOMPARE(f.read("13.txt"), QByteArray("Save\r\n"));
        QVERIFY(!f.exists("134.txt"));
        QCOMPARE(f.cell(1, 3)->toPlainText(), QStringLiteral("Health"));
        QCOMPARE(f.cell(1, 2)->toPlainText(), QStringLiteral("Money"));
        QVERIFY(!f.cell(1, 3)->conflictCopies().isEmpty());
        QVERIFY(f.cell(1, 2)->conflictCopies().isEmpty());
        // Focus stays with the moved note: cell 3 now, cell 2 again after the undo.
        QCOMPARE(QApplication::focusWidget(), f.cell(1, 3));
        QVERIFY(!isOutlined(f.cell(1, 2)));
        QVERIFY(!f.page(1)->windowTitle().contains("Esc"));

        // Undo by its keys; the cells' own Ctrl+Z stays with the text.
        QVERIFY(f.action(1, "mnuUndoMove")->isEnabled());
        QTest::keyClick(f.cell(1, 3), Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(f.read("2.txt"), QByteArray("Health\r\n"));
        QCOMPARE(f.read("134.txt"), QByteArray("Shoes\r\n"));
        QCOMPARE(QApplication::focusWidget(), f.cell(1, 2));
        QVERIFY(f.action(1, "mnuRedoMove")->isEnabled());
        // With a redo on offer, plain Ctrl+Z takes back only the typed character and leaves the
        // files alone.
        QTest::keyClicks(f.cell(1, 2), "!");
        QTest::keyClick(f.cell(1, 2), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.cell(1, 2)->toPlainText(), QStringLiteral("Health"));
        QCOMPARE(f.read("2.txt"), QByteArray("Health\r\n"));
        QVERIFY(f.prompts().informed.isEmpty());
    }

    void escapeForgetsTheChoice()
    {
        NotebookFixture f;
        writePlan(f);
        f.start();
        QVERIFY(f.focus(1, 3));
        f.action(1, "mnuMoveNote")->trigger();
        QCOMPARE(f.notebook().moveSource(), 3);
        QTest::keyClick(f.cell(1, 3), Qt::Key_Escape);
        QCOMPARE(f.notebook().moveSource(), 0);
        QVERIFY(!isOutlined(f.cell(1, 3)));
        QCOMPARE(f.read("3.txt"), QByteArray("Money\r\n"));
    }

    // typeOver() leaves the new text in the cell while 2.txt still holds the old one. The swap has
    // to take in the cell's text first, or it would move the stale file and the typed words would
    // be lost.
    void unsavedTextTravels()
    {
        NotebookFixture f;
        writePlan(f);
        f.start();
        QVERIFY(f.focus(1, 2));
        NotebookFixture::typeOver(f.cell(1, 2), "Health and sleep");
        QVERIFY(f.notebook().swapNotes(2, 3, f.page(1)).succeeded());
        QCOMPARE(f.read("3.txt"), QByteArray("Health and sleep\r\n"));
        QCOMPARE(f.read("2.txt"), QByteArray("Money\r\n"));
        QCOMPARE(f.cell(1, 3)->toPlainText(), QStringLiteral("Health and sleep"));
        QCOMPARE(f.cell(1, 2)->toPlainText(), QStringLiteral("Money"));
    }

    // The place a note left is empty on screen too: a cell still showing the moved text
    // would write it back there as a second copy of the note at the next keystroke.
    void moveIntoAnEmptyPlaceEmptiesTheOldCell()
    {
        NotebookFixture f;
        writePlan(f);
        f.start();
        QVERIFY(f.notebook().swapNotes(3, 4, f.page(1)).succeeded());
        QCOMPARE(f.read("4.txt"), QByteArray("Money\r\n"));
        QVERIFY(!f.exists("3.txt"));
        QCOMPARE(f.cell(1, 4)->toPlainText(), QStringLiteral("Money"));
        QCOMPARE(f.cell(1, 3)->toPlainText(), QString());
    }

    // Page 1 holds the number of the child it opened. After the swap 2 is Money, so that number
    // must become 3 for the page below to go on showing the same note.
    void openPagesFollowTheNote()
    {
        NotebookFixture f;
        writePlan(f);
        f.start();
        f.open(1, 2);
        QVERIFY(f.page(2)->isVisible());
        QCOMPARE(f.page(1)->centerNote(), 2);
        QVERIFY(f.focus(1, 3));
        QVERIFY(f.notebook().swapNotes(2, 3, f.page(1)).succeeded());
        // The page below still shows "Health" and its children, now as note 3's.
        QCOMPARE(f.page(1)->centerNote(), 3);
        QCOMPARE(f.cell(2, 1)->toPlainText(), QStringLiteral("Health"));
        QCOMPARE(f.cell(2, 2)->toPlainText(), QStringLiteral("Run"));
        // The light-cyan mark of the opened child went with it.
        QCOMPARE(f.cell(1, 3)->palette().color(QPalette::Base), QColor(0, 255, 255));
        QCOMPARE(f.cell(1, 2)->palette().color(QPalette::Base), QColor(Qt::white));
    }

    void undoRefusedAfterAnOutsideChange()
    {
        NotebookFixture f;
        writePlan(f);
        f.start();
        QVERIFY(f.notebook().swapNotes(2, 3, f.page(1)).succeeded());
        f.write("24.txt", "Run every day\r\n"); // a sync engine brings another version
        // The undo comes right after the write, with no wait for the watcher. One changed file
        // refuses the undo as a whole: 3.txt keeps its moved text too, so no half-undone tree is
        // left.
        f.action(1, "mnuUndoMove")->trigger();
        QCOMPARE(f.prompts().informed.size(), 1);
        QVERIFY2(f.prompts().informed.first().contains(QStringLiteral("「Run every day」（ノート 24）")),
                 qPrintable(f.prompts().informed.first()));
        QCOMPARE(f.read("3.txt"), QByteArray("Health\r\n"));
        QCOMPARE(f.read("24.txt"), QByteArray("Run every day\r\n"));
    }

    // 13 is a child of 2, so those two trees overlap. Moved to 255, note 2 would bring two
    // generations along: 13 would become 11 * 255 - 9 = 2796 and 134 would become 30747, past
    // 16105, the last note of the tree. Every other note lies below 1, so the root has no place to
    // go.
    void refusalsAreTold_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("told");
        QTest::newRow("inside") << 2 << 13 << QStringLiteral("下にある");
        QTest::newRow("too deep") << 2 << 255 << QStringLiteral("4 階層");
        QTest::newRow("root") << 1 << 3 << QStringLiteral("ノート 1");
    }

    void refusalsAreTold()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, told);
        NotebookFixture f;
        writePlan(f);
        f.start();
        QVERIFY(!f.notebook().swapNotes(first, second, f.page(1)).succeeded());
        QCOMPARE(f.prompts().informed.size(), 1);
        QVERIFY2(f.prompts().informed.first().contains(told), qPrintable(f.prompts().informed.first()));
        QCOMPARE(f.read("2.txt"), QByteArray("Health\r\n"));
    }

    // Drag events are sent straight to the viewport, the widget that receives them in a text cell,
    // so no real drag has to run. An event keeps only a pointer to its mime data, so each
    // unique_ptr is declared before the events that use it.
    void dropOnACell()
    {
        NotebookFixture f;
        writePlan(f);
        f.start();
        auto *gesture = f.page(1)->findChild<NoteDragGesture *>();
        QVERIFY(gesture);
        QWidget *target = f.cell(1, 5)->viewport();
        const QPoint at(5, 5);

        // Over a cell the note cannot go to, the drop is refused and the reason shown.
        std::unique_ptr<QMimeData> intoItself(gesture->mimeDataFor(1));
        QDragEnterEvent entering(at, Qt::MoveAction, intoItself.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &entering);
        QDragMoveEvent refused(at, Qt::MoveAction, intoItself.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &refused);
        QVERIFY(!refused.isAccepted());
        QVERIFY(isOutlined(f.cell(1, 5)));

        std::unique_ptr<QMimeData> data(gesture->mimeDataFor(3));
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        // The swap may run after the drop event has returned, so the file is waited for. Child 24
        // goes along to 11 * 5 - 9 = 46.
        QVERIFY(QTest::qWaitFor([&f] { return f.exists("5.txt"); }));
        QVERIFY(!isOutlined(f.cell(1, 5)));
        QCOMPARE(f.read("5.txt"), QByteArray("Money\r\n"));
        QCOMPARE(f.read("46.txt"), QByteArray("Save\r\n"));
        QCOMPARE(QApplication::focusWidget(), f.cell(1, 5));
    }

    // The outcome goes back as the answer: ok, refused with a reason, or unknown for a verb it
    // does not have. Even the refusal shows no message on this side, unlike swapNotes() called
    // with a page.
    void requestFromAnotherStart()
    {
        NotebookFixture f;
        writePlan(f);
        f.start();
        QCOMPARE(f.notebook().answerCommand("swap 2 3"), QByteArray("ok"));
        QCOMPARE(f.cell(1, 3)->toPlainText(), QStringLiteral("Health"));
        QCOMPARE(f.notebook().answerCommand("swap 3 24"), QByteArray("refused one note lies below the other"));
        QCOMPARE(f.notebook().answerCommand("jump 3"), QByteArray("unknown"));
        QVERIFY(f.prompts().informed.isEmpty());
    }

    void ownRenamesAreNoOutsideChange()
    {
        NotebookFixture f;
        writePlan(f);
        f.start();
        QSignalSpy reports(&f.notebook().watcher(), &NotebookWatcher::changed);
        QVERIFY(f.notebook().swapNotes(2, 3, f.page(1)).succeeded());
        // wait() gives false once the full second passes without a report, so a passing run takes
        // that long. A report would mean that the notebook took its own renames for another
        // program's change.
        QVERIFY(!reports.wait(1000));
    }
};

QTEST_MAIN(TestNotebookMoves)
#include "test_notebookmoves.moc"
