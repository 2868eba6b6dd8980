#include "outlinewriters.h"

#include <QXmlStreamWriter>

namespace talvorw {

namespace {

QString indentOf(int depth)
{
    return QString(2 * depth, u' ');
}

// --- Markdown: a nested list; a note's further lines continue its item after a hard
// line break (a backslash at the end of the line, as CommonMark writes it).

bool isAlwaysEscaped(QChar c)
{
    return QStringView(u"\\`*_[]<>&|~").contains(c);
}

// Characters that start a block (heading, list, quote, setext underline) only at the
// start of a line.
bool startsBlock(QChar c)
{
    return QStringView(u"#+-=").contains(c);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QLatin1String blankEntity(QChar c)
{
    return c == u' ' ? QLatin1String("&#32;") : QLatin1String("&#9;");
}

bool isShortcodeLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
        || c == u'+' || c == u'-';
}

// GitHub-flavoured readers show ":name:" as an emoji: the colon that would open one is escaped.
bool opensShortcode(const QString &line, qsizetype at)
{
    qsizetype k = at + 1;
    while (k < line.size() && isShortcodeLetter(line.at(k)))
        ++k;
    return k > at + 1 && k < line.size() && line.at(k) == u':';
}

QString markdownLine(const QString &line)
{
    if (line.isEmpty())
        return QStringLiteral("&nbsp;"); // an empty line would end the item or the list
    QString out;
    out.reserve(line.size() + 8);
    qsizetype i = 0;
    // Leading blanks would be taken as indentation (a code block, a nested list), and
    // readers drop trailing ones: both are written as character references.
    for (; i < line.size() && isBlank(line.at(i)); ++i)
        out += blankEntity(line.at(i));
    qsizetype end = line.size();
    while (end > i && isBlank(line.at(end - 1)))
        --end;
    qsizetype digitsEnd = i;
    while (digitsEnd < end && line.at(digitsEnd).isDigit())
        ++digitsEnd;
    for (qsizetype k = i; k < end; ++k) {
        const QChar c = line.at(k);
        const bool orderedListMark = k == digitsEnd && k > i && (c == u'.' || c == u')');
        if (isAlwaysEscaped(c) || (k == i && startsBlock(c)) || orderedListMark
            || (c == u':' && opensShortcode(line, k)))
            out += u'\\';
        out += c;
    }
    for (qsizetype k = end; k < line.size(); ++k)
        out += blankEntity(line.at(k));
    return out;
}

QByteArray writeMarkdown(const NotebookOutline &outline)
{
    QString out;
    for (const OutlineItem &item : outline.items) {
        const QString indent = indentOf(item.depth);
        const QStringList lines = item.lines.isEmpty() ? QStringList{QString()} : item.lines;
        for (qsizetype k = 0; k < lines.size(); ++k) {
            out += indent + (k == 0 ? QLatin1String("- ") : QLatin1String("  ")) + markdownLine(lines.at(k));
            if (k + 1 < lines.size())
                out += u'\\';
            out += u'\n';
        }
    }
    return out.toUtf8();
}

// XML 1.0, and HTML with it, has no place for the C0 controls other than tab and line end,
// not even as a character reference: each is written as its picture from the Control
// Pictures block (U+0001 as U+2401), which every reader shows.
bool hasNoXmlForm(QChar c)
{
    return c.unicode() < 0x20 && c != u'\t' && c != u'\n';
}

QChar controlPicture(QChar control)
{
    return QChar(char16_t(0x2400 + control.unicode()));
}

// --- HTML: one page with nested lists; each note keeps its line breaks and blanks. A
// control character's picture is marked as one, so that the import turns it back.

QString htmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype plain = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (!hasNoXmlForm(text.at(k)))
            continue;
        out += text.mid(plain, k - plain).toHtmlEscaped() + QLatin1String("<span class=\"control\">")
            + controlPicture(text.at(k)) + QLatin1String("</span>");
        plain = k + 1;
    }
    return out + text.mid(plain).toHtmlEscaped();
}

const char *const kHtmlStyle =
    "body { font-family: \"IPAPGothic\", \"Noto Sans CJK JP\", \"Hiragino Sans\", \"Meiryo\", sans-serif;\n"
    "       margin: 2em; line-height: 1.5; color: #222; }\n"
    "h1 { font-size: 1.6em; border-bottom: 2px solid #bbb; }\n"
    "ul { list-style: disc; padding-left: 1.6em; }\n"
    "li > ul { border-left: 1px solid #ddd; }\n"
    ".note { white-space: pre-wrap; }\n";

QByteArray writeHtml(const NotebookOutline &outline)
{
    // The title cannot hold markup: a control character there stays its picture.
    QString name = notebookName(outline);
    for (QChar &c : name)
        if (hasNoXmlForm(c))
            c = controlPicture(c);
    name = name.toHtmlEscaped();
    QString out = QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
                                 "<title>%1</title>\n<style>\n%2</style>\n</head>\n<body>\n<h1>%1</h1>\n")
                      .arg(name, QLatin1String(kHtmlStyle));
    int open = 0; // lists opened and not yet closed
    int previousDepth = -1;
    for (const OutlineItem &item : outline.items) {
        if (item.depth > previousDepth) {
            if (open > 0)
                out += u'\n';
            out += indentOf(open) + QLatin1String("<ul>\n");
            ++open;
        } else {
            out += QLatin1String("</li>\n");
            for (int d = previousDepth; d > item.depth; --d) {
                --open;
                out += indentOf(open) + QLatin1String("</ul></li>\n");
            }
        }
        out += indentOf(open) + QLatin1String("<li><span class=\"note\">")
            + htmlText(item.lines.join(u'\n')) + QLatin1String("</span>");
        previousDepth = item.depth;
    }
    if (open > 0)
        out += QLatin1String("</li>\n");
    while (open > 0) {
        --open;
        out += indentOf(open) + (open > 0 ? QLatin1String("</ul></li>\n") : QLatin1String("</ul>\n"));
    }
    out += QLatin1String("</body>\n</html>\n");
    return out.toUtf8();
}

// --- OPML 2.0: one outline element per note, its first line as `text` and the rest as
// `_note`, the attribute outliners keep a row's note in.

// A note holding a character XML has no form for would make the whole file unreadable to
// every importer: a control character becomes its picture, a noncharacter U+FFFD.
QString xmlSafe(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (hasNoXmlForm(c))
            c = controlPicture(c);
        else if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            c = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

QByteArray writeOpml(const NotebookOutline &outline)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("opml"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    xml.writeStartElement(QStringLiteral("head"));
    xml.writeTextElement(QStringLiteral("title"), xmlSafe(notebookName(outline)));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("body"));
    int previousDepth = -1;
    for (const OutlineItem &item : outline.items) {
        for (int d = previousDepth; d >= item.depth; --d)
            xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("outline"));
        xml.writeAttribute(QStringLiteral("text"), xmlSafe(item.lines.value(0)));
        if (item.lines.size() > 1)
            xml.writeAttribute(QStringLiteral("_note"), xmlSafe(item.lines.mid(1).join(u'\n')));
        previousDepth = item.depth;
    }
    for (int d = previousDepth; d >= 0; --d)
        xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// --- Plain text: a note's first line indented two spaces per level; each further line
// below it at the same indentation after "| " ("|" alone for an empty line), so that the
// import reads a note of several lines back as one note.

// A first line that would read as more indentation or as a further line gets a backslash
// before it, as does one that starts with backslashes before such a character.
QString textFirstLine(const QString &line)
{
    qsizetype k = 0;
    while (k < line.size() && line.at(k) == u'\\')
        ++k;
    const bool escape = k < line.size() && (isBlank(line.at(k)) || line.at(k) == u'|');
    return escape ? u'\\' + line : line;
}

QByteArray writeText(const NotebookOutline &outline)
{
    QString out;
    for (const OutlineItem &item : outline.items) {
        const QString indent = indentOf(item.depth);
        // An empty place is its indentation alone: an empty line only separates, but a
        // line of blanks is read back as an empty item at its depth.
        out += indent + textFirstLine(item.lines.value(0)) + u'\n';
        for (qsizetype k = 1; k < item.lines.size(); ++k)
            out += indent + (item.lines.at(k).isEmpty() ? QStringLiteral("|") : QStringLiteral("| ") + item.lines.at(k)) + u'\n';
    }
    return out.toUtf8();
}

} // namespace

QString notebookName(const NotebookOutline &outline)
{
    return outline.title.isEmpty() ? QStringLiteral("TALVORW") : outline.title;
}

QByteArray writeOutline(const NotebookOutline &outline, ExportFormat format)
{
    switch (format) {
    case ExportFormat::Markdown:
        return writeMarkdown(outline);
    case ExportFormat::Html:
        return writeHtml(outline);
    case ExportFormat::Opml:
        return writeOpml(outline);
    case ExportFormat::Text:
        return writeText(outline);
    }
    Q_UNREACHABLE();
}

} // namespace talvorw
