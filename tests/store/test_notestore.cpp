/*
 * Checks NoteStore and the text functions under it by putting exact bytes into a temporary
 * notebook, calling the store and comparing both its answers and the files left behind.
 * initTestCase first points the trash into a temporary home, because saving an empty text moves a
 * note there; init then gives each test function and data row a new directory and a new store.
 * Tests that alter something shared, such as the data home, permissions or a mount, undo it with a
 * scope guard, so the next row starts from the same ground. Failures come back from the store as
 * an optional FileError, which verifyError checks field by field.
 */
#include <notestore.h>
#include <textcodec.h>
#include <textfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

#include <filesizelimit.h>

using namespace talvorw;

// QFETCH and addColumn carry these enums inside a QVariant, which needs them declared.
Q_DECLARE_METATYPE(talvorw::TextEncoding)
Q_DECLARE_METATYPE(talvorw::FileError::Operation)

namespace {

// Two digits make one byte: "93FA" gives 0x93 0xFA. Spelling expected bytes as digits keeps them
// independent of the encoder under test.
QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

// The whole content of note 1 when it is emptied, as that note is never deleted.
const QByteArray kCrLf("\r\n");

// The mask drops the file type and keeps the permission bits along with setuid, setgid and sticky.
// A path that cannot be examined gives -1, which no mode equals, so a comparison with 0700 fails
// cleanly.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Every test gets a fresh notebook directory; the store is pointed at it the way the
// program points it at "./".
class TestNoteStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Emptied notes go to the desktop trash: point it into a temporary home so that no
    // test ever fills the real one.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        // The data folder exists for ordinary tests; the trash tests choose other data homes to
        // cover one that is not there yet.
        QVERIFY(QDir(m_home.path()).mkdir(QStringLiteral("data")));
    }

    // Runs before each data row too, so a row never sees files of another. Assigning the new
    // directory deletes the one before it, contents included.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_store = std::make_unique<NoteStore>(notebookPrefix());
    }

    void firstChild_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("first");
        // A note has eleven children, and those of n begin at 11 * (n - 1) + 2: for 12 that is 11
        // * 11 + 2 = 123. Note 1464 starts at 16095, so its eleventh child is 16105, the last
        // note. From 1465 to 1500 the formula still answers, with numbers beyond the last note;
        // outside 1 to 1500 the answer is 0.
        const QList<QPair<int, int>> rows{{1, 2},       {12, 123},     {13, 134},  {133, 1454},
                                          {134, 1465},  {1464, 16095}, {1500, 16491}, {0, 0},
                                          {1501, 0},    {2000, 0},     {-1, 0}};
        for (const auto &[n, first] : rows)
            QTest::addRow("firstChild(%d)", n) << n << first;
    }

    void firstChild()
    {
        QFETCH(int, n);
        QFETCH(int, first);
        QCOMPARE(NoteStore::firstChild(n), first);
    }

    // The prefix is put before the name as it stands, so it must end in a slash; a store made
    // without one uses "./". With no file on disk, filePath gives the lower-case spelling.
    void names()
    {
        QCOMPARE(NoteStore::fileName(5), QStringLiteral("5.txt"));
        QCOMPARE(NoteStore::fileName(16105), QStringLiteral("16105.txt"));
        QCOMPARE(NoteStore().filePath(5), QStringLiteral("./5.txt"));
        QCOMPARE(m_store->filePath(16105), notebookPrefix() + QStringLiteral("16105.txt"));
        QCOMPARE(m_store->settingsPath(), notebookPrefix() + QStringLiteral("talvorw.ini"));
    }

    // The note rule keeps a lone LF inside its line; the settings rule ends a line there.
    void lineRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("noteLines");
        QTest::addColumn<QStringList>("settingsLines");
        // A line end closes a line and does not separate two: empty text has no line at all, while
        // a lone CR LF below has one empty line.
        QTest::newRow("empty") << "" << QStringList{} << QStringList{};
        QTest::newRow("no line end") << "abc" << QStringList{"abc"} << QStringList{"abc"};
        QTest::newRow("CR LF at end") << "abc\r\n" << QStringList{"abc"} << QStringList{"abc"};
        QTest::newRow("CR at end") << "abc\r" << QStringList{"abc"} << QStringList{"abc"};
        QTest::newRow("only CR LF") << "\r\n" << QStringList{""} << QStringList{""};
        QTest::newRow("two CR LF") << "\r\n\r\n" << QStringList{"", ""} << QStringList{"", ""};
        QTest::newRow("CR LF between") << "a\r\nb" << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("CR between") << "a\rb" << QStringList{"a", "b"} << QStringList{"a", "b"};
        // The first CR stands alone and ends "a"; the second belongs to the CR LF and ends an
        // empty line.
        QTest::newRow("CR CR LF") << "a\r\r\nb" << QStringList{"a", "", "b"} << QStringList{"a", "", "b"};
        QTest::newRow("LF between") << "a\nb" << QStringList{"a\nb"} << QStringList{"a", "b"};
        QTest::newRow("LF at end") << "a\n" << QStringList{"a\n"} << QStringList{"a"};
        // For a note the LF is part of the line and CR LF ends it, giving "a\n". For settings the
        // LF ends "a" and the CR LF then ends a second, empty line.
        QTest::newRow("LF CR LF") << "a\n\r\n" << QStringList{"a\n"} << QStringList{"a", ""};
        QTest::newRow("LF LF") << "\n\n" << QStringList{"\n\n"} << QStringList{"", ""};
    }

    void lineRules()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, noteLines);
        QFETCH(QStringList, settingsLines);
        QCOMPARE(splitNoteLines(text), noteLines);
        // Joining puts CR LF between the lines and none after the last, so "abc\r\n" becomes
        // "abc", and a lone CR turns into CR LF.
        QCOMPARE(noteTextOf(text), noteLines.join(QStringLiteral("\r\n")));
        QCOMPARE(splitSettingsLines(text), settingsLines);
    }

    void readNoteAndTitle_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("zero bytes") << QByteArray() << "" << "";
        // A file of zero bytes and one holding just a line end read the same, as an empty note.
        QTest::newRow("only CR LF") << kCrLf << "" << "";
        QTest::newRow("no final line end") << QByteArray("abc") << "abc" << "abc";
        QTest::newRow("final CR LF") << QByteArray("abc\r\n") << "abc" << "abc";
        QTest::newRow("two lines") << QByteArray("a\r\nb\r\n") << "a\r\nb" << "a";
        QTest::newRow("CR line ends") << QByteArray("a\rb\r") << "a\r\nb" << "a";
        QTest::newRow("lone LF inside") << QByteArray("a\nb\r\n") << "a\nb" << "a\nb";
        // The lines are "a" and an empty one, so the text keeps one of the two line ends: "a\r\n".
        QTest::newRow("ends with a line break") << QByteArray("a\r\n\r\n") << "a\r\n" << "a";
        QTest::newRow("empty first line") << QByteArray("\r\nb\r\n") << "\r\nb" << "";
        // 93FA and 967B are the two characters of the first line, 0D0A the line end, 8CEA the
        // second line, which here has no line end of its own.
        QTest::newRow("Shift_JIS") << hex("93FA967B0D0A8CEA") << "日本\r\n語" << "日本";
    }

    void readNoteAndTitle()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, title);
        writeFile(QStringLiteral("1.txt"), bytes);

        const NoteRead read = m_store->readNote(1);
        QVERIFY(!read.error);
        QCOMPARE(read.text, text);
        QVERIFY(read.exact);
        // The raw bytes come along with the text, line ends and encoding untouched, even where
        // several files read as the same text.
        QCOMPARE(read.bytes, bytes);

        // readTitle takes no number: the title is the first line of note 1, which is why the file
        // above is written as 1.txt.
        const TitleRead titleRead = m_store->readTitle();
        QVERIFY(!titleRead.error);
        QCOMPARE(titleRead.title, title);
    }

    // A new note file is Shift_JIS (Windows form) where the text allows, else UTF-8
    // without BOM; either way the text reads back unchanged.
    void saveRoundTrip_data()
    {
        // Saving adds one CR LF to the text, also when the text already ends in one, and reading
        // takes it off again; that is what makes the round trip exact.
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("one line") << 5 << "abc" << QByteArray("abc\r\n");
        QTest::newRow("two lines") << 5 << "a\r\nb" << QByteArray("a\r\nb\r\n");
        QTest::newRow("ends with a line break") << 5 << "a\r\n" << QByteArray("a\r\n\r\n");
        QTest::newRow("lone LF kept") << 5 << "a\nb" << QByteArray("a\nb\r\n");
        QTest::newRow("empty node 1") << 1 << "" << kCrLf;
        QTest::newRow("last node") << 16105 << "x" << QByteArray("x\r\n");
        QTest::newRow("Shift_JIS") << 5 << "日本語" << hex("93FA967B8CEA0D0A");
        QTest::newRow("NEC and IBM extensions") << 5 << "～①髙" << hex("81608740FBFC0D0A");
        // Neither B1 nor B2 can begin a UTF-8 character, so these bytes cannot be mistaken for
        // UTF-8 and Shift_JIS stays possible, unlike in the last row.
        QTest::newRow("half-width kana") << 5 << "ｱｲ" << hex("B1B20D0A");
        // One character that Shift_JIS cannot hold sends the whole note to UTF-8: 61 for the
        // letter, F09F9880 for the emoji.
        QTest::newRow("emoji to UTF-8") << 5 << "a😀" << hex("61F09F98800D0A");
        QTest::newRow("extension B to UTF-8") << 5 << "𠮟る" << hex("F0A0AE9FE3828B0D0A");
        // In Shift_JIS these are C3 BD, which is valid UTF-8 ("½") and would read back wrong.
        QTest::newRow("Shift_JIS that looks like UTF-8") << 5 << "ﾃｽ" << hex("EFBE83EFBDBD0D0A");
    }

    void saveRoundTrip()
    {
        QFETCH(int, node);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);

        QVERIFY(!m_store->saveNote(node, text).error);
        QCOMPARE(readFile(NoteStore::fileName(node)), bytes);
        // The fallback text tells a missing note from one with zero bytes, which a plain empty
        // value would not.
        QCOMPARE(m_store->currentBytes(node).value_or("<none>"), bytes);

        const NoteRead read = m_store->readNote(node);
        QVERIFY(!read.error);
        QCOMPARE(read.text, text);
        QVERIFY(read.exact);
    }

    void saveEmpty_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("filesAfter");
        // An empty text means no file, except for node 1, which is kept with a single line end
        // whether or not it was there before.
        QTest::newRow("node 5 present: deleted") << 5 << true << QStringList{};
        QTest::newRow("node 5 absent: nothing") << 5 << false << QStringList{};
        QTest::newRow("node 1 present: one line end") << 1 << true << QStringList{"1.txt"};
        QTest::newRow("node 1 absent: one line end") << 1 << false << QStringList{"1.txt"};
    }

    void unchangedSaveLeavesTheFileAlone()
    {
        writeFile(QStringLiteral("5.txt"), QByteArray("same\r\n"));
        QFile file(notebookPrefix() + QStringLiteral("5.txt"));
        // The time is set a day back so that a rewrite is sure to show; with the current time, a
        // file written again within the same second would look untouched.
        const QDateTime past = QDateTime::currentDateTime().addDays(-1);
        // A file's time can be set just while it is open, and ReadWrite, unlike WriteOnly, leaves
        // its bytes in place.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(past, QFileDevice::FileModificationTime));
        file.close();

        QVERIFY(!m_store->saveNote(5, QStringLiteral("same")).error);
        // Compared in whole seconds, as a file system may store times more coarsely than QDateTime
        // does.
        QCOMPARE(QFileInfo(file.fileName()).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
        // The counterpart: a text that differs must be written, which moves the time forward from
        // the day before.
        QVERIFY(!m_store->saveNote(5, QStringLiteral("changed")).error);
        QVERIFY(QFileInfo(file.fileName()).lastModified() > past);
    }

    void saveEmpty()
    {
        QFETCH(int, node);
        QFETCH(bool, present);
        QFETCH(QStringList, filesAfter);
        if (present)
            writeFile(NoteStore::fileName(node), QByteArray("old\r\n"));

        // Saving an empty text to a note that has no file is not an error, so the absent rows pass
        // this check as well.
        QVERIFY(!m_store->saveNote(node, QString()).error);
        QCOMPARE(files(), filesAfter);
        if (node == 1)
            QCOMPARE(readFile(QStringLiteral("1.txt")), kCrLf);
        QCOMPARE(m_store->exists(node), node == 1);
    }

    // An emptied note goes to the user's trash with the information a desktop's trash
    // shows: its original path and when it was deleted. Where no trash can be made, the
    // note stays and the save fails with the reason. Nothing else lands in the notebook.
    void emptiedNoteGoesToTheTrash_data()
    {
        QTest::addColumn<QString>("dataHome"); // below the temporary home; "plain/..." lies below a file
        QTest::addColumn<bool>("trashed");
        QTest::newRow("home trash") << "data" << true;
        QTest::newRow("a data folder not made yet") << "fresh/share" << true;
        QTest::newRow("no trash can be made: kept") << "plain/data" << false;
    }

    // Each row sets XDG_DATA_HOME below a home of its own, empties note 5, and checks either the
    // trashed file with its information or, where no trash can be made, the error and the
    // untouched note.
    void emptiedNoteGoesToTheTrash()
    {
        QFETCH(QString, dataHome);
        QFETCH(bool, trashed);
        QTemporaryDir home;
        QFile plain(home.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly)); // a data folder below a file can never be made, not even by root
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(dataHome)));
        // Puts the shared data home back however the test ends, including a failed check that
        // returns early; otherwise later tests would use a deleted directory.
        const auto restore = qScopeGuard([this] {
            qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        });
        writeFile(QStringLiteral("5.txt"), QByteArray("kept\r\n"));
        writeFile(QStringLiteral("1.txt"), QByteArray("title\r\n"));
        // Taken before any saving, so the row without a trash can show that not a single name was
        // added or lost.
        const QStringList before = files();

        // Kept for later and not checked at once, since whether it should hold an error depends on
        // the row.
        const std::optional<FileError> error = m_store->saveNote(5, QString()).error;
        // Emptying note 1 rewrites it and needs no trash, so it succeeds even in the row where
        // none can be made.
        QVERIFY(!m_store->saveNote(1, QString()).error);
        QCOMPARE(readFile(QStringLiteral("1.txt")), kCrLf);
        QCOMPARE(files(), trashed ? QStringList{"1.txt"} : before);
        if (!trashed) {
            verifyError(error, FileError::Operation::Delete, 5, notebookPrefix() + QStringLiteral("5.txt"));
            QCOMPARE(readFile(QStringLiteral("5.txt")), QByteArray("kept\r\n"));
            return;
        }
        QVERIFY(!error);
        QVERIFY(!m_store->exists(5));
        const QString trash = home.filePath(dataHome + QStringLiteral("/Trash"));
        // The trash holds the user's notes, so a newly made one is open to its owner alone.
        QCOMPARE(modeOf(trash), 0700);
        verifyTrashed(trash, QStringLiteral("5.txt"), QFileInfo(notebookPrefix() + QStringLiteral("5.txt")).absoluteFilePath(),
                      QByteArray("kept\r\n"));

        // A second note of the same name gets a name of its own in the trash.
        writeFile(QStringLiteral("5.txt"), QByteArray("again\r\n"));
        QVERIFY(!m_store->saveNote(5, QString()).error);
        // Just the name inside the trash changes to "5 (2).txt"; the recorded path is still that
        // of 5.txt, where the note would go back.
        verifyTrashed(trash, QStringLiteral("5 (2).txt"), QFileInfo(notebookPrefix() + QStringLiteral("5.txt")).absoluteFilePath(),
                      QByteArray("again\r\n"));
    }

    // A notebook on another file system (a USB stick, a second disk) uses that file
    // system's own trash, named by the user's id at its top; a notebook that is itself
    // the top of its file system uses the home trash, by a copy.
    void emptiedNoteOnAnotherFileSystem_data()
    {
        QTest::addColumn<QString>("notebookBelowTop"); // empty: the notebook is the mount point
        QTest::newRow("notebook in a folder of the file system") << "notes/mine";
        QTest::newRow("notebook at the top of the file system") << "";
    }

    // Mounts a small tmpfs as the other file system and empties a note in it, once from a folder
    // below its top and once from the top itself. The two rows expect the note in different
    // trashes.
    void emptiedNoteOnAnotherFileSystem()
    {
        QFETCH(QString, notebookBelowTop);
        QTemporaryDir top;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=1m"), QStringLiteral("tmpfs"), top.path()});
        // Mounting commonly needs root, so a failure here says nothing about the store and the
        // test is skipped.
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            QSKIP("no file system of its own can be mounted here (mount needs root)");
        // Declared after `top` and therefore run before it is destroyed: the file system is
        // unmounted first, then the empty mount point is removed.
        const auto unmount = qScopeGuard([&top] {
            QProcess::execute(QStringLiteral("umount"), {top.path()});
        });
        QTemporaryDir home;
        // None of these folders exists, so the home trash has to be made with all its parents when
        // the second row needs it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("not/made/yet"))));
        const auto restore = qScopeGuard([this] {
            qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        });
        const QString notebook = notebookBelowTop.isEmpty() ? top.path() : top.filePath(notebookBelowTop);
        QVERIFY(QDir().mkpath(notebook));
        QFile note(notebook + QStringLiteral("/7.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("seven\r\n");
        // Closing writes the buffered bytes out before the store takes the file away, and leaves
        // no open file that would hold up the unmounting.
        note.close();

        const NoteStore store(notebook + QLatin1Char('/'));
        QVERIFY(!store.saveNote(7, QString()).error);
        QVERIFY(!store.exists(7));
        if (notebookBelowTop.isEmpty()) {
            QVERIFY(QDir(notebook).isEmpty());
            // The home is a directory outside the mounted file system, so a rename cannot reach it
            // and the bytes compared here must have been copied.
            verifyTrashed(home.filePath(QStringLiteral("not/made/yet/Trash")), QStringLiteral("7.txt"),
                          notebook + QStringLiteral("/7.txt"), "seven\r\n");
        } else {
            QVERIFY(QDir(notebook).isEmpty());
            // The user's id in the name keeps the trashes of several users on one disk apart.
            const QString trash = top.filePath(QStringLiteral(".Trash-%1").arg(getuid()));
            QCOMPARE(modeOf(trash), 0700);
            // Inside the trash of a file system the path is relative to its top.
            verifyTrashed(trash, QStringLiteral("7.txt"), notebookBelowTop + QStringLiteral("/7.txt"), "seven\r\n");
            // With a trash on the note's own file system, the home trash must not even be created.
            QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("not/made/yet/Trash"))));
        }
    }

    // A folder opened by mistake is told from a notebook and from a new, empty one.
    void contents_data()
    {
        QTest::addColumn<QStringList>("entries"); // a name ending in "/" is a folder
        QTest::addColumn<int>("contents");
        using C = NoteStore::Contents;
        QTest::newRow("empty") << QStringList{} << int(C::Nothing);
        // One note is enough: other files beside it do not change the answer.
        QTest::newRow("a note") << QStringList{"5.txt", "README"} << int(C::Notebook);
        QTest::newRow("a note in upper case") << QStringList{"12.TXT"} << int(C::Notebook);
        QTest::newRow("only the settings file") << QStringList{"talvorw.ini"} << int(C::Notebook);
        QTest::newRow("a source checkout") << QStringList{"README.md", "src/", ".git/"} << int(C::OtherFiles);
        // A hidden file counts as content, so such a folder is not taken for a new, empty one.
        QTest::newRow("only a hidden file") << QStringList{".profile"} << int(C::OtherFiles);
        QTest::newRow("only conflict copies") << QStringList{"5.sync-conflict-20261213-101500-ABCDEF1.txt"} << int(C::OtherFiles);
        // Both numbers lie just outside the notes, which run from 1 to 16105.
        QTest::newRow("a text file that is no note") << QStringList{"0.txt", "16106.txt"} << int(C::OtherFiles);
    }

    void contents()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, contents);
        for (const QString &entry : entries) {
            // The slash marks a folder for this table alone and is cut off before the folder is
            // made.
            if (entry.endsWith(u'/'))
                QVERIFY(QDir(notebookPrefix()).mkdir(entry.chopped(1)));
            else
                writeFile(entry, "x\r\n");
        }
        QCOMPARE(int(m_store->contents()), contents);
    }

    // A synced folder holds more than notes: none of it is listed as one.
    void storedNotesAreNotesOnly()
    {
        for (const char *name : {"5.txt", "12.TXT", "5.sync-conflict-20261213-101500-ABCDEF1.txt",
                                 "5.conflict-20261213-101500.txt", "5 (conflicted copy 2026-12-13 101500).txt",
                                 ".syncthing.6.txt.tmp", "7.txt.part", "05.txt", "16106.txt", "print.txt"})
            writeFile(QString::fromLatin1(name), "x\r\n");
        QList<int> ids;
        for (const NoteStore::StoredNote &note : m_store->storedNotes())
            ids << note.id;
        // The order is by number: as text, "12.TXT" would sort before "5.txt".
        QCOMPARE(ids, (QList<int>{5, 12}));
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TextEncoding>("encoding");
        QTest::addColumn<bool>("exact");
        const auto sjis = TextEncoding::ShiftJis;
        const auto utf8 = TextEncoding::Utf8;
        const auto bom = TextEncoding::Utf8WithBom;
        // Bytes that are the same in both encodings count as Shift_JIS, which decides how a later
        // save writes characters beyond ASCII.
        QTest::newRow("ASCII") << QByteArray("abc") << "abc" << sjis << true;
        QTest::newRow("Shift_JIS") << hex("93FA967B8CEA") << "日本語" << sjis << true;
        // Two codes that reading accepts but saving does not give back: EEE0 is the character that
        // a new note stores as FBFC.
        QTest::newRow("NEC-selected IBM extension") << hex("ED40EEE0") << "纊髙" << sjis << true;
        QTest::newRow("UTF-8") << hex("E697A5E69CACE8AA9E") << "日本語" << utf8 << true;
        QTest::newRow("UTF-8 with BOM") << hex("EFBBBFE697A5E69CAC") << "日本" << bom << true;
        QTest::newRow("BOM and ASCII") << hex("EFBBBF61") << "a" << bom << true;
        // The mark is taken off the text, but is remembered in the encoding so that a save can put
        // it back.
        QTest::newRow("only a BOM") << hex("EFBBBF") << "" << bom << true;
        // The pair 8540 has no character and becomes one U+FFFD; the 7A after it is still read as
        // "z".
        QTest::newRow("unassigned Shift_JIS") << hex("6185407A") << "a\uFFFDz" << sjis << false;
        // Nothing stands in for the cut-off byte in the text, so `exact` is the one sign that
        // something was lost.
        QTest::newRow("lead byte cut off") << hex("6181") << "a" << sjis << false;
        // The mark settles the encoding: broken bytes after it are replaced, and Shift_JIS is not
        // tried instead.
        QTest::newRow("BOM then broken UTF-8") << hex("EFBBBF61FF") << "a\uFFFD" << bom << false;
        // Shaped like UTF-8 but refused by its decoder (an overlong form): Shift_JIS half-width kana.
        QTest::newRow("overlong UTF-8 form") << hex("C0AF") << "\uFF80\uFF6F" << sjis << true;
        // E6 97 is the beginning of a three-byte UTF-8 character, so UTF-8 is ruled out; the same
        // two bytes form a complete Shift_JIS character, and the result is exact.
        QTest::newRow("UTF-8 cut off") << hex("61E697") << "a\u8B4C" << sjis << true;
        // Where both encodings would fit, UTF-8 wins. This is why a save avoids Shift_JIS for text
        // whose bytes would look like this.
        QTest::newRow("Shift_JIS that is valid UTF-8") << hex("C3BD") << "\u00FD" << utf8 << true;
        // Right after an undecodable note, so that nothing of that error carries over.
        QTest::newRow("Shift_JIS after an error") << hex("6185407A") << "a\uFFFDz" << sjis << false;
        QTest::newRow("exact Shift_JIS after an error") << hex("93FA967B") << "日本" << sjis << true;
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(TextEncoding, encoding);
        QFETCH(bool, exact);
        const DecodedText decoded = decodeText(bytes);
        QCOMPARE(decoded.text, text);
        QCOMPARE(decoded.encoding, encoding);
        QCOMPARE(decoded.exact, exact);
    }

    // A file found in UTF-8 stays UTF-8 (BOM and all); Shift_JIS stays Shift_JIS unless
    // the new text has characters it cannot hold.
    void saveKeepsEncoding_data()
    {
        // The store finds the encoding from the file already on disk, so each row writes `before`
        // first and saves over it.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("Shift_JIS") << hex("93FA967B0D0A") << "新しい" << hex("905682B582A20D0A");
        QTest::newRow("ASCII takes Shift_JIS") << QByteArray("abc\r\n") << "新しい" << hex("905682B582A20D0A");
        QTest::newRow("UTF-8") << hex("E697A5E69CAC0D0A") << "新しい" << hex("E696B0E38197E381840D0A");
        QTest::newRow("UTF-8 with BOM") << hex("EFBBBFE697A50D0A") << "新しい" << hex("EFBBBFE696B0E38197E381840D0A");
        QTest::newRow("BOM kept for ASCII") << hex("EFBBBFE697A50D0A") << "abc" << hex("EFBBBF6162630D0A");
        // This character has a Shift_JIS code, 8160, but the file was found in UTF-8 and is not
        // turned back.
        QTest::newRow("UTF-8 for a Shift_JIS character") << hex("E697A50D0A") << "～" << hex("EFBD9E0D0A");
        // The one direction in which a file changes its encoding: the emoji has no Shift_JIS code,
        // so the note moves to UTF-8, without a mark.
        QTest::newRow("Shift_JIS file, emoji") << hex("93FA0D0A") << "😀" << hex("F09F98800D0A");
    }

    void saveKeepsEncoding()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, text);
        QFETCH(QByteArray, after);
        writeFile(QStringLiteral("5.txt"), before);
        QVERIFY(!m_store->saveNote(5, text).error);
        QCOMPARE(readFile(QStringLiteral("5.txt")), after);
        QCOMPARE(m_store->readNote(5).text, text);
    }

    // Seven characters have one code point when Linux input types them and another, with
    // a Shift_JIS code, when Windows input does. A Shift_JIS note stays Shift_JIS.
    void windowsTwins_data()
    {
        QTest::addColumn<QByteArray>("before"); // empty: no file yet
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("readBack");
        // The typed wave dash is U+301C. Shift_JIS stores it as 8160, which reads back as U+FF5E,
        // so `readBack` differs from `typed` although the two look alike.
        QTest::newRow("wave dash") << QByteArray() << "10時〜12時" << hex("31308E9E816031328E9E0D0A")
                                   << "10時～12時";
        QTest::newRow("double vertical line") << QByteArray() << "‖" << hex("81610D0A") << "∥";
        QTest::newRow("minus sign") << QByteArray() << "−1" << hex("817C310D0A") << "－1";
        QTest::newRow("cent sign") << QByteArray() << "¢" << hex("81910D0A") << "￠";
        QTest::newRow("pound sign") << QByteArray() << "£" << hex("81920D0A") << "￡";
        QTest::newRow("not sign") << QByteArray() << "¬" << hex("81CA0D0A") << "￢";
        QTest::newRow("em dash") << QByteArray() << "—" << hex("815C0D0A") << "―";
        QTest::newRow("the Windows forms themselves") << QByteArray() << "～∥－￠￡￢―"
                                                      << hex("81608161817C8191819281CA815C0D0A")
                                                      << "～∥－￠￡￢―";
        // The replacement belongs to Shift_JIS alone: once the emoji forces UTF-8, the other
        // characters keep the code points that were typed.
        QTest::newRow("an emoji sends all to UTF-8 as typed")
            << QByteArray() << "〜−😀" << hex("E3809CE28892F09F98800D0A") << "〜−😀";
        QTest::newRow("a UTF-8 note keeps them as typed")
            << hex("E697A50D0A") << "〜—" << hex("E3809CE280940D0A") << "〜—";
    }

    void windowsTwins()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, typed);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, readBack);
        if (!before.isEmpty())
            writeFile(QStringLiteral("5.txt"), before);
        QVERIFY(!m_store->saveNote(5, typed).error);
        QCOMPARE(readFile(QStringLiteral("5.txt")), bytes);
        QCOMPARE(m_store->readNote(5).text, readBack);
    }

    // Such a file is shown as well as it decodes and reported as not exact; reading it
    // must not touch it.
    void undecodableFileIsLeftAlone()
    {
        // 8540 has no character, then come a line end, "abc" and a line end: the damage in the
        // first line must not spoil the second.
        const QByteArray bytes = hex("85400D0A6162630D0A");
        writeFile(QStringLiteral("5.txt"), bytes);
        const QDateTime old = QDateTime::currentDateTime().addDays(-1);
        // A time in the past makes a rewrite visible even if it put back the very same bytes.
        setModified(QStringLiteral("5.txt"), old);

        const NoteRead read = m_store->readNote(5);
        QVERIFY(!read.error);
        QVERIFY(!read.exact);
        // Just the part after the damage is compared, so the test does not fix what the unreadable
        // pair is shown as.
        QVERIFY(read.text.endsWith(QStringLiteral("\r\nabc")));
        QCOMPARE(read.bytes, bytes);
        QCOMPARE(readFile(QStringLiteral("5.txt")), bytes);
        QCOMPARE(QFileInfo(notebookPrefix() + QStringLiteral("5.txt")).lastModified(), old);
    }

    // A note stored in another letter case is read, rewritten and deleted under its own
    // name, so no second file appears next to it.
    void letterCase_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("5.TXT") << "5.TXT";
        QTest::newRow("5.Txt") << "5.Txt";
        QTest::newRow("5.txT") << "5.txT";
        QTest::newRow("16105.tXT") << "16105.tXT";
    }

    void letterCase()
    {
        QFETCH(QString, stored);
        // The number is what stands before the first dot: "16105.tXT" gives 16105.
        const int node = stored.section(u'.', 0, 0).toInt();
        writeFile(stored, QByteArray("old\r\n"));

        QVERIFY(m_store->exists(node));
        // The path follows the spelling found on disk, which is how the read, the save and the
        // deletion below all reach the same file.
        QCOMPARE(m_store->filePath(node), notebookPrefix() + stored);
        QCOMPARE(m_store->readNote(node).text, QStringLiteral("old"));

        QVERIFY(!m_store->saveNote(node, QStringLiteral("new")).error);
        QCOMPARE(files(), QStringList{stored});
        QCOMPARE(readFile(stored), QByteArray("new\r\n"));
        QCOMPARE(m_store->currentBytes(node).value_or("<none>"), QByteArray("new\r\n"));

        QVERIFY(!m_store->saveNote(node, QString()).error);
        // The deletion, too, must find the odd spelling; looking for 5.txt alone would leave the
        // note behind without an error.
        QCOMPARE(files(), QStringList{});
        QVERIFY(!m_store->exists(node));
    }

    // With both spellings present, the lower-case name is the note for reading, saving and
    // deleting, and the other file is left as it was. The test needs a file system that tells
    // letter case apart, as otherwise both writes would reach one file.
    void exactNameWins()
    {
        writeFile(QStringLiteral("5.TXT"), QByteArray("upper\r\n"));
        writeFile(QStringLiteral("5.txt"), QByteArray("lower\r\n"));

        QCOMPARE(m_store->filePath(5), notebookPrefix() + QStringLiteral("5.txt"));
        QCOMPARE(m_store->readNote(5).text, QStringLiteral("lower"));
        QVERIFY(!m_store->saveNote(5, QStringLiteral("new")).error);
        QCOMPARE(readFile(QStringLiteral("5.txt")), QByteArray("new\r\n"));
        QVERIFY(!m_store->saveNote(5, QString()).error);
        QCOMPARE(files(), QStringList{"5.TXT"});
        QCOMPARE(readFile(QStringLiteral("5.TXT")), QByteArray("upper\r\n"));
    }

    // Copies kept within one second never replace one another.
    void conflictCopiesInOneSecond()
    {
        const QDateTime when(QDate(2026, 12, 13), QTime(10, 15, 0));
        const QStringList names{"5.conflict-20261213-101500.txt", "5.conflict-20261213-101500-2.txt",
                                "5.conflict-20261213-101500-3.txt"};
        // The same time is passed on each round: the first copy gets the plain name, the following
        // ones -2 and -3.
        for (int k = 0; k < names.size(); ++k) {
            const ConflictCopy copy = m_store->keepConflictCopy(5, QByteArray::number(k), when);
            QVERIFY(!copy.error);
            QCOMPARE(copy.fileName, names.at(k));
        }
        // Read in a second pass, after the last copy was made, so a later copy that replaced an
        // earlier one would show.
        for (int k = 0; k < names.size(); ++k)
            QCOMPARE(readFile(names.at(k)), QByteArray::number(k));
    }

    void currentBytesOfAMissingNote()
    {
        // An empty optional, not empty bytes: a missing note stays distinct from a file without
        // content.
        QVERIFY(!m_store->currentBytes(5));
    }

    // `written` is what saveSettings puts down afterwards: the values as read, with an empty
    // editor already turned into "notepad.exe".
    void settings_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("secondLine");
        QTest::addColumn<QByteArray>("written");
        // A missing file is no error and leaves the caller's values as they were, here the "vi"
        // and "old" set before loading.
        QTest::newRow("missing file keeps values") << false << QByteArray() << "vi" << "old"
                                                   << QByteArray("vi\r\nold\r\n");
        // A file that is there but empty does replace the values: the editor takes its default and
        // the second line becomes empty, so "old" must not survive.
        QTest::newRow("zero lines") << true << QByteArray() << "notepad.exe" << ""
                                    << QByteArray("notepad.exe\r\n\r\n");
        QTest::newRow("one line") << true << QByteArray("ed\r\n") << "ed" << ""
                                  << QByteArray("ed\r\n\r\n");
        QTest::newRow("two lines") << true << QByteArray("ed\r\nview\r\n") << "ed" << "view"
                                   << QByteArray("ed\r\nview\r\n");
        // Two lines are all that is kept; a third is ignored when reading and gone after the next
        // save.
        QTest::newRow("three lines") << true << QByteArray("ed\r\nview\r\nmore\r\n") << "ed" << "view"
                                     << QByteArray("ed\r\nview\r\n");
        QTest::newRow("no final line end") << true << QByteArray("ed\r\nview") << "ed" << "view"
                                           << QByteArray("ed\r\nview\r\n");
        QTest::newRow("CR only") << true << QByteArray("ed\rview\r") << "ed" << "view"
                                 << QByteArray("ed\r\nview\r\n");
        // The settings rule ends a line at a lone LF, so a file edited on Linux works; saving
        // turns the line ends into CR LF.
        QTest::newRow("LF only") << true << QByteArray("ed --wait\nview\n") << "ed --wait" << "view"
                                 << QByteArray("ed --wait\r\nview\r\n");
        QTest::newRow("empty line 1") << true << QByteArray("\r\nview\r\n") << "notepad.exe" << "view"
                                      << QByteArray("notepad.exe\r\nview\r\n");
        QTest::newRow("Shift_JIS path") << true << hex("834783668342835E0D0A") << "エディタ" << ""
                                        << hex("834783668342835E0D0A0D0A");
        // Differs from the row above in its encoding alone, and the save keeps to it: the file
        // found in UTF-8 is written in UTF-8 again.
        QTest::newRow("UTF-8 path") << true << hex("E382A8E38387E382A3E382BF0A") << "エディタ" << ""
                                    << hex("E382A8E38387E382A3E382BF0D0A0D0A");
    }

    void settings()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, editor);
        QFETCH(QString, secondLine);
        QFETCH(QByteArray, written);
        if (present)
            writeFile(QStringLiteral("talvorw.ini"), bytes);

        // Values that stand in no file of the table, so a field that loading failed to set would
        // be noticed.
        Settings settings{QStringLiteral("vi"), QStringLiteral("old")};
        QVERIFY(!m_store->loadSettings(settings));
        QCOMPARE(settings.editorCommand, editor);
        QCOMPARE(settings.secondLine, secondLine);

        QVERIFY(!m_store->saveSettings(settings));
        QCOMPARE(readFile(QStringLiteral("talvorw.ini")), written);
    }

    // The upper-case name is tried directly; other spellings are found by a listing.
    void settingsLetterCase_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("upper case") << "TALVORW.INI";
        QTest::newRow("mixed case") << "Talvorw.Ini";
    }

    void settingsLetterCase()
    {
        QFETCH(QString, stored);
        writeFile(stored, QByteArray("ed\r\nview\r\n"));
        // A second file in the notebook, so that the search has more than one name to pass through
        // and the final listing can show the note still there.
        writeFile(QStringLiteral("1.txt"), kCrLf);

        Settings settings;
        QVERIFY(!m_store->loadSettings(settings));
        QCOMPARE(settings.editorCommand, QStringLiteral("ed"));
        QCOMPARE(m_store->settingsPath(), notebookPrefix() + stored);

        settings.editorCommand = QStringLiteral("other");
        QVERIFY(!m_store->saveSettings(settings));
        // Saving went to the file under its own spelling; a talvorw.ini made beside it would
        // appear in this list.
        QCOMPARE(files(), (QStringList{"1.txt", stored}));
        QCOMPARE(readFile(stored), QByteArray("other\r\nview\r\n"));
    }

    // Holds as root too: no permission can make a directory readable as a file.
    void directoryInPlaceOfANote()
    {
        // Something by the note's name is there, so the note exists, yet it has no bytes to give.
        // Reading, writing and deleting must each fail with their own operation in the error.
        QVERIFY(QDir(notebookPrefix()).mkdir(QStringLiteral("5.txt")));
        const QString path = notebookPrefix() + QStringLiteral("5.txt");
        QVERIFY(m_store->exists(5));
        QVERIFY(!m_store->currentBytes(5));

        const NoteRead read = m_store->readNote(5);
        verifyError(read.error, FileError::Operation::Read, 5, path);
        verifyError(m_store->saveNote(5, QStringLiteral("x")).error, FileError::Operation::Write, 5, path);
        // Deleting must refuse as well: a whole folder is not moved to the trash in place of a
        // note.
        verifyError(m_store->saveNote(5, QString()).error, FileError::Operation::Delete, 5, path);
        QVERIFY(QFileInfo(path).isDir());
    }

    void directoryInPlaceOfTheSettings()
    {
        QVERIFY(QDir(notebookPrefix()).mkdir(QStringLiteral("talvorw.ini")));
        const QString path = notebookPrefix() + QStringLiteral("talvorw.ini");
        Settings settings{QStringLiteral("vi"), QStringLiteral("old")};
        // Settings belong to no note, so the error carries 0 as its number. The checks that follow
        // show that a failed load changes neither value.
        verifyError(m_store->loadSettings(settings), FileError::Operation::Read, 0, path);
        QCOMPARE(settings.editorCommand, QStringLiteral("vi"));
        QCOMPARE(settings.secondLine, QStringLiteral("old"));
        verifyError(m_store->saveSettings(settings), FileError::Operation::Write, 0, path);
    }

    // The notebook's path leads through a file, so nothing can exist below it. Looking for notes
    // or settings treats that as missing, without an error; writing does fail, because the file
    // cannot be made.
    void notebookPathThroughARegularFile()
    {
        writeFile(QStringLiteral("plain"), QByteArray("x"));
        const NoteStore store(notebookPrefix() + QStringLiteral("plain/"));
        const QString path = notebookPrefix() + QStringLiteral("plain/5.txt");
        QVERIFY(!store.exists(5));
        QVERIFY(!store.readNote(5).found);
        verifyError(store.saveNote(5, QStringLiteral("x")).error, FileError::Operation::Write, 5, path);
        // There is no note to delete, so emptying it succeeds without doing anything.
        QVERIFY(!store.saveNote(5, QString()).error);
        Settings settings;
        QVERIFY(!store.loadSettings(settings));
        verifyError(store.saveSettings(settings), FileError::Operation::Write, 0,
                    notebookPrefix() + QStringLiteral("plain/talvorw.ini"));
    }

    void readOnly_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::newRow("read-only directory") << true;
        QTest::newRow("read-only file") << false;
    }

    void readOnly()
    {
        QFETCH(bool, directory);
        writeFile(QStringLiteral("5.txt"), QByteArray("old\r\n"));
        const QString target = directory ? m_dir->path() : notebookPrefix() + QStringLiteral("5.txt");
        const QFile::Permissions saved = QFile::permissions(target);
        // Reading and entering stay allowed, so the store can still find the note; what is taken
        // away is writing.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner));
        // Without this, a read-only directory could not be emptied when the temporary notebook is
        // removed.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(target, saved); });
        if (QFileInfo(target).isWritable())
            QSKIP("permissions are not enforced for this user (running as root)");

        const QString path = notebookPrefix() + QStringLiteral("5.txt");
        // In the file row the directory would still allow another file to be renamed over the
        // note, but a save must respect the note's own protection.
        verifyError(m_store->saveNote(5, QStringLiteral("new")).error, FileError::Operation::Write, 5, path);
        QCOMPARE(readFile(QStringLiteral("5.txt")), QByteArray("old\r\n"));
        // Taking a name out of a directory depends on the directory's permissions and not on the
        // file's, so a failed deletion is expected in this row alone.
        if (directory)
            verifyError(m_store->saveNote(5, QString()).error, FileError::Operation::Delete, 5, path);
        QCOMPARE(files(), QStringList{"5.txt"});
    }

    // The file-size limit stands in for a full disk: the write fails halfway even for root.
    void failedSaveKeepsOldFile()
    {
        writeFile(QStringLiteral("5.txt"), QByteArray("old\r\n"));
        std::optional<FileError> error;
        {
            // The text needs 102 bytes with its line end, far beyond the 16 allowed. The braces
            // end the limit before the checks, so nothing but the save runs under it.
            const FileSizeLimit fullDisk(16);
            QVERIFY(fullDisk.active());
            error = m_store->saveNote(5, QString(100, u'x')).error;
        }
        verifyError(error, FileError::Operation::Write, 5, notebookPrefix() + QStringLiteral("5.txt"));
        QCOMPARE(readFile(QStringLiteral("5.txt")), QByteArray("old\r\n"));
        // Neither the half-written new content nor a temporary file may stay behind.
        QCOMPARE(files(), QStringList{"5.txt"});
    }

    void describe_data()
    {
        QTest::addColumn<FileError::Operation>("operation");
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        // A number other than 0 names the note first and gives the file on a line of its own; with
        // 0, as in the last row, the file takes the note's place and that line is left out.
        QTest::newRow("save note") << FileError::Operation::Write << 5 << "./5.txt"
                                   << "ノート 5 を保存できませんでした。\nファイル: ./5.txt\n理由: Permission denied";
        QTest::newRow("read note") << FileError::Operation::Read << 16105 << "./16105.txt"
                                   << "ノート 16105 を読み込めませんでした。\nファイル: ./16105.txt\n理由: Permission denied";
        QTest::newRow("delete note") << FileError::Operation::Delete << 7 << "./7.TXT"
                                     << "ノート 7 を削除できませんでした。\nファイル: ./7.TXT\n理由: Permission denied";
        QTest::newRow("export file") << FileError::Operation::Write << 0 << "./print.txt"
                                     << "ファイル ./print.txt を保存できませんでした。\n理由: Permission denied";
    }

    void describe()
    {
        QFETCH(FileError::Operation, operation);
        QFETCH(int, node);
        QFETCH(QString, path);
        QFETCH(QString, text);
        const FileError error{operation, node, path, QStringLiteral("Permission denied")};
        QCOMPARE(error.describe(), text);
    }

private:
    // Ends in the slash that the store expects, so a file name can be added directly.
    QString notebookPrefix() const { return m_dir->path() + u'/'; }

    // Writes straight to the disk without the store, so a test decides the bytes itself; an
    // existing file of that name is emptied first.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(notebookPrefix() + name);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // Returns a marker when the file cannot be opened, so that a missing file fails a comparison
    // and is not taken for an empty one.
    QByteArray readFile(const QString &name) const
    {
        QFile file(notebookPrefix() + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // To be called after the content is written, since writing would set the time anew. ReadWrite
    // keeps the bytes.
    void setModified(const QString &name, const QDateTime &time)
    {
        QFile file(notebookPrefix() + name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

    // Also shows that no temporary file of an atomic write was left behind.
    QStringList files() const
    {
        // Hidden entries are included because temporary files often begin with a dot; sorting by
        // name lets the tests compare against a fixed list.
        return QDir(notebookPrefix()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    // Checks both halves of a trashed file: the bytes under files/, and under info/ a text of the
    // same name plus ".trashinfo". The name may differ from the last part of `originalPath`, as it
    // does for a second 5.txt.
    static void verifyTrashed(const QString &trash, const QString &name, const QString &originalPath,
                              const QByteArray &bytes)
    {
        QFile file(trash + QStringLiteral("/files/") + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QCOMPARE(file.readAll(), bytes);
        QFile info(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        QVERIFY2(info.open(QIODevice::ReadOnly), qPrintable(info.fileName()));
        const QList<QByteArray> lines = info.readAll().split('\n');
        // value() gives an empty line when the file is shorter than expected, so a truncated one
        // fails here without reading past the end.
        QCOMPARE(lines.value(0), QByteArray("[Trash Info]"));
        QVERIFY(lines.value(1).startsWith("Path="));
        // Skips the five characters of "Path=". The rest is percent-encoded UTF-8 and has to be
        // decoded before it can be compared.
        QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(lines.value(1).mid(5))), originalPath);
        QVERIFY(lines.value(2).startsWith("DeletionDate="));
        // "DeletionDate=" is 13 characters long; what follows is local time without a zone, as the
        // comparison with the current time below assumes.
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(lines.value(2).mid(13)), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        QVERIFY(when.isValid());
        // Five minutes either way leave room for a slow machine, yet a time given in the wrong
        // zone would still fail.
        QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 300);
    }

    static void verifyError(const std::optional<FileError> &error, FileError::Operation operation,
                            int node, const QString &path)
    {
        // Comes first because the lines below look into the optional; on failure the macro returns
        // from here.
        QVERIFY(error);
        QCOMPARE(error->operation, operation);
        QCOMPARE(error->node, node);
        QCOMPARE(error->path, path);
        // The reason is not compared with a fixed text, since its wording comes from elsewhere; it
        // must be there and must reach the message shown to the user.
        QVERIFY(!error->reason.isEmpty());
        QVERIFY(error->describe().contains(error->reason));
    }

    // Lives as long as the test object and is shared by all tests, whereas the notebook and the
    // store below are replaced before each one.
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<NoteStore> m_store;
};

QTEST_GUILESS_MAIN(TestNoteStore)
#include "test_notestore.moc"
