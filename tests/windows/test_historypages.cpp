// The history as the pages use it: versions kept by saves, by other programs' changes and
// by emptying a cell; the 履歴 and 削除したノート windows; the mark on a note another
// program cut short. Real files, the real watcher, offscreen windows.
#include "notebookfixture.h"

#include <historywindow.h>
#include <removednoteswindow.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

using namespace talvorw;

namespace {

constexpr int kShowsWithinMs = 1000;

QByteArray bytesOf(const NoteHistory &history, const NoteVersion &version)
{
    return history.bytesOf(version).value_or(QByteArray("<unreadable>"));
}

} // namespace

class TestHistoryPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    }

    // The version before an own save is kept when the last one is five minutes old.
    void ownSavesKeepAVersionEveryFiveMinutes()
    {
        NotebookFixture f;
        f.write(QStringLiteral("5.txt"), "v0\r\n");
        f.start();
        NoteHistory &history = *f.notebook().history();
        qint64 now = QDateTime::currentMSecsSinceEpoch();
        history.setClock([&now] { return now; });

        for (const char *text : {"v1", "v2"}) {
            QVERIFY(f.focus(1, 5));
            NotebookFixture::typeOver(f.cell(1, 5), QString::fromLatin1(text));
            QVERIFY(f.focus(1, 3));
        }
        QCOMPARE(history.versions(5).size(), size_t(1));
        QCOMPARE(bytesOf(history, history.versions(5)[0]), QByteArray("v0\r\n"));

        now += NoteHistory::kOwnSaveIntervalMs;
        QVERIFY(f.focus(1, 5));
        NotebookFixture::typeOver(f.cell(1, 5), QStringLiteral("v3"));
        QVERIFY(f.focus(1, 3));
        const std::vector<NoteVersion> versions = history.versions(5);
        QCOMPARE(versions.size(), size_t(2));
        QCOMPARE(bytesOf(history, versions[0]), QByteArray("v2\r\n"));
        QCOMPARE(versions[0].cause, ChangeCause::OwnSave);
    }

    // Another program's change keeps the version the cell showed; a note emptied or cut to
    // under a tenth also gets the mark, whose tooltip leads to the history.
    void outsideChangeIsKept_data()
    {
        QTest::addColumn<QByteArray>("outside"); // empty: the file is deleted
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("removal");
        QTest::newRow("emptied") << QByteArray("\r\n") << true << true;
        QTest::newRow("deleted") << QByteArray() << true << true;
        QTest::newRow("cut to a line") << QByteArray("a\r\n") << true << false;
        QTest::newRow("edited") << QByteArray("a longer text than before, edited elsewhere\r\n") << false << false;
    }
    void outsideChangeIsKept()
    {
        QFETCH(QByteArray, outside);
        QFETCH(bool, marked);
        QFETCH(bool, removal);
        const QByteArray before("first line of a note\r\nand its second line\r\n");
        NotebookFixture f;
        f.write(QStringLiteral("5.txt"), before);
        f.start();
        QVERIFY(f.focus(1, 3));
        if (outside.isEmpty())
            QVERIFY(QFile::remove(f.path(QStringLiteral("5.txt"))));
        else
            f.write(QStringLiteral("5.txt"), outside);

        const NoteHistory &history = *f.notebook().history();
        QTRY_COMPARE_WITH_TIMEOUT(history.versions(5).size(), size_t(1), kShowsWithinMs);
        const NoteVersion kept = history.versions(5)[0];
        QCOMPARE(kept.cause, ChangeCause::OutsideChange);
        QCOMPARE(kept.removal, removal);
        QCOMPARE(bytesOf(history, kept), before);
        const QWidget *mark = f.cell(1, 5)->cutMark();
        QCOMPARE(mark && mark->isVisibleTo(f.cell(1, 5)), marked);
        // A screen reader hears the mark as well.
        QCOMPARE(f.cell(1, 5)->accessibleDescription().contains(QStringLiteral("履歴にあります")), marked);
        if (marked)
            QVERIFY(mark->toolTip().contains(QStringLiteral("履歴")));
        QCOMPARE(history.removedNotes().size(), size_t(removal ? 1 : 0));
        QVERIFY(f.prompts().informed.isEmpty());

        // The mark opens the history; the user's own text takes the mark away.
        if (marked) {
            QTest::mouseClick(const_cast<QWidget *>(mark), Qt::LeftButton);
            QVERIFY(f.notebook().historyWindow() && f.notebook().historyWindow()->isVisible());
            QCOMPARE(f.notebook().historyWindow()->note(), 5);
            QVERIFY(f.focus(1, 5));
            NotebookFixture::typeOver(f.cell(1, 5), QStringLiteral("mine"));
            QVERIFY(f.focus(1, 3));
            QVERIFY(!mark->isVisibleTo(f.cell(1, 5)));
        }
    }

    // A conflict copy keeps the other program's version in the history as well.
    void conflictKeepsTheOutsideVersion()
    {
        NotebookFixture f;
        f.write(QStringLiteral("5.txt"), "shown\r\n");
        f.start();
        QVERIFY(f.focus(1, 5));
        NotebookFixture::typeOver(f.cell(1, 5), QStringLiteral("typed"));
        f.write(QStringLiteral("5.txt"), "from the other machine\r\n");
        const NoteHistory &history = *f.notebook().history();
        QTRY_VERIFY_WITH_TIMEOUT(!history.versions(5).empty(), kShowsWithinMs); // the watcher's
        QVERIFY(f.focus(1, 3));
        QCOMPARE(f.read(QStringLiteral("5.txt")), QByteArray("typed\r\n"));
        const std::vector<NoteVersion> versions = history.versions(5);
        QCOMPARE(versions.front().cause, ChangeCause::SyncConflict);
        QCOMPARE(bytesOf(history, versions.front()), QByteArray("from the other machine\r\n"));
    }

    // Emptying a cell keeps the note's text; 削除したノート names its place by the titles
    // around it and puts it back, and the cell shows it. The copy emptying left in the
    // desktop's trash goes once the note is back; another of its name with other bytes stays.
    void emptiedCellGoesBack()
    {
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        const auto restoreDataHome = qScopeGuard([this] { qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path())); });
        NotebookFixture f;
        f.write(QStringLiteral("1.txt"), "Plans\r\n");
        f.write(QStringLiteral("5.txt"), "a note to lose\r\n");
        f.start();
        QVERIFY(f.focus(1, 5));
        NotebookFixture::typeOver(f.cell(1, 5), QString());
        QVERIFY(f.focus(1, 3));
        QVERIFY(!f.exists(QStringLiteral("5.txt")));
        QCOMPARE(f.notebook().history()->versions(5).at(0).cause, ChangeCause::Deleted);
        const QDir trash(data.filePath(QStringLiteral("Trash")));
        QVERIFY(QFileInfo::exists(trash.filePath(QStringLiteral("files/5.txt"))));
        QVERIFY(QFileInfo::exists(trash.filePath(QStringLiteral("info/5.txt.trashinfo"))));
        // An older copy of the same note with other bytes, trashed by another program.
        QFile::copy(trash.filePath(QStringLiteral("info/5.txt.trashinfo")), trash.filePath(QStringLiteral("info/5 (2).txt.trashinfo")));
        QFile older(trash.filePath(QStringLiteral("files/5 (2).txt")));
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("an older text\r\n");
        older.close();

        f.action(1, QStringLiteral("mnuRemovedNotes"))->trigger();
        RemovedNotesWindow *window = f.notebook().removedNotesWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->list()->topLevelItemCount(), 1);
        QCOMPARE(window->list()->topLevelItem(0)->text(0), QStringLiteral("「Plans」の4番目の子（ノート 5）"));
        QCOMPARE(window->list()->topLevelItem(0)->text(2), QStringLiteral("a note to lose"));
        window->putBackButton()->click();
        QCOMPARE(f.read(QStringLiteral("5.txt")), QByteArray("a note to lose\r\n"));
        QCOMPARE(f.cell(1, 5)->toPlainText(), QStringLiteral("a note to lose"));
        QCOMPARE(window->list()->topLevelItemCount(), 0);
        QVERIFY(!QFileInfo::exists(trash.filePath(QStringLiteral("files/5.txt"))));
        QVERIFY(!QFileInfo::exists(trash.filePath(QStringLiteral("info/5.txt.trashinfo"))));
        QVERIFY(QFileInfo::exists(trash.filePath(QStringLiteral("files/5 (2).txt"))));
        QVERIFY(QFileInfo::exists(trash.filePath(QStringLiteral("info/5 (2).txt.trashinfo"))));
        QVERIFY2(f.prompts().informed.isEmpty(), qPrintable(f.prompts().informed.join(u'\n')));
    }

    // 履歴 lists the versions, shows one with its differences from the note now, and puts
    // it back; the restore is itself undone by restoring the version it kept.
    void historyWindowRestores()
    {
        NotebookFixture f;
        f.write(QStringLiteral("5.txt"), "same\r\nold line\r\n");
        f.start();
        QVERIFY(f.focus(1, 5));
        NotebookFixture::typeOver(f.cell(1, 5), QStringLiteral("same\nnew line"));
        f.action(1, QStringLiteral("mnuHistory"))->trigger();
        HistoryWindow *window = f.notebook().historyWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->note(), 5);
        // Named by its first line, the number only as a hint.
        QCOMPARE(window->windowTitle(), QStringLiteral("履歴 - 「same」（ノート 5）"));
        // Opening the window left the cell, which saved it.
        QCOMPARE(f.read(QStringLiteral("5.txt")), QByteArray("same\r\nnew line\r\n"));
        QCOMPARE(window->versionList()->count(), 1);
        QVERIFY(window->versionList()->item(0)->text().contains(QStringLiteral("自分の保存")));
        QCOMPARE(window->versionText()->toPlainText(), QStringLiteral("same\nold line"));
        QCOMPARE(window->differences()->toPlainText(), QStringLiteral("  same\n− old line\n+ new line"));

        window->restoreButton()->click();
        QCOMPARE(f.read(QStringLiteral("5.txt")), QByteArray("same\r\nold line\r\n"));
        QCOMPARE(f.cell(1, 5)->toPlainText(), QStringLiteral("same\nold line"));
        QCOMPARE(window->versionList()->count(), 2);
        QVERIFY(window->versionList()->item(0)->text().contains(QStringLiteral("復元")));
        window->restoreButton()->click(); // the newest: the text before the restore
        QCOMPARE(f.read(QStringLiteral("5.txt")), QByteArray("same\r\nnew line\r\n"));
        QCOMPARE(f.cell(1, 5)->toPlainText(), QStringLiteral("same\nnew line"));
        QVERIFY(f.prompts().informed.isEmpty());
    }

    // A history that cannot be written never stops a save, and is told once.
    void unwritableHistoryIsToldOnce()
    {
        QTemporaryDir data;
        QFile blocker(data.filePath(QStringLiteral("talvorw"))); // a file where the folder would go
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        NotebookFixture f;
        f.write(QStringLiteral("5.txt"), "old\r\n");
        f.start();
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        for (const char *text : {"one", "two", ""}) {
            QVERIFY(f.focus(1, 5));
            NotebookFixture::typeOver(f.cell(1, 5), QString::fromLatin1(text));
            QVERIFY(f.focus(1, 3));
            QTest::qWait(0);
        }
        QVERIFY(!f.exists(QStringLiteral("5.txt")));
        QCOMPARE(f.prompts().informed.size(), 1);
        QVERIFY(f.prompts().informed.first().contains(QStringLiteral("履歴")));
    }

    // The cell's context menu: Qt's entries first, then the history.
    void contextMenuEndsWithHistory()
    {
        NotebookFixture f;
        f.write(QStringLiteral("5.txt"), "text\r\n");
        f.start();
        QVERIFY(f.focus(1, 5));
        QStringList seen;
        QTimer::singleShot(0, this, [&seen] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                seen << action->objectName();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), f.cell(1, 5)->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(f.cell(1, 5)->viewport(), &event);
        QVERIFY(seen.size() > 2);
        QCOMPARE(seen.last(), QStringLiteral("cellHistory"));
        QVERIFY(seen.contains(QStringLiteral("edit-copy")));
    }

private:
    QTemporaryDir m_data;
};

QTEST_MAIN(TestHistoryPages)
#include "test_historypages.moc"
