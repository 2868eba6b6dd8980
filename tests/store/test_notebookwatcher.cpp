/*
 * Drives NotebookWatcher with real file changes in a temporary notebook, and checks the file-name
 * rules of notefilenames on plain strings. Before each test function and each data row, init makes
 * a new notebook, puts three files in it and then starts a watcher on it. A test sets up its spy
 * first, changes files, and lets spy.wait run the event loop until `changed` arrives. The
 * NotebookChanges it carries holds two sets of note numbers, one for the notes and one for the
 * conflict copies, which the tests compare separately.
 */
#include <notebookwatcher.h>
#include <notefilenames.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace talvorw;

// QSignalSpy keeps signal arguments as QVariant, and the tests take them out again with
// value<NotebookChanges>(), so the meta-type system has to know the type.
Q_DECLARE_METATYPE(talvorw::NotebookChanges)

namespace {

using DirectoryChange = std::function<void(const QDir &)>;

// WriteOnly empties an existing file and writes into that same file, so this is a change in place,
// unlike replaceByRename. The file is closed on return, which puts the buffered bytes on disk. A
// failed check leaves this helper alone: the calling test is marked failed but runs on.
void writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The way sync engines and editors put a file in place: written under another name, renamed over.
void replaceByRename(const QDir &dir, const QString &temporary, const QString &name, const QByteArray &bytes)
{
    writeFile(dir, temporary, bytes);
    // The C function replaces an existing target in one step; QFile::rename would refuse when the
    // target is there, as 3.txt is in most callers.
    QVERIFY(::rename(QFile::encodeName(dir.filePath(temporary)).constData(),
                     QFile::encodeName(dir.filePath(name)).constData()) == 0);
}

} // namespace

// The real watcher on a real directory: every change is made on disk, and the report is
// waited for.
class TestNotebookWatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Has to run before the first spy is made, because a spy looks up the argument types of its
    // signal at run time.
    void initTestCase() { qRegisterMetaType<NotebookChanges>(); }

    // The files come before the watcher, so that they belong to its starting state and a test sees
    // no report about them.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_notebook = QDir(m_dir->path());
        // The starting state: note 3 in the usual spelling, note 4 with an upper-case extension,
        // and note 7 present through a conflict copy alone, with no 7.txt beside it.
        writeFile(m_notebook, QStringLiteral("3.txt"), "three\r\n");
        writeFile(m_notebook, QStringLiteral("4.TXT"), "four\r\n");
        writeFile(m_notebook, QStringLiteral("7.sync-conflict-20261213-101500-ABCDEF1.txt"), "seven there\r\n");
        m_watcher = std::make_unique<NotebookWatcher>(m_notebook);
        QVERIFY(m_watcher->isWatching());
        // As the pages would: notes on screen are watched for writes in place too.
        m_watcher->setShownNotes({1, 3, 4, 5, 6});
    }

    // A name is at most one of three things here: a note, a conflict copy of a note, or a
    // transient file. Rows with 0, 0 and false are ordinary files that are none of them.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("note");       // 0: not a note
        QTest::addColumn<int>("conflictOf"); // 0: not a conflict copy
        QTest::addColumn<bool>("transient");
        QTest::newRow("note") << "5.txt" << 5 << 0 << false;
        QTest::newRow("note, upper-case extension") << "16105.TXT" << 16105 << 0 << false;
        // 16105 in the row above is the highest note number; one more and the name is an ordinary
        // file.
        QTest::newRow("beyond the last note") << "16106.txt" << 0 << 0 << false;
        QTest::newRow("leading zero") << "05.txt" << 0 << 0 << false;
        QTest::newRow("settings") << "talvorw.ini" << 0 << 0 << false;
        QTest::newRow("export") << "print.txt" << 0 << 0 << false;
        QTest::newRow("Syncthing conflict") << "5.sync-conflict-20261213-213000-ABCDEF1.txt" << 0 << 5 << false;
        // Differs from the row above in the length of the last part alone: three characters in
        // place of seven, and it no longer counts as a conflict copy.
        QTest::newRow("Syncthing conflict, short id") << "5.sync-conflict-20261213-213000-ABC.txt" << 0 << 0 << false;
        QTest::newRow("Nextcloud conflict") << "12 (conflicted copy 2026-12-13 213000).txt" << 0 << 12 << false;
        QTest::newRow("Dropbox conflict") << "12 (Ann's conflicted copy 2026-12-13).txt" << 0 << 12 << false;
        QTest::newRow("own conflict copy") << "1464.conflict-20261213-213000.txt" << 0 << 1464 << false;
        QTest::newRow("Syncthing download") << ".syncthing.5.txt.tmp" << 0 << 0 << true;
        QTest::newRow("hidden") << ".5.txt" << 0 << 0 << true;
        QTest::newRow("editor backup") << "~5.txt" << 0 << 0 << true;
        QTest::newRow("partial download") << "5.txt.part" << 0 << 0 << true;
        // The ending is matched in either letter case.
        QTest::newRow("temporary") << "5.txt.TMP" << 0 << 0 << true;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(int, note);
        QFETCH(int, conflictOf);
        QFETCH(bool, transient);
        // Both lookups return an empty optional for a name that does not fit; value_or(0) folds
        // that into the 0 of the data table, which is no note's number.
        QCOMPARE(notefilenames::noteOfFile(name).value_or(0), note);
        QCOMPARE(notefilenames::noteOfConflictCopy(name).value_or(0), conflictOf);
        QCOMPARE(notefilenames::isTransient(name), transient);
    }

    // Single digits must be padded: 9:05:07 becomes 090507. The name is then read back, so that
    // the store's own copies are recognised as conflict copies of the same note.
    void ownConflictCopyName()
    {
        const QDateTime when(QDate(2026, 12, 13), QTime(9, 5, 7));
        const QString name = notefilenames::ownConflictCopyName(42, when);
        QCOMPARE(name, QStringLiteral("42.conflict-20261213-090507.txt"));
        QCOMPARE(notefilenames::noteOfConflictCopy(name).value_or(0), 42);
    }

    void outsideChange_data()
    {
        // The change is a function taking the directory because the rows are built before init has
        // made the notebook they will act on.
        QTest::addColumn<DirectoryChange>("change");
        QTest::addColumn<QList<int>>("notes");
        QTest::addColumn<QList<int>>("conflicts");
        QTest::newRow("new note") << DirectoryChange([](const QDir &d) { writeFile(d, "5.txt", "five\r\n"); })
                                  << QList<int>{5} << QList<int>{};
        // "trois" is as long as the "three" it replaces, 7 bytes with the line end, so a
        // comparison of sizes alone would miss this change as well as the next one.
        QTest::newRow("rewritten in place")
            << DirectoryChange([](const QDir &d) { writeFile(d, "3.txt", "trois\r\n"); }) << QList<int>{3}
            << QList<int>{};
        QTest::newRow("renamed over, same size")
            << DirectoryChange([](const QDir &d) { replaceByRename(d, ".syncthing.3.txt.tmp", "3.txt", "THREE\r\n"); })
            << QList<int>{3} << QList<int>{};
        QTest::newRow("upper-case spelling rewritten")
            << DirectoryChange([](const QDir &d) { writeFile(d, "4.TXT", "vier\r\n"); }) << QList<int>{4}
            << QList<int>{};
        QTest::newRow("deleted") << DirectoryChange([](const QDir &d) { QVERIFY(QFile::remove(d.filePath("3.txt"))); })
                                 << QList<int>{3} << QList<int>{};
        QTest::newRow("conflict copy appears")
            << DirectoryChange([](const QDir &d) { writeFile(d, "3 (conflicted copy 2026-12-13 101500).txt", "x"); })
            << QList<int>{} << QList<int>{3};
        // The copy is already gone when the report is made, so the 7 has to come from what the
        // watcher had listed before.
        QTest::newRow("conflict copy deleted")
            << DirectoryChange([](const QDir &d) { QVERIFY(QFile::remove(d.filePath("7.sync-conflict-20261213-101500-ABCDEF1.txt"))); })
            << QList<int>{} << QList<int>{7};
    }

    void outsideChange()
    {
        QFETCH(DirectoryChange, change);
        QFETCH(QList<int>, notes);
        QFETCH(QList<int>, conflicts);
        QSignalSpy spy(m_watcher.get(), &NotebookWatcher::changed);
        change(m_notebook);
        QVERIFY(spy.wait(2000));
        // The first report alone is compared, and it must hold exactly the expected notes and
        // conflicts; the temporary name used by a rename must not add anything.
        const auto changes = spy.first().first().value<NotebookChanges>();
        QCOMPARE(changes.notes, QSet<int>(notes.cbegin(), notes.cend()));
        QCOMPARE(changes.conflicts, QSet<int>(conflicts.cbegin(), conflicts.cend()));
    }

    // A rename puts another file in place of a watched note: the next write in place, which
    // changes nothing in the directory, is seen only by a watch on the new file.
    void writeInPlaceAfterARenameIsSeen()
    {
        QSignalSpy spy(m_watcher.get(), &NotebookWatcher::changed);
        replaceByRename(m_notebook, QStringLiteral(".syncthing.3.txt.tmp"), QStringLiteral("3.txt"), "renamed\r\n");
        QVERIFY(spy.wait(2000));
        // Taking the report out of the spy makes the takeFirst below read the one for the write in
        // place.
        QCOMPARE(spy.takeFirst().first().value<NotebookChanges>().notes, QSet<int>{3});
        writeFile(m_notebook, QStringLiteral("3.txt"), "in place\r\n");
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.takeFirst().first().value<NotebookChanges>().notes, QSet<int>{3});
    }

    void conflictCopiesAreListed()
    {
        QCOMPARE(m_watcher->conflictCopies(7), QStringList{"7.sync-conflict-20261213-101500-ABCDEF1.txt"});
        QSignalSpy spy(m_watcher.get(), &NotebookWatcher::changed);
        writeFile(m_notebook, QStringLiteral("7.conflict-20261213-101600.txt"), "seven here\r\n");
        QVERIFY(spy.wait(2000));
        // The lists are compared in order: "7.conflict" sorts before "7.sync", although it was
        // written later. The wait above is needed, since the list is brought up to date from the
        // event loop.
        QCOMPARE(m_watcher->conflictCopies(7),
                 (QStringList{"7.conflict-20261213-101600.txt", "7.sync-conflict-20261213-101500-ABCDEF1.txt"}));
        QVERIFY(m_watcher->conflictCopies(3).isEmpty());
    }

    // The first listing made beside a start: once it is there, the notes on screen and the
    // notes with conflict copies are told, so a page shown before it still learns what it
    // missed; later changes are told against it as always.
    void firstListingBesideTheStart()
    {
        NotebookWatcher beside(m_notebook, nullptr, NotebookWatcher::FirstListing::Beside);
        QSignalSpy spy(&beside, &NotebookWatcher::changed);
        beside.setShownNotes({3, 5});
        QVERIFY(spy.wait(2000));
        const NotebookChanges first = spy.takeFirst().first().value<NotebookChanges>();
        // Note 3 has not changed and note 5 has no file, yet both are told because they are shown.
        // Note 7 comes as a conflict without being shown.
        QCOMPARE(first.notes, (QSet<int>{3, 5}));
        QCOMPARE(first.conflicts, QSet<int>{7});
        QCOMPARE(beside.conflictCopies(7), QStringList{"7.sync-conflict-20261213-101500-ABCDEF1.txt"});

        replaceByRename(m_notebook, QStringLiteral(".syncthing.3.txt.tmp"), QStringLiteral("3.txt"), "three again\r\n");
        QVERIFY(spy.wait(2000));
        // Just the renamed note: 5 and 7 are not told a second time once the first listing is
        // known.
        QCOMPARE(spy.takeFirst().first().value<NotebookChanges>().notes, QSet<int>{3});
    }

    // Files in the making and files that are not notes are never reported: the first
    // report after them names only the note changed last.
    void filesThatAreNotNotesAreIgnored()
    {
        QSignalSpy spy(m_watcher.get(), &NotebookWatcher::changed);
        for (const char *name : {".syncthing.5.txt.tmp", "~5.txt", "5.txt.part", "5.txt.tmp", ".5.txt",
                                 "print.txt", "talvorw.ini", "notes.txt"})
            writeFile(m_notebook, QString::fromLatin1(name), "x\r\n");
        // Note 12 is not among the shown notes, so this also proves that a new file is reported
        // without being on screen.
        writeFile(m_notebook, QStringLiteral("12.txt"), "twelve\r\n");
        QVERIFY(spy.wait(2000));
        const auto changes = spy.first().first().value<NotebookChanges>();
        QCOMPARE(changes.notes, QSet<int>{12});
        QVERIFY(changes.conflicts.isEmpty());
    }

    // A sync bringing many files at once: reported together, not file by file.
    void burstIsGathered()
    {
        constexpr int kFiles = 400;
        QSignalSpy spy(m_watcher.get(), &NotebookWatcher::changed);
        // Notes 100 to 499. One temporary name serves them all, as each rename frees it for the
        // next file.
        for (int n = 100; n < 100 + kFiles; ++n)
            replaceByRename(m_notebook, QStringLiteral(".syncthing.tmp"), noteName(n), "burst\r\n");
        QVERIFY(spy.wait(2000));
        QSet<int> reported;
        // The burst may be split over several reports, so the lambda runs again while events are
        // handled, until the union of the reports holds all 400 notes.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Started afresh on each try, because the loop below goes through every report
                // received so far.
                reported.clear();
                for (const QList<QVariant> &report : spy)
                    reported.unite(report.first().value<NotebookChanges>().notes);
                return reported.size() == kFiles;
            }(),
            2000);
        QVERIFY2(spy.count() < 10, qPrintable(QStringLiteral("%1 reports").arg(spy.count())));
    }

private:
    static QString noteName(int n) { return QStringLiteral("%1.txt").arg(n); }

    // Members are destroyed in reverse order, so the watcher goes before the directory it watches
    // is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QDir m_notebook;
    std::unique_ptr<NotebookWatcher> m_watcher;
};

// Gives the tests a QCoreApplication, whose event loop the waits need, without needing a display.
QTEST_GUILESS_MAIN(TestNotebookWatcher)
#include "test_notebookwatcher.moc"
