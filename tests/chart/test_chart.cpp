/*
 * Writes small notebooks to a temporary folder, turns them into a chart as PDF, PNG or print job,
 * and inspects the result from outside: the PDFs with the poppler tools, the image by its pixels.
 * In the numbered notebooks a note's text names its own number, so the text found in a region
 * tells which notes were drawn there. The regions come from chartGeometry, applied to the size of
 * the finished page or image, so drawing and layout are checked against each other.
 */
#include <chartcontent.h>
#include <chartoutput.h>
#include <chartpainter.h>
#include <notestore.h>
#include <pageprinter.h>

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw;

namespace {

const ChartColours kColours{QColor(224, 224, 224), QColor(224, 224, 224), QColor(255, 255, 128), QColor(255, 255, 0)};

// Gives the tool's standard output, or nothing when it cannot start, runs over 60 seconds, crashes
// or exits with anything but 0. A tool that succeeds without output gives an empty string, which
// is not the same as nothing.
std::optional<QString> runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The line end is added here, so the byte count to expect is the text's plus 2. A short write ends
// the whole run, since a test on a half-written notebook would mean little.
void writeNote(const QDir &dir, int id, const QByteArray &text)
{
    QFile file(dir.filePath(QString::number(id) + QLatin1String(".txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text + "\r\n") != text.size() + 2)
        qFatal("cannot write note %d", id);
}

// Note n holds "n<id>"; the notes below `skippedChild` have none, so its block is an empty grid.
void writeNumberedNotebook(const QDir &dir, int center, int skippedChild)
{
    // Center 1 has the children 2 to 12, and theirs are 13 to 133: 1 + 11 + 121 = 133 notes.
    // Passing 0 as the skipped child skips none, since no child has that number.
    writeNote(dir, center, "n" + QByteArray::number(center));
    const int first = NoteStore::firstChild(center);
    for (int child = first; child <= first + 10; ++child) {
        if (child == skippedChild)
            continue;
        writeNote(dir, child, "n" + QByteArray::number(child));
        const int grandchild = NoteStore::firstChild(child);
        for (int id = grandchild; id <= grandchild + 10; ++id)
            writeNote(dir, id, "n" + QByteArray::number(id));
    }
}

QSet<QString> tokens(const QString &text)
{
    QSet<QString> found;
    // The word boundaries keep n1 from being found inside n13. A set is enough, as a child stands
    // in two blocks, its own and the center's.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("\\bn\\d+\\b")).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured();
    return found;
}

class RefusingPrinter : public PrinterTarget {
public:
    // Acts as a system without a printer: it gives no printer but a reason, which printChart has
    // to pass on word for word.
    std::unique_ptr<QPrinter> open(QString *whyNot) override
    {
        *whyNot = QStringLiteral("既定のプリンタが見つかりません。印刷できませんでした。");
        return nullptr;
    }
};

} // namespace

class TestChart : public QObject {
    Q_OBJECT
private:
    bool m_havePoppler = false;

    void requirePoppler()
    {
        if (!m_havePoppler)
            QSKIP("poppler-utils (pdftotext, pdfinfo, pdffonts) is not installed");
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_havePoppler = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty();
    }

    void levels_data()
    {
        // The rows sit on the edges of each level: 1, then 2 to 12, then 13 to 133. 134 is the
        // first note past them and gets 0, like the number 0 itself.
        QTest::addColumn<int>("note");
        QTest::addColumn<int>("level");
        QTest::newRow("root") << 1 << 1;
        QTest::newRow("level 2 first") << 2 << 2;
        QTest::newRow("level 2 last") << 12 << 2;
        QTest::newRow("level 3 first") << 13 << 3;
        QTest::newRow("level 3 last") << 133 << 3;
        QTest::newRow("level 4 has no grandchildren") << 134 << 0;
        QTest::newRow("none") << 0 << 0;
    }

    void levels()
    {
        QFETCH(int, note);
        QFETCH(int, level);
        QCOMPARE(chartLevel(note), level);
    }

    // Each block holds its own cells' texts and nothing of another block, on either paper;
    // the text is real text in an embedded Japanese font, on a landscape sheet.
    void pdfBlocks_data()
    {
        // The sizes are written the way pdfinfo prints them, in points: an A3 sheet on its side is
        // 420 mm wide, which is 1191 points, and an A4 sheet is 297 mm or 842 points.
        QTest::addColumn<int>("center");
        QTest::addColumn<ChartPaper>("paper");
        QTest::addColumn<QString>("pageSize");
        QTest::newRow("level 1, A3") << 1 << ChartPaper::A3 << "1191 x 842 pts (A3)";
        QTest::newRow("level 1, A4") << 1 << ChartPaper::A4 << "842 x 595 pts (A4)";
        QTest::newRow("level 2, A3") << 2 << ChartPaper::A3 << "1191 x 842 pts (A3)";
        QTest::newRow("level 3, A4") << 133 << ChartPaper::A4 << "842 x 595 pts (A4)";
    }

    void pdfBlocks()
    {
        QFETCH(int, center);
        QFETCH(ChartPaper, paper);
        QFETCH(QString, pageSize);
        requirePoppler();
        QTemporaryDir dir;
        const int first = NoteStore::firstChild(center);
        // For center 1 the children start at 2, so 6 is left out and block 5 has to come out
        // empty.
        const int skipped = first + 4; // the child in the place of Text6
        writeNumberedNotebook(QDir(dir.path()), center, skipped);
        const ChartContent chart = readChart(NoteStore(dir.path()), center);
        QVERIFY(chart.unreadable.isEmpty());
        const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
        QVERIFY(!writeChartPdf(chart, kColours, paper, pdf));

        const std::optional<QString> info = runTool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info);
        QVERIFY2(info->contains(QStringLiteral("Page size:       ") + pageSize), qPrintable(*info));
        QVERIFY2(info->contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(*info));
        const std::optional<QString> fonts = runTool(QStringLiteral("pdffonts"), {pdf});
        QVERIFY(fonts);
        // The column after name, type and encoding tells whether the font is embedded. The pattern
        // is open in front of the name, because a subset font carries a prefix there.
        QVERIFY2(fonts->contains(QRegularExpression(QStringLiteral("IPAGothic\\S*\\s+CID TrueType\\s+\\S+\\s+yes"))),
                 qPrintable(*fonts));

        // Splitting "1191 x 842 pts (A3)" at blanks gives 1191 at index 0 and 842 at index 2, so
        // the geometry is laid out in points over the whole page.
        const QStringList size = pageSize.split(QLatin1Char(' '));
        const ChartGeometry geometry = chartGeometry(QRectF(0, 0, size.at(0).toDouble(), size.at(2).toDouble()));
        // Block 0 belongs to the center and block b to the child first + b - 1; with center 1,
        // block 11 is note 12's.
        for (int b = 0; b < kChartCells; ++b) {
            const int blockCenter = b == 0 ? center : first + b - 1;
            QSet<QString> expected;
            const int firstBelow = NoteStore::firstChild(blockCenter);
            for (int id : {blockCenter, firstBelow, firstBelow + 1, firstBelow + 2, firstBelow + 3, firstBelow + 4,
                           firstBelow + 5, firstBelow + 6, firstBelow + 7, firstBelow + 8, firstBelow + 9, firstBelow + 10})
                if (NoteStore(dir.path()).exists(id))
                    expected << QStringLiteral("n%1").arg(id);
            // The expected set comes from the files on disk, so this guards the expectation
            // itself: only the skipped child's block may be empty, and an empty set elsewhere
            // would let missing text pass.
            QCOMPARE(expected.isEmpty(), blockCenter == skipped);
            const QRect block = geometry.blocks[size_t(b)].toRect();
            // At 72 dots per inch a pixel is a point, so the block's rectangle can be passed as it
            // is to crop the page.
            const std::optional<QString> text = runTool(
                QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-r"),
                 QStringLiteral("72"), QStringLiteral("-x"), QString::number(block.x()), QStringLiteral("-y"),
                 QString::number(block.y()), QStringLiteral("-W"), QString::number(block.width()),
                 QStringLiteral("-H"), QString::number(block.height()), pdf, QStringLiteral("-")});
            QVERIFY(text);
            QCOMPARE(tokens(*text), expected);
        }
    }

    // Text too long for its cell ends in "…", and no text gets smaller than 6 pt.
    void longTextShortened()
    {
        requirePoppler();
        QTemporaryDir dir;
        const QDir notebook(dir.path());
        writeNote(notebook, 1, QStringLiteral("題名").toUtf8());
        // Sixty times 7 characters make 420, and the two hundred words of note 13 make 1000, so
        // both Japanese and Latin text have to be cut.
        writeNote(notebook, 2, QStringLiteral("長い説明の文 ").repeated(60).toUtf8());
        writeNote(notebook, 13, QByteArray("word ").repeated(200));
        const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
        QVERIFY(!writeChartPdf(readChart(NoteStore(dir.path()), 1), kColours, ChartPaper::A4, pdf));

        const std::optional<QString> text =
            runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        QVERIFY(text);
        QVERIFY2(text->count(QChar(0x2026)) >= 3, qPrintable(*text)); // note 2 in two blocks, note 13 once

        const std::optional<QString> boxes = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        QVERIFY(boxes);
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\"")).globalMatch(*boxes);
        int words = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const double height = m.captured(2).toDouble() - m.captured(1).toDouble();
            QVERIFY2(height >= 5.9, qPrintable(QStringLiteral("a word %1 pt high").arg(height)));
            ++words;
        }
        // Without this the height check would pass on a page where no word was found.
        QVERIFY(words > 10);
    }

    // The PNG is a wall-sized image, the centers in their level's colour.
    void pngImage()
    {
        QTemporaryDir dir;
        writeNumberedNotebook(QDir(dir.path()), 1, 0);
        const ChartContent chart = readChart(NoteStore(dir.path()), 1);
        const QString png = dir.filePath(QStringLiteral("chart.png"));
        QVERIFY(!writeChartPng(chart, kColours, png));
        const QImage image(png);
        QCOMPARE(image.size(), QSize(3307, 2339));

        const ChartGeometry geometry = chartGeometry(QRectF(image.rect()));
        // Bottom right of a center cell: below its text.
        const auto colourNear = [&](int block) {
            // The sample lies six pixels in from the corner, which keeps it inside the image even
            // for a cell at its edge.
            const QRectF cell = geometry.cells[size_t(block)][0];
            return image.pixelColor((cell.bottomRight() - QPointF(6, 6)).toPoint());
        };
        QCOMPARE(colourNear(0), kColours.middleCenter);
        for (int b = 1; b < kChartCells; ++b)
            QCOMPARE(colourNear(b), kColours.outerCenter);
        const QRectF child = geometry.cells[1][1];
        QCOMPARE(image.pixelColor((child.bottomRight() - QPointF(6, 6)).toPoint()), QColor(Qt::white));
    }

    void printed()
    {
        requirePoppler();
        QTemporaryDir dir;
        writeNumberedNotebook(QDir(dir.path()), 1, 0);
        const ChartContent chart = readChart(NoteStore(dir.path()), 1);
        const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
        PdfPrinterTarget target(pdf);
        QCOMPARE(printChart(chart, kColours, target), std::nullopt);
        const std::optional<QString> text =
            runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        QVERIFY(text);
        // Children are drawn in two blocks but counted once, so the set holds 133 numbers.
        QCOMPARE(tokens(*text).size(), 1 + 11 + 121);

        RefusingPrinter none;
        QCOMPARE(printChart(chart, kColours, none),
                 std::optional<QString>(QStringLiteral("既定のプリンタが見つかりません。印刷できませんでした。")));
    }

    // A file that cannot be written is reported, and what stood there is left alone.
    void unwritable_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::newRow("pdf") << true;
        QTest::newRow("png") << false;
    }

    void unwritable()
    {
        QFETCH(bool, pdf);
        QTemporaryDir dir;
        const QString target = dir.filePath(pdf ? QStringLiteral("chart.pdf") : QStringLiteral("chart.png"));
        // A folder under the target's own name blocks the file even for a user whom file
        // permissions would not stop.
        QVERIFY(QDir(dir.path()).mkdir(QFileInfo(target).fileName()));
        const ChartContent chart = readChart(NoteStore(dir.path()), 1);
        const std::optional<FileError> error =
            pdf ? writeChartPdf(chart, kColours, ChartPaper::A3, target) : writeChartPng(chart, kColours, target);
        QVERIFY(error);
        QCOMPARE(error->path, target);
        QVERIFY(QFileInfo(target).isDir());
    }
};

QTEST_MAIN(TestChart)
#include "test_chart.moc"
