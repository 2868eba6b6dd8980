/*
 * Checks PhoneNotebook directly, without a server, against real files in temporary folders. Each
 * test starts from an empty notebook and history, writes Shift_JIS notes, acts through m_phone and
 * then compares both the returned values and the bytes on disk. A save is based on the hash of the
 * file the phone last read, so tests take that hash before they change the file or save. The
 * children of note n are 11(n-1)+2 to 11(n-1)+12: 2 to 12 for the top, 13 to 23 for note 2.
 */
#include <phonenotebook.h>

#include <notehistory.h>
#include <notestore.h>
#include <plainfiles.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace talvorw;
using namespace plainfiles;

namespace {

// The hash covers the raw bytes of the file, not its decoded text, and is what a phone sends back
// as the base of a save.
QByteArray hashOfFile(const QString &path)
{
    return PhoneNotebook::hashOf(readFile(path));
}

// The whole folder as names and bytes, to tell that nothing in it changed.
QMap<QString, QByteArray> folderContents(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    // Hidden files count, so a leftover temporary file would show. Folders are not listed: the one
    // that failedSaveSaysWhy() puts at 9.txt is absent both before and after.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        contents.insert(name, readFile(QDir(folder).filePath(name)));
    return contents;
}

} // namespace

class TestPhoneNotebook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before every test and every data row, so no note or version carries over.
    // The history has a root of its own, which keeps its files out of folderContents().
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_historyRoot = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<NoteStore>(m_folder->path());
        m_history = std::make_unique<NoteHistory>(m_folder->path(), m_historyRoot->path());
        m_phone = std::make_unique<PhoneNotebook>(*m_store, m_history.get());
    }

    // A page holds its center, the eleven children and the way down from the top.
    void pageShowsTheGrid()
    {
        writeNote(1, "計画\r\n二行目\r\n");
        writeNote(2, "旅行\r\n");
        writeNote(13, "宿\r\n");              // a child of 2: 2 has a page with something in it
        writeNote(7, "<script>alert(1)</script>\r\n");
        writeNote(5, "あ\r\n");
        // A conflict copy is known by its file name, so a plain file with such a name is enough to
        // be counted.
        writeFile(path("5.conflict-20261214-101010.txt"), "べつ\r\n");
        const std::optional<PhonePage> top = m_phone->page(1);
        QVERIFY(top);
        QCOMPARE(top->level, 1);
        QCOMPARE(top->parent, 0);
        // The cell's text has bare line feeds and no line end after the last line, unlike the
        // file.
        QCOMPARE(top->centerCell.text, QStringLiteral("計画\n二行目"));
        QCOMPARE(int(top->children.size()), 11);
        // children[i] is note i + 2 on the top page, which is how the indexes below are to be
        // read.
        QCOMPARE(top->children[0].note, 2);
        QCOMPARE(top->children[10].note, 12);
        QVERIFY(top->children[0].hasChildren);
        QVERIFY(!top->children[1].hasChildren);
        QCOMPARE(top->children[3].conflicts, 1); // note 5
        QCOMPARE(top->children[5].text, QStringLiteral("<script>alert(1)</script>"));
        QVERIFY(!top->children[2].exists);
        QVERIFY(top->children[2].hash.isEmpty());
        QCOMPARE(top->children[0].hash, hashOfFile(path("2.txt")));

        const std::optional<PhonePage> deep = m_phone->page(13);
        QVERIFY(deep);
        QCOMPARE(deep->level, 3);
        QCOMPARE(deep->parent, 2);
        // The trail runs from the top down to the center itself and takes the first line of each
        // note, so the second line of note 1 is left out.
        const std::vector<std::pair<int, QString>> trail{{1, QStringLiteral("計画")}, {2, QStringLiteral("旅行")},
                                                         {13, QStringLiteral("宿")}};
        QCOMPARE(deep->trail, trail);
    }

    void onlyNotesWithChildrenHavePages_data()
    {
        QTest::addColumn<int>("center");
        QTest::addColumn<bool>("hasPage");
        QTest::newRow("top") << 1 << true;
        // 1 + 11 + 121 + 1331 = 1464 notes fill the first four levels; those after them are
        // leaves. No note is written in this test, so the number alone decides.
        QTest::newRow("last with children") << 1464 << true;
        QTest::newRow("first leaf") << 1465 << false;
        QTest::newRow("last note") << kLastNote << false;
        QTest::newRow("zero") << 0 << false;
        QTest::newRow("negative") << -1 << false;
    }
    void onlyNotesWithChildrenHavePages()
    {
        QFETCH(int, center);
        QFETCH(bool, hasPage);
        QCOMPARE(m_phone->page(center).has_value(), hasPage);
    }

    // A link in a note's place is never followed: the cell says why instead of the text.
    void linkedNoteIsNotRead()
    {
        QTemporaryDir outside;
        writeFile(QDir(outside.path()).filePath(QStringLiteral("secret.txt")), "secret\r\n");
        QVERIFY(QFile::link(QDir(outside.path()).filePath(QStringLiteral("secret.txt")), path("3.txt")));
        const std::optional<PhonePage> top = m_phone->page(1);
        QVERIFY(top);
        const PhoneCell &linked = top->children[1];
        QVERIFY(linked.text.isEmpty());
        QVERIFY(!linked.problem.isEmpty());
        // An empty base is what a phone holds for a note without a file. Even so the save must
        // fail, and the text outside the notebook must stay.
        const PhoneSave save = m_phone->save(3, QStringLiteral("over"), QByteArray());
        QCOMPARE(save.status, PhoneSaveStatus::Failed);
        QCOMPARE(readFile(QDir(outside.path()).filePath(QStringLiteral("secret.txt"))), QByteArray("secret\r\n"));
    }

    // A save based on the file as it is writes the text with the store's rules and keeps
    // the text before it as a version of its own cause.
    void saveWritesAndKeepsTheVersionBefore()
    {
        writeNote(4, "古い\r\n");
        // Made before the save, because a spy counts only what is emitted after it is connected.
        QSignalSpy saved(m_phone.get(), &PhoneNotebook::saved);
        const PhoneSave save = m_phone->save(4, QStringLiteral("新しい\n二行"), hashOfFile(path("4.txt")));
        QCOMPARE(save.status, PhoneSaveStatus::Saved);
        // The file keeps its encoding and the store's line ends.
        QCOMPARE(readFile(path("4.txt")), shiftJis(QStringLiteral("新しい\r\n二行\r\n")));
        QCOMPARE(save.hash, hashOfFile(path("4.txt")));
        QCOMPARE(saved.count(), 1);
        const std::vector<NoteVersion> versions = m_history->versions(4);
        // The one version is the text from before the save; the new text stands in the file.
        QCOMPARE(int(versions.size()), 1);
        QCOMPARE(versions.front().cause, ChangeCause::OtherDevice);
    }

    // The file changed after the phone read it, or the desktop holds unsaved typing: the
    // note stays as it is and the phone's text is kept beside it.
    void staleOrBusyNoteKeepsBothTexts_data()
    {
        QTest::addColumn<bool>("stale");
        QTest::addColumn<bool>("editedOnTheDesktop");
        QTest::newRow("changed since read") << true << false;
        QTest::newRow("typed on the desktop") << false << true;
    }
    void staleOrBusyNoteKeepsBothTexts()
    {
        QFETCH(bool, stale);
        QFETCH(bool, editedOnTheDesktop);
        writeNote(6, "first\r\n");
        const QByteArray base = hashOfFile(path("6.txt"));
        if (stale)
            writeNote(6, "outside\r\n");
        // In the second row the base still matches the file, so the conflict can come only from
        // this callback.
        m_phone->setEditedElsewhere([editedOnTheDesktop](int note) { return editedOnTheDesktop && note == 6; });
        const QByteArray before = readFile(path("6.txt"));
        const PhoneSave save = m_phone->save(6, QStringLiteral("phone"), base);
        QCOMPARE(save.status, PhoneSaveStatus::Conflict);
        QCOMPARE(readFile(path("6.txt")), before);
        // The hash is that of the text that stayed, not of the phone's, so it fits the file as the
        // base of a next save.
        QCOMPARE(save.hash, hashOfFile(path("6.txt")));
        QVERIFY(save.copyName.startsWith(QStringLiteral("6.conflict-")));
        QCOMPARE(readFile(path(save.copyName)), QByteArray("phone\r\n"));
        // children[4] is note 6; its page counts the new copy at once.
        QCOMPARE(m_phone->page(1)->children[4].conflicts, 1);
    }

    // The same text as the file's is no conflict, whatever base the phone had.
    void sameTextIsNoConflict()
    {
        writeNote(8, "same\r\n");
        const QMap<QString, QByteArray> before = folderContents(m_folder->path());
        // The base is not even a hash, so a check of the base before the text would end in a
        // conflict and leave a copy in the folder.
        const PhoneSave save = m_phone->save(8, QStringLiteral("same"), QByteArray("stale"));
        QCOMPARE(save.status, PhoneSaveStatus::Saved);
        QCOMPARE(folderContents(m_folder->path()), before);
    }

    // A save that fails says why, names the note and changes nothing.
    void failedSaveSaysWhy_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("a folder in the note's place") << false;
        QTest::newRow("a read-only notebook folder") << true;
    }
    void failedSaveSaysWhy()
    {
        QFETCH(bool, readOnlyFolder);
        // Root is not held back by the folder's mode, so the save would succeed and the row would
        // prove nothing.
        if (readOnlyFolder && ::geteuid() == 0)
            QSKIP("root writes through a read-only mode");
        QByteArray base;
        if (readOnlyFolder) {
            writeNote(9, "kept\r\n");
            base = hashOfFile(path("9.txt"));
            // The execute bit stays, or the files could not be opened by name and folderContents()
            // would read nothing.
            QVERIFY(QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::ExeOwner));
        } else {
            QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("9.txt")));
        }
        const QMap<QString, QByteArray> before = folderContents(m_folder->path());
        const PhoneSave save = m_phone->save(9, QStringLiteral("lost?"), base);
        // Put back before the checks, since a failing one returns at once and QTemporaryDir could
        // not empty a read-only folder.
        QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(save.status, PhoneSaveStatus::Failed);
        QVERIFY2(save.problem.contains(QStringLiteral("9")), qPrintable(save.problem));
        QCOMPARE(folderContents(m_folder->path()), before);
    }

    void searchMatchesAsTheDesktopDoes()
    {
        writeNote(1, "計画\r\n");
        writeNote(2, "旅行\r\n");
        writeNote(14, "京都の宿\r\nカタカナ\r\n");
        // The query is in hiragana and the note in katakana; the hit must still come, with the
        // line as the note spells it.
        const std::vector<PhoneHit> hits = m_phone->search(QStringLiteral("かたかな"), 200);
        QCOMPARE(int(hits.size()), 1);
        QCOMPARE(hits.front().note, 14);
        // The page is the one that shows the note as a child: 14 lies in 13 to 23, the children of
        // 2.
        QCOMPARE(hits.front().page, 2);
        QCOMPARE(hits.front().line, QStringLiteral("カタカナ"));
        QVERIFY(hits.front().titles.contains(QStringLiteral("旅行")));
        // At most as many as asked for, the first in the order --find prints them.
        writeNote(5, "宿\r\n");
        // Notes 5 and 14 both hold the word, so the limit of 1 has something to cut.
        const std::vector<PhoneHit> first = m_phone->search(QStringLiteral("宿"), 1);
        QCOMPARE(int(first.size()), 1);
        QCOMPARE(first.front().note, 5);
    }

private:
    QString path(const QString &name) const { return QDir(m_folder->path()).filePath(name); }
    // The text needs its own \r\n, as none is added. A failed write marks the test as failed but
    // returns only from this helper.
    void writeNote(int note, const QByteArray &utf8Text)
    {
        QVERIFY(writeFile(path(QStringLiteral("%1.txt").arg(note)), shiftJis(QString::fromUtf8(utf8Text))));
    }
    static QByteArray shiftJis(const QString &text)
    {
        QStringEncoder encoder("Shift_JIS");
        return encoder.encode(text);
    }

    // Declared so that destruction, which runs backwards, ends the phone's notebook before the
    // history it points to, and the folders last.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QTemporaryDir> m_historyRoot;
    std::unique_ptr<NoteStore> m_store;
    std::unique_ptr<NoteHistory> m_history;
    std::unique_ptr<PhoneNotebook> m_phone;
};

QTEST_GUILESS_MAIN(TestPhoneNotebook)
#include "test_phonenotebook.moc"
