#include "programrun.h"

#include <notebookinstance.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace talvorw;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QByteArray kPlan = "旅行\n  持ち物\n  予約\n";

// A file named by the bytes `name` in `directory`, whatever they are.
void writeFileNamed(const QString &directory, const QByteArray &name, const QByteArray &bytes)
{
    const QByteArray path = QFile::encodeName(directory) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// The program run on `arguments` with the bytes `file` in place of "@FILE@": the shell
// hands the bytes on as they are, where a QString would have to be text.
Run runProgramOnFile(const QStringList &arguments, const QByteArray &file, const QString &workingDirectory)
{
    QByteArray escaped;
    for (const char byte : file)
        escaped += "\\0" + QByteArray::number(uchar(byte), 8).rightJustified(3, '0');
    // $(...) would drop a line end at the name's end: a last letter keeps it, and goes.
    const QString script = QStringLiteral(
        "f=$(printf '%bx' \"$1\"); f=${f%x}; shift; program=$1; shift; "
        "for a do shift; if [ \"$a\" = @FILE@ ]; then set -- \"$@\" \"$f\"; else set -- \"$@\" \"$a\"; fi; done; "
        "exec \"$program\" \"$@\"");
    return runProgram(QStringList{QStringLiteral("-c"), script, QStringLiteral("sh"), QString::fromLatin1(escaped),
                                  QStringLiteral(TALVORW_PROGRAM)}
                          + arguments,
                      workingDirectory, QStringLiteral("/bin/sh"));
}

} // namespace

class TestCliImport : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_work; // where the user stands, with plan.txt

private Q_SLOTS:
    void initTestCase()
    {
        writeFile(m_work.filePath(QStringLiteral("plan.txt")), kPlan);
        QVERIFY(QDir(m_work.path()).mkdir(QStringLiteral("full")));
        writeFile(m_work.filePath(QStringLiteral("full/1.txt")), "title\r\n");
    }

    // Bad requests end with status 2 and say why; nothing is written.
    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown format") << QStringList{"--import", "docx", "plan.txt", "--into", "2", "full"}
                                        << "unknown import format \"docx\"; use one of: markdown, html, opml, text";
        QTest::newRow("no file") << QStringList{"--import", "text", "--into", "2"}
                                 << "--import needs the FILE to read, then at most one notebook directory";
        QTest::newRow("no place") << QStringList{"--import", "text", "plan.txt", "full"}
                                  << "--import needs --into NOTE, the empty place to fill";
        QTest::newRow("place not a number") << QStringList{"--import", "text", "plan.txt", "--into", "two", "full"}
                                            << "--into needs a note number, not \"two\"";
        QTest::newRow("into alone") << QStringList{"--into", "2", "full"} << "--into and --dry-run go with --import";
        QTest::newRow("place taken") << QStringList{"--import", "text", "plan.txt", "--into", "1", "full"}
                                     << "note 1 has a file; import into an empty place";
        QTest::newRow("no such note") << QStringList{"--import", "text", "plan.txt", "--into", "16106", "full"}
                                      << "there is no note 16106: notes are 1..16105";
        QTest::newRow("missing file") << QStringList{"--import", "opml", "none.opml", "--into", "2", "full"}
                                      << "none.opml: No such file or directory";
        QTest::newRow("not the format") << QStringList{"--import", "opml", "plan.txt", "--into", "2", "full"}
                                        << "plan.txt: line 1: ";
        QTest::newRow("no directory") << QStringList{"--import", "text", "plan.txt", "--into", "2", "nowhere"}
                                      << "nowhere: no such directory";
    }

    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = runProgram(arguments, m_work.path());
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFile::exists(m_work.filePath(QStringLiteral("full/2.txt"))));
    }

    // --dry-run prints the preview and writes nothing; without it, the notes are written
    // and the same lines printed.
    void dryRunThenImport()
    {
        QTemporaryDir notebook;
        const QStringList arguments{"--import", "text", "plan.txt", "--into", "5", notebook.path()};
        const QString preview = "plan.txt: 3 item(s) into note 5\nnotes written: 3 (5 .. 47)\nitems folded: 0\n"
                                "    5  旅行\n   46    持ち物\n   47    予約\n";
        const Run dry = runProgram(arguments + QStringList{"--dry-run"}, m_work.path());
        QCOMPARE(dry.status, 0);
        QCOMPARE(dry.out, preview);
        QVERIFY(QDir(notebook.path()).isEmpty());

        const Run run = runProgram(arguments, m_work.path());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, preview);
        QCOMPARE(QDir(notebook.path()).entryList(QDir::Files), (QStringList{"46.txt", "47.txt", "5.txt"}));
        QFile five(QDir(notebook.path()).filePath(QStringLiteral("5.txt")));
        QVERIFY(five.open(QIODevice::ReadOnly));
        QCOMPARE(five.readAll(), QByteArray("\x97\xb7\x8d\x73\r\n"));
    }

    // The preview shows the tree to be written, what was folded and how deep, and names
    // what the file holds that no note keeps.
    void dryRunPreview_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("preview");
        QTest::newRow("feed list")
            << "opml"
            << QByteArray("<opml><head><title>Feeds</title></head><body><outline text=\"a\" type=\"rss\" "
                          "xmlUrl=\"https://a/\"/><outline text=\"b\" type=\"rss\"/></body></opml>")
            << "plan: 2 item(s) into note 2\nnotes written: 3 (2 .. 14)\nitems folded: 0\nnot kept: type= (2)\n"
               "    2  Feeds\n   13    a\n   14    b\n";
        QByteArray deep = "a\n";
        for (int level = 1; level <= 30; ++level)
            deep += QByteArray(level, '\t') + "n" + QByteArray::number(level) + '\n';
        QTest::newRow("deep text")
            << "text" << deep
            << "plan: 31 item(s) into note 2\nnotes written: 4 (2 .. 1465)\nitems folded: 27 (27 into note 1465)\n"
               "items folded more than 16 levels below their note: 11, indented as 16 levels\n"
               "    2  a\n   13    n1\n  134      n2\n 1465        n3  (+27 folded)\n";
    }

    void dryRunPreview()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, file);
        QFETCH(QString, preview);
        QTemporaryDir notebook;
        writeFile(m_work.filePath(QStringLiteral("plan")), file);
        const Run dry = runProgram({"--import", format, "plan", "--into", "2", "--dry-run", notebook.path()}, m_work.path());
        QCOMPARE(dry.err, QString());
        QCOMPARE(dry.out, preview);
    }

    // What the export writes, the import reads back at the same places with the same text,
    // through the program: notes of several lines, blanks at a line's start, control
    // characters, which HTML and XML cannot hold as they are (there the page must stay
    // well-formed as xmllint reads it, and OPML keeps their pictures).
    void exportThenImport_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("xmllint");
        QTest::addColumn<QByteArray>("controlNote");
        const QByteArray controls = "a\x01" "b\x0c" "c\r\n";
        QTest::newRow("text") << "text" << QStringList() << controls;
        QTest::newRow("markdown") << "markdown" << QStringList() << controls;
        QTest::newRow("html") << "html" << QStringList{"--html"} << controls;
        QTest::newRow("opml") << "opml" << QStringList{"--nonet"} << QByteArray("a\u2401b\u240cc\r\n");
    }

    void exportThenImport()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, xmllint);
        QFETCH(QByteArray, controlNote);
        const QMap<int, QByteArray> notes{
            {1, "plan\r\nsecond line\r\n\r\n  indented\r\n"},
            {2, "a\x01" "b\x0c" "c\r\n"},
            {3, "  starts with blanks\r\n| pipe\r\n|\r\n"},
            {4, "\\| backslash, pipe\r\n"},
            {13, "child\r\n- dash\r\n"},
            {134, "grandchild\r\n"},
        };
        QTemporaryDir source;
        QTemporaryDir target;
        for (auto note = notes.cbegin(); note != notes.cend(); ++note)
            writeFile(QDir(source.path()).filePath(QStringLiteral("%1.txt").arg(note.key())), note.value());
        const QString file = QDir(source.path()).filePath(QStringLiteral("plan.") + format);
        const Run exported = runProgram({"--export", format, "--output", file, source.path()}, m_work.path());
        QVERIFY2(exported.status == 0, qPrintable(exported.err));
        if (!xmllint.isEmpty()) {
            QProcess lint;
            lint.start(QStringLiteral("xmllint"), xmllint << QStringLiteral("--noout") << file);
            QVERIFY2(lint.waitForFinished(60000), "xmllint (Debian libxml2-utils) did not run");
            QCOMPARE(QString::fromUtf8(lint.readAllStandardError()), QString());
            QCOMPARE(lint.exitCode(), 0);
        }
        const Run imported = runProgram({"--import", format, file, "--into", "1", target.path()}, m_work.path());
        QVERIFY2(imported.status == 0, qPrintable(imported.err));
        QMap<int, QByteArray> expected = notes;
        expected[2] = controlNote;
        for (auto note = expected.cbegin(); note != expected.cend(); ++note) {
            QFile read(QDir(target.path()).filePath(QStringLiteral("%1.txt").arg(note.key())));
            QVERIFY2(read.open(QIODevice::ReadOnly), qPrintable(read.fileName()));
            QCOMPARE(read.readAll(), note.value());
        }
        QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), expected.size());
    }

    // With the notebook open in a program, the command is handed to it and it writes.
    void handedToTheRunningProgram()
    {
        QTemporaryDir notebook;
        NotebookInstance running(notebook.path());
        QCOMPARE(running.claim(), NotebookInstance::Claim::Owner);
        QByteArray received;
        running.setCommandHandler([&received](const QByteArray &command) {
            received = command;
            return QByteArray("ok");
        });
        const Run run = runProgram({"--import", "text", "plan.txt", "--into", "5", notebook.path()}, m_work.path());
        QCOMPARE(run.status, 0);
        QCOMPARE(received, "import\ttext\t5\t" + m_work.filePath(QStringLiteral("plan.txt")).toUtf8());
        QVERIFY(QDir(notebook.path()).isEmpty()); // the running program writes, not the command

        running.setCommandHandler([](const QByteArray &) { return QByteArray("refused busy saving"); });
        const Run refused = runProgram({"--import", "text", "plan.txt", "--into", "5", notebook.path()}, m_work.path());
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("talvorw: busy saving")), qPrintable(refused.err));
    }

    // The real program has the notebook open; the command line hands the import over, and
    // the file named is the one imported, whatever bytes its name holds. A name that is no
    // text is refused: decoded, it would name another file.
    void oddNamesReachTheRunningProgram_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("decoy"); // the file a name taken wrongly would name
        QTest::addColumn<int>("status");
        // "@" is as many letters as put the line end at the end of the request's first
        // 64 bytes: a reader that took a read ending in a line end for the whole request
        // would stop there.
        QTest::newRow("line end inside") << QByteArray("@plan\nb.txt") << QByteArray("@plan") << 0;
        QTest::newRow("line end at the end") << QByteArray("plan.txt\n") << QByteArray("plan.txt") << 0;
        QTest::newRow("tabs") << QByteArray("a\tb\t.txt") << QByteArray("a") << 0;
        QTest::newRow("bytes that are no UTF-8") << QByteArray("\xff.txt") << QByteArray("\xef\xbf\xbd.txt") << 2;
    }
    void oddNamesReachTheRunningProgram()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, decoy);
        QFETCH(int, status);
        QTemporaryDir work;
        const QByteArray requestStart = "import\ttext\t5\t" + QFile::encodeName(work.path()) + '/';
        const QByteArray padding(qMax<qsizetype>(0, 63 - requestStart.size() - name.indexOf('\n') + 1), 'p');
        name.replace('@', padding);
        decoy.replace('@', padding);
        writeFileNamed(work.path(), name, "right\n");
        writeFileNamed(work.path(), decoy, "decoy\n");
        // Names that are no text are beyond QTemporaryDir: they go by their bytes.
        const auto removeFiles = qScopeGuard([&work, &name, &decoy] {
            for (const QByteArray &each : {name, decoy})
                ::unlink((QFile::encodeName(work.path()) + '/' + each).constData());
        });
        QTemporaryDir notebook;
        QProcess running;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        running.setProcessEnvironment(environment);
        running.start(QStringLiteral(TALVORW_PROGRAM), {notebook.path()});
        QVERIFY(running.waitForStarted());
        const auto stop = qScopeGuard([&running] {
            running.kill();
            running.waitForFinished();
        });
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT(NotebookInstance::sendCommand(notebook.path(), "hello", &answer)
                                     == NotebookInstance::Delivery::Answered,
                                 30000);

        const Run run = runProgramOnFile({"--import", "text", "--into", "5", "@FILE@", notebook.path()}, name, work.path());
        QVERIFY2(run.status == status, qPrintable(run.err));
        QFile five(QDir(notebook.path()).filePath(QStringLiteral("5.txt")));
        if (status != 0) {
            QVERIFY2(run.err.contains(QStringLiteral("is not text in this system's encoding")), qPrintable(run.err));
            QVERIFY(!five.exists());
            return;
        }
        QVERIFY(five.open(QIODevice::ReadOnly));
        QCOMPARE(five.readAll(), QByteArray("right\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestCliImport)
#include "test_cli_import.moc"
