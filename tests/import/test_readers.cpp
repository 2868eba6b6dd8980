/*
 * Feeds small files in four formats to readOutlineFile and compares what comes back. The tables
 * name the format as text, which exportFormatNamed turns into the value the reader takes. Outlines
 * are flattened by shapeOf into lines of depth and text, so one compare covers order, nesting and
 * wording. Separate tests cover the counts of what an import drops, the wording of failures, and
 * the indentation measure, which is called directly.
 */
#include <outlinereaders.h>
#include <readersupport.h>

#include <QtTest>

using namespace talvorw;

namespace {

// An outline as lines "depth:first line|second line", easy to read in a failed compare.
QStringList shapeOf(const ImportedOutline &outline)
{
    // An item without lines and one with a single empty line both print as "depth:", so a row
    // cannot tell them apart. A text line that holds "|" looks like two lines as well.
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
        // The text of "-   a" starts at column 4, so it takes four blanks to nest below it.
        QTest::newRow("md four-blank nesting") << "markdown" << QByteArray("-   a\n    -   b\n        -   c\n-   d\n")
                                               << QStringList{"0:a", "1:b", "2:c", "0:d"} << QString();
        // One blank stops short of column 2, where the text of a starts, so b is a sibling.
        QTest::newRow("md one blank is no nesting") << "markdown" << QByteArray("- a\n - b\n")
                                                    << QStringList{"0:a", "0:b"} << QString();
        // The text after "2. " starts at column 3, which is what c and d reach. A change of marker
        // starts a new list in CommonMark, but the level stays the same.
        QTest::newRow("md ordered and mixed markers")
            << "markdown" << QByteArray("1. a\n2. b\n   1) c\n   * d\n+ e\n")
            << QStringList{"0:a", "0:b", "1:c", "1:d", "0:e"} << QString();
        // A backslash at the line's end and the two blanks after "third" are hard breaks and leave
        // no trace in the text. The unindented line still belongs to the open paragraph.
        QTest::newRow("md continuation lines")
            << "markdown" << QByteArray("- a\\\n  second\n  third  \nlazy\n- b\n")
            << QStringList{"0:a|second|third|lazy", "0:b"} << QString();
        QTest::newRow("md loose item keeps its paragraph break")
            << "markdown" << QByteArray("- a\n\n  more\n- b\n") << QStringList{"0:a||more", "0:b"} << QString();
        // Entities are what let blanks at the start of a line survive: "&#32;&#32;two" keeps both,
        // where typed blanks would be taken as indentation. A line of only "&nbsp;" comes back
        // empty, while the escaped one stays as text. Inside the code span the backslash is kept.
        QTest::newRow("md escapes, entities, code spans")
            << "markdown"
            << QByteArray("- \\# \\*x\\* a\\_b \\\\ &amp; &lt;&#x3042;&#12354;&gt; `a\\_b` \\`\n  &#32;&#32;two\\\n  &nbsp;\\\n  \\&nbsp;\n")
            << QStringList{"0:# *x* a_b \\ & <ああ> `a\\_b` `|  two||&nbsp;"} << QString();
        // "* * *" opens like a list item but is a rule. Neither rule leaves an item or a line
        // behind.
        QTest::newRow("md rules and blank lines end nothing else")
            << "markdown" << QByteArray("- a\n\n---\n\n* * *\n- b\n") << QStringList{"0:a", "0:b"} << QString();
        QTest::newRow("md paragraphs without a list") << "markdown" << QByteArray("one\ntwo\n\nthree\n")
                                                      << QStringList{"0:one|two", "0:three"} << QString();
        // Levels come from the order of headings, not from their number of marks: "#### deep"
        // follows "## B" and lands one level below it, at 2. A list goes below the heading before
        // it, and plain text joins that heading's item.
        QTest::newRow("md headings give the levels")
            << "markdown" << QByteArray("# T\n\n## A\ntext\n\n- x\n  - y\n## B #\n#### deep\n")
            << QStringList{"0:T", "1:A|text", "2:x", "3:y", "1:B", "2:deep"} << QString();
        // Only the item's own two blanks are removed from the fenced lines. The trailing backslash
        // and the stars are not read as markup there.
        QTest::newRow("md fenced code stays as written, with its fences")
            << "markdown" << QByteArray("- a\n  ```\n  *x*  \\\n  ```\n- b\n")
            << QStringList{"0:a|```|*x*  \\|```", "0:b"} << QString();
        QTest::newRow("md fence keeps its language")
            << "markdown" << QByteArray("# T\n\n```python\nif x:\n    y()\n```\n")
            << QStringList{"0:T||```python|if x:|    y()|```"} << QString();
        // The second code line has eight blanks; two belong to the list item, so six stay. The
        // indented "lazy" is no code, because it continues the paragraph above it and so loses its
        // blanks.
        QTest::newRow("md indented code keeps its indentation")
            << "markdown" << QByteArray("# T\n\n    a *b*\n      c\n\ntext\n    lazy\n- i\n\n        code\n")
            << QStringList{"0:T||    a *b*|      c||text|lazy", "1:i||      code"} << QString();
        // A closing run counts only with a blank before it, so "c#" keeps its mark. "### ###" is a
        // heading without text. "#x" lacks the blank and "####### y" has one mark too many, so
        // both become further lines of that empty heading.
        QTest::newRow("md heading forms")
            << "markdown" << QByteArray("# a # b ##\n## c#\n### ###\n#x\n####### y\n")
            << QStringList{"0:a # b", "1:c#", "2:|#x|####### y"} << QString();
        // A run is closed only by one of the same length, so the single backtick before c passes
        // over the run of three and ends at the one after the backslash. That backslash is
        // therefore inside code and stays.
        QTest::newRow("md code spans of matching runs")
            << "markdown" << QByteArray("- ``a`b`` `c ```d \\`e` ``\n")
            << QStringList{"0:``a`b`` `c ```d \\`e` ``"} << QString();
        // The escaped backtick does not count towards a run, so the next one opens the span around
        // x. The span is over before the entity, which is decoded.
        QTest::newRow("md escaped backtick opens nothing")
            << "markdown" << QByteArray("- \\``x` &amp;\n") << QStringList{"0:``x` &"} << QString();
        QTest::newRow("md CR LF and Shift_JIS") << "markdown" << QByteArray("- \x93\xfa\x96\x7b\r\n  - b\r\n")
                                                << QStringList{"0:日本", "1:b"} << QString();

        // Indented text: any step, tabs or blanks, one item a line.
        QTest::newRow("text two blanks") << "text" << QByteArray("a\n  b\n    c\n  d\ne\n")
                                         << QStringList{"0:a", "1:b", "2:c", "1:d", "0:e"} << QString();
        QTest::newRow("text tabs") << "text" << QByteArray("a\n\tb\n\t\tc\n\td\n")
                                   << QStringList{"0:a", "1:b", "2:c", "1:d"} << QString();
        // Depth is found by comparing with the lines still open, not by dividing by a step. With
        // widths 2, 0, 3, 7, 2, b is shallower than a and starts at the top again; e is deeper
        // than b but not than c, so it is a sibling of c.
        QTest::newRow("text uneven steps") << "text" << QByteArray("  a\nb\n   c\n       d\n  e\n")
                                           << QStringList{"0:a", "0:b", "1:c", "2:d", "1:e"} << QString();
        // A line with blanks in it is an item without text at its own depth, while a line with
        // nothing in it gives no item. Blanks after the text are kept.
        QTest::newRow("text empty lines separate, blank lines keep a place")
            << "text" << QByteArray("a\n\n  \n  b  \n\n") << QStringList{"0:a", "1:", "1:b  "} << QString();
        // One blank after the bar is dropped and the rest is text, so "|   four" keeps two.
        // Without that blank "|x" is no further line but an item of its own, which "| y" then
        // extends.
        QTest::newRow("text further lines")
            << "text" << QByteArray("a\n| two\n|\n|   four\n  b\n  |x\n  | y\n")
            << QStringList{"0:a|two||  four", "1:b", "1:|x|y"} << QString();
        // The leading backslash goes only where it shields something: a blank, a bar or another
        // backslash. Before d it is plain text and stays.
        QTest::newRow("text escaped first lines")
            << "text" << QByteArray("\\  a\n  \\| b\n  \\\\|c\n  \\d\n")
            << QStringList{"0:  a", "1:| b", "1:\\|c", "1:\\d"} << QString();
        // There is no item to extend yet, so one with an empty first line is made to hold the
        // text.
        QTest::newRow("text further line first") << "text" << QByteArray("| a\nb\n") << QStringList{"0:|a", "0:b"} << QString();

        // OPML: text and _note, entities, any nesting; attributes other tools add are ignored.
        QTest::newRow("opml")
            << "opml"
            << QByteArray("<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><head><title> Plan &amp; more </title></head>"
                          "<body><outline text=\"a &lt;1&gt;\" _note=\"n1&#10;n2\" created=\"x\">"
                          "<outline text=\"&#x3042;\"><outline text=\"\" _note=\"only note\"/></outline></outline>"
                          "<outline type=\"link\" text=\"b\"/></body></opml>")
            << QStringList{"0:a <1>|n1|n2", "1:あ", "2:|only note", "0:b"} << QStringLiteral("Plan & more");
        // Addresses come after the _note lines. The title attribute, equal to the text here, is
        // not repeated, and an outline with only an address keeps an empty first line.
        QTest::newRow("opml addresses are further lines")
            << "opml"
            << QByteArray("<opml version=\"1.0\"><body><outline text=\"Feeds\"><outline type=\"rss\" text=\"A\" "
                          "title=\"A\" xmlUrl=\"https://a/feed\" htmlUrl=\"https://a/\"/>"
                          "<outline text=\"B\" _note=\"n\" url=\"https://b/\"/><outline url=\"https://c/\"/>"
                          "</outline></body></opml>")
            << QStringList{"0:Feeds", "1:A|https://a/feed|https://a/", "1:B|n|https://b/", "1:|https://c/"} << QString();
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
        // A new li ends the open one, blanks and line breaks collapse to one blank, and br starts
        // a further line. The li in the comment must not count.
        QTest::newRow("html unclosed items")
            << "html" << QByteArray("<ul><li>one <b>bold</b>\n   text<br>next<li>two<ol><li>x<!-- <li>no --></ol></ul>")
            << QStringList{"0:one bold text|next", "0:two", "1:x"} << QString();

        // HTML arranged by headings, as pandoc, office suites and web pages write it.
        QTest::newRow("html headings give the levels")
            << "html"
            << QByteArray("<html><head><title>Doc</title></head><body><p>intro <i>text</i></p><p>more</p>"
                          "<h1 id=\"a\">A</h1><p>para\n one</p><blockquote><p>quote</p></blockquote>"
                          "<ul><li>x<ul><li>y</li></ul></li></ul><p>after</p><h2>B</h2><pre>  code\n  block</pre>"
                          "<h4>deep</h4><ol><li><p>loose</p><p>second</p></li><li>z</li></ol><h1>C</h1></body></html>")
            << QStringList{"0:intro text||more", "0:A||para one||quote||after", "1:x", "2:y", "1:B||  code|  block",
                           "2:deep", "3:loose||second", "3:z", "0:C"}
            << QStringLiteral("Doc");
        QTest::newRow("html paragraphs without headings are items")
            << "html" << QByteArray("<p>one<br>two</p>\n<div>three</div><ul><li>four</li></ul>")
            << QStringList{"0:one|two", "0:three", "0:four"} << QString();
        // Only a picture inside the "control" span is turned back into the control character it
        // shows. The same picture typed as text stays as it is.
        QTest::newRow("html control character pictures")
            << "html"
            << QByteArray("<ul><li><span class=\"note\">a<span class=\"control\">\u2401</span>b\u2401"
                          "<span class=\"control\">\u240C</span></span></li></ul>")
            << QStringList{QStringLiteral("0:a\u0001b\u2401\u000C")} << QString();
    }

    void notKept_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("notKept");
        // xmlUrl is not counted, because addresses are kept as lines. type is counted over both
        // outlines.
        QTest::newRow("opml attributes")
            << "opml"
            << QByteArray("<opml><body><outline text=\"a\" type=\"rss\" xmlUrl=\"u\"><outline text=\"b\" type=\"link\" "
                          "created=\"x\"/></outline></body></opml>")
            << QStringList{"created= 1", "type= 2"};
        // An anchor with only a name loses nothing, so just the one with href counts.
        QTest::newRow("html links and images")
            << "html" << QByteArray("<ul><li><a href=\"x\">a</a> <img src=\"i\"> <a name=\"n\">b</a></li></ul>")
            << QStringList{"<a href> 1", "<img> 1"};
        // Link and image markup stays in the text as written, so there is nothing to report.
        QTest::newRow("markdown keeps all") << "markdown" << QByteArray("- [a](b) ![c](d)\n") << QStringList();
    }

    void notKept()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, notKept);
        // A row must use a name that exportFormatNamed knows, as the result is dereferenced at
        // once.
        const OutlineRead read = readOutlineFile(bytes, *exportFormatNamed(format));
        QVERIFY(!read.failure);
        QStringList found;
        for (auto kept = read.outline.notKept.cbegin(); kept != read.outline.notKept.cend(); ++kept)
            found << QStringLiteral("%1 %2").arg(kept.key()).arg(kept.value());
        QCOMPARE(found, notKept);
    }

    void outlines()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, shape);
        QFETCH(QString, title);
        const OutlineRead read = readOutlineFile(bytes, *exportFormatNamed(format));
        // The message needs its own check, since a successful read has no failure to describe.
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
        // XML itself declares no nbsp entity, unlike HTML. The line break before the outline shows
        // that the reported line is counted and not fixed at 1.
        QTest::newRow("opml undeclared entity") << "opml" << QByteArray("<opml><body>\n<outline text=\"&nbsp;\"/></body></opml>")
                                                << "line 2: Entity 'nbsp' not declared.";
        QTest::newRow("not opml") << "opml" << QByteArray("<html><body/></html>") << "line 1: this is not an OPML file (it starts with <html>)";
        QTest::newRow("empty opml") << "opml" << QByteArray() << "the file is empty";
        // The page title alone does not count as text.
        QTest::newRow("html without text") << "html" << QByteArray("<html><head><title>t</title></head><body> </body></html>")
                                           << "the page holds no text";
        // The byte 0x81 cannot start a UTF-8 character. In Shift_JIS it needs a second byte, and
        // neither 0x20 nor the end of the file can be one.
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
        // A tab goes to the next multiple of the tab stop: the widths run 1, 8, 9, 10, 16.
        QTest::newRow("tabs and blanks") << QStringLiteral(" \t  \t") << 8 << 16;
        // The second tab would reach 2^31, one more than an int can hold, and the third must not
        // move the width again.
        QTest::newRow("tab stops past the largest int") << QStringLiteral("\t\t\t") << (1 << 30)
                                                          << std::numeric_limits<int>::max();
        // The tab stop is 2^30 once more, so the width is at its ceiling after two tabs and the
        // blank must not add one.
        QTest::newRow("a blank past the largest int") << QStringLiteral("\t\t ") << (std::numeric_limits<int>::max() / 2 + 1)
                                                        << std::numeric_limits<int>::max();
    }
    void indentationWidthStopsAtItsCeiling()
    {
        QFETCH(QString, blanks);
        QFETCH(int, tabStop);
        QFETCH(int, width);
        // The "x" ends the blanks, so the check on the rest shows that the whole indentation was
        // consumed and nothing after it.
        const readersupport::Indentation indentation = readersupport::splitIndentation(blanks + u'x', tabStop);
        QCOMPARE(indentation.width, width);
        QCOMPARE(indentation.rest, QStringLiteral("x"));
    }
};

// No window system is needed, so the tests also run on a machine without a display.
QTEST_GUILESS_MAIN(TestReaders)
#include "test_readers.moc"
