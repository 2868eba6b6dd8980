/*
 * Builds import files in memory: long repeats of one small pattern, and outlines with one item per
 * level. longInputs fills each shape to about the wanted size by repeating its unit between fixed
 * markup, which comes on top of that size. deeplyNested writes the levels from the outside in,
 * then the closing tags where the format has them. Nothing is kept between calls, so the same
 * arguments give the same bytes.
 */
#include "hostileinputs.h"

namespace talvorw::hostileinputs {

namespace {

QByteArray repeated(const QByteArray &unit, qsizetype size)
{
    // The division rounds down, so units stay whole: 10 bytes of "&a " become 3 copies, 9 bytes. A
    // size below one unit still gives one copy, so the shape never vanishes; an empty unit would
    // divide by zero.
    return unit.repeated(qMax<qsizetype>(1, size / unit.size()));
}

// Backtick runs of one, two, three ... backticks: no run is closed by a later one.
QByteArray growingTickRuns(qsizetype size)
{
    QByteArray line("- ");
    // Each pass adds run + 1 bytes, so the number of runs grows with the square root of the size:
    // 1,500,000 bytes hold about 1,730 runs.
    for (qsizetype run = 1; line.size() < size; ++run)
        line += QByteArray(run, '`') + 'a';
    return line + '\n';
}

} // namespace

std::vector<HostileInput> longInputs(qsizetype size)
{
    return {
        {"html '&' without ';'", ImportFormat::Html, "<ul><li>" + repeated("&a ", size)},
        {"html '<' without '>'", ImportFormat::Html, "<ul><li>x" + repeated("<a ", size)},
        {"html unclosed comments", ImportFormat::Html, "<ul><li>x" + repeated("<!-- ", size)},
        {"markdown '&' without ';'", ImportFormat::Markdown, "- " + repeated("&a ", size) + '\n'},
        // Lines of 100 KB: longer ones make a backtracking pattern give up, not finish.
        {"markdown headings over blanks", ImportFormat::Markdown, repeated("# a" + QByteArray(100000, ' ') + "b\n", size)},
        {"markdown heading over closing runs", ImportFormat::Markdown, "# a" + repeated(" #", size) + " x\n"},
        {"markdown growing backtick runs", ImportFormat::Markdown, growingTickRuns(size)},
        {"markdown lone backticks", ImportFormat::Markdown, "- " + repeated("`` `", size) + '\n'},
        {"markdown almost a rule", ImportFormat::Markdown, repeated("* ", size) + "x\n"},
        {"markdown many short lines", ImportFormat::Markdown, repeated("- a\n  - b\n# c\n", size)},
        {"text one line of tabs", ImportFormat::Text, QByteArray(size, '\t') + "x\n"},
        {"opml '&amp;' in an attribute", ImportFormat::Opml,
         "<opml><body><outline text=\"" + repeated("&amp;a", size) + "\"/></body></opml>"},
    };
}

QByteArray deeplyNested(ImportFormat format, int levels)
{
    // With no levels, OPML still gives a valid empty body, while the other formats give no bytes.
    QByteArray out;
    const auto text = [](int level) { return "n" + QByteArray::number(level); };
    switch (format) {
    case ImportFormat::Opml:
        out = "<opml version=\"2.0\"><body>";
        for (int level = 0; level < levels; ++level)
            out += "<outline text=\"" + text(level) + "\">";
        // Every level is still open here, so the closing tags can follow in one block.
        out += QByteArray("</outline>").repeated(levels) + "</body></opml>";
        break;
    case ImportFormat::Html:
        for (int level = 0; level < levels; ++level)
            out += "<ul><li>" + text(level);
        out += QByteArray("</li></ul>").repeated(levels);
        break;
    case ImportFormat::Markdown:
        // A tab is four columns, past the two of the parent's "- ".
        for (int level = 0; level < levels; ++level)
            out += QByteArray(level, '\t') + "- " + text(level) + '\n';
        break;
    case ImportFormat::Text:
        for (int level = 0; level < levels; ++level)
            out += QByteArray(level, '\t') + text(level) + '\n';
        break;
    }
    return out;
}

} // namespace talvorw::hostileinputs
