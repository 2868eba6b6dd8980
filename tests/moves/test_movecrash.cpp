#include "notebookfiles.h"

#include <notebookmover.h>
#include <notefilenames.h>
#include <notehistory.h>
#include <subtree.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw::moves;

// Real processes killed with SIGKILL in the middle of reshaping a notebook, then a start
// that finishes what they left: every time, the notebook is the old or the new
// arrangement in full, with every file's bytes exactly once and no temporary file left.
class TestMoveCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_notebook.reset());
    }

    void killAfterEveryStep_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("withoutRenameat2");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<NotebookFiles>("before");
        QTest::addColumn<NotebookFiles>("after");
        QTest::newRow("swap, renameat2") << "swap" << false << QStringList{"2", "3"} << smallPlan() << smallPlanSwapped();
        QTest::newRow("swap, temporary names") << "swap" << true << QStringList{"2", "3"} << smallPlan()
                                               << smallPlanSwapped();
        NotebookFiles imported = smallPlan();
        imported.insert("4.txt", "four\r\n");
        imported.insert("35.txt", "four/one\r\n");
        QTest::newRow("new files") << "batch" << false << QStringList{"4.txt=four\r\n", "35.txt=four/one\r\n"}
                                   << smallPlan() << imported;
        // Undoing them goes through the journal as well: every file goes, or none.
        QTest::newRow("new files taken back") << "undo-new" << false
                                              << QStringList{"4.txt=four\r\n", "35.txt=four/one\r\n"} << smallPlan()
                                              << smallPlan();
    }

    void killAfterEveryStep()
    {
        QFETCH(QString, mode);
        QFETCH(bool, withoutRenameat2);
        QFETCH(QStringList, arguments);
        QFETCH(NotebookFiles, before);
        QFETCH(NotebookFiles, after);
        int killedAt = 0;
        for (int step = 1; step < 100; ++step) {
            init();
            QVERIFY(writeNotebookFiles(m_notebook.path(), before));
            QProcess helper;
            if (withoutRenameat2) {
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert("TALVORW_NO_RENAMEAT2", "1");
                helper.setProcessEnvironment(environment);
            }
            helper.start(MOVE_HELPER, QStringList{mode, m_notebook.path(), journal(), QString::number(step)} + arguments);
            QVERIFY(helper.waitForFinished(30000));
            if (helper.exitStatus() == QProcess::NormalExit) {
                QCOMPARE(helper.exitCode(), 0);
                QCOMPARE(notebookFilesIn(m_notebook.path()), after);
                break;
            }
            killedAt = step;
            QVERIFY2(runRecovery(), qPrintable(QStringLiteral("recovery after step %1").arg(step)));
            const NotebookFiles found = notebookFilesIn(m_notebook.path());
            if (found != before && found != after) {
                qWarning() << "after step" << step << "found" << found.keys();
                QFAIL("neither the old nor the new arrangement");
            }
            QVERIFY(!QFile::exists(journal()));
        }
        // The journal, each rename, the sync of the directory and the journal's removal.
        QVERIFY(killedAt >= 4);
    }

    // The same with the notes' history kept: a swap and the swap back, killed after every
    // step. After the next start each note's versions are found at the place the note
    // stands, the note emptied below travels with its parent, and no list is left under a
    // temporary name.
    void killAfterEveryStepKeepsHistoryWithNotes_data()
    {
        QTest::addColumn<bool>("withoutRenameat2");
        QTest::newRow("renameat2") << false;
        QTest::newRow("temporary names") << true;
    }
    void killAfterEveryStepKeepsHistoryWithNotes()
    {
        QFETCH(bool, withoutRenameat2);
        const NotebookFiles before = smallPlan();
        const NotebookFiles swapped = smallPlanSwapped();
        int killedAt = 0;
        for (int step = 1; step < 200; ++step) {
            init();
            QTemporaryDir historyRoot;
            QVERIFY(writeNotebookFiles(m_notebook.path(), before));
            {
                talvorw::NoteHistory history(m_notebook.path(), historyRoot.path());
                for (auto it = before.cbegin(); it != before.cend(); ++it)
                    if (const std::optional<int> note = talvorw::notefilenames::noteOfFile(it.key()))
                        QVERIFY(!history.keep(*note, "earlier " + it.value(), talvorw::ChangeCause::OwnSave).error);
                QVERIFY(!history.keep(135, "deleted 135", talvorw::ChangeCause::Deleted, true).error);
            }
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("MOVE_HELPER_HISTORY", historyRoot.path());
            if (withoutRenameat2)
                environment.insert("TALVORW_NO_RENAMEAT2", "1");
            QProcess helper;
            helper.setProcessEnvironment(environment);
            helper.start(MOVE_HELPER, {"swap", m_notebook.path(), journal(), QString::number(step), "2", "3", "3", "2"});
            QVERIFY(helper.waitForFinished(30000));
            const bool finished = helper.exitStatus() == QProcess::NormalExit;
            if (finished) {
                QCOMPARE(helper.exitCode(), 0);
            } else {
                killedAt = step;
                QVERIFY2(runRecovery(), qPrintable(QStringLiteral("recovery after step %1").arg(step)));
            }
            NotebookFiles found = notebookFilesIn(m_notebook.path());
            found.remove(".talvorw-id");
            QVERIFY2(found == before || found == swapped, qPrintable(QStringLiteral("after step %1").arg(step)));
            QVERIFY2(historyFollowsNotes(found, historyRoot.path(), found == before ? 135 : talvorw::moves::placeAfterSwap(135, 2, 3)),
                     qPrintable(QStringLiteral("history after step %1").arg(step)));
            if (finished)
                break;
        }
        QVERIFY(killedAt >= 8);
    }

    // Kills at random moments while a series of moves runs over a larger plan; the
    // arrangement found after the start is the one after some whole number of them.
    void randomKills()
    {
        const QList<QStringList> series{{"2", "3"}, {"13", "5"}, {"3", "4"}, {"24", "134"}, {"4", "12"}, {"2", "6"}};
        NotebookFiles plan;
        for (int root : {2, 3}) {
            for (int note : subtreeSample(root))
                plan.insert(QString::number(note) + ".txt", QByteArray::number(note) + " original\r\n");
        }
        plan.insert("3.sync-conflict-20261213-213000-ABCDEF1.txt", "three, theirs\r\n");
        // The arrangement after each whole move, from an undisturbed run.
        QList<NotebookFiles> arrangements{plan};
        {
            QTemporaryDir reference;
            QVERIFY(writeNotebookFiles(reference.path(), plan));
            NotebookMover mover(reference.path(), QDir(reference.path()).filePath(".journal-outside"));
            for (const QStringList &move : series) {
                QVERIFY(mover.swap(move[0].toInt(), move[1].toInt()).succeeded());
                arrangements << notebookFilesIn(reference.path());
            }
        }
        QStringList arguments;
        for (const QStringList &move : series)
            arguments << move;
        for (int round = 0; round < 12; ++round) {
            init();
            QVERIFY(writeNotebookFiles(m_notebook.path(), plan));
            QProcess helper;
            helper.start(MOVE_HELPER, QStringList{"swap", m_notebook.path(), journal(), "0"} + arguments);
            QVERIFY(helper.waitForStarted());
            QThread::msleep(QRandomGenerator::global()->bounded(5, 120));
            helper.kill();
            QVERIFY(helper.waitForFinished(30000));
            QVERIFY(runRecovery());
            const int found = int(arrangements.indexOf(notebookFilesIn(m_notebook.path())));
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("round %1").arg(round)));
        }
    }

private:
    static QList<int> subtreeSample(int root)
    {
        // The root, its children, and every third note of the two levels below.
        QList<int> notes{root};
        for (int child = 11 * root - 9; child <= 11 * root + 1; ++child) {
            notes << child;
            for (int grandchild = 11 * child - 9; grandchild <= 11 * child + 1; grandchild += 3) {
                notes << grandchild;
                for (int below = 11 * grandchild - 9; below <= 11 * grandchild + 1; below += 3)
                    notes << below;
            }
        }
        return notes;
    }

    bool runRecovery() const
    {
        QProcess start;
        start.start(MOVE_HELPER, {"recover", m_notebook.path(), journal()});
        return start.waitForFinished(30000) && start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0;
    }

    QString journal() const { return m_notebook.journal(); }

    // Whether every note's earlier version is found at the place it stands and no other's
    // is, and the emptied note is offered back at `emptiedAt`; says what is wrong.
    bool historyFollowsNotes(const NotebookFiles &notes, const QString &historyRoot, int emptiedAt) const
    {
        const talvorw::NoteHistory history(m_notebook.path(), historyRoot);
        bool follows = true;
        for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
            const std::optional<int> note = talvorw::notefilenames::noteOfFile(it.key());
            if (!note)
                continue;
            QByteArrayList earlier;
            for (const talvorw::NoteVersion &version : history.versions(*note)) {
                const QByteArray bytes = history.bytesOf(version).value_or(QByteArray());
                if (bytes.startsWith("earlier "))
                    earlier << bytes;
            }
            if (earlier != QByteArrayList{"earlier " + it.value()}) {
                qWarning() << "note" << *note << "holds" << it.value() << "but its history has" << earlier;
                follows = false;
            }
        }
        const std::vector<talvorw::RemovedNote> removed = history.removedNotes();
        if (removed.size() != 1 || removed.front().note != emptiedAt) {
            qWarning() << "the emptied note is not offered back at" << emptiedAt;
            follows = false;
        }
        const QStringList leftovers = QDir(history.historyDirectory() + "/notes").entryList({".*"}, QDir::Files | QDir::Hidden);
        if (!leftovers.isEmpty()) {
            qWarning() << "lists left under temporary names:" << leftovers;
            follows = false;
        }
        return follows;
    }

    ScratchNotebook m_notebook;
};

QTEST_GUILESS_MAIN(TestMoveCrash)
#include "test_movecrash.moc"
