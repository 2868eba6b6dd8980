/*
 * Checks how an outline is fitted into the numbered note tree, when a place may take an import,
 * and what is then written to disk. Fitting is tested on plans alone, without files; the other
 * tests each work in a temporary notebook directory that goes away with the test. The expected
 * numbers follow from eleven children per note: child k of note n is 11 * (n - 1) + 1 + k, and
 * 16105 is the last note.
 */
#include <importwriter.h>
#include <notebookmover.h>
#include <notebookimport.h>
#include <notestore.h>
#include <treefitting.h>

#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw;

namespace {

using Notes = QMap<int, QString>; // note -> text, lines joined by "|"
using Folds = QMap<int, int>;     // note -> items folded into it

ImportedOutline outlineOf(const QStringList &shape, const QString &title = QString())
{
    // "depth:line|line", as the readers' test writes outlines.
    ImportedOutline outline;
    outline.title = title;
    for (const QString &entry : shape) {
        // Only the first colon separates, so an item's text may hold colons of its own.
        const qsizetype colon = entry.indexOf(u':');
        ImportedItem item;
        item.depth = entry.left(colon).toInt();
        const QString text = entry.mid(colon + 1);
        // Splitting an empty string would give one empty line; the check leaves "1:" with no lines
        // at all, which is what an empty item means here.
        if (!text.isEmpty())
            item.lines = text.split(u'|');
        outline.items.push_back(item);
    }
    return outline;
}

Notes notesOf(const ImportPlan &plan)
{
    Notes notes;
    // The text is copied before the replace, which works in place. Inserting by number also means
    // that a note planned twice would show only its last text.
    for (const PlannedNote &note : plan.notes)
        notes.insert(note.note, QString(note.text).replace(QStringLiteral("\r\n"), QStringLiteral("|")));
    return notes;
}

Folds foldsOf(const ImportPlan &plan)
{
    Folds folds;
    for (const FoldedInto &fold : plan.folds)
        folds.insert(fold.note, fold.items);
    return folds;
}

// One child more than a note has room for, and two levels below that child, so the fold has a
// whole subtree to carry.
QStringList twelveChildren()
{
    QStringList shape{"0:R"};
    for (int k = 1; k <= 12; ++k)
        shape << QStringLiteral("1:c%1").arg(k);
    shape << "2:under twelve" << "3:deeper";
    return shape;
}

} // namespace

// Qt Test runs each "_data" slot first and then its namesake once per row. A failed QVERIFY or
// QCOMPARE returns from the slot at once, so later lines may rely on earlier checks.
class TestFitting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placement_data()
    {
        QTest::addColumn<QStringList>("shape");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("place");
        QTest::addColumn<Notes>("notes");
        QTest::addColumn<Folds>("folds");

        // A single top item takes the place itself and the file title is dropped. D is the first
        // child of note 3: 11 * 2 + 1 + 1 = 24.
        QTest::newRow("one top item becomes the place")
            << QStringList{"0:A", "1:B", "1:C", "2:D"} << "file title" << 1
            << Notes{{1, "A"}, {2, "B"}, {3, "C"}, {24, "D"}} << Folds{};
        // The title takes note 5 and the top items become its children, 46 and 47. So c, under b,
        // is 11 * 46 + 2 = 508.
        QTest::newRow("several top items under the title")
            << QStringList{"0:a|more", "0:b", "1:c"} << "T" << 5
            << Notes{{5, "T"}, {46, "a|more"}, {47, "b"}, {508, "c"}} << Folds{};
        QTest::newRow("several top items, no title: the place stays empty")
            << QStringList{"0:a", "0:b"} << "" << 5 << Notes{{46, "a"}, {47, "b"}} << Folds{};
        // The empty items use up numbers 2 and 4 without being planned as notes. That is why b is
        // 3 and d, below the second empty one, is 35.
        QTest::newRow("an empty item keeps its place")
            << QStringList{"0:R", "1:", "1:b", "1:", "2:d"} << "" << 1 << Notes{{1, "R"}, {3, "b"}, {35, "d"}} << Folds{};
        // The twelfth child goes into its parent with its subtree, indented by level.
        QTest::newRow("a twelfth child is folded into its parent")
            << twelveChildren() << "" << 1
            << Notes{{1, "R|  c12|    under twelve|      deeper"}, {2, "c1"}, {3, "c2"}, {4, "c3"}, {5, "c4"}, {6, "c5"},
                     {7, "c6"}, {8, "c7"}, {9, "c8"}, {10, "c9"}, {11, "c10"}, {12, "c11"}}
            << Folds{{1, 3}};
        // The first child of 1465 would be 16106, past the last note. The fold count includes the
        // empty item, though it adds no line: B, C, the empty one and E make 4.
        QTest::newRow("below the last level folds into the level-4 note")
            << QStringList{"0:A", "1:B|b2", "2:C", "1:", "2:E"} << "" << 1465
            << Notes{{1465, "A|  B|  b2|    C|    E"}} << Folds{{1465, 4}};
        QTest::newRow("children of notes past 1464 lie beyond the last note")
            << QStringList{"0:A", "1:B"} << "" << 1500 << Notes{{1500, "A|  B"}} << Folds{{1500, 1}};
        QTest::newRow("a folded item without text adds no line")
            << QStringList{"0:A", "1:", "2:x"} << "" << 2000 << Notes{{2000, "A|    x"}} << Folds{{2000, 2}};
        // Without a title there is no first line to keep, so the text starts with a folded item,
        // still indented as a child.
        QTest::newRow("an untitled place that gets folded items")
            << QStringList{"0:a", "0:b"} << "" << 16105 << Notes{{16105, "  a|  b"}} << Folds{{16105, 2}};
        QTest::newRow("a deeper jump is taken as a child")
            << QStringList{"0:A", "3:B"} << "" << 1 << Notes{{1, "A"}, {2, "B"}} << Folds{};
        // The split gives "A", "", "b", "", "", and only the last two are dropped.
        QTest::newRow("trailing empty lines go, inner ones stay")
            << QStringList{"0:A||b||"} << "" << 1 << Notes{{1, "A||b"}} << Folds{};
    }

    void placement()
    {
        QFETCH(QStringList, shape);
        QFETCH(QString, title);
        QFETCH(int, place);
        QFETCH(Notes, notes);
        QFETCH(Folds, folds);
        const ImportPlan plan = fitOutline(outlineOf(shape, title), place);
        QCOMPARE(plan.place, place);
        QCOMPARE(notesOf(plan), notes);
        QCOMPARE(foldsOf(plan), folds);
    }

    void emptyPlace_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("reason"); // empty: the place can take an import

        QTest::newRow("empty notebook") << QStringList{} << 1 << "";
        // Note 1 is above the place and 35 is the first child of 4, just past the children of 3,
        // which are 24 to 34. None of them blocks the place.
        QTest::newRow("other subtrees have files") << QStringList{"1.txt", "2.txt", "35.txt", "4.txt"} << 3 << "";
        QTest::newRow("the place has a file") << QStringList{"3.txt"} << 3 << "note 3 has a file; import into an empty place";
        // The check must look further than the direct children: 2796 is reached from 3 by way of
        // 24 and 255.
        QTest::newRow("a note below has a file, any case")
            << QStringList{"1.txt", "2796.TXT"} << 3 << "note 3 has note 2796 below it; import into an empty place";
        QTest::newRow("no such note") << QStringList{} << 16106 << "there is no note 16106: notes are 1..16105";
    }

    void emptyPlace()
    {
        QFETCH(QStringList, files);
        QFETCH(int, place);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        for (const QString &name : files) {
            QFile file(QDir(dir.path()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x\r\n");
        }
        const std::optional<PlaceRefusal> refusal = whyNotAnEmptyPlace(NoteStore(dir.path()), place);
        // No refusal is compared as an empty reason, so one column serves both outcomes. The files
        // are closed by now, as each QFile ends with its pass of the loop.
        QCOMPARE(refusal ? refusal->describe() : QString(), reason);
    }

    // Shift_JIS where every character has a form in it (the Windows twins included),
    // UTF-8 otherwise; CR LF line ends and the final one, as a cell writes.
    void writesAsACellSaves_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << "a\r\nb" << QByteArray("a\r\nb\r\n");
        QTest::newRow("shift_jis with a twin") << "日本〜" << QByteArray("\x93\xfa\x96\x7b\x81\x60\r\n");
        // The encoding is chosen for the whole text: one emoji turns the kanji to UTF-8 too,
        // although they have Shift_JIS forms.
        QTest::newRow("utf-8 for an emoji") << "日本😀" << QByteArray("日本😀\r\n");
    }

    void writesAsACellSaves()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const NoteStore store(dir.path());
        moves::NotebookMover mover(dir.path());
        ImportPlan plan;
        // The plan is filled by hand, so this test depends on the writer alone and not on the
        // fitting.
        plan.place = 2;
        plan.notes = {{2, text}};
        const ImportWrite write = writeImport(store, plan, mover);
        QVERIFY(!write.error);
        QCOMPARE(write.written, std::vector<int>{2});
        QCOMPARE(store.currentBytes(2).value_or(QByteArray()), bytes);
    }

    // A failure part way leaves nothing behind, and nothing is ever replaced.
    void allOrNothing()
    {
        QTemporaryDir dir;
        const NoteStore store(dir.path());
        moves::NotebookMover mover(dir.path());
        // A directory already holds the name, so note 5000 cannot be written. It lies under note
        // 4, outside the subtree of 2, and comes last in the plan, after two notes that could be
        // written.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("5000.txt")));
        ImportPlan plan;
        plan.place = 2;
        plan.notes = {{2, "a"}, {13, "b"}, {5000, "c"}};
        const ImportWrite write = writeImport(store, plan, mover);
        QVERIFY(write.error);
        QCOMPARE(write.error->node, 5000);
        QVERIFY(write.written.empty());
        QVERIFY(!store.exists(2));
        QVERIFY(!store.exists(13));
        // Nothing staged is left beside the notes either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"5000.txt"});

        QFile taken(QDir(dir.path()).filePath(QStringLiteral("13.txt")));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("kept\r\n");
        // The file object lives until the end of the test, so it must be closed here for its bytes
        // to be on disk when the store reads them.
        taken.close();
        // Note 13 is the first child of 2, so the import is refused although 2 itself is free and
        // 13 is not in the plan.
        const ImportWrite refused = writeImport(store, {2, {{2, "a"}}, {}}, mover);
        QVERIFY(refused.error);
        QCOMPARE(refused.error->reason, "note 2 has note 13 below it; import into an empty place");
        QCOMPARE(store.currentBytes(13).value_or(QByteArray()), QByteArray("kept\r\n"));
        QVERIFY(!store.exists(2));
    }
};

QTEST_GUILESS_MAIN(TestFitting)
#include "test_fitting.moc"
