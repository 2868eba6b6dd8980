#include <notenames.h>
#include <notestore.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw;

// How a note is named to the user, from a notebook's real files.
class TestNoteNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // 1 "Plans"; its children 2..12: 3 "旅行の計画" (two lines), 4 a long title, 5 a line of
        // blanks; under 3 (first child 24): 24 empty, its children from 255 on.
        write(1, "Plans\r\n");
        write(3, "  旅行の計画\r\nsecond line\r\n");
        write(4, "a first line much longer than any sentence should quote\r\n");
        write(5, "\r\nbelow an empty first line\r\n");
        write(6, QByteArray("\xf0\x9f\x98\x80").repeated(25) + "\r\n"); // 25 characters outside the BMP
    }

    void namesANote_data()
    {
        QTest::addColumn<int>("note");
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<QString>("english");
        QTest::newRow("titled") << 3 << QStringLiteral("「旅行の計画」（ノート 3）") << QStringLiteral("“旅行の計画” (note 3)");
        QTest::newRow("root") << 1 << QStringLiteral("「Plans」（ノート 1）") << QStringLiteral("“Plans” (note 1)");
        QTest::newRow("shortened") << 4 << QStringLiteral("「a first line much l…」（ノート 4）")
                                   << QStringLiteral("“a first line much l…” (note 4)");
        QTest::newRow("never half a character")
            << 6 << QStringLiteral("「%1…」（ノート 6）").arg(QString::fromUtf8(QByteArray("\xf0\x9f\x98\x80").repeated(9)))
            << QStringLiteral("“%1…” (note 6)").arg(QString::fromUtf8(QByteArray("\xf0\x9f\x98\x80").repeated(9)));
        QTest::newRow("empty child of a titled note")
            << 24 << QStringLiteral("「旅行の計画」の1番目の子（ノート 24）") << QStringLiteral("child 1 of “旅行の計画” (note 24)");
        QTest::newRow("empty first line") << 5 << QStringLiteral("「Plans」の4番目の子（ノート 5）")
                                          << QStringLiteral("child 4 of “Plans” (note 5)");
        QTest::newRow("below an empty note")
            << 265 << QStringLiteral("「旅行の計画」の1番目の子の11番目の子（ノート 265）")
            << QStringLiteral("child 11 of child 1 of “旅行の計画” (note 265)");
    }
    void namesANote()
    {
        QFETCH(int, note);
        QFETCH(QString, japanese);
        QFETCH(QString, english);
        const NoteStore store(m_dir.path());
        const NoteNames names(store);
        QCOMPARE(names.nameOf(note), japanese);
        QCOMPARE(names.nameOf(note, NamingLanguage::English), english);
        QCOMPARE(names.nameOfFile(NoteStore::fileName(note)), japanese);
    }

    // Without a title anywhere above, the place is told from the top page.
    void emptyNotebookNamesByPlace()
    {
        const NoteNames names([](int) { return QString(); });
        QCOMPARE(names.nameOf(1), QStringLiteral("第１面 中央（ノート 1）"));
        QCOMPARE(names.nameOf(14), QStringLiteral("第１面 中央の1番目の子の2番目の子（ノート 14）"));
        QCOMPARE(names.nameOf(14, NamingLanguage::English), QStringLiteral("child 2 of child 1 of the center of page 1 (note 14)"));
        // A gone note's place, whatever holds it now.
        const NoteNames titled([](int note) { return note == 1 ? QStringLiteral("top") : QStringLiteral("now here"); });
        QCOMPARE(titled.nameOfPlace(3), QStringLiteral("「top」の2番目の子（ノート 3）"));
        QCOMPARE(titled.nameOfFile(QStringLiteral("notes.opml")), QStringLiteral("notes.opml"));
    }

    // Naming reads the files without the store taking those reads for its own: a change
    // by another program is still told against what the pages last read.
    void namingLeavesTheStoresMemoryAlone()
    {
        const NoteStore store(m_dir.path());
        const NoteNames names(store);
        QVERIFY(!names.nameOf(3).isEmpty());
        QVERIFY(!store.knownBytes(3));
    }

private:
    void write(int note, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(NoteStore::fileName(note)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
};

QTEST_MAIN(TestNoteNames)
#include "test_notenames.moc"
