/*
 * Checks in one process the moving of notes and their subtrees, the adding of new files, undo and
 * redo, the journal that lets an interrupted change be finished, and the note history that travels
 * with moves. Tests write a small notebook into a scratch directory, act through NotebookMover or
 * NewFilesBatch, and compare the whole directory with an expected map of names to bytes, so a
 * stray or missing file fails as surely as a wrong one. Refused operations are compared with a
 * snapshot taken just before, to show that nothing moved. Tests with a history hand it to the
 * mover before the first move.
 */
#include "notebookfiles.h"

#include <durablefiles.h>
#include <journalrunner.h>
#include <newfilesbatch.h>
#include <notebookmover.h>
#include <notehistory.h>
#include <subtree.h>

#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw::moves;
using talvorw::ChangeCause;
using talvorw::NoteHistory;

// Lets Refusal be a column of test data: addColumn and QFETCH carry values through QVariant, which
// needs the type registered. The macro has to stand at global scope with the full name, before the
// first use.
Q_DECLARE_METATYPE(talvorw::moves::Refusal)


class TestMoves : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the files or the journal of another.
    void init()
    {
        QVERIFY(m_notebook.reset());
        // The switch belongs to no object and would outlast the row that set it, so it is put back
        // here rather than at the end of a test, which a failed check would skip.
        setRenameat2Disabled(false);
    }

    // The children of note n are 11n-9 to 11n+1, and the last note of the tree is 16105. A note
    // keeps its position below the root that moves: 134 is the first child of 13, itself the first
    // child of 2, so with 2 moved to 3 it becomes the first child of 24, which is 11*24-9 = 255.
    // Place 0 means that the tree has no room for it.
    void places_data()
    {
        QTest::addColumn<int>("note");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("place");
        QTest::newRow("root of the first") << 2 << 2 << 3 << 3;
        QTest::newRow("root of the second") << 3 << 2 << 3 << 2;
        // 23 = 11*2+1 is the last child of 2, so it becomes 11*3+1 = 34. The roots are given in
        // the other order here, which must make no difference.
        QTest::newRow("last child") << 23 << 3 << 2 << 34;
        QTest::newRow("grandchild") << 134 << 2 << 3 << 255;
        QTest::newRow("outside both") << 4 << 2 << 3 << 4;
        // The two roots need not be on the same level: 134, the first child of 13, becomes the
        // first child of 5, 11*5-9 = 46. The next row is the way back.
        QTest::newRow("up a level") << 134 << 13 << 5 << 46;
        QTest::newRow("down a level") << 46 << 5 << 13 << 134;
        QTest::newRow("below the deepest level") << 1465 << 2 << 134 << 0;
        // 16105 = 11*1464+1 is the last child of 1464. Below 1465 it would be 11*1465+1 = 16116,
        // past the end of the tree.
        QTest::newRow("last note") << 16105 << 1464 << 1465 << 0;
        QTest::newRow("deepest to deepest") << 16105 << 16105 << 1465 << 1465;
    }

    void places()
    {
        QFETCH(int, note);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, place);
        // The same swap applied to the new place has to lead back to the old one, which is what
        // lets a swap be undone by repeating it. A place of 0 has no way back and is left out.
        QCOMPARE(placeAfterSwap(note, first, second), place);
        if (place != 0)
            QCOMPARE(placeAfterSwap(place, first, second), note);
    }

    // Rows are judged against the files of smallPlan(). The detail is the number the message has
    // to name, and is empty where the refusal speaks for itself.
    void refusals_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<QString>("detail");
        QTest::newRow("same note") << 5 << 5 << Refusal::SameNote << "";
        QTest::newRow("note 1") << 1 << 5 << Refusal::FirstNote << "";
        // 16106 is the first number past the last note, 16105.
        QTest::newRow("beyond the tree") << 2 << 16106 << Refusal::NoSuchNote << "16106";
        // 13 is a child of 2, and the next row has 134, a grandchild of 2, named first: nesting is
        // refused whichever of the two is the ancestor.
        QTest::newRow("child into parent") << 2 << 13 << Refusal::InsideOther << "";
        QTest::newRow("ancestor into descendant") << 134 << 2 << Refusal::InsideOther << "";
        // 2 has a file three levels below it; at 255 that would be the fifth.
        QTest::newRow("too deep") << 2 << 255 << Refusal::DoesNotFit << "134";
        // Neither 4 nor 1500 has a file here, so nothing can end up too deep, although 1500 is on
        // the last level. Only files that exist count, not the places below a root.
        QTest::newRow("empty place fits anywhere") << 4 << 1500 << Refusal::None << "";
        // 134 goes with 13 and would stand at 11*255-9 = 2796, still within the tree.
        QTest::newRow("deep enough") << 13 << 255 << Refusal::None << "";
    }

    void refusals()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(Refusal, refusal);
        QFETCH(QString, detail);
        QVERIFY(writeNotebookFiles(m_notebook.path(), smallPlan()));
        // Planning alone is tested, without a mover or a journal. It may read the directory but
        // has to leave it as it was, for accepted swaps as well as refused ones.
        const SwapPlan plan = planSwap(m_notebook.path(), first, second);
        QCOMPARE(plan.refusal, refusal);
        QCOMPARE(plan.detail, detail);
        // Every refusal but None needs a text to show the user, so a new value without a message
        // fails as soon as it has a row.
        QVERIFY(!refusalMessage(refusal, detail).isEmpty() || refusal == Refusal::None);
        QCOMPARE(notebookFilesIn(m_notebook.path()), smallPlan());
    }

    // Both ways of renaming have to give the same result: renameat2, and the detour through
    // temporary names for filesystems without it.
    void swapsWholeSubtrees_data()
    {
        QTest::addColumn<bool>("withoutRenameat2");
        QTest::newRow("renameat2") << false;
        QTest::newRow("temporary names") << true;
    }

    void swapsWholeSubtrees()
    {
        QFETCH(bool, withoutRenameat2);
        setRenameat2Disabled(withoutRenameat2);
        QVERIFY(writeNotebookFiles(m_notebook.path(), smallPlan()));
        // Equal sizes and equal times, as notes written in one go have: a sync engine that
        // tells changes by those two must still see both names change.
        const QDateTime written(QDate(2020, 1, 1), QTime(0, 0));
        for (const QString &name : smallPlan().keys()) {
            QFile file(QDir(m_notebook.path()).filePath(name));
            // ReadWrite keeps the content, where WriteOnly alone would empty the file; setFileTime
            // needs the file open.
            QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(written, QFileDevice::FileModificationTime));
        }
        NotebookMover mover(m_notebook.path(), journal());
        const MoveOutcome outcome = mover.swap(2, 3);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.reason()));
        QCOMPARE(notebookFilesIn(m_notebook.path()), smallPlanSwapped());
        // Each renamed file has to carry a time later than the common one set above, under its new
        // name.
        for (const JournalEntry &entry : outcome.renamed)
            QVERIFY(QFileInfo(QDir(m_notebook.path()).filePath(entry.to)).lastModified() > written);
        // The file that is no note was not part of the move, so its time has to stay as it was,
        // like its name.
        QCOMPARE(QFileInfo(QDir(m_notebook.path()).filePath("3.txt.bak")).lastModified(), written);
        // Five files go from 2 to 3: notes 2, 13, 134 and 14 and the conflict copy. Two come back,
        // 3 and 24. The title and 3.txt.bak are not counted.
        QCOMPARE(int(outcome.renamed.size()), 7);
        QVERIFY(!QFile::exists(journal()));
        // Swapping back is the same operation.
        QVERIFY(mover.swap(3, 2).succeeded());
        QCOMPARE(notebookFilesIn(m_notebook.path()), smallPlan());
    }

    void movesIntoAnEmptyPlace()
    {
        QVERIFY(writeNotebookFiles(m_notebook.path(), smallPlan()));
        NotebookMover mover(m_notebook.path(), journal());
        // Up a level: 13 (with 134 below it) into the empty place 5.
        QVERIFY(mover.swap(13, 5).succeeded());
        NotebookFiles expected = smallPlan();
        // take() removes the old name from the map and returns its bytes, so the expected notebook
        // has the text at the new place only.
        expected.insert("5.txt", expected.take("13.txt"));
        // 134 is the first child of 13 and becomes the first child of 5, 11*5-9 = 46.
        expected.insert("46.txt", expected.take("134.txt"));
        QCOMPARE(notebookFilesIn(m_notebook.path()), expected);
        QVERIFY(mover.undoStep() && mover.undoStep()->kind == StepKind::Swap);
        // The step remembers the two numbers in the order they were given to swap(), not sorted.
        QCOMPARE(std::make_pair(mover.undoStep()->first, mover.undoStep()->second), std::make_pair(13, 5));
    }

    void undoAndRedo()
    {
        QVERIFY(writeNotebookFiles(m_notebook.path(), smallPlan()));
        NotebookMover mover(m_notebook.path(), journal());
        QVERIFY(!mover.canUndo());
        // With nothing done yet, undo is an ordinary refusal with its own reason.
        QCOMPARE(mover.undo().refusal, Refusal::NothingToUndo);
        QVERIFY(mover.swap(2, 3).succeeded());
        QVERIFY(mover.undo().succeeded());
        QCOMPARE(notebookFilesIn(m_notebook.path()), smallPlan());
        // The one step is either undoable or redoable, never both: undo hands it over to redo, and
        // redo hands it back.
        QVERIFY(mover.canRedo() && !mover.canUndo());
        QVERIFY(mover.redo().succeeded());
        QCOMPARE(notebookFilesIn(m_notebook.path()), smallPlanSwapped());
        QVERIFY(mover.canUndo() && !mover.canRedo());
    }

    // Whatever a move, its undo or its redo replaces is kept as a version, and that version
    // goes with the note it was taken from; conflict copies and files that are no note have
    // no history.
    void movesKeepEarlierVersions()
    {
        QVERIFY(writeNotebookFiles(m_notebook.path(), smallPlan()));
        QTemporaryDir historyRoot;
        NoteHistory history(m_notebook.path(), historyRoot.path());
        NotebookMover mover(m_notebook.path(), journal());
        // The mover gets a plain pointer, so the history is declared before it and outlives it.
        mover.setHistory(&history);
        QVERIFY(mover.swap(2, 3).succeeded());
        // The six notes of smallPlan() that the swap touches, by their numbers before it. The
        // conflict copy and 3.txt.bak are left out because they have no history.
        const QMap<int, QByteArray> before{{2, "two\r\n"},   {13, "two/one\r\n"}, {134, "two/one/one\r\n"},
                                           {14, "two/two\r\n"}, {3, "three\r\n"},  {24, "three/one\r\n"}};
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // The version is looked up where the note stands now: the text of 134 has to be listed
            // at 255.
            const std::vector<talvorw::NoteVersion> versions = history.versions(placeAfterSwap(it.key(), 2, 3));
            QCOMPARE(versions.size(), size_t(1));
            QCOMPARE(versions.front().cause, ChangeCause::Move);
            QCOMPARE(history.bytesOf(versions.front()).value_or(QByteArray()), it.value());
        }
        QVERIFY(history.versions(134).empty()); // the place left empty holds no one's versions

        QVERIFY(mover.undo().succeeded());
        QVERIFY(history.versions(255).empty());
        // One version comes from the swap and one from the undo, with the same bytes. A move keeps
        // the text even when the newest version already holds it, unlike keep() with OwnSave,
        // which adds nothing then.
        QCOMPARE(bytesOfVersions(history, 134), (QByteArrayList{"two/one/one\r\n", "two/one/one\r\n"}));
        QCOMPARE(bytesOfVersions(history, 2), (QByteArrayList{"two\r\n", "two\r\n"}));
        QCOMPARE(bytesOfVersions(history, 3), (QByteArrayList{"three\r\n", "three\r\n"}));
    }

    // A note's history travels with it: after a swap (or a move into an empty place), its
    // undo and its redo, the versions listed at a place are those of the note standing
    // there, a note emptied below travels with its parent, and a restore at the new place
    // gives the note's own earlier text.
    void historyTravelsWithItsNote_data()
    {
        // Target 15 holds a note and 16 is empty, so the rows cover an exchange of two histories
        // and a move of one. Qt Test pairs this function with its test by name, so the other test
        // standing between them does no harm.
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("withoutRenameat2");
        QTest::newRow("swap") << 15 << false;
        QTest::newRow("swap, temporary names") << 15 << true;
        QTest::newRow("move into an empty place") << 16 << false;
    }
    // What the history knew of each list before a move, and after its undo, is what it
    // knows of the list at the note's new place: keeping the note's text again adds
    // nothing, and a new text adds one version after the newest.
    void keepingAfterAMoveGoesByTheListThatCame()
    {
        QVERIFY(writeNotebookFiles(m_notebook.path(), {{"1.txt", "title\r\n"}, {"14.txt", "a\r\n"}, {"15.txt", "b\r\n"}}));
        QTemporaryDir historyRoot;
        NoteHistory history(m_notebook.path(), historyRoot.path());
        QVERIFY(!history.keep(14, "a0\r\n", ChangeCause::OwnSave).error);
        QVERIFY(!history.keep(15, "b0\r\n", ChangeCause::OwnSave).error);
        // The lists get different lengths and different newest texts on purpose. If the history
        // still went by the list that stood at a place before the move, the repeated text would be
        // added again or the next id would be wrong.
        QVERIFY(!history.keep(15, "b1\r\n", ChangeCause::OwnSave).error);
        NotebookMover mover(m_notebook.path(), journal());
        mover.setHistory(&history);
        // Keeps the given text, which has to be the newest in the list already and so adds
        // nothing, then a new text, which has to add exactly one version. The id check shows that
        // numbering goes on from the list that came with the note.
        const auto checkKeeping = [&](int note, const QByteArray &text) {
            const std::vector<talvorw::NoteVersion> before = history.versions(note);
            QVERIFY(!before.empty());
            QVERIFY(!history.keep(note, text, ChangeCause::OwnSave).error);
            QCOMPARE(history.versions(note).size(), before.size());
            QVERIFY(!history.keep(note, "new\r\n", ChangeCause::OwnSave).error);
            const std::vector<talvorw::NoteVersion> after = history.versions(note);
            QCOMPARE(after.size(), before.size() + 1);
            QCOMPARE(after.front().id, before.front().id + 1); // newest first
        };
        QVERIFY(mover.swap(14, 15).succeeded());
        checkKeeping(15, "a\r\n");
        checkKeeping(14, "b\r\n");
        // The lambda left "new" as the newest version of both lists, while the files still hold
        // "a" and "b". The undo keeps the files' texts first, so these are the newest again and
        // the repeated keep() below adds nothing.
        QVERIFY(mover.undo().succeeded());
        checkKeeping(14, "a\r\n");
        checkKeeping(15, "b\r\n");
    }

    void historyTravelsWithItsNote()
    {
        QFETCH(int, target);
        QFETCH(bool, withoutRenameat2);
        const QByteArray shoppingBefore = "買い物リスト\r\n";
        const QByteArray shopping = "買い物リスト\r\n牛乳\r\n";
        const QByteArray planBefore = "予定（古い）\r\n";
        const QByteArray plan = "予定\r\n";
        const QByteArray eggs = "卵\r\n";
        QVERIFY(writeNotebookFiles(m_notebook.path(), {{"1.txt", "title\r\n"}, {"14.txt", shopping},
                                                       {"15.txt", plan}}));
        QTemporaryDir historyRoot;
        NoteHistory history(m_notebook.path(), historyRoot.path());
        QVERIFY(!history.keep(14, shoppingBefore, ChangeCause::OwnSave).error);
        QVERIFY(!history.keep(15, planBefore, ChangeCause::OwnSave).error);
        // 146, the second child of 14, was emptied: its text waits to be put back.
        QVERIFY(!history.keep(146, eggs, ChangeCause::Deleted, true).error);
        // In the row for the empty place the note 15 is not involved. Its file is removed, and its
        // history stays at 15, outside what the checks look at.
        const bool hasOther = target == 15;
        if (!hasOther)
            QVERIFY(QFile::remove(QDir(m_notebook.path()).filePath("15.txt")));
        setRenameat2Disabled(withoutRenameat2);
        NotebookMover mover(m_notebook.path(), journal());
        mover.setHistory(&history);

        // Takes the places where the two notes and the emptied one should now be. The lists are
        // newest first, so the first entry is what the last move kept and the last is the version
        // written before any move; neither list may hold a text of the other note. Without a
        // second note, the place the first one left has to have no versions.
        const auto checkArrangement = [&](int shoppingAt, int planAt, int eggsAt) {
            const QByteArrayList shoppingVersions = bytesOfVersions(history, shoppingAt);
            QVERIFY(!shoppingVersions.isEmpty());
            QCOMPARE(shoppingVersions.constFirst(), shopping); // kept by the move itself
            QCOMPARE(shoppingVersions.constLast(), shoppingBefore);
            QVERIFY(!shoppingVersions.contains(plan) && !shoppingVersions.contains(planBefore));
            if (hasOther) {
                const QByteArrayList planVersions = bytesOfVersions(history, planAt);
                QVERIFY(!planVersions.isEmpty());
                QCOMPARE(planVersions.constLast(), planBefore);
                QVERIFY(!planVersions.contains(shopping) && !planVersions.contains(shoppingBefore));
            } else
                QVERIFY(history.versions(planAt).empty());
            const std::vector<talvorw::RemovedNote> removed = history.removedNotes();
            // Exactly one note may be offered back. Removing 15.txt by hand in the third row must
            // not add another, since its text was kept as a save and not as a deletion.
            QCOMPARE(removed.size(), size_t(1));
            QCOMPARE(removed.front().note, eggsAt);
            QCOMPARE(history.bytesOf(removed.front().version).value_or(QByteArray()), eggs);
        };
        // 146 is the second child of 14, so it goes to the second child of the target: 11*15-8 =
        // 157, or 11*16-8 = 168 for the empty place.
        const int eggsMoved = placeAfterSwap(146, 14, target);
        QVERIFY(mover.swap(14, target).succeeded());
        checkArrangement(target, 14, eggsMoved);
        // A failed QVERIFY or QCOMPARE inside the lambda returns from the lambda only, so the test
        // has to ask whether to go on. Without this, later steps would report errors that only
        // follow from the first.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(mover.undo().succeeded());
        checkArrangement(14, target, 146);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(mover.redo().succeeded());
        checkArrangement(target, 14, eggsMoved);
        if (QTest::currentTestFailed())
            return;

        const std::vector<talvorw::NoteVersion> versions = history.versions(target);
        // The last version is the oldest, the text from before any move. Restoring it at the
        // target proves that the stored bytes can be reached from the new place, not only listed
        // there.
        const talvorw::RestoreResult restored = history.restore(target, versions.back().id);
        QCOMPARE(restored.status, talvorw::RestoreStatus::Restored);
        QCOMPARE(notebookFilesIn(m_notebook.path()).value(QString::number(target) + ".txt"), shoppingBefore);
        // What the restore replaced is kept with the same note.
        QCOMPARE(bytesOfVersions(history, target).constFirst(), shopping);
    }

    // New files (an import) are taken away by undo and made again by redo; what undo takes
    // away stays in each note's history.
    void newFilesUndoneAndRedone()
    {
        QVERIFY(writeNotebookFiles(m_notebook.path(), {{"1.txt", "title\r\n"}}));
        QTemporaryDir historyRoot;
        NoteHistory history(m_notebook.path(), historyRoot.path());
        NotebookMover mover(m_notebook.path(), journal());
        mover.setHistory(&history);
        const NotebookFiles made{{"1.txt", "title\r\n"}, {"2.txt", "two\r\n"}, {"13.txt", "two/one\r\n"}};
        // The number 2 is only a label for the step here: undoStep() gives it back as first, as
        // checked below.
        const MoveOutcome outcome = mover.addNewFiles(2, {{"2.txt", "two\r\n"}, {"13.txt", "two/one\r\n"}});
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.reason()));
        // With a history the directory also holds the history's id file, so notesIn() is used here
        // instead of a comparison of every file.
        QCOMPARE(notesIn(m_notebook.path()), made);
        QVERIFY(mover.undoStep() && mover.undoStep()->kind == StepKind::NewFiles && mover.undoStep()->first == 2);

        QVERIFY(mover.undo().succeeded());
        QCOMPARE(notesIn(m_notebook.path()), (NotebookFiles{{"1.txt", "title\r\n"}}));
        // Note 13 has no file any more, but its history can still be read. Adding and undoing
        // leave a single version, marked as an import.
        const std::vector<talvorw::NoteVersion> kept = history.versions(13);
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(kept.front().cause, ChangeCause::Import);
        QCOMPARE(history.bytesOf(kept.front()).value_or(QByteArray()), "two/one\r\n");

        QVERIFY(mover.redoStep() && mover.redoStep()->kind == StepKind::NewFiles);
        QVERIFY(mover.redo().succeeded());
        QCOMPARE(notesIn(m_notebook.path()), made);
        // A redone step can be undone again, so redo has to leave the mover knowing the files it
        // made.
        QVERIFY(mover.undo().succeeded());
        QCOMPARE(notesIn(m_notebook.path()), (NotebookFiles{{"1.txt", "title\r\n"}}));
    }

    // Undo never takes away a file changed since it was made, and redo never replaces one
    // that took an emptied place meanwhile: the whole step is refused and nothing moves.
    void newFilesStepRefusedAfterAChange_data()
    {
        // Rows with undone set test redo after a successful undo; the others test the undo itself.
        QTest::addColumn<bool>("undone");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: the file is removed
        QTest::newRow("edited before undo") << false << "13.txt" << QByteArray("edited\r\n");
        // "two/ONE" is as long as "two/one", so comparing sizes would miss this change; the
        // content has to be compared.
        QTest::newRow("edited to the same length before undo") << false << "13.txt" << QByteArray("two/ONE\r\n");
        QTest::newRow("removed before undo") << false << "2.txt" << QByteArray();
        QTest::newRow("place taken before redo") << true << "13.txt" << QByteArray("someone else's\r\n");
    }

    void newFilesStepRefusedAfterAChange()
    {
        QFETCH(bool, undone);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QVERIFY(writeNotebookFiles(m_notebook.path(), {{"1.txt", "title\r\n"}}));
        NotebookMover mover(m_notebook.path(), journal());
        QVERIFY(mover.addNewFiles(2, {{"2.txt", "two\r\n"}, {"13.txt", "two/one\r\n"}}).succeeded());
        if (undone)
            QVERIFY(mover.undo().succeeded());
        if (bytes.isEmpty())
            QVERIFY(QFile::remove(QDir(m_notebook.path()).filePath(name)));
        else
            QVERIFY(writeNotebookFiles(m_notebook.path(), {{name, bytes}}));
        // Taken after the outside change and before the refused step. The step also covers a file
        // that nobody touched, and that one has to stay as it is too.
        const NotebookFiles changed = notebookFilesIn(m_notebook.path());
        const MoveOutcome outcome = undone ? mover.redo() : mover.undo();
        QCOMPARE(outcome.refusal, Refusal::ChangedSince);
        QCOMPARE(outcome.detail, name);
        QCOMPARE(notebookFilesIn(m_notebook.path()), changed);
    }

    // Each row changes the notebook after the swap of 2 and 3, so the names are those of the new
    // arrangement: 24.txt holds what was 13, and 255.txt what was 134.
    void undoRefusedAfterAChange_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: the file is removed
        QTest::newRow("edited") << "24.txt" << QByteArray("edited elsewhere\r\n");
        QTest::newRow("removed") << "255.txt" << QByteArray();
        // 26 is the third child of 3. The swap knew nothing of it, and undoing only the recorded
        // renames would leave it below the wrong parent.
        QTest::newRow("new note in a subtree") << "26.txt" << QByteArray("new\r\n");
        QTest::newRow("new conflict copy") << "2.conflict-20261214-010000.txt" << QByteArray("x\r\n");
    }

    void undoRefusedAfterAChange()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QVERIFY(writeNotebookFiles(m_notebook.path(), smallPlan()));
        NotebookMover mover(m_notebook.path(), journal());
        QVERIFY(mover.swap(2, 3).succeeded());
        if (bytes.isEmpty())
            QVERIFY(QFile::remove(QDir(m_notebook.path()).filePath(name)));
        else
            QVERIFY(writeNotebookFiles(m_notebook.path(), {{name, bytes}}));
        const NotebookFiles changed = notebookFilesIn(m_notebook.path());
        const MoveOutcome outcome = mover.undo();
        QCOMPARE(outcome.refusal, Refusal::ChangedSince);
        QCOMPARE(outcome.detail, name);
        QCOMPARE(notebookFilesIn(m_notebook.path()), changed);
        // A refusal does not use up the step, so undo can be tried again once the notebook is as
        // the move left it.
        QVERIFY(mover.canUndo());
    }

    // Each entry's bytes have to be in exactly one of its places: the old name, the temporary one
    // or the new one. If that holds for all of them the recovery goes on to the new arrangement;
    // if one fails, nothing is touched.
    void recoveryJudgesEachFile_data()
    {
        // Where the files stand when the start finds the journal of a 2 <-> 3 swap of
        // "2.txt" (a) and "3.txt" (b) through the temporary name T, and "13.txt" (c) into
        // the free name "24.txt".
        QTest::addColumn<NotebookFiles>("found");
        QTest::addColumn<bool>("rollsForward");
        const NotebookFiles after{{"2.txt", "b"}, {"3.txt", "a"}, {"24.txt", "c"}};
        QTest::newRow("nothing done") << NotebookFiles{{"2.txt", "a"}, {"3.txt", "b"}, {"13.txt", "c"}} << true;
        QTest::newRow("first to temporary") << NotebookFiles{{"T", "a"}, {"3.txt", "b"}, {"13.txt", "c"}} << true;
        // The swap is halfway: "b" is already at 2.txt and "a" still waits under T for 3.txt.
        QTest::newRow("second in place") << NotebookFiles{{"T", "a"}, {"2.txt", "b"}, {"24.txt", "c"}} << true;
        QTest::newRow("all done") << after << true;
        // "B" is one byte long like "b", so only the hash shows that this is not the file the
        // journal speaks of.
        QTest::newRow("edited since") << NotebookFiles{{"2.txt", "a"}, {"3.txt", "B"}, {"13.txt", "c"}} << false;
        // "c" is under neither of its names; in the next row it is under both. Neither case tells
        // the recovery which state to complete.
        QTest::newRow("lost") << NotebookFiles{{"2.txt", "b"}, {"3.txt", "a"}} << false;
        QTest::newRow("doubled") << NotebookFiles{{"2.txt", "b"}, {"3.txt", "a"}, {"13.txt", "c"}, {"24.txt", "c"}}
                                 << false;
    }

    void recoveryJudgesEachFile()
    {
        QFETCH(NotebookFiles, found);
        QFETCH(bool, rollsForward);
        Journal left;
        // Only one file of the pair needs a temporary name: 2.txt goes to T, which frees 2.txt for
        // the other file, and T then goes to 3.txt. The third entry has a free target and needs
        // none. The 1 is the size in bytes.
        left.entries = {JournalEntry{"2.txt", "3.txt", "T", 1, hashOf("a")},
                        JournalEntry{"3.txt", "2.txt", {}, 1, hashOf("b")},
                        JournalEntry{"13.txt", "24.txt", {}, 1, hashOf("c")}};
        // Errors come back as a value that is true when something failed, hence the negation, here
        // and for add() and keep().
        QVERIFY(!writeJournal(journal(), left));
        QVERIFY(writeNotebookFiles(m_notebook.path(), found));
        NotebookMover mover(m_notebook.path(), journal());
        const Recovery recovery = mover.recover();
        if (rollsForward) {
            QCOMPARE(recovery.outcome, Recovery::Outcome::Finished);
            QCOMPARE(notebookFilesIn(m_notebook.path()), (NotebookFiles{{"2.txt", "b"}, {"3.txt", "a"}, {"24.txt", "c"}}));
            QVERIFY(!QFile::exists(journal()));
        } else {
            QCOMPARE(recovery.outcome, Recovery::Outcome::Foreign);
            QVERIFY(!recovery.foreignFiles.isEmpty());
            QCOMPARE(notebookFilesIn(m_notebook.path()), found);
            // The journal has to stay, since it is the only record of where the files were going.
            QVERIFY(QFile::exists(journal()));
            // While the journal stays, nothing else moves.
            QCOMPARE(mover.swap(4, 5).refusal, Refusal::Pending);
        }
    }

    // Entries in the history's folder of lists read back as such; a journal that puts them
    // in no folder, or in one it does not name absolutely, is no journal of ours.
    void journalNamesTheHistoryFolder()
    {
        Journal journal;
        journal.notebook = "/notebook";
        journal.historyLists = "/history/id-0/notes";
        journal.entries.push_back({"14.txt", "15.txt", ".t-1.tmp", 3, hashOf("abc"), JournalArea::Notebook});
        journal.entries.push_back({"15.txt", "14.txt", {}, 3, hashOf("def"), JournalArea::Notebook});
        // A list in the history's folder is named by the bare note number, without an extension.
        // It stands in the same journal as the files, so notes and their histories are completed
        // together.
        journal.entries.push_back({"14", "15", {}, 4, hashOf("list"), JournalArea::HistoryLists});
        const QByteArray json = journal.toJson();
        const std::optional<Journal> read = Journal::fromJson(json);
        QVERIFY(read);
        QCOMPARE(read->historyLists, journal.historyLists);
        QVERIFY(read->entries == journal.entries);
        // The replacement matches the exact text that toJson() writes. If the spacing there
        // changes, nothing is replaced, the journal stays valid and this check fails, so the
        // pattern has to be changed along with the format.
        QVERIFY(!Journal::fromJson(QByteArray(json).replace("\"/history/id-0/notes\"", "\"notes\"")));
        QVERIFY(!Journal::fromJson(QByteArray(json).replace("\"in\": \"history\"", "\"in\": \"elsewhere\"")));
    }

    // Whatever a name or the notebook's path holds, the journal reads back what was written.
    void journalKeepsEveryNameAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c.txt");
        QTest::newRow("control characters") << QStringLiteral("tab\there\nline\x01\x1f.txt");
        QTest::newRow("Japanese") << QStringLiteral("ノート 〜 ①.txt");
        // This character takes two UTF-16 units in a QString, so it tests that the pair is not
        // split or escaped wrongly.
        QTest::newRow("outside the first plane") << QStringLiteral("\U0001F600.txt");
        // Without escaping, the quote would close the string and the rest would read as another
        // entry.
        QTest::newRow("JSON in a name") << QStringLiteral("\"}, {\"from\": \"x.txt");
    }
    void journalKeepsEveryNameAsWritten()
    {
        QFETCH(QString, name);
        Journal journal;
        journal.notebook = QStringLiteral("/home/user/") + name;
        journal.entries.push_back({name, QStringLiteral("2.txt"), name + QStringLiteral(".tmp"), 7, hashOf(name.toUtf8())});
        // 2 to the power of 40 does not fit in 32 bits, so a size cut short on writing or reading
        // would show.
        journal.entries.push_back({QStringLiteral("2.txt"), name, {}, 1ll << 40, hashOf("b")});
        const std::optional<Journal> read = Journal::fromJson(journal.toJson());
        QVERIFY(read);
        QCOMPARE(read->notebook, journal.notebook);
        QVERIFY(read->entries == journal.entries);
    }

    // A journal nothing of ours could have written is kept for the user to look at, and
    // its numbers are never taken for sizes.
    void unreadableJournalIsKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A valid journal but for the placeholder, so each row below fails because of its size
        // alone. The hash is 64 hexadecimal digits, the length of a SHA-256.
        const QByteArray sound = "{\"files\": [{\"from\": \"2.txt\", \"to\": \"3.txt\", \"size\": SIZE, \"sha256\": \""
            + QByteArray(64, 'a') + "\"}]}";
        QTest::newRow("outside the notebook") << QByteArray("{\"files\": [{\"from\": \"../x\"}]}");
        QTest::newRow("size 1e300") << QByteArray(sound).replace("SIZE", "1e300");
        // 1e19 is a whole number, but larger than a signed 64-bit integer can hold (about
        // 9.22e18), so converting it without a range check would give a meaningless size.
        QTest::newRow("size 1e19") << QByteArray(sound).replace("SIZE", "1e19");
        QTest::newRow("size 1.5") << QByteArray(sound).replace("SIZE", "1.5");
        QTest::newRow("negative size") << QByteArray(sound).replace("SIZE", "-1");
        QTest::newRow("size as text") << QByteArray(sound).replace("SIZE", "\"5\"");
    }
    void unreadableJournalIsKept()
    {
        QFETCH(QByteArray, content);
        QVERIFY(QDir().mkpath(QFileInfo(journal()).absolutePath()));
        // The helper for notebooks serves here to put a single file with the given bytes at the
        // journal's path.
        QVERIFY(writeNotebookFiles(QFileInfo(journal()).absolutePath(), {{QFileInfo(journal()).fileName(), content}}));
        NotebookMover mover(m_notebook.path(), journal());
        const Recovery recovery = mover.recover();
        // Failed, not Foreign: the journal itself could not be read, so no file of the notebook
        // was judged by it.
        QCOMPARE(recovery.outcome, Recovery::Outcome::Failed);
        QVERIFY(recovery.error);
        QVERIFY(QFile::exists(journal()));
    }

    void batchAddsNewFiles()
    {
        QVERIFY(writeNotebookFiles(m_notebook.path(), {{"1.txt", "title\r\n"}}));
        {
            NewFilesBatch batch(m_notebook.path(), journal());
            QVERIFY(!batch.add("2.txt", "two\r\n"));
            QVERIFY(!batch.add("13.txt", "two/one\r\n"));
            const BatchOutcome outcome = batch.commit();
            QVERIFY2(outcome.succeeded(), qPrintable(outcome.reason()));
            QCOMPARE(int(outcome.created.size()), 2);
        }
        QCOMPARE(notebookFilesIn(m_notebook.path()),
                 (NotebookFiles{{"1.txt", "title\r\n"}, {"2.txt", "two\r\n"}, {"13.txt", "two/one\r\n"}}));
    }

    void batchWithANameTakenAddsNothing()
    {
        QVERIFY(writeNotebookFiles(m_notebook.path(), {{"1.txt", "title\r\n"}, {"13.txt", "mine\r\n"}}));
        const NotebookFiles before = notebookFilesIn(m_notebook.path());
        {
            NewFilesBatch batch(m_notebook.path(), journal());
            QVERIFY(!batch.add("2.txt", "two\r\n"));
            // A name already taken is no error yet when the file is added; commit() reports it. By
            // then 2.txt is staged as well, and it must not appear in the notebook either.
            QVERIFY(!batch.add("13.txt", "theirs\r\n"));
            const BatchOutcome outcome = batch.commit();
            QCOMPARE(outcome.refusal, Refusal::FileInTheWay);
            QCOMPARE(outcome.detail, QStringLiteral("13.txt"));
        }
        QCOMPARE(notebookFilesIn(m_notebook.path()), before);
    }

    // By the recovery itself, or later when the recovery leaves them.
    void strayStagedFilesAreRemovedAtStart_data()
    {
        QTest::addColumn<bool>("leftForLater");
        QTest::newRow("by the recovery") << false;
        QTest::newRow("left for later") << true;
    }
    void strayStagedFilesAreRemovedAtStart()
    {
        QFETCH(bool, leftForLater);
        // One name is built by the program's own function and is to be removed. The other is a
        // hidden temporary file of a sync engine and has to survive, so the cleaning must not go
        // by the leading dot or the .tmp ending.
        const NotebookFiles written{{"1.txt", "title\r\n"},
                                    {stagedFileName("abc", 0), "staged\r\n"},
                                    {".syncthing.2.txt.tmp", "not ours\r\n"}};
        QVERIFY(writeNotebookFiles(m_notebook.path(), written));
        NotebookMover mover(m_notebook.path(), journal());
        const StrayStagedFiles strays = leftForLater ? StrayStagedFiles::LeaveForLater : StrayStagedFiles::Remove;
        QCOMPARE(mover.recover(strays).outcome, Recovery::Outcome::NothingPending);
        if (leftForLater) {
            // With LeaveForLater the recovery must not touch the staged file; it goes only with
            // the separate call.
            QCOMPARE(notebookFilesIn(m_notebook.path()), written);
            mover.removeStrayStagedFiles();
        }
        QCOMPARE(notebookFilesIn(m_notebook.path()),
                 (NotebookFiles{{"1.txt", "title\r\n"}, {".syncthing.2.txt.tmp", "not ours\r\n"}}));
    }

    void journalLivesOutsideTheNotebook()
    {
        // The variable stays set for the rest of the process. The other tests are not affected,
        // because they give the mover an explicit journal path.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_notebook.state->path()));
        const QString path = journalPathFor(m_notebook.path());
        QVERIFY(path.startsWith(m_notebook.state->path() + "/talvorw/"));
        // The same notebook by another spelling of its path has the same journal.
        QCOMPARE(journalPathFor(m_notebook.path() + "/."), path);
        // Two directories must not share a journal, or one notebook's recovery would act on the
        // other's files.
        QVERIFY(journalPathFor(m_notebook.state->path()) != path);
    }

private:
    QString journal() const { return m_notebook.journal(); }
    // The bytes of a note's versions, newest first.
    static QByteArrayList bytesOfVersions(const NoteHistory &history, int note)
    {
        QByteArrayList bytes;
        for (const talvorw::NoteVersion &version : history.versions(note))
            bytes << history.bytesOf(version).value_or(QByteArray("(unreadable)"));
        return bytes;
    }
    // The notebook's files without the history's id file.
    static NotebookFiles notesIn(const QString &directory)
    {
        NotebookFiles files = notebookFilesIn(directory);
        // The id file appears once a history is in use, and its content is not the concern of
        // these tests.
        files.remove(QStringLiteral(".talvorw-id"));
        return files;
    }

    // Its directories are replaced at each reset(), and the old ones are deleted with their
    // QTemporaryDir, so no path may be kept from one row to the next.
    ScratchNotebook m_notebook;
};

QTEST_GUILESS_MAIN(TestMoves)
#include "test_moves.moc"
