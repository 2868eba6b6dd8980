#include <notestore.h>
#include <privatefolders.h>
#include <textfile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <plainfiles.h>
#include <QtTest>

#include <memory>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace talvorw;
using plainfiles::modeOf;
using plainfiles::readFile;
using plainfiles::writeFile;

// A note is a regular file: the store reads and writes nothing through a symbolic link and
// waits on nothing that stands at a note's name. And what it writes gets the mode it must.
class TestRegularFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ::umask(022);
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_store = std::make_unique<NoteStore>(m_dir->path());
    }

    // Whatever the link points to, nothing is written through it and it stays a link;
    // the note reads as the refusal.
    void linkInPlaceOfANote_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("targetBytes"); // empty: no file there
        QTest::newRow("file outside the notebook") << QStringLiteral("victim.txt") << QByteArray("precious\n");
        QTest::newRow("missing file") << QStringLiteral("missing.txt") << QByteArray();
        QTest::newRow("other note") << QStringLiteral("3.txt") << QByteArray("three\r\n");
    }
    void linkInPlaceOfANote()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, targetBytes);
        const QString targetPath = target == QLatin1String("3.txt") ? path(target) : m_home.filePath(target);
        if (!targetBytes.isEmpty())
            QVERIFY(writeFile(targetPath, targetBytes));
        QVERIFY(QFile::link(targetPath, path(QStringLiteral("5.txt"))));

        QVERIFY(m_store->exists(5));
        const NoteRead read = m_store->readNote(5);
        QVERIFY(read.found);
        QVERIFY(read.error);
        QCOMPARE(read.error->refusal, FileError::Refusal::SymbolicLink);
        QVERIFY(read.error->describe().contains(QStringLiteral("シンボリックリンク")));
        QVERIFY(read.text.isEmpty());

        for (const QString &text : {QStringLiteral("overwritten"), QString()}) {
            const NoteSave save = m_store->saveNote(5, text);
            QVERIFY(save.error);
            QCOMPARE(save.error->refusal, FileError::Refusal::SymbolicLink);
            QCOMPARE(save.error->path, path(QStringLiteral("5.txt")));
        }
        QVERIFY(writeFileAtomically(path(QStringLiteral("5.txt")), "x", 5, Durability::Deferred));
        QVERIFY(QFileInfo(path(QStringLiteral("5.txt"))).isSymLink());
        if (targetBytes.isEmpty())
            QVERIFY(!QFileInfo::exists(targetPath));
        else
            QCOMPARE(readFile(targetPath), targetBytes);
    }

    // A FIFO, a socket or a device at a note's name is told at once, never waited on
    // (a blocking open of a FIFO would wait for a writer forever), and left where it is.
    void specialFileInPlaceOfANote_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("socket") << QStringLiteral("socket");
        QTest::newRow("device") << QStringLiteral("device");
    }
    void specialFileInPlaceOfANote()
    {
        QFETCH(QString, kind);
        const QString note = path(QStringLiteral("13.txt"));
        const QByteArray name = QFile::encodeName(note);
        int socketFd = -1;
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        } else if (kind == QLatin1String("socket")) {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(name.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            QCOMPARE(::bind(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        } else {
            if (::mknod(name.constData(), S_IFCHR | 0644, makedev(1, 3)) != 0) // /dev/null's numbers
                QSKIP("making a device node needs root");
        }
        const NoteRead read = m_store->readNote(13);
        QVERIFY(read.error);
        QCOMPARE(read.error->refusal, FileError::Refusal::NotRegularFile);
        QVERIFY(!m_store->currentBytes(13));
        QCOMPARE(readTextFile(note).error->refusal, FileError::Refusal::NotRegularFile);
        const NoteSave save = m_store->saveNote(13, QStringLiteral("text"));
        QVERIFY(save.error);
        QCOMPARE(save.error->refusal, FileError::Refusal::NotRegularFile);
        QVERIFY(m_store->saveNote(13, QString()).error);
        struct stat status;
        QCOMPARE(::lstat(name.constData(), &status), 0);
        QVERIFY(!S_ISREG(status.st_mode));
        if (socketFd >= 0)
            ::close(socketFd);
    }

    // A replaced file keeps its mode; a private one is the owner's alone whatever it was.
    void replacedFileMode_data()
    {
        QTest::addColumn<unsigned>("before"); // 0: no file yet
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<unsigned>("after");
        QTest::newRow("new note") << 0u << false << 0644u;
        QTest::newRow("note of mode 0600") << 0600u << false << 0600u;
        QTest::newRow("note of mode 0664") << 0664u << false << 0664u;
        QTest::newRow("new private file") << 0u << true << 0600u;
        QTest::newRow("private file made open before") << 0644u << true << 0600u;
    }
    void replacedFileMode()
    {
        QFETCH(unsigned, before);
        QFETCH(bool, isPrivate);
        QFETCH(unsigned, after);
        const QString file = path(QStringLiteral("5.txt"));
        if (before != 0) {
            QVERIFY(writeFile(file, "old"));
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), before), 0);
        }
        for (Durability durability : {Durability::Synced, Durability::Deferred}) {
            QVERIFY(!writeFileAtomically(file, "new", 5, durability,
                                         isPrivate ? FileAccess::Private : FileAccess::Shared));
            QCOMPARE(modeOf(file), after);
            QCOMPARE(readFile(file), QByteArray("new"));
        }
    }

    // A conflict copy is as private as the note it comes from.
    void conflictCopyTakesTheModeOfItsNote()
    {
        QVERIFY(writeFile(path(QStringLiteral("5.txt")), "mine\r\n"));
        QCOMPARE(::chmod(QFile::encodeName(path(QStringLiteral("5.txt"))).constData(), 0600), 0);
        const ConflictCopy copy = m_store->keepConflictCopy(5, "theirs\r\n", QDateTime::currentDateTime());
        QVERIFY(!copy.error);
        QCOMPARE(modeOf(path(copy.fileName)), 0600u);
        QCOMPARE(readFile(path(copy.fileName)), QByteArray("theirs\r\n"));
    }

    // Folders of ours are made 0700 from the top down, and an open one is tightened; a file
    // in the way is named.
    void privateFolders()
    {
        const QString deep = m_dir->filePath(QStringLiteral("a/b/c"));
        QCOMPARE(makePrivateFolder(deep), 0);
        for (const QString &folder : {m_dir->filePath(QStringLiteral("a")), m_dir->filePath(QStringLiteral("a/b")), deep})
            QCOMPARE(modeOf(folder), 0700u);
        QCOMPARE(::chmod(QFile::encodeName(deep).constData(), 0755), 0);
        QCOMPARE(makePrivateFolder(deep), 0);
        QCOMPARE(modeOf(deep), 0700u);

        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("file")), "x"));
        QCOMPARE(makePrivateFolder(m_dir->filePath(QStringLiteral("file/sub"))), ENOTDIR);
        QCOMPARE(blockingPartOf(m_dir->filePath(QStringLiteral("file/sub"))), m_dir->filePath(QStringLiteral("file")));
    }

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }


    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<NoteStore> m_store;
};

QTEST_GUILESS_MAIN(TestRegularFiles)
#include "test_regularfiles.moc"

