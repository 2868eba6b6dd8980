#include "fixturenotebook.h"

#include <exportformat.h>
#include <notebookoutline.h>
#include <notestore.h>
#include <outlinewriters.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace talvorw;

namespace {

using Places = QList<QPair<int, int>>; // (note, depth) in tree order

Places placesOf(const NotebookOutline &outline)
{
    Places places;
    for (const OutlineItem &item : outline.items)
        places << qMakePair(item.note, item.depth);
    return places;
}

// Notes first..last, all at `depth`: the empty places kept before a sibling.
Places siblings(int first, int last, int depth)
{
    Places places;
    for (int note = first; note <= last; ++note)
        places << qMakePair(note, depth);
    return places;
}

// The text of a pandoc inline list: breaks as line ends, anything but plain words named.
QString inlineText(const QJsonArray &inlines)
{
    QString text;
    for (const QJsonValue &value : inlines) {
        const QString type = value[QStringLiteral("t")].toString();
        if (type == QLatin1String("Str"))
            text += value[QStringLiteral("c")].toString();
        else if (type == QLatin1String("Space"))
            text += u' ';
        else if (type == QLatin1String("LineBreak"))
            text += u'\n';
        else
            text += u'<' + type + u'>';
    }
    return text;
}

// The texts of the items of pandoc's nested bullet lists, in order; other blocks named.
void collectTexts(const QJsonArray &blocks, QStringList &texts)
{
    for (const QJsonValue &block : blocks) {
        const QString type = block[QStringLiteral("t")].toString();
        if (type == QLatin1String("Plain") || type == QLatin1String("Para"))
            texts << inlineText(block[QStringLiteral("c")].toArray());
        else if (type == QLatin1String("BulletList"))
            for (const QJsonValue &item : block[QStringLiteral("c")].toArray())
                collectTexts(item.toArray(), texts);
        else
            texts << u'<' + type + u'>';
    }
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The fixture in each format, byte for byte. Run with TALVORW_UPDATE_GOLDEN=1 to
    // write the golden files anew after a deliberate change, then read the diff.
    void goldenFiles_data()
    {
        QTest::addColumn<QString>("format");
        for (const ExportFormatInfo &info : exportFormats())
            QTest::newRow(info.name.data()) << QString(info.name);
    }

    void goldenFiles()
    {
        QFETCH(QString, format);
        QTemporaryDir dir;
        writeFixtureNotebook(QDir(dir.path()));
        const NotebookExport result = exportNotebook(NoteStore(dir.path()), *exportFormatNamed(format));
        QVERIFY(result.unreadable.isEmpty());
        if (qEnvironmentVariableIsSet("TALVORW_UPDATE_GOLDEN"))
            writeFixtureFile(goldenPath(format), result.bytes);
        QCOMPARE(QString::fromUtf8(result.bytes), QString::fromUtf8(goldenBytes(format)));
    }

    // Which notes come out, at which depth: a place is kept for a note without a file that
    // has notes below it or a sibling with a file after it, subtrees without files after
    // the last such sibling are left out, and only notes count.
    void treeShape_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<Places>("places");
        QTest::newRow("empty notebook") << QStringList{} << Places{};
        QTest::newRow("title only") << QStringList{"1.txt"} << Places{{1, 0}};
        QTest::newRow("last note alone")
            << QStringList{"16105.txt"}
            << Places{{1, 0}} + siblings(2, 12, 1) + siblings(123, 133, 2) + siblings(1454, 1464, 3)
                   + siblings(16095, 16105, 4);
        // Level-4 notes up to 1500 have numbers for children, past the last note.
        QTest::newRow("a leaf with numbered children past 16105")
            << QStringList{"1500.txt"}
            << Places{{1, 0}, {2, 1}, {13, 2}} + siblings(134, 137, 3) + siblings(1498, 1500, 4);
        QTest::newRow("tree order; 3 keeps its place for 24")
            << QStringList{"12.txt", "2.txt", "24.txt", "13.txt"}
            << Places{{1, 0}, {2, 1}, {13, 2}, {3, 1}, {24, 2}} + siblings(4, 12, 1);
        QTest::newRow("a subtree before its next sibling")
            << QStringList{"1.txt", "2.txt", "3.txt", "134.txt"} << Places{{1, 0}, {2, 1}, {13, 2}, {134, 3}, {3, 1}};
        QTest::newRow("names that are not notes")
            << QStringList{"05.txt", "16106.txt", "0.txt", "2.txt.bak", "2.sync-conflict-1.txt", "x2.txt", "+3.txt",
                           "4.md", "print.txt"}
            << Places{};
        QTest::newRow("any letter case of the extension") << QStringList{"2.TXT", "3.Txt"} << Places{{1, 0}, {2, 1}, {3, 1}};
    }

    void treeShape()
    {
        QFETCH(QStringList, files);
        QFETCH(Places, places);
        QTemporaryDir dir;
        for (const QString &name : files)
            writeFixtureFile(QDir(dir.path()).filePath(name), "x\r\n");
        QCOMPARE(placesOf(readOutline(NoteStore(dir.path()))), places);
    }

    // An unreadable note keeps its place as an empty item and is named once; its
    // children still come out.
    void unreadableNote()
    {
        QTemporaryDir dir;
        const QDir notebook(dir.path());
        writeFixtureFile(notebook.filePath(QStringLiteral("1.txt")), "title\r\n");
        QVERIFY(notebook.mkdir(QStringLiteral("2.txt")));
        writeFixtureFile(notebook.filePath(QStringLiteral("13.txt")), "child\r\n");
        const NotebookOutline outline = readOutline(NoteStore(dir.path()));
        QCOMPARE(placesOf(outline), (Places{{1, 0}, {2, 1}, {13, 2}}));
        QVERIFY(outline.items.at(1).lines.isEmpty());
        QCOMPARE(outline.unreadable.size(), 1);
        QCOMPARE(outline.unreadable.first().node, 2);
    }

    // The OPML is XML every importer can read: one outline per exported note, nested as
    // the tree, with the first line in `text` and the further lines in `_note` exactly.
    void opmlReadsBack()
    {
        QTemporaryDir dir;
        writeFixtureNotebook(QDir(dir.path()));
        writeFixtureFile(QDir(dir.path()).filePath(QStringLiteral("8.txt")),
                         QByteArray("control \x01\x0b characters\r\n\ttab \"quoted\" 'single'\r\n"));
        const NoteStore store(dir.path());
        const NotebookOutline outline = readOutline(store);
        QXmlStreamReader xml(writeOutline(outline, ExportFormat::Opml));
        Places places;
        int depth = -1;
        size_t index = 0;
        QString title;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("title"))
                title = xml.readElementText();
            if (xml.isStartElement() && xml.name() == QLatin1String("outline")) {
                ++depth;
                QVERIFY(index < outline.items.size());
                const OutlineItem &item = outline.items.at(index++);
                places << qMakePair(item.note, depth);
                const QXmlStreamAttributes attributes = xml.attributes();
                QVERIFY(attributes.hasAttribute(QStringLiteral("text")));
                // A control character XML cannot hold travels as its picture.
                QString expectedNote = item.lines.mid(1).join(u'\n');
                expectedNote.replace(QChar(1), QChar(0x2401)).replace(QChar(0x0b), QChar(0x240B));
                QString expectedText = item.lines.value(0);
                expectedText.replace(QChar(1), QChar(0x2401)).replace(QChar(0x0b), QChar(0x240B));
                QCOMPARE(attributes.value(QStringLiteral("text")).toString(), expectedText);
                QCOMPARE(attributes.value(QStringLiteral("_note")).toString(), expectedNote);
            }
            if (xml.isEndElement() && xml.name() == QLatin1String("outline"))
                --depth;
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(index, outline.items.size());
        QCOMPARE(places, placesOf(outline));
        QCOMPARE(title, QStringLiteral("週間計画 & <案>"));
    }

    // What a Markdown reader (pandoc, as GitHub reads it) makes of a note: exactly its lines,
    // never a list, a code block, an emoji, nor fewer blanks.
    void markdownReadsBackAsText_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("ordered list marks") << QStringList{"題", "1) 括弧", "2. 点"};
        QTest::newRow("bullet marks") << QStringList{"題", "+ 足す", "- 引く", "* 星"};
        QTest::newRow("leading blanks") << QStringList{"題", "\tタブ", "  二字"};
        QTest::newRow("trailing blanks") << QStringList{"題  ", "中 \t", "最後  "};
        QTest::newRow("emoji shortcodes") << QStringList{":smile: と :+1:", "a:b:c 12:30"};
        QTest::newRow("markup") << QStringList{"# 見出し", "<b>&amp;</b> `x` *y* _z_ [l](u)"};
    }

    void markdownReadsBackAsText()
    {
        QFETCH(QStringList, lines);
        if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
            QSKIP("pandoc is not installed");
        QTemporaryDir dir;
        writeFixtureFile(QDir(dir.path()).filePath(QStringLiteral("1.txt")), "title\r\n");
        writeFixtureFile(QDir(dir.path()).filePath(QStringLiteral("2.txt")), (lines.join("\r\n") + "\r\n").toUtf8());
        const NotebookExport result = exportNotebook(NoteStore(dir.path()), ExportFormat::Markdown);
        QProcess pandoc;
        pandoc.start(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("gfm"), QStringLiteral("-t"),
                                                QStringLiteral("json")});
        pandoc.write(result.bytes);
        pandoc.closeWriteChannel();
        QVERIFY(pandoc.waitForFinished(30000));
        const QJsonDocument read = QJsonDocument::fromJson(pandoc.readAllStandardOutput());
        QStringList texts;
        collectTexts(read.object().value(QStringLiteral("blocks")).toArray(), texts);
        QCOMPARE(texts, (QStringList{"title", lines.join(u'\n')}));
    }

    void formatsByName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("format"); // -1: none
        QTest::newRow("md") << "plan.md" << int(ExportFormat::Markdown);
        QTest::newRow("markdown") << "plan.MARKDOWN" << int(ExportFormat::Markdown);
        QTest::newRow("htm") << "plan.htm" << int(ExportFormat::Html);
        QTest::newRow("opml") << "plan.Opml" << int(ExportFormat::Opml);
        QTest::newRow("txt") << "plan.txt" << int(ExportFormat::Text);
        QTest::newRow("other") << "plan.doc" << -1;
        QTest::newRow("none") << "plan" << -1;
    }

    void formatsByName()
    {
        QFETCH(QString, fileName);
        QFETCH(int, format);
        const std::optional<ExportFormat> found = exportFormatOfFile(fileName);
        QCOMPARE(found ? int(*found) : -1, format);
    }
};

QTEST_GUILESS_MAIN(TestExport)
#include "test_export.moc"
