#include "outlinereaders.h"
#include "readersupport.h"

#include <QHash>
#include <QRegularExpression>
#include <optional>
#include <vector>

namespace talvorw {

namespace {

constexpr int kTabStop = 4; // CommonMark's

using LineShape = readersupport::Indentation;

LineShape shapeOf(const QString &line)
{
    return readersupport::splitIndentation(line, kTabStop);
}

struct ListMarker {
    int contentOffset = 0; // from the marker's start to the item's text
    QString text;          // the item's first line
};

// "- ", "* ", "+ ", "1. ", "1) ": a list item's start, or nothing.
std::optional<ListMarker> listMarkerOf(const QString &rest)
{
    static const QRegularExpression marker(QStringLiteral("^([-+*]|[0-9]{1,9}[.)])( {1,4}(?! )|[ \\t]+|$)"));
    const QRegularExpressionMatch match = marker.match(rest);
    if (!match.hasMatch())
        return std::nullopt;
    ListMarker list;
    // Five blanks or more after the marker start an indented code block inside the item:
    // the text then starts one blank after the marker.
    const qsizetype blanks = match.capturedLength(2);
    list.contentOffset = int(match.capturedLength(1) + (blanks == 0 || blanks > 4 ? 1 : blanks));
    list.text = rest.mid(qMin(rest.size(), qsizetype(list.contentOffset)));
    return list;
}

bool isThematicBreak(const QString &rest)
{
    static const QRegularExpression rule(QStringLiteral("^(?:(?:-[ \\t]*){3,}|(?:\\*[ \\t]*){3,}|(?:_[ \\t]*){3,})$"));
    return rule.match(rest).hasMatch();
}

struct Heading {
    int level = 0;
    QString text;
};

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// "# text", "## text ##": read by hand, as a pattern with a lazy middle and an optional
// closing run would go back over a long line of blanks once for every blank.
std::optional<Heading> headingOf(const LineShape &shape)
{
    if (shape.width > 3)
        return std::nullopt;
    const QString &rest = shape.rest;
    qsizetype level = 0;
    while (level < rest.size() && rest.at(level) == u'#')
        ++level;
    if (level == 0 || level > 6 || (level < rest.size() && !isBlank(rest.at(level))))
        return std::nullopt;
    qsizetype start = level;
    qsizetype end = rest.size();
    while (start < end && isBlank(rest.at(start)))
        ++start;
    while (end > start && isBlank(rest.at(end - 1)))
        --end;
    // A closing run of '#' is no part of the text when a blank stands before it.
    qsizetype closing = end;
    while (closing > start && rest.at(closing - 1) == u'#')
        --closing;
    if (closing == start) {
        end = start;
    } else if (closing < end && isBlank(rest.at(closing - 1))) {
        end = closing;
        while (end > start && isBlank(rest.at(end - 1)))
            --end;
    }
    return Heading{int(level), rest.sliced(start, end - start)};
}

bool isFence(const QString &rest)
{
    return rest.startsWith(QLatin1String("```")) || rest.startsWith(QLatin1String("~~~"));
}

bool isAsciiPunctuation(QChar c)
{
    return QStringView(u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").contains(c);
}

// A line of an item as text: backslash escapes and entities resolved, code spans kept as
// written, a hard line break at the end dropped (the line ends there anyway). A line that
// holds only "&nbsp;" is an empty line: an empty line cannot stand inside a list item.
QString inlineText(QString line)
{
    while (line.endsWith(u' ') || line.endsWith(u'\t'))
        line.chop(1);
    qsizetype trailingBackslashes = 0;
    while (trailingBackslashes < line.size() && line.at(line.size() - 1 - trailingBackslashes) == u'\\')
        ++trailingBackslashes;
    if (trailingBackslashes % 2 == 1)
        line.chop(1);
    if (line == u"&nbsp;")
        return QString();

    // Each run of backticks, and where the next run of the same length starts: a code span
    // closes there. Found in one pass, so that many unmatched runs cost no search each.
    struct TickRun {
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype closedBy = -1; // index of the run that closes it, or -1
    };
    std::vector<TickRun> runs;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) != u'`' || (i > 0 && line.at(i - 1) == u'`'))
            continue;
        qsizetype end = i;
        while (end < line.size() && line.at(end) == u'`')
            ++end;
        runs.push_back({i, end - i, -1});
    }
    QHash<qsizetype, qsizetype> laterRunOfLength;
    for (qsizetype k = qsizetype(runs.size()) - 1; k >= 0; --k) {
        runs[size_t(k)].closedBy = laterRunOfLength.value(runs[size_t(k)].length, -1);
        laterRunOfLength.insert(runs[size_t(k)].length, k);
    }

    QString out;
    out.reserve(line.size());
    QString pending; // text not yet through the entity decoding
    const auto flush = [&out, &pending] {
        out += readersupport::decodeEntities(pending);
        pending.clear();
    };
    size_t nextRun = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'\\' && i + 1 < line.size() && isAsciiPunctuation(line.at(i + 1))) {
            flush();
            out += line.at(++i);
        } else if (c == u'`') {
            while (runs[nextRun].start + runs[nextRun].length <= i)
                ++nextRun;
            const TickRun &run = runs[nextRun];
            flush();
            // A run whose first backtick was escaped opens nothing.
            if (run.closedBy < 0 || run.start < i) {
                out += line.sliced(i, run.start + run.length - i);
                i = run.start + run.length - 1;
            } else {
                const TickRun &close = runs[size_t(run.closedBy)];
                out += line.sliced(run.start, close.start + close.length - run.start);
                i = close.start + close.length - 1;
            }
        } else {
            pending += c;
        }
    }
    flush();
    return out;
}

class MarkdownOutlineReader {
public:
    explicit MarkdownOutlineReader(const QString &text)
        : m_lines(readersupport::fileLines(text))
    {
        for (const QString &line : m_lines)
            if (headingOf(shapeOf(line)))
                m_hasHeadings = true;
    }

    OutlineRead read()
    {
        for (const QString &line : m_lines)
            readLine(line);
        OutlineRead read;
        for (ImportedItem &item : m_items)
            item.lines = readersupport::withoutTrailingEmptyLines(item.lines);
        read.outline.items = std::move(m_items);
        return read;
    }

private:
    struct OpenListItem {
        size_t index = 0;
        int contentColumn = 0;
    };

    void readLine(const QString &line)
    {
        const LineShape shape = shapeOf(line);
        if (m_inFence) {
            // The fences stay with the code, and so does the language named after the first.
            appendToCurrent(line.mid(qMin<qsizetype>(line.size(), m_fenceIndent)));
            m_inFence = !isFence(shape.rest);
            return;
        }
        if (shape.rest.isEmpty()) {
            m_blankBefore = true;
            m_inParagraph = false;
            return;
        }
        if (const std::optional<Heading> heading = headingOf(shape); heading && m_hasHeadings) {
            m_list.clear();
            m_headingDepth = m_headingDepths.depthFor(heading->level);
            startOwner(m_headingDepth, inlineText(heading->text));
            m_blankBefore = false;
            m_inParagraph = false;
            return;
        }
        // Items of an open list take what is indented to their text; anything else
        // outside them ends the list when a blank line came before.
        while (!m_list.empty() && shape.width < m_list.back().contentColumn
               && (m_blankBefore || listMarkerOf(shape.rest) || isThematicBreak(shape.rest)))
            m_list.pop_back();
        // Indented code keeps its indentation past the item's text column, and its text
        // as written.
        if (const int column = m_list.empty() ? 0 : m_list.back().contentColumn;
            shape.width >= column + 4 && (m_blankBefore || !m_inParagraph)) {
            addBlockLine(QString(shape.width - column, u' ') + shape.rest);
            m_inParagraph = false;
            return;
        }
        if (isThematicBreak(shape.rest) && shape.width < 4) {
            m_blankBefore = true; // a rule ends a paragraph like an empty line
            m_inParagraph = false;
            return;
        }
        if (isFence(shape.rest) && shape.width < 4 + (m_list.empty() ? 0 : m_list.back().contentColumn)) {
            m_inFence = true;
            m_fenceIndent = shape.width;
            addBlockLine(shape.rest);
            m_inParagraph = false;
            return;
        }
        if (std::optional<ListMarker> marker = listMarkerOf(shape.rest)) {
            const int depth = baseDepth() + int(m_list.size());
            startItem(depth, inlineText(marker->text));
            m_list.push_back({m_items.size() - 1, shape.width + marker->contentOffset});
            m_blankBefore = false;
            m_inParagraph = !marker->text.isEmpty();
            return;
        }
        addBlockLine(inlineText(shape.rest));
        m_inParagraph = true;
    }

    // A line of a paragraph or a code block: the open list item's next line, or the
    // heading's; without headings, a block outside any list starts an item of its own.
    void addBlockLine(const QString &text)
    {
        if (m_list.empty() && startsOwnItem()) {
            startOwner(0, text);
        } else {
            if (m_blankBefore)
                appendToCurrent(QString());
            appendToCurrent(text);
        }
        m_blankBefore = false;
    }

    bool startsOwnItem() const { return !m_owner || (!m_hasHeadings && m_blankBefore); }

    int baseDepth() const { return m_hasHeadings && m_headingDepth >= 0 ? m_headingDepth + 1 : 0; }

    void startItem(int depth, const QString &firstLine)
    {
        ImportedItem item;
        item.depth = depth;
        item.lines << firstLine;
        m_items.push_back(std::move(item));
    }

    void startOwner(int depth, const QString &firstLine)
    {
        startItem(depth, firstLine);
        m_owner = m_items.size() - 1;
    }

    // The item the next line belongs to: the innermost open list item, else the heading
    // or paragraph item the last such line went to.
    void appendToCurrent(const QString &line)
    {
        if (m_list.empty() && !m_owner)
            startOwner(0, line);
        else
            m_items[m_list.empty() ? *m_owner : m_list.back().index].lines << line;
    }

    QStringList m_lines;
    std::vector<ImportedItem> m_items;
    std::vector<OpenListItem> m_list;
    readersupport::DepthByWidth m_headingDepths;
    bool m_hasHeadings = false;
    int m_headingDepth = -1;
    bool m_blankBefore = false;
    bool m_inParagraph = false; // a line of text came last: an indented line continues it
    std::optional<size_t> m_owner; // the heading or paragraph item lines outside lists go to
    bool m_inFence = false;
    int m_fenceIndent = 0;
};

} // namespace

OutlineRead readMarkdown(const QString &text)
{
    return MarkdownOutlineReader(text).read();
}

} // namespace talvorw
