/*
 * Runs the built program as a child process and compares its exit status, standard output, error
 * text and written files with what is expected, for text exports and charts. Each test gets its
 * result through runProgram, which takes the arguments and the folder to stand in, so a relative
 * output name lands in that folder. One fixture notebook, filled once before the tests, serves the
 * format and chart tests and is only read by them. The work folder is shared too and is not
 * emptied between rows, so each row writes under a name of its own.
 */
#include "fixturenotebook.h"
#include "terminalenvironment.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// A status of -1 means there was no normal end: a failed start, a crash or a timeout. Both texts
// are then empty, so tests check the status or expect some text.
struct Run {
    int status = -1;
    QByteArray out;
    QString err;
};

// The program without a display, as from a terminal or a script. `fileSizeLimit` (bytes)
// stands in for a full disk, which fails a write even for root.
Run runProgram(const QStringList &arguments, const QString &workingDirectory, long fileSizeLimit = -1)
{
    QProcess process;
    process.setProcessEnvironment(terminalEnvironment());
    process.setWorkingDirectory(workingDirectory);
    if (fileSizeLimit >= 0) {
        // The modifier runs in the child between fork and exec, so the limit never touches the
        // test itself. Past the limit SIGXFSZ would kill the program by default; ignoring it,
        // which survives exec, makes the write fail with an error the program can report. The
        // limit counts for files and not for pipes, so the error text still arrives.
        process.setChildProcessModifier([fileSizeLimit] {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(QStringLiteral(TALVORW_PROGRAM), arguments);
    Run run;
    // On a timeout the process is still running here; the QProcess destructor kills it and waits
    // on return.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// A file that cannot be opened reads as empty, so a comparison with bytes that are not empty also
// proves the file is there.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCliOutput : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_notebook;
    QTemporaryDir m_work; // where the user stands

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_notebook.isValid() && m_work.isValid());
        writeFixtureNotebook(QDir(m_notebook.path()));
    }

    // Standard output, or a file named relative to where the user stands (not to the notebook).
    void exportFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("toFile");
        for (const char *format : {"markdown", "html", "opml", "text"}) {
            QTest::addRow("%s to standard output", format) << QString::fromLatin1(format) << false;
            QTest::addRow("%s to a file", format) << QString::fromLatin1(format) << true;
        }
    }

    void exportFormats()
    {
        QFETCH(QString, format);
        QFETCH(bool, toFile);
        const QString name = QStringLiteral("out.") + format;
        QStringList arguments{QStringLiteral("--export"), format};
        if (toFile)
            arguments << QStringLiteral("--output") << name;
        const Run run = runProgram(arguments << m_notebook.path(), m_work.path());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        // Both ways are held to the same golden bytes, so a file and standard output may not
        // differ. As QString, a mismatch is printed as readable text.
        const QByteArray written = toFile ? readFile(QDir(m_work.path()).filePath(name)) : run.out;
        QCOMPARE(QString::fromUtf8(written), QString::fromUtf8(goldenBytes(format)));
        if (toFile)
            QVERIFY(run.out.isEmpty());
    }

    // A failed write says so and leaves the file that was there.
    void unwritableOutput_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::newRow("disk full halfway") << false;
        QTest::newRow("a directory in the way") << true;
    }

    void unwritableOutput()
    {
        QFETCH(bool, directory);
        const QString target = QDir(m_work.path()).filePath(directory ? QStringLiteral("dir.md") : QStringLiteral("old.md"));
        const QByteArray older("older export\n");
        if (directory)
            QVERIFY(QDir(m_work.path()).mkpath(target));
        else
            writeFixtureFile(target, older);
        // With a limit of 64 the first 64 bytes can still be written and the rest fails, so the
        // error comes in mid-file. The directory row needs no limit, since its target already
        // blocks the write.
        const Run run = runProgram({QStringLiteral("--export"), QStringLiteral("markdown"), QStringLiteral("--output"),
                                    target, m_notebook.path()},
                                   m_work.path(), directory ? -1 : 64);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.startsWith(QStringLiteral("talvorw: cannot write ") + target), qPrintable(run.err));
        if (directory)
            QVERIFY(QFileInfo(target).isDir());
        else
            QCOMPARE(readFile(target), older);
        // The filter finds names with something after the extension, such as old.md.Ab12, which a
        // temporary file beside the target would have. Hidden ones are listed too.
        QCOMPARE(QDir(m_work.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".md.")), QStringList());
    }

    // An unreadable note is an empty item, named in one warning; the export still succeeds.
    void unreadableNote()
    {
        QTemporaryDir notebook;
        writeFixtureFile(QDir(notebook.path()).filePath(QStringLiteral("1.txt")), "title\r\n");
        // A directory at a note's name cannot be read as a file even by root, whom permission bits
        // would not stop.
        QVERIFY(QDir(notebook.path()).mkdir(QStringLiteral("3.txt")));
        QVERIFY(QDir(notebook.path()).mkdir(QStringLiteral("4.txt")));
        const Run run = runProgram({QStringLiteral("--export"), QStringLiteral("text"), notebook.path()}, m_work.path());
        QCOMPARE(run.status, 0);
        // Note 2 has no file but keeps its place before 3; an empty item is its indentation.
        QCOMPARE(run.out, QByteArray("title\n  \n  \n  \n"));
        // Two unreadable notes share one line end, hence one warning line.
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("talvorw: warning: 2 note(s) could not be read")), qPrintable(run.err));
        QVERIFY(run.err.contains(QStringLiteral("note 3 (")) && run.err.contains(QStringLiteral("note 4 (")));
    }

    // Without a display, the chart is drawn with the fonts all the same.
    void chart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("pageSize"); // as pdfinfo gives it
        // Points are 1/72 inch: A3 across is 420 mm, 420 / 25.4 * 72 = 1190.6, shown as 1191.
        QTest::newRow("pdf") << "chart.pdf" << QStringList{} << "1191 x 842 pts (A3)";
        QTest::newRow("pdf on A4") << "chart-a4.pdf" << QStringList{"--paper", "a4"} << "842 x 595 pts (A4)";
        QTest::newRow("png") << "chart.png" << QStringList{} << QString();
    }

    void chart()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        QFETCH(QString, pageSize);
        const Run run = runProgram(QStringList{QStringLiteral("--chart"), QStringLiteral("1"), QStringLiteral("--output"), file}
                                       << options << m_notebook.path(),
                                   m_work.path());
        QCOMPARE(run.status, 0);
        // Libraries may print notes of their own about fonts or the platform; only lines naming
        // the program count as failures.
        QVERIFY2(!run.err.contains(QStringLiteral("talvorw")), qPrintable(run.err));
        const QString path = QDir(m_work.path()).filePath(file);
        if (file.endsWith(QLatin1String(".png"))) {
            // An image that is missing or cannot be decoded has width 0, so this catches that as
            // well.
            QVERIFY(QImage(path).width() >= 3000);
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils is not installed");
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(60000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        // Finding these strings shows that the page holds real text that can be extracted, not
        // just drawn shapes, with markup characters and Japanese intact.
        for (const char *expected : {"週間計画 & <案>", "空の段の下", "UTF-8 の", "* 星印 [括弧]", "大文字の拡張子"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));
        QProcess pdfinfo;
        pdfinfo.start(QStringLiteral("pdfinfo"), {path});
        QVERIFY(pdfinfo.waitForFinished(60000));
        const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
        QVERIFY2(info.contains(QStringLiteral("Page size:       ") + pageSize), qPrintable(info));
    }
};

QTEST_GUILESS_MAIN(TestCliOutput)
#include "test_cli_output.moc"
