/*
 * Checks the guide notes first as a list, then as files in a notebook folder. Two tests read
 * guideNotes() alone, for gaps in the tree and for the heading each lower note hangs under. The
 * folder test builds a home in a temporary directory, runs prepareDesktopNotebook on it and
 * compares flags, file names and contents with the row. The expected names come from guideNotes()
 * too and follow its changes, while the table of topics is kept by hand.
 */
#include <guidenotebook.h>
#include <notestore.h>

#include <QtTest>
#include <map>
#include <set>

using namespace talvorw;

namespace {

// Hidden names count too, so a stray dot file in the notebook fails the comparison. A path that is
// missing or is a plain file gives an empty list, which the rows with a file in the way expect.
QStringList entries(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
}

// Sorted as text like entries(), so 10.txt comes before 2.txt on both sides. A note number listed
// twice would stand here twice but only once on disk, and fail the comparison.
QStringList guideFileNames()
{
    QStringList names;
    for (const GuideNote &guide : guideNotes())
        names << NoteStore::fileName(guide.note);
    names.sort();
    return names;
}

} // namespace

class TestGuideNotebook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Level 1 shows the start text in every cell without a note, and a lower note is only
    // reached through its parent: the guide fills level 1 and hangs nothing in the air.
    void guideIsReachable()
    {
        std::set<int> ids;
        for (const GuideNote &guide : guideNotes()) {
            QVERIFY2(guide.note >= 1 && guide.note <= kLastNote, qPrintable(QString::number(guide.note)));
            QVERIFY2(!guide.text.trimmed().isEmpty(), qPrintable(QString::number(guide.note)));
            ids.insert(guide.note);
        }
        for (int id = 1; id <= 12; ++id)
            QVERIFY2(ids.count(id), qPrintable(QStringLiteral("level-1 note %1 is missing").arg(id)));
        // Notes 11n-9 to 11n+1 hang under note n: 13 gives 22/11 = 2, 23 gives 32/11 = 2, 24 gives
        // 33/11 = 3. One step up is enough, since the parent is in the set and gets the same
        // check.
        for (int id : ids) {
            if (id > 12)
                QVERIFY2(ids.count((id + 9) / 11), qPrintable(QStringLiteral("note %1 has no parent").arg(id)));
        }
    }

    // Each lower note of the guide explains the cell it hangs under.
    void guideNotesSitUnderTheirTopic()
    {
        const QMap<QString, QList<int>> intended{
            {QStringLiteral("下の面へ"), {13, 14, 15, 16}},
            {QStringLiteral("保存と履歴"), {35, 36, 37, 38, 39, 40}},
            {QStringLiteral("エディタ"), {57, 58, 59}},
            {QStringLiteral("印刷・出力"), {68, 69, 70, 71, 72, 73, 74, 75, 76}},
            {QStringLiteral("検索"), {79, 80, 81}},
            {QStringLiteral("キー操作"), {90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100}},
            {QStringLiteral("並べ替え"), {123, 124, 125, 126, 127, 128}},
        };
        std::map<int, QString> firstLines; // in note order
        for (const GuideNote &guide : guideNotes())
            firstLines[guide.note] = guide.text.section(QStringLiteral("\r\n"), 0, 0);
        QMap<QString, QList<int>> topics;
        // Walking the map makes each list ascend, whatever the order of guideNotes(). A missing
        // parent would add an empty heading, which the comparison of keys rejects.
        for (const auto &[note, line] : firstLines)
            if (note > 12)
                topics[firstLines[NoteStore::parent(note)]] << note;
        for (auto it = intended.cbegin(); it != intended.cend(); ++it)
            QCOMPARE(topics.value(it.key()), it.value());
        // The loop looks up intended topics only; this also catches a heading with lower notes
        // that the table leaves out.
        QCOMPARE(topics.keys(), intended.keys());
    }

    // What is on disk before decides: only a folder made now gets the guide.
    void folder_data()
    {
        QTest::addColumn<QStringList>("before");   // paths under the home made first; "dir/" is a folder
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QStringList>("after");    // entries of Documents/TALVORW, when it is a folder

        const QStringList guide = guideFileNames();
        QTest::newRow("no documents folder") << QStringList{} << true << true << guide;
        QTest::newRow("empty documents folder") << QStringList{QStringLiteral("Documents/")} << true << true
                                                << guide;
        QTest::newRow("empty notebook folder") << QStringList{QStringLiteral("Documents/TALVORW/")} << true
                                               << false << QStringList{};
        QTest::newRow("notebook with a note") << QStringList{QStringLiteral("Documents/TALVORW/5.txt")} << true
                                              << false << QStringList{QStringLiteral("5.txt")};
        QTest::newRow("file in the folder's place") << QStringList{QStringLiteral("Documents/TALVORW")} << true
                                                    << false << QStringList{};
        QTest::newRow("documents is a file") << QStringList{QStringLiteral("Documents")} << false << false
                                             << QStringList{};
    }

    void folder()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, exists);
        QFETCH(bool, created);
        QFETCH(QStringList, after);

        QTemporaryDir home;
        const QByteArray mine = "mine\r\n";
        for (const QString &path : before) {
            if (path.endsWith(u'/')) {
                QVERIFY(QDir(home.path()).mkpath(path));
                continue;
            }
            // For "Documents" the parent is ".", which is already there; for
            // "Documents/TALVORW/5.txt" this makes both folders.
            QVERIFY(QDir(home.path()).mkpath(QFileInfo(path).path()));
            // Closed at the end of each pass, so the bytes are on disk before
            // prepareDesktopNotebook looks.
            QFile file(home.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(mine);
        }

        const DesktopNotebook notebook = prepareDesktopNotebook(home.filePath(QStringLiteral("Documents")));
        QCOMPARE(notebook.path, home.filePath(QStringLiteral("Documents/TALVORW")));
        QCOMPARE(notebook.exists, exists);
        QCOMPARE(notebook.created, created);
        QVERIFY(!notebook.guideError);
        QCOMPARE(entries(notebook.path), after);
        // Whatever was there keeps its bytes.
        for (const QString &path : before) {
            if (!path.endsWith(u'/') && QFileInfo(home.filePath(path)).isFile()) {
                QFile file(home.filePath(path));
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), mine);
            }
        }
        // Read back through NoteStore, so a text altered by writing and reading fails as well as a
        // missing file.
        if (created) {
            const NoteStore store(notebook.path);
            for (const GuideNote &guide : guideNotes())
                QCOMPARE(store.readNote(guide.note).text, guide.text);
            QCOMPARE(store.readTitle().title, QStringLiteral("TALVORWの使い方"));
        }
    }
};

QTEST_MAIN(TestGuideNotebook)
#include "test_guidenotebook.moc"
