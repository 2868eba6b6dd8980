#include "notebookfixture.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

using namespace talvorw;

namespace {

const QString kImportHere = QStringLiteral("mnuImportHere");

// The entry the context menu of cell `number` on level 1 offers for an import, or nullptr.
QAction *importEntry(NotebookFixture &fixture, int number, QMenu &menu)
{
    Q_EMIT fixture.cell(1, number)->contextMenuOpening(number, &menu);
    return menu.findChild<QAction *>(kImportHere);
}

// Twelve children under one title: the twelfth is folded into the title's note. Each
// child has an attribute no note keeps.
QByteArray twelveChildrenOpml()
{
    QByteArray opml = "<opml version=\"2.0\"><body><outline text=\"旅行\">";
    for (int k = 1; k <= 12; ++k)
        opml += "<outline text=\"日" + QByteArray::number(k) + "\" type=\"day\"/>";
    return opml + "</outline></body></opml>";
}

} // namespace

class TestImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only a cell that holds nothing, for a note with nothing below it, offers the entry.
    void offeredOnEmptyPlacesOnly_data()
    {
        QTest::addColumn<int>("cell");
        QTest::addColumn<bool>("offered");
        QTest::newRow("empty place") << 4 << true;
        QTest::newRow("note with a file") << 2 << false;
        QTest::newRow("empty, but a note below has a file") << 3 << false;
        QTest::newRow("empty, but text typed into it") << 5 << false;
    }

    void offeredOnEmptyPlacesOnly()
    {
        QFETCH(int, cell);
        QFETCH(bool, offered);
        NotebookFixture fixture;
        fixture.write(QStringLiteral("1.txt"), "title\r\n");
        fixture.write(QStringLiteral("2.txt"), "two\r\n");
        fixture.write(QStringLiteral("25.txt"), "below three\r\n");
        fixture.start();
        QVERIFY(fixture.focus(1, 5));
        NotebookFixture::typeOver(fixture.cell(1, 5), QStringLiteral("typed"));
        QMenu menu;
        QAction *entry = importEntry(fixture, cell, menu);
        QCOMPARE(entry != nullptr, offered);
        if (entry)
            QCOMPARE(entry->text(), QStringLiteral("ここに取り込む…"));
    }

    // The way in from the menu: file dialog, preview (naming the folded items and what no
    // note keeps), the files written, and the cell showing the note at once. キャンセル in
    // the preview writes nothing.
    void importFromTheMenu()
    {
        NotebookFixture fixture;
        fixture.write(QStringLiteral("1.txt"), "title\r\n");
        fixture.write(QStringLiteral("plan.opml"), twelveChildrenOpml());
        fixture.start();
        RecordingPrompts &prompts = fixture.prompts();
        prompts.openAnswers = {SaveFileChoice{fixture.path(QStringLiteral("plan.opml")), 0},
                               SaveFileChoice{fixture.path(QStringLiteral("plan.opml")), 0}};
        prompts.importAnswers = {false, true};
        // The right click that opens the menu focuses the cell, which shows the start text.
        QVERIFY(fixture.focus(1, 4));
        QMenu menu;
        QAction *entry = importEntry(fixture, 4, menu);
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(prompts.importPreviews.size(), 1);
        QVERIFY(!fixture.exists(QStringLiteral("4.txt")));

        entry->trigger();
        QCOMPARE(prompts.importPreviews.size(), 2);
        // The place is named by where it stands, the notes folded into by their titles.
        QVERIFY2(prompts.importPreviews.last().contains(QStringLiteral("「title」の3番目の子（ノート 4）の場所に取り込みます")),
                 qPrintable(prompts.importPreviews.last()));
        QVERIFY2(prompts.importPreviews.last().contains(QStringLiteral("書き込むノート: 12 件（4〜45 番）")),
                 qPrintable(prompts.importPreviews.last()));
        QVERIFY2(prompts.importPreviews.last().contains(QStringLiteral("「旅行」（ノート 4）に 1 項目")),
                 qPrintable(prompts.importPreviews.last()));
        QVERIFY2(prompts.importPreviews.last().contains(QStringLiteral("取り込まないもの: type=（12 件）")),
                 qPrintable(prompts.importPreviews.last()));
        QCOMPARE(fixture.read(QStringLiteral("4.txt")), QByteArray("\x97\xb7\x8d\x73\r\n  \x93\xfa" "12\r\n"));
        QCOMPARE(fixture.read(QStringLiteral("35.txt")), QByteArray("\x93\xfa" "1\r\n"));
        QCOMPARE(fixture.cell(1, 4)->noteText(), QStringLiteral("旅行\r\n  日12"));
        QVERIFY(prompts.informed.isEmpty());
        // Now that the place has a note, it offers no more import.
        QMenu again;
        QVERIFY(!importEntry(fixture, 4, again));
    }

    // A file that is not what its suffix says is refused with a message, and nothing is written.
    void unreadableFileIsRefused()
    {
        NotebookFixture fixture;
        fixture.write(QStringLiteral("plan.opml"), "<html></html>");
        fixture.start();
        fixture.prompts().openAnswers = {SaveFileChoice{fixture.path(QStringLiteral("plan.opml")), 0}};
        QMenu menu;
        QAction *entry = importEntry(fixture, 2, menu);
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(fixture.prompts().importPreviews.size(), 0);
        QCOMPARE(fixture.prompts().informed.size(), 1);
        QVERIFY(fixture.prompts().informed.first().startsWith(QStringLiteral("「plan.opml」はこの形式として読めませんでした。")));
        QVERIFY(!fixture.exists(QStringLiteral("2.txt")));
    }

    // A file whose suffix names no format takes the format of the chosen filter; with the
    // filter of every readable file, it is refused with a message.
    void formatOfTheFilter()
    {
        NotebookFixture fixture;
        fixture.write(QStringLiteral("plan.plan"), "a\n  b\n");
        fixture.start();
        const QString plan = fixture.path(QStringLiteral("plan.plan"));
        fixture.prompts().openAnswers = {SaveFileChoice{plan, 0}, SaveFileChoice{plan, 4}};
        fixture.prompts().importAnswers = {true};
        QMenu menu;
        QAction *entry = importEntry(fixture, 2, menu);
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(fixture.prompts().informed,
                 QStringList{QStringLiteral("「plan.plan」の形式がわかりません。ファイルの種類で形式を選んでください。")});
        entry->trigger();
        QCOMPARE(fixture.read(QStringLiteral("2.txt")), QByteArray("a\r\n"));
        QCOMPARE(fixture.read(QStringLiteral("13.txt")), QByteArray("b\r\n"));
    }

    // A command another start handed over: written by the program, shown on its pages.
    void handedOverCommand()
    {
        NotebookFixture fixture;
        fixture.write(QStringLiteral("1.txt"), "title\r\n");
        fixture.write(QStringLiteral("plan.txt"), "one\n  child\n");
        fixture.start();
        const QString plan = fixture.path(QStringLiteral("plan.txt"));
        const QByteArray command = "import\ttext\t5\t" + plan.toUtf8();
        QCOMPARE(fixture.notebook().answerCommand(command), QByteArray("ok"));
        QCOMPARE(fixture.cell(1, 5)->noteText(), QStringLiteral("one"));
        QCOMPARE(fixture.read(QStringLiteral("46.txt")), QByteArray("child\r\n"));
        QCOMPARE(fixture.notebook().answerCommand(command),
                 QByteArray("refused note 5 has a file; import into an empty place"));
        QCOMPARE(fixture.notebook().answerCommand("import\ttext\tfive\t" + plan.toUtf8()), QByteArray("unknown"));
    }

    // An import is one step of the pages' undo: undo takes its notes away (each one stays in
    // its history), redo brings them back.
    void undoneAndRedone()
    {
        NotebookFixture fixture;
        fixture.write(QStringLiteral("1.txt"), "title\r\n");
        fixture.write(QStringLiteral("plan.txt"), "one\n  child\n");
        fixture.start();
        const QByteArray command = "import\ttext\t5\t" + fixture.path(QStringLiteral("plan.txt")).toUtf8();
        QCOMPARE(fixture.notebook().answerCommand(command), QByteArray("ok"));
        QAction *undo = fixture.action(1, "mnuUndoMove");
        QAction *redo = fixture.action(1, "mnuRedoMove");
        QVERIFY(undo->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("元に戻す(取り込み)(&U)"));

        undo->trigger();
        QVERIFY(!fixture.exists(QStringLiteral("5.txt")));
        QVERIFY(!fixture.exists(QStringLiteral("46.txt")));
        QCOMPARE(fixture.cell(1, 5)->noteText(), QString());
        const NoteHistory &history = *fixture.notebook().history();
        for (int note : {5, 46}) {
            const std::vector<NoteVersion> kept = history.versions(note);
            QCOMPARE(kept.size(), size_t(1));
            QCOMPARE(kept.front().cause, ChangeCause::Import);
        }
        // The program's own undo is no other program emptying a note.
        QVERIFY(!fixture.cell(1, 5)->cutMark() || !fixture.cell(1, 5)->cutMark()->isVisibleTo(fixture.cell(1, 5)));
        QVERIFY(history.removedNotes().empty());
        QVERIFY(redo->isEnabled());
        QCOMPARE(redo->text(), QStringLiteral("やり直し(取り込み)(&R)"));

        redo->trigger();
        QCOMPARE(fixture.cell(1, 5)->noteText(), QStringLiteral("one"));
        QCOMPARE(fixture.read(QStringLiteral("46.txt")), QByteArray("child\r\n"));

    }

    // A note edited since the import stops its undo, and the user is told which one, by
    // its title, and that the other notes stay. Asked, the undo takes away only the notes
    // still as imported: the edited one stays with the notes below it and its way up to
    // the place; redo brings back what was taken.
    void undoAfterAnEdit_data()
    {
        QTest::addColumn<bool>("takeTheRest");
        QTest::newRow("everything stays") << false;
        QTest::newRow("the unchanged notes go") << true;
    }
    void undoAfterAnEdit()
    {
        QFETCH(bool, takeTheRest);
        NotebookFixture fixture;
        fixture.write(QStringLiteral("1.txt"), "title\r\n");
        fixture.write(QStringLiteral("plan.txt"), "one\n  child\n    grandchild\n  second\n    under second\n");
        fixture.start();
        const QByteArray command = "import\ttext\t5\t" + fixture.path(QStringLiteral("plan.txt")).toUtf8();
        QCOMPARE(fixture.notebook().answerCommand(command), QByteArray("ok"));
        // one: 5; child: 46, grandchild: 497; second: 47, under second: 508.
        const QStringList imported{"5.txt", "46.txt", "497.txt", "47.txt", "508.txt"};
        for (const QString &name : imported)
            QVERIFY2(fixture.exists(name), qPrintable(name));
        fixture.write(QStringLiteral("46.txt"), "child, edited\r\n");

        RecordingPrompts &prompts = fixture.prompts();
        prompts.answers = {takeTheRest};
        fixture.action(1, "mnuUndoMove")->trigger();
        QCOMPARE(prompts.asked.size(), 1);
        const QString question = prompts.asked.first();
        QVERIFY2(question.contains(QStringLiteral("「child, edited」（ノート 46）")), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("ほかの取り込んだノートもそのまま残っています")), qPrintable(question));
        QVERIFY2(!question.contains(QStringLiteral("46.txt")), qPrintable(question));
        QVERIFY2(prompts.informed.isEmpty(), qPrintable(prompts.informed.join(u'\n')));

        QCOMPARE(fixture.read(QStringLiteral("46.txt")), QByteArray("child, edited\r\n"));
        for (const QString kept : {"5.txt", "497.txt"})
            QVERIFY2(fixture.exists(kept), qPrintable(kept));
        for (const QString taken : {"47.txt", "508.txt"})
            QVERIFY2(fixture.exists(taken) != takeTheRest, qPrintable(taken));
        QCOMPARE(fixture.cell(1, 5)->noteText(), QStringLiteral("one"));
        if (!takeTheRest)
            return;
        const std::vector<NoteVersion> kept = fixture.notebook().history()->versions(47);
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(kept.front().cause, ChangeCause::Import);
        QAction *redo = fixture.action(1, "mnuRedoMove");
        QVERIFY(redo->isEnabled());
        redo->trigger();
        QVERIFY2(prompts.informed.isEmpty(), qPrintable(prompts.informed.join(u'\n')));
        QCOMPARE(fixture.read(QStringLiteral("47.txt")), QByteArray("second\r\n"));
        QCOMPARE(fixture.read(QStringLiteral("508.txt")), QByteArray("under second\r\n"));
        QCOMPARE(fixture.read(QStringLiteral("46.txt")), QByteArray("child, edited\r\n"));
    }
};

QTEST_MAIN(TestImport)
#include "test_import.moc"
