// The pages while other programs (an editor, a sync engine) change the notebook
// directory: real files, the real directory watcher, offscreen windows.
#include "notebookfixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstdio>

using namespace talvorw;

namespace {

// Within the second the user may wait for an outside change to show.
constexpr int kShowsWithinMs = 1000;

// As sync engines do: written under a temporary name, renamed into place.
void placeFromOutside(const NotebookFixture &f, const QString &name, const QByteArray &bytes)
{
    const QString temporary = QStringLiteral(".syncthing.") + name + QStringLiteral(".tmp");
    f.write(temporary, bytes);
    QVERIFY(std::rename(QFile::encodeName(f.path(temporary)).constData(),
                        QFile::encodeName(f.path(name)).constData()) == 0);
}

QStringList conflictCopiesOnDisk(const NotebookFixture &f, int node)
{
    return QDir(f.path(QString())).entryList({QStringLiteral("%1.conflict-*.txt").arg(node)}, QDir::Files);
}

} // namespace

class TestLiveRefresh : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void untouchedCellShowsOutsideChange_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("cellNumber");
        QTest::addColumn<int>("node");
        QTest::addColumn<int>("focusedCell"); // the cell with the focus meanwhile
        QTest::addColumn<bool>("inPlace");    // rewritten in place, as some editors do, or renamed over
        QTest::newRow("level 1, another cell focused") << 1 << 5 << 5 << 3 << false;
        QTest::newRow("level 1, focused and untouched") << 1 << 5 << 5 << 5 << false;
        QTest::newRow("level 1, written in place") << 1 << 5 << 5 << 3 << true;
        QTest::newRow("level 2 child") << 2 << 4 << 15 << 2 << false;
        QTest::newRow("level 2 child, written in place") << 2 << 4 << 15 << 2 << true;
        QTest::newRow("level 2 center") << 2 << 1 << 2 << 3 << false;
    }

    void untouchedCellShowsOutsideChange()
    {
        QFETCH(int, level);
        QFETCH(int, cellNumber);
        QFETCH(int, node);
        QFETCH(int, focusedCell);
        QFETCH(bool, inPlace);
        NotebookFixture f;
        f.write(QStringLiteral("2.txt"), "two\r\n");
        f.write(QStringLiteral("5.txt"), "five\r\n");
        f.write(QStringLiteral("15.txt"), "fifteen\r\n");
        f.start();
        if (level == 2)
            f.open(1, 2);
        QVERIFY(f.focus(level, focusedCell));
        const QColor background = f.cell(level, cellNumber)->palette().color(QPalette::Base);

        const QString name = QStringLiteral("%1.txt").arg(node);
        if (inPlace)
            f.write(name, "from outside\r\nsecond line\r\n");
        else
            placeFromOutside(f, name, "from outside\r\nsecond line\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(f.cell(level, cellNumber)->toPlainText(),
                                  QStringLiteral("from outside\nsecond line"), kShowsWithinMs);
        QCOMPARE(f.cell(level, cellNumber)->palette().color(QPalette::Base), background);
        QCOMPARE(QApplication::focusWidget(), f.cell(level, focusedCell));
        QVERIFY(f.prompts().informed.isEmpty());
        // Leaving the cell writes nothing back: the file stays as the other program left it.
        QVERIFY(f.focus(level, cellNumber == 3 ? 4 : 3));
        QCOMPARE(f.read(name), QByteArray("from outside\r\nsecond line\r\n"));
    }

    void vanishedNoteEmptiesTheCell()
    {
        NotebookFixture f;
        f.write(QStringLiteral("5.txt"), "five\r\n");
        f.start();
        QVERIFY(f.focus(1, 5));
        QVERIFY(QFile::remove(f.path(QStringLiteral("5.txt"))));
        QTRY_COMPARE_WITH_TIMEOUT(f.cell(1, 5)->toPlainText(), QString(), kShowsWithinMs);
        QVERIFY(f.focus(1, 3));
        QVERIFY(!f.exists(QStringLiteral("5.txt")));
    }

    void titleChangeRenamesThePages()
    {
        NotebookFixture f;
        f.write(QStringLiteral("1.txt"), "Old title\r\n");
        f.start();
        f.open(1, 2);
        placeFromOutside(f, QStringLiteral("1.txt"), "New title\r\nbody\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(f.page(1)->windowTitle(), QStringLiteral("New title"), kShowsWithinMs);
        QCOMPARE(f.page(2)->windowTitle(), QStringLiteral("第２面:New title"));
        QCOMPARE(f.cell(1, 1)->toPlainText(), QStringLiteral("New title\nbody"));
    }

    // The user's text wins the note file; the other program's version is kept beside it
    // and named, together with the note, in one message.
    void editedCellKeepsTheUsersText_data()
    {
        QTest::addColumn<bool>("hadFile");
        QTest::newRow("note changed meanwhile") << true;
        QTest::newRow("note created meanwhile") << false;
    }

    void editedCellKeepsTheUsersText()
    {
        QFETCH(bool, hadFile);
        NotebookFixture f;
        if (hadFile)
            f.write(QStringLiteral("5.txt"), "five\r\n");
        f.start();
        QVERIFY(f.focus(1, 5));
        f.cell(1, 5)->selectAll();
        QTest::keyClicks(f.cell(1, 5), QStringLiteral("mine"));

        placeFromOutside(f, QStringLiteral("5.txt"), "theirs\r\n");
        // The outside change has been seen once the cell on the other side of the page shows one too.
        placeFromOutside(f, QStringLiteral("6.txt"), "marker\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(f.cell(1, 6)->toPlainText(), QStringLiteral("marker"), kShowsWithinMs);
        QCOMPARE(f.cell(1, 5)->toPlainText(), QStringLiteral("mine"));

        QVERIFY(f.focus(1, 3));
        QCOMPARE(f.read(QStringLiteral("5.txt")), QByteArray("mine\r\n"));
        const QStringList copies = conflictCopiesOnDisk(f, 5);
        QCOMPARE(copies.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^5\\.conflict-\\d{8}-\\d{6}\\.txt$")).match(copies.first()).hasMatch());
        QCOMPARE(f.read(copies.first()), QByteArray("theirs\r\n"));
        QTRY_COMPARE(f.prompts().informed.size(), 1);
        QVERIFY(f.prompts().informed.first().contains(QStringLiteral("5.txt")));
        QVERIFY(f.prompts().informed.first().contains(copies.first()));
        // The copy is a second version of the note: the cell says so.
        QTRY_COMPARE_WITH_TIMEOUT(f.cell(1, 5)->conflictCopies(), copies, kShowsWithinMs);

        // Left once more without a change: no further copy, no further message.
        QVERIFY(f.focus(1, 5));
        QVERIFY(f.focus(1, 3));
        QCOMPARE(conflictCopiesOnDisk(f, 5), copies);
        QCOMPARE(f.prompts().informed.size(), 1);
    }

    void conflictCopyMarksTheCell_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::newRow("Syncthing") << "7.sync-conflict-20261213-101500-ABCDEF1.txt";
        QTest::newRow("Nextcloud") << "7 (conflicted copy 2026-12-13 101500).txt";
        QTest::newRow("Dropbox") << "7 (Ann's conflicted copy 2026-12-13).txt";
    }

    void conflictCopyMarksTheCell()
    {
        QFETCH(QString, copy);
        NotebookFixture f;
        f.write(QStringLiteral("7.txt"), "seven\r\n");
        f.start();
        Cell *c = f.cell(1, 7);
        QVERIFY(c->conflictCopies().isEmpty());
        QVERIFY(!c->conflictMark() || !c->conflictMark()->isVisible());

        f.write(copy, "seven elsewhere\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(c->conflictCopies(), QStringList{copy}, kShowsWithinMs);
        QVERIFY(c->conflictMark()->isVisible());
        QVERIFY(c->toolTip().contains(copy));
        QCOMPARE(c->toPlainText(), QStringLiteral("seven"));
        QVERIFY(f.cell(1, 8)->conflictCopies().isEmpty());

        QVERIFY(QFile::remove(f.path(copy)));
        QTRY_VERIFY_WITH_TIMEOUT(c->conflictCopies().isEmpty(), kShowsWithinMs);
        QVERIFY(!c->conflictMark()->isVisible());
        QVERIFY(c->toolTip().isEmpty());
    }

    // A page opened later shows the marks of the copies already there.
    void markShownWhenThePageOpens()
    {
        NotebookFixture f;
        f.write(QStringLiteral("13.sync-conflict-20261213-101500-ABCDEF1.txt"), "x\r\n");
        f.start();
        f.open(1, 2);
        // However soon after the start: the marks follow the folder's first listing.
        QTRY_COMPARE(f.cell(2, 2)->conflictCopies(), QStringList{"13.sync-conflict-20261213-101500-ABCDEF1.txt"});
        QVERIFY(f.cell(2, 3)->conflictCopies().isEmpty());
    }

    // One editor process gets the note and its copies, to merge them.
    void editorOpensTheNoteWithItsCopies()
    {
        NotebookFixture f;
        f.write(QStringLiteral("7.txt"), "seven\r\n");
        const QStringList copies{"7 (conflicted copy 2026-12-13 101500).txt",
                                 "7.sync-conflict-20261213-101500-ABCDEF1.txt"};
        for (const QString &copy : copies)
            f.write(copy, "other\r\n");
        const QString log = f.path(QStringLiteral("editor.log"));
        f.write(QStringLiteral("editor.sh"),
                QStringLiteral("#!/bin/sh\necho \"start $$\" >> '%1'\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(log).toUtf8());
        QFile::setPermissions(f.path(QStringLiteral("editor.sh")),
                              QFile::permissions(f.path(QStringLiteral("editor.sh"))) | QFile::ExeOwner);
        f.write(QStringLiteral("talvorw.ini"), (f.path(QStringLiteral("editor.sh")) + "\r\n\r\n").toUtf8());
        f.start();
        // The folder's first listing is made beside the start; the marks follow it.
        QTRY_COMPARE(f.cell(1, 7)->conflictCopies(), copies);

        QVERIFY(f.focus(1, 7));
        f.action(1, QStringLiteral("mnuEdit"))->trigger();
        const QStringList lines = QString::fromUtf8(f.read(QStringLiteral("editor.log"))).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.first().startsWith(QStringLiteral("start ")));
        QCOMPARE(lines.mid(1), QStringList{"7.txt"} + copies);
    }
};

QTEST_MAIN(TestLiveRefresh)
#include "test_liverefresh.moc"
