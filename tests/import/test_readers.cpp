#include <outlinereaders.h>
#include <readersupport.h>

#include <QtTest>

using namespace talvorw;

namespace {

// An outline as lines "depth:first line|second line", easy to read in a failed compare.
QStringList shapeOf(const ImportedOutline &outline)
{
    QStringList shape;
    for (const ImportedItem &item : outline.items)
        shape << QStringLiteral("%1:%2").arg(item.depth).arg(item.lines.join(u'|'));
    return shape;
}

} // namespace

class TestReaders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void outlines_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("shape");
        QTest::addColumn<QString>("title");

        // Markdown: what nests is CommonMark's rule (an item's text column), not the width.
        QTest::newRow("md two-blank nesting") << "markdown" << QByteArray("- a\n  - b\n    - c\n- d\n")
                                              << QStringList{"0:a", "1:b", "2:c", "0:d"} << QString();
        QTest::newRow("md four-blank nesting") << "markdown" << QByteArray("-   a\n    -   b\n        -   c\n-   d\n")
                                               << QStringList{"0:a", "1:b", "2:c", "0:d"} << QString();
        QTest::newRow("md one blank is no nesting") << "markdown" << QByteArray("- a\n - b\n")
                                                    << QStringList{"0:a", "0:b"} << QString();
        QTest::newRow("md ordered and mixed markers")
            << "markdown" << QByteArray("1. a\n2. b\n   1) c\n   * d\n+ e\n")
            << QStringList{"0:a", "0:b", "1:c", "1:d", "0:e"} << QString();
        QTest::newRow("md continuation lines")
            << "markdown" << QByteArray("- a\\\n  second\n  third  \nlazy\n- b\n")
            << QStringList{"0:a|second|third|lazy", "0:b"} << QString();
        QTest::newRow("md loose item keeps its paragraph break")
            << "markdown" << QByteArray("- a\n\n  more\n- b\n") << QStringList{"0:a||more", "0:b"} << QString();
        QTest::newRow("md escapes, entities, code spans")
            << "markdown"
            << QByteArray("- \\# \\*x\\* a\\_b \\\\ &amp; &lt;&#x3042;&#12354;&gt; `a\\_b` \\`\n  &#32;&#32;two\\\n  &nbsp;\\\n  \\&nbsp;\n")
            << QStringList{"0:# *x* a_b \\ & <ああ> `a\\_b` `|  two||&nbsp;"} << QString();
        QTest::newRow("md rules and blank lines end nothing else")
            << "markdown" << QByteArray("- a\n\n---\n\n* * *\n- b\n") << QStringList{"0:a", "0:b"} << QString();
        QTest::newRow("md paragraphs without a list") << "markdown" << QByteArray("one\ntwo\n\nthree\n")
                                                      << QStringList{"0:one|two", "0:three"} << QString();
        QTest::newRow("md headings give the levels")
            << "markdown" << QByteArray("# T\n\n## A\ntext\n\n- x\n  - y\n## B #\n#### deep\n")
            << QStringList{"0:T", "1:A|text", "2:x", "3:y", "1:B", "2:deep"} << QString();
        QTest::newRow("md fenced code stays as written")
            << "markdown" << QByteArray("- a\n  ```\n  *x*  \\\n  ```\n- b\n")
            << QStringList{"0:a|*x*  \\", "0:b"} << QString();
        QTest::newRow("md CR LF and Shift_JIS") << "markdown" << QByteArray("- \x93\xfa\x96\x7b\r\n  - b\r\n")
                                                << QStringList{"0:日本", "1:b"} << QString();

        // Indented text: any step, tabs or blanks, one item a line.
        QTest::newRow("text two blanks") << "text" << QByteArray("a\n  b\n    c\n  d\ne\n")
                                         << QStringList{"0:a", "1:b", "2:c", "1:d", "0:e"} << QString();
        QTest::newRow("text tabs") << "text" << QByteArray("a\n\tb\n\t\tc\n\td\n")
                                   << QStringList{"0:a", "1:b", "2:c", "1:d"} << QString();
        QTest::newRow("text uneven steps") << "text" << QByteArray("  a\nb\n   c\n       d\n  e\n")
                                           << QStringList{"0:a", "0:b", "1:c", "2:d", "1:e"} << QString();
        QTest::newRow("text empty lines separate, blank lines keep a place")
            << "text" << QByteArray("a\n\n  \n  b  \n\n") << QStringList{"0:a", "1:", "1:b  "} << QString();

        // OPML: text and _note, entities, any nesting; attributes other tools add are ignored.
        QTest::newRow("opml")
            << "opml"
            << QByteArray("<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><head><title> Plan &amp; more </title></head>"
                          "<body><outline text=\"a &lt;1&gt;\" _note=\"n1&#10;n2\" created=\"x\">"
                          "<outline text=\"&#x3042;\"><outline text=\"\" _note=\"only note\"/></outline></outline>"
                          "<outline type=\"link\" text=\"b\"/></body></opml>")
            << QStringList{"0:a <1>|n1|n2", "1:あ", "2:|only note", "0:b"} << QStringLiteral("Plan & more");
        QTest::newRow("opml 1.0 without head") << "opml"
                                               << QByteArray("<opml version=\"1.0\"><body><outline text=\"a\"/></body></opml>")
                                               << QStringList{"0:a"} << QString();

        // HTML: this program's page, and a hand-written one with unclosed items.
        QTest::newRow("html own export")
            << "html"
            << QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>T &amp; U</title>"
                          "<style>li { x: y }</style></head><body><h1>T</h1>\n<ul>\n  <li><span class=\"note\">a\n"
                          "  b &lt;c&gt;</span>\n  <ul>\n    <li><span class=\"note\"></span></li>\n"
                          "    <li><span class=\"note\">d\n\ne</span></li>\n  </ul></li>\n</ul>\n</body></html>\n")
            << QStringList{"0:a|  b <c>", "1:", "1:d||e"} << QStringLiteral("T & U");
        QTest::newRow("html unclosed items")
            << "html" << QByteArray("<ul><li>one <b>bold</b>\n   text<br>next<li>two<ol><li>x<!-- <li>no --></ol></ul>")
            << QStringList{"0:one bold text|next", "0:two", "1:x"} << QString();
    }

    void outlines()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, shape);
        QFETCH(QString, title);
        const OutlineRead read = readOutlineFile(bytes, *exportFormatNamed(format));
        QVERIFY2(!read.failure, read.failure ? qPrintable(read.failure->describe()) : "");
        QCOMPARE(shapeOf(read.outline), shape);
        QCOMPARE(read.outline.title, title);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("opml broken") << "opml" << QByteArray("<opml><body><outline text=\"a\"></body></opml>")
                                     << "line 1: Opening and ending tag mismatch.";
        QTest::newRow("opml undeclared entity") << "opml" << QByteArray("<opml><body>\n<outline text=\"&nbsp;\"/></body></opml>")
                                                << "line 2: Entity 'nbsp' not declared.";
        QTest::newRow("not opml") << "opml" << QByteArray("<html><body/></html>") << "line 1: this is not an OPML file (it starts with <html>)";
        QTest::newRow("empty opml") << "opml" << QByteArray() << "the file is empty";
        QTest::newRow("html without a list") << "html" << QByteArray("<p>text</p>") << "the page holds no list (<ul> or <ol>)";
        QTest::newRow("undecodable text") << "text" << QByteArray("a\n\x81\x20\x81") << "the file is neither UTF-8 nor Shift_JIS text";
    }

    void failures()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const OutlineRead read = readOutlineFile(bytes, *exportFormatNamed(format));
        QVERIFY(read.failure);
        QCOMPARE(read.failure->describe(), reason);
    }

    // Widths only grow as the blanks go on, up to a ceiling instead of past it.
    void indentationWidthStopsAtItsCeiling_data()
    {
        QTest::addColumn<QString>("blanks");
        QTest::addColumn<int>("tabStop");
        QTest::addColumn<int>("width");
        QTest::newRow("tabs and blanks") << QStringLiteral(" \t  \t") << 8 << 16;
        QTest::newRow("tab stops past the largest int") << QStringLiteral("\t\t\t") << (1 << 30)
                                                          << std::numeric_limits<int>::max();
        QTest::newRow("a blank past the largest int") << QStringLiteral("\t\t ") << (std::numeric_limits<int>::max() / 2 + 1)
                                                        << std::numeric_limits<int>::max();
    }
    void indentationWidthStopsAtItsCeiling()
    {
        QFETCH(QString, blanks);
        QFETCH(int, tabStop);
        QFETCH(int, width);
        const readersupport::Indentation indentation = readersupport::splitIndentation(blanks + u'x', tabStop);
        QCOMPARE(indentation.width, width);
        QCOMPARE(indentation.rest, QStringLiteral("x"));
    }
};

QTEST_GUILESS_MAIN(TestReaders)
#include "test_readers.moc"
