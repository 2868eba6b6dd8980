/*
 * Checks what a page of twelve cells becomes when it is exported to print.txt or printed, along
 * with the confirmation sentences for those commands and the ways they can fail. Rows come from
 * the _data slots, which Qt Test runs before the slot of the same name and which feed it through
 * QFETCH. Pages built by makePage and pageIds go into a fresh temporary directory and are read
 * back as raw bytes or, for PDFs, through poppler's command-line tools. The only state shared
 * between slots is the poppler check from initTestCase: without the tools, printText and
 * printImage are skipped.
 */
#include <outputmessages.h>
#include <pageexport.h>
#include <pageprinter.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <filesizelimit.h>

// Lets a PageContent travel through QVariant, which is how addColumn and QFETCH carry it. The
// macro has to stand at global scope, ahead of the first use as a column type.
Q_DECLARE_METATYPE(talvorw::PageContent)

using namespace talvorw;

namespace {

// Both lists may be shorter than twelve: value() gives 0 or a null string past the end. The rows
// rely on this, so {} makes a page of empty cells and a single text fills cell 0 only.
PageContent makePage(int level, const QList<int> &ids, const QStringList &texts)
{
    PageContent page;
    page.level = level;
    for (int k = 0; k < 12; ++k) {
        page.ids[k] = ids.value(k);
        page.texts[k] = texts.value(k);
    }
    return page;
}

// h1..h12 of a page: the center (0 on the lower pages) and eleven children from `firstChild`.
QList<int> pageIds(int center, int firstChild)
{
    // pageIds(0, 13) gives 0, 13, 14 and so on up to 23, twelve ids in cell order.
    QList<int> ids{center};
    for (int k = 0; k < 11; ++k)
        ids << firstChild + k;
    return ids;
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same
// here. Callers compare with non-empty bytes, which tells the two apart.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs a poppler tool; nullopt when it did not finish cleanly.
std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments)
{
    // A tool that cannot start, takes over 60 seconds, crashes or exits non-zero gives nullopt.
    // Only standard output is returned; warnings on standard error stay out of the text that is
    // parsed.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Returns -1 when pdfinfo fails or prints no page count, a value that matches neither "exactly 1"
// nor "more than 1" in the tests.
int pdfPageCount(const QString &pdf)
{
    const std::optional<QByteArray> info = runTool(QStringLiteral("pdfinfo"), {pdf});
    if (!info)
        return -1;
    // MultilineOption lets ^ match at the start of a line inside the output, since the Pages:
    // entry comes after other entries.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(*info));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The non-blank lines pdftotext finds, trimmed; blank lines depend on its layout guesses.
QStringList pdfTextLines(const QString &pdf)
{
    const std::optional<QByteArray> text =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                              QStringLiteral("-")});
    // A failed run yields a marker line rather than an empty list. The "all cells empty" row
    // expects an empty list and would otherwise pass without any text having been read.
    QStringList lines;
    if (!text)
        return {QStringLiteral("<pdftotext failed>")};
    // pdftotext puts a form feed at page ends, so splitting there as well as at line feeds keeps
    // lines of neighbouring pages apart.
    for (const QString &line : QString::fromUtf8(*text).split(QRegularExpression(QStringLiteral("[\n\f]")))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

// Two coloured quarters on white, top left and bottom right. RGB32 has no alpha channel, which
// matters to printImage: pdfimages lists a transparency mask as a row of its own, and that test
// expects exactly one row.
QImage sampleImage(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), QColor(0, 255, 255));
    painter.fillRect(QRect(QPoint(size.width() / 2, size.height() / 2), size / 2), Qt::darkBlue);
    return image;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. QVERIFY and QCOMPARE return from
// the function they stand in, so they are used in the slots themselves, while the helpers above
// report failure through their return values. A slot that writes files makes its own
// QTemporaryDir, so it can also be run alone by name.
class TestOutput : public QObject {
    Q_OBJECT
private:
    bool m_havePoppler = false;

private Q_SLOTS:
    // Runs once before the other slots. One missing tool is enough to clear the flag, as
    // printImage needs both pdfinfo and pdfimages and printText needs pdfinfo and pdftotext.
    void initTestCase()
    {
        m_havePoppler = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty();
    }

    // The expected sentences are spelled out in full instead of being assembled from the level, so
    // a change in wording shows up. The digit is full-width: level 3 must appear as ３, not 3.
    void confirmationTexts_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("textPrint");
        QTest::addColumn<QString>("textExport");
        QTest::addColumn<QString>("screenPrint");
        QTest::newRow("1") << 1 << QStringLiteral("第１面の全部のテキストを印刷します。")
                           << QStringLiteral("第１面の全テキストをprint.txtに出力します。")
                           << QStringLiteral("第１面の画面の状態をそのまま印刷します。");
        QTest::newRow("2") << 2 << QStringLiteral("第２面の全部のテキストを印刷します。")
                           << QStringLiteral("第２面の全テキストをprint.txtに出力します。")
                           << QStringLiteral("第２面の画面の状態をそのまま印刷します。");
        QTest::newRow("3") << 3 << QStringLiteral("第３面の全部のテキストを印刷します。")
                           << QStringLiteral("第３面の全テキストをprint.txtに出力します。")
                           << QStringLiteral("第３面の画面の状態をそのまま印刷します。");
        QTest::newRow("4") << 4 << QStringLiteral("第４面の全部のテキストを印刷します。")
                           << QStringLiteral("第４面の全テキストをprint.txtに出力します。")
                           << QStringLiteral("第４面の画面の状態をそのまま印刷します。");
    }

    void confirmationTexts()
    {
        QFETCH(int, level);
        QFETCH(QString, textPrint);
        QFETCH(QString, textExport);
        QFETCH(QString, screenPrint);
        QCOMPARE(confirmationText(OutputCommand::TextPrint, level), textPrint);
        QCOMPARE(confirmationText(OutputCommand::TextExport, level), textExport);
        QCOMPARE(confirmationText(OutputCommand::ScreenPrint, level), screenPrint);
    }

    // However a break got into the cell, the export has exactly one CR LF for it.
    void cellLineBreaks_data()
    {
        // Only the cell's own breaks are listed here; the CR LF that closes a cell is added in the
        // test. "a\n" is thus expected as "a\r\n" and ends up in the export as "a\r\n\r\n".
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("exported");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("LF from the editor") << QStringLiteral("a\nb\nc") << QStringLiteral("a\r\nb\r\nc");
        QTest::newRow("CR LF is one break") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb");
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\r\nb");
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << QStringLiteral("a\r\nb");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\r\nb");
        QTest::newRow("CR LF then LF is two") << QStringLiteral("a\r\n\nb") << QStringLiteral("a\r\n\r\nb");
        QTest::newRow("trailing break") << QStringLiteral("a\n") << QStringLiteral("a\r\n");
        QTest::newRow("only breaks") << QStringLiteral("\n\n") << QStringLiteral("\r\n\r\n");
    }

    void cellLineBreaks()
    {
        QFETCH(QString, cell);
        QFETCH(QString, exported);
        // With all ids 0 the twelve headers are the bare "-----", which keeps the expected text
        // independent of numbering. The cell under test comes first and the other eleven are
        // empty.
        const PageContent page = makePage(2, QList<int>(12, 0), {cell});
        QString emptyRest;
        for (int k = 0; k < 11; ++k)
            emptyRest += QStringLiteral("-----\r\n\r\n");
        // An empty cell still takes a header and a closing CR LF. For "a\nb\nc" the export starts
        // "-----\r\na\r\nb\r\nc\r\n", followed by eleven empty cells.
        QCOMPARE(exportText(page), QStringLiteral("-----\r\n") + exported + QStringLiteral("\r\n") + emptyRest);
    }

    void exportFile_data()
    {
        QTest::addColumn<PageContent>("page");
        QTest::addColumn<QByteArray>("bytes");

        // A non-zero id gives the header "----- 1 " with a space after the number, before the CR
        // LF. The fourth cell holds "-----" itself, which must come out unchanged although it
        // looks like a header.
        QTest::newRow("level 1: ids 1 to 12, multi-line, empty, hyphens, trailing break")
            << makePage(1, pageIds(1, 2),
                        {QStringLiteral("Title"), QStringLiteral("one\ntwo\nthree"), QString(),
                         QStringLiteral("-----"), QStringLiteral("ends with a break\n"), QStringLiteral("x"),
                         QString(), QString(), QString(), QString(), QString(), QStringLiteral("last")})
            << QByteArray("----- 1 \r\nTitle\r\n"
                          "----- 2 \r\none\r\ntwo\r\nthree\r\n"
                          "----- 3 \r\n\r\n"
                          "----- 4 \r\n-----\r\n"
                          "----- 5 \r\nends with a break\r\n\r\n"
                          "----- 6 \r\nx\r\n"
                          "----- 7 \r\n\r\n"
                          "----- 8 \r\n\r\n"
                          "----- 9 \r\n\r\n"
                          "----- 10 \r\n\r\n"
                          "----- 11 \r\n\r\n"
                          "----- 12 \r\nlast\r\n");

        // Typed on Linux, these take the codes that Windows input would have given them.
        QByteArray twins = "-----\r\n" + QByteArray::fromHex("31308E9E816031328E9E") + "\r\n"
                         + "----- 13 \r\n" + QByteArray::fromHex("817C31") + "\r\n";
        // Ids 14 to 23 are the ten cells left empty after the center and note 13, so each adds its
        // header and a blank line.
        for (int id = 14; id <= 23; ++id)
            twins += "----- " + QByteArray::number(id) + " \r\n\r\n";
        QTest::newRow("wave dash and minus sign stay Shift_JIS")
            << makePage(2, pageIds(0, 13), {QStringLiteral("10時〜12時"), QStringLiteral("−1")}) << twins;

        // The children of note n start at 11 × n − 9: 11 × 12 − 9 = 123 here, and 11 × 1464 − 9 =
        // 16095 in the last row. The center's id is passed as 0, which gives the header without a
        // number.
        QTest::newRow("level 2 from note 12: bare center header, ids 123 to 133")
            << makePage(2, pageIds(0, 123),
                        {QStringLiteral("twelve"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                         QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"),
                         QStringLiteral("h"), QStringLiteral("i"), QStringLiteral("j"), QStringLiteral("k")})
            << QByteArray("-----\r\ntwelve\r\n"
                          "----- 123 \r\na\r\n"
                          "----- 124 \r\nb\r\n"
                          "----- 125 \r\nc\r\n"
                          "----- 126 \r\nd\r\n"
                          "----- 127 \r\ne\r\n"
                          "----- 128 \r\nf\r\n"
                          "----- 129 \r\ng\r\n"
                          "----- 130 \r\nh\r\n"
                          "----- 131 \r\ni\r\n"
                          "----- 132 \r\nj\r\n"
                          "----- 133 \r\nk\r\n");

        // 日本 is 93 FA 96 7B in Shift_JIS, the note files' encoding.
        QTest::newRow("level 4 from note 1464: ids 16095 to 16105, Japanese")
            << makePage(4, pageIds(0, 16095), {QStringLiteral("日本"), QString(), QStringLiteral("メモ\n日本")})
            << QByteArray("-----\r\n\x93\xfa\x96\x7b\r\n"
                          "----- 16095 \r\n\r\n"
                          "----- 16096 \r\n\x83\x81\x83\x82\r\n\x93\xfa\x96\x7b\r\n"
                          "----- 16097 \r\n\r\n"
                          "----- 16098 \r\n\r\n"
                          "----- 16099 \r\n\r\n"
                          "----- 16100 \r\n\r\n"
                          "----- 16101 \r\n\r\n"
                          "----- 16102 \r\n\r\n"
                          "----- 16103 \r\n\r\n"
                          "----- 16104 \r\n\r\n"
                          "----- 16105 \r\n\r\n");
    }

    void exportFile()
    {
        QFETCH(PageContent, page);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir directory(dir.path());

        const std::optional<FileError> error = writeExport(page, directory);
        // The message argument can be evaluated even when the check passes, so the error is only
        // dereferenced when there is one. The same pattern guards the failure texts in the print
        // tests.
        QVERIFY2(!error, error ? qPrintable(error->describe()) : "");
        QCOMPARE(readAll(directory.filePath(QStringLiteral("print.txt"))), bytes);
        // The listing shows that no second visible file, such as a temporary one, is left beside
        // the export.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("print.txt")});
    }

    void secondExportReplacesFirst()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir directory(dir.path());
        // The longer page goes first on purpose: if the second export only overwrote the start of
        // the file, the tail of the first would remain and the comparison would fail.
        const PageContent longer = makePage(1, pageIds(1, 2), QStringList(12, QStringLiteral("a long\ncell text")));
        const PageContent shorter = makePage(2, pageIds(0, 13), {});

        QVERIFY(!writeExport(longer, directory));
        QVERIFY(!writeExport(shorter, directory));
        // The shorter page has no cell text, only headers and line breaks, so its Latin-1 bytes
        // equal those of the file whichever encoding was chosen.
        QCOMPARE(readAll(directory.filePath(QStringLiteral("print.txt"))), exportText(shorter).toLatin1());

        // An export that needed UTF-8 does not make the next one UTF-8 too.
        QVERIFY(!writeExport(makePage(1, pageIds(1, 2), QStringList(12, QStringLiteral("😀"))), directory));
        QVERIFY(!writeExport(makePage(1, pageIds(1, 2), QStringList(12, QStringLiteral("メモ"))), directory));
        // These are the Shift_JIS bytes of メモ, as in the level 4 row of exportFile. In UTF-8 the
        // word is E3 83 A1 E3 83 A2, which does not contain this sequence.
        QVERIFY(readAll(directory.filePath(QStringLiteral("print.txt"))).contains("\x83\x81\x83\x82"));
    }

    // A failed export reports where and why, and whatever was there before is left alone.
    void unwritableExport_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("print.txt is a directory") << false;
        QTest::newRow("full disk, an older print.txt") << true;
    }

    void unwritableExport()
    {
        QFETCH(bool, fullDisk);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir directory(dir.path());
        const QString target = directory.filePath(QStringLiteral("print.txt"));
        const QByteArray older("-----\r\nolder export\r\n");
        // The older file has to be written before the limit is set up. In the other case a
        // directory occupies the name, which stops the write even for root, whereas permission
        // bits would not.
        if (fullDisk)
            QVERIFY(writeAll(target, older));
        else
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("print.txt")));

        // The optional lets the limit exist for one row only and end at a chosen point. The export
        // below comes to 150 bytes, 123 for headers and 27 for texts with their breaks, against a
        // limit of 64.
        std::optional<FileSizeLimit> limit;
        if (fullDisk)
            limit.emplace(64);
        const std::optional<FileError> error =
            writeExport(makePage(1, pageIds(1, 2), {QStringLiteral("new")}), directory);
        // Dropped before the first check, so that reading back the file and Qt Test's own output
        // are not subject to it.
        limit.reset();

        QVERIFY(error);
        QCOMPARE(error->operation, FileError::Operation::Write);
        QVERIFY2(error->path.endsWith(QStringLiteral("print.txt")), qPrintable(error->path));
        QVERIFY(!error->describe().isEmpty());
        // The older export must survive byte for byte, which rules out truncating print.txt before
        // the new content is known to fit.
        if (fullDisk)
            QCOMPARE(readAll(target), older);
        else
            QVERIFY(QFileInfo(target).isDir());
    }

    void printText_data()
    {
        QTest::addColumn<PageContent>("page");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("severalPages");

        // The third cell mixes CR LF and LF, each of which must start one new printed line. Empty
        // cells leave no trace in the expected list because pdfTextLines drops blank lines. The
        // page has real ids, so a printed header or number would show up as an extra line.
        const QStringList mixed = {QStringLiteral("TALVORW notebook"), QStringLiteral("日本語のメモ"),
                                   QStringLiteral("first line\r\nsecond line\nthird line"), QString(),
                                   QStringLiteral("cell five"), QString(), QString(), QString(), QString(),
                                   QString(), QString(), QStringLiteral("cell twelve")};
        QTest::newRow("texts only, no headers or ids")
            << makePage(2, pageIds(0, 13), mixed)
            << QStringList{QStringLiteral("TALVORW notebook"), QStringLiteral("日本語のメモ"),
                           QStringLiteral("first line"), QStringLiteral("second line"),
                           QStringLiteral("third line"), QStringLiteral("cell five"), QStringLiteral("cell twelve")}
            << false;

        QTest::newRow("all cells empty") << makePage(1, pageIds(1, 2), {}) << QStringList() << false;

        QStringList longTexts;
        QStringList longLines;
        // Twelve cells of twenty lines make 240 lines. Each names its cell and line, so a line
        // lost, repeated or out of order at a page break changes the comparison.
        for (int cell = 1; cell <= 12; ++cell) {
            QStringList cellLines;
            for (int line = 1; line <= 20; ++line)
                cellLines << QStringLiteral("cell %1 line %2").arg(cell).arg(line);
            longTexts << cellLines.join(QLatin1Char('\n'));
            longLines << cellLines;
        }
        QTest::newRow("longer than a page") << makePage(1, pageIds(1, 2), longTexts) << longLines << true;
    }

    void printText()
    {
        QFETCH(PageContent, page);
        QFETCH(QStringList, lines);
        QFETCH(bool, severalPages);
        if (!m_havePoppler)
            QSKIP("poppler-utils (pdftotext, pdfinfo, pdfimages) is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pdf = dir.filePath(QStringLiteral("text.pdf"));
        PdfPrinterTarget target(pdf);

        const std::optional<QString> failure = printPageText(page, target);
        QVERIFY2(!failure, failure ? qPrintable(*failure) : "");

        // The target object is still alive here, so the PDF must be complete by the time
        // printPageText returns, not only once the target is destroyed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("text.pdf")});
        const int pages = pdfPageCount(pdf);
        // The exact count depends on font and paper size, so the long text only has to need more
        // than one page. A page with no text at all still prints as one blank page.
        if (severalPages)
            QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
        else
            QCOMPARE(pages, 1);
        QCOMPARE(pdfTextLines(pdf), lines);
    }

    void printImage_data()
    {
        QTest::addColumn<QSize>("size");
        // One shape is wider than tall and the other much taller than wide, so that fitting is
        // tried with different proportions.
        QTest::newRow("wide window") << QSize(640, 400);
        QTest::newRow("tall window") << QSize(300, 1600);
    }

    // The whole window lands on one page, undistorted and as large as the page allows.
    void printImage()
    {
        QFETCH(QSize, size);
        if (!m_havePoppler)
            QSKIP("poppler-utils (pdftotext, pdfinfo, pdfimages) is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pdf = dir.filePath(QStringLiteral("screen.pdf"));
        PdfPrinterTarget target(pdf);

        const std::optional<QString> failure = printPageImage(sampleImage(size), target);
        QVERIFY2(!failure, failure ? qPrintable(*failure) : "");

        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("screen.pdf")});
        QCOMPARE(pdfPageCount(pdf), 1);

        const std::optional<QByteArray> info = runTool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info);
        const QRegularExpressionMatch pageSize =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(QString::fromUtf8(*info));
        QVERIFY(pageSize.hasMatch());
        // PDF points, 72 to the inch, the unit that printedPts is converted to below.
        const QSizeF pagePts(pageSize.captured(1).toDouble(), pageSize.captured(2).toDouble());

        // pdfimages -list: page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
        const std::optional<QByteArray> list = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        QVERIFY(list);
        // The first two lines are the column titles and a rule of dashes; what remains is one row
        // per image. A window cut into several tiles would give more rows.
        const QStringList rows = QString::fromUtf8(*list).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QCOMPARE(rows.size(), 1);
        // simplified() squeezes the column padding to single spaces, so fields can be picked by
        // position. "object ID" fills two fields, which puts x-ppi at index 12 and y-ppi at 13.
        const QStringList fields = rows.first().simplified().split(QLatin1Char(' '));
        QVERIFY(fields.size() > 13);
        QCOMPARE(fields.at(0).toInt(), 1);
        // The embedded image keeps the window's pixel size, so any scaling happens through its
        // placement on the page and not by resampling.
        QCOMPARE(QSize(fields.at(3).toInt(), fields.at(4).toInt()), size);
        const double xPpi = fields.at(12).toDouble();
        const double yPpi = fields.at(13).toDouble();
        // Equal resolution across and down means the proportions are kept. pdfimages prints
        // rounded values, hence the tolerance of 1.
        QVERIFY2(qAbs(xPpi - yPpi) <= 1, qPrintable(rows.first()));
        // Pixels divided by pixels per inch give inches, times 72 gives points. At 80 ppi, for
        // instance, a 640 × 400 window would cover 576 × 360 points.
        const QSizeF printedPts(size.width() / xPpi * 72, size.height() / yPpi * 72);
        QVERIFY2(printedPts.width() <= pagePts.width() && printedPts.height() <= pagePts.height(),
                 qPrintable(rows.first()));
        // Fitted: it fills the page across or down, apart from the margins.
        QVERIFY2(printedPts.width() > pagePts.width() * 0.7 || printedPts.height() > pagePts.height() * 0.7,
                 qPrintable(rows.first()));
    }

    // Nothing printed is never reported as printed, and a failed call leaves no file.
    void printFailures_data()
    {
        QTest::addColumn<bool>("screenPrint");
        QTest::addColumn<QImage>("image");
        QTest::addColumn<bool>("reachableTarget");
        // The image column is not read by the text print, so it stays null there. In the last row
        // the null image itself is the cause, as the target can be written.
        QTest::newRow("text print into a missing directory") << false << QImage() << false;
        QTest::newRow("screen print into a missing directory") << true << sampleImage(QSize(40, 30)) << false;
        QTest::newRow("screen print without an image") << true << QImage() << true;
    }

    void printFailures()
    {
        QFETCH(bool, screenPrint);
        QFETCH(QImage, image);
        QFETCH(bool, reachableTarget);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Nothing creates the "missing" directory, so the path cannot be opened for writing.
        const QString pdf = dir.filePath(reachableTarget ? QStringLiteral("out.pdf") : QStringLiteral("missing/out.pdf"));
        PdfPrinterTarget target(pdf);

        const std::optional<QString> failure =
            screenPrint ? printPageImage(image, target)
                        : printPageText(makePage(1, pageIds(1, 2), {QStringLiteral("text")}), target);
        QVERIFY(failure);
        QVERIFY(!failure->isEmpty());
        if (!reachableTarget)
            QVERIFY2(failure->contains(pdf), qPrintable(*failure)); // says where it failed
        // Matters most for the null image, where the directory is writable and a blank PDF could
        // have been left behind.
        QVERIFY(!QFileInfo::exists(pdf));
    }

    void noDefaultPrinter()
    {
        // With a default printer present, open() could succeed and the calls below could send real
        // pages to it, so the slot leaves before creating the target.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a default printer");
        DefaultPrinterTarget target;
        QString whyNot;
        QVERIFY(!target.open(&whyNot));
        QVERIFY(!whyNot.isEmpty());
        // The reason given by open() must reach the caller unchanged, even for a page with nothing
        // on it. The same target is reused after its failed open(), so repeated attempts have to
        // give the same text.
        QCOMPARE(printPageText(makePage(1, pageIds(1, 2), {}), target), std::optional<QString>(whyNot));
        QCOMPARE(printPageImage(sampleImage(QSize(10, 10)), target), std::optional<QString>(whyNot));
    }
};

// Supplies main() with the application object that Qt's painting and printing classes rely on. As
// the Q_OBJECT class is defined in a .cpp file, its moc output has to be included here, after the
// class.
QTEST_MAIN(TestOutput)
#include "test_output.moc"
