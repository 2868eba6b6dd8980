#include "outlinereaders.h"
#include "readersupport.h"

#include <QRegularExpression>
#include <optional>
#include <vector>

namespace talvorw {

namespace {

// Elements that stand as blocks of their own: what they hold starts on a new line, and
// a paragraph of them is a paragraph of the note.
bool isBlockElement(const QString &name)
{
    static const QStringList blocks = {
        QStringLiteral("p"),       QStringLiteral("div"),     QStringLiteral("blockquote"), QStringLiteral("pre"),
        QStringLiteral("section"), QStringLiteral("article"), QStringLiteral("header"),     QStringLiteral("footer"),
        QStringLiteral("nav"),     QStringLiteral("aside"),   QStringLiteral("main"),       QStringLiteral("figure"),
        QStringLiteral("figcaption"), QStringLiteral("address"), QStringLiteral("details"), QStringLiteral("summary"),
        QStringLiteral("table"),   QStringLiteral("dl"),      QStringLiteral("dt"),         QStringLiteral("dd"),
        QStringLiteral("hr"),      QStringLiteral("center"),  QStringLiteral("form"),       QStringLiteral("fieldset"),
    };
    return blocks.contains(name);
}

// 1..6 for h1..h6, else 0.
int headingLevel(const QString &name)
{
    return name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' && name.at(1) <= u'6'
        ? name.at(1).unicode() - u'0'
        : 0;
}

// Blanks that HTML collapses; a no-break space is not one of them.
bool collapses(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The text of one note as a browser shows it, gathered in document order: flowing text
// with its blanks collapsed, kept text (<pre>, pre-wrap) as written, <br> a line break,
// and an empty line between two blocks, as between a note's paragraphs.
class NoteText {
public:
    void addFlow(QStringView text)
    {
        for (const QChar c : text) {
            if (collapses(c)) {
                m_blankPending = true;
                continue;
            }
            addCharacter(c);
        }
    }

    void addKept(QStringView text)
    {
        for (const QChar c : text) {
            if (c == u'\n' && m_afterReturn)
                m_afterReturn = false;
            else if (c == u'\n' || c == u'\r')
                lineBreak();
            else
                addCharacter(c);
            m_afterReturn = c == u'\r';
        }
    }

    void lineBreak()
    {
        m_block << m_line;
        m_line.clear();
        m_blankPending = false;
    }

    void endBlock()
    {
        if (!m_line.isEmpty())
            lineBreak();
        const QStringList block = readersupport::withoutTrailingEmptyLines(m_block);
        m_block.clear();
        m_blankPending = false;
        if (block.isEmpty())
            return;
        if (!m_lines.isEmpty())
            m_lines << QString();
        m_lines << block;
    }

    QStringList take()
    {
        endBlock();
        return std::exchange(m_lines, {});
    }

private:
    void addCharacter(QChar c)
    {
        if (m_blankPending && !m_line.isEmpty())
            m_line += u' ';
        m_blankPending = false;
        m_line += c;
    }

    QStringList m_lines; // of the blocks ended
    QStringList m_block; // lines of the open block
    QString m_line;
    bool m_blankPending = false;
    bool m_afterReturn = false;
};

// Just enough of HTML to take an outline out of a page: lists nest as items; headings
// give levels as in Markdown, the lists below a heading being its children; paragraphs
// and other block text are lines of the note of their section. Tags with their names and
// attributes, text with entities decoded, comments and the contents of <script> and
// <style> skipped. Browsers forgive unclosed tags, and so does this: a list item closes at
// the next item of its list or at the end of its list.
class HtmlOutlineReader {
public:
    explicit HtmlOutlineReader(const QString &text)
        : m_text(text)
    {
        // This program's own page repeats the notebook's name as a heading above the list
        // that holds every note: there only the list is the outline.
        static const QRegularExpression heading(QStringLiteral("<h[1-6][\\s>/]"),
                                                QRegularExpression::CaseInsensitiveOption);
        m_ownPage = text.contains(QLatin1String("<span class=\"note\">"));
        m_usesHeadings = !m_ownPage && heading.match(text).hasMatch();
    }

    OutlineRead read()
    {
        qsizetype i = 0;
        while (i < m_text.size()) {
            const qsizetype open = m_text.indexOf(u'<', i);
            addText(QStringView(m_text).sliced(i, (open < 0 ? m_text.size() : open) - i));
            if (open < 0)
                break;
            i = readMarkup(open);
        }
        while (!m_items.empty())
            closeItem();
        endSectionBlock();
        if (m_result.outline.items.empty() && !m_result.failure)
            m_result.failure = ReadFailure{QStringLiteral("the page holds no text"), 0};
        return std::move(m_result);
    }

private:
    struct OpenItem {
        size_t index = 0;  // in the outline's items
        int listDepth = 0; // how many lists were open when it started
        NoteText text;
    };

    qsizetype readMarkup(qsizetype open)
    {
        if (QStringView(m_text).sliced(open).startsWith(u"<!--")) {
            const qsizetype end = m_text.indexOf(QLatin1String("-->"), open + 4);
            return end < 0 ? m_text.size() : end + 3;
        }
        const qsizetype close = m_text.indexOf(u'>', open);
        if (close < 0)
            return m_text.size();
        const QStringView tag = QStringView(m_text).sliced(open + 1, close - open - 1);
        const bool closing = tag.startsWith(u'/');
        const QStringView body = closing ? tag.sliced(1) : tag;
        qsizetype nameEnd = 0;
        while (nameEnd < body.size() && (body.at(nameEnd).isLetterOrNumber()))
            ++nameEnd;
        const QString name = body.first(nameEnd).toString().toLower();
        if (!closing && (name == u"script" || name == u"style")) {
            const qsizetype end = m_text.indexOf(QLatin1String("</") + name, close, Qt::CaseInsensitive);
            return end < 0 ? m_text.size() : end;
        }
        if (closing)
            endTag(name);
        else
            startTag(name, body.sliced(nameEnd));
        return close + 1;
    }

    void startTag(const QString &name, QStringView attributes)
    {
        if (name == u"ul" || name == u"ol") {
            endBlock();
            ++m_listDepth;
        } else if (name == u"li") {
            // An unclosed item of the same list ends where its next sibling starts.
            while (!m_items.empty() && m_items.back().listDepth >= m_listDepth)
                closeItem();
            endSectionBlock();
            OpenItem item;
            item.index = m_result.outline.items.size();
            item.listDepth = m_listDepth;
            m_result.outline.items.push_back({baseDepth() + int(m_items.size()), {}});
            m_items.push_back(std::move(item));
        } else if (const int level = headingLevel(name); level > 0 && m_usesHeadings && m_items.empty()) {
            endSectionBlock();
            m_heading = NoteText();
            m_headingLevel = level;
        } else if (name == u"br") {
            currentText().lineBreak();
        } else if (name == u"tr") {
            currentText().lineBreak();
        } else if (name == u"td" || name == u"th") {
            currentText().addFlow(u" ");
        } else if (name == u"title") {
            m_inTitle = true;
        } else if (isBlockElement(name) || headingLevel(name) > 0) {
            endBlock();
        } else if (name == u"img") {
            ++m_result.outline.notKept[QStringLiteral("<img>")];
        } else if (name == u"a" && attributes.contains(QLatin1String("href"), Qt::CaseInsensitive)) {
            ++m_result.outline.notKept[QStringLiteral("<a href>")];
        }
        if (name == u"span" && attributes.contains(QLatin1String("class=\"control\"")))
            m_inControlPicture = true;
        if (name == u"pre" || attributes.contains(QLatin1String("pre-wrap")) || isNoteSpan(name, attributes))
            m_keptElements.push_back(name);
        else if (!m_keptElements.empty() && name == m_keptElements.back())
            m_keptElements.push_back(name); // nested the same element: count it to close right
    }

    void endTag(const QString &name)
    {
        if (name == u"ul" || name == u"ol") {
            while (!m_items.empty() && m_items.back().listDepth >= m_listDepth)
                closeItem();
            m_listDepth = qMax(0, m_listDepth - 1);
        } else if (name == u"li") {
            if (!m_items.empty() && m_items.back().listDepth == m_listDepth)
                closeItem();
        } else if (headingLevel(name) > 0 && m_headingLevel > 0) {
            m_result.outline.items.push_back({m_headingDepths.depthFor(m_headingLevel), m_heading.take()});
            m_headingDepth = m_result.outline.items.back().depth;
            m_owner = m_result.outline.items.size() - 1;
            m_headingLevel = 0;
        } else if (name == u"title") {
            m_inTitle = false;
            m_result.outline.title = m_title.simplified();
        } else if (isBlockElement(name) || headingLevel(name) > 0) {
            endBlock();
        }
        if (name == u"span")
            m_inControlPicture = false;
        if (!m_keptElements.empty() && name == m_keptElements.back())
            m_keptElements.pop_back();
    }

    // This program's export writes a control character, which HTML cannot hold, as its
    // picture marked <span class="control">.
    static QString controlsOfPictures(QString text)
    {
        for (QChar &c : text)
            if (c.unicode() >= 0x2400 && c.unicode() < 0x2420)
                c = QChar(char16_t(c.unicode() - 0x2400));
        return text;
    }

    // This program's export marks each note's text as <span class="note">, styled pre-wrap.
    static bool isNoteSpan(const QString &name, QStringView attributes)
    {
        return name == u"span" && attributes.contains(QLatin1String("class=\"note\""));
    }

    int baseDepth() const { return m_headingDepth >= 0 ? m_headingDepth + 1 : 0; }

    // Where text goes now: the innermost open list item, the heading being read, or the
    // text of the section outside any list.
    NoteText &currentText()
    {
        if (!m_items.empty())
            return m_items.back().text;
        return m_headingLevel > 0 ? m_heading : m_section;
    }

    void addText(QStringView raw)
    {
        if (raw.isEmpty())
            return;
        const QString decoded = readersupport::decodeEntities(raw);
        const QString text = m_inControlPicture ? controlsOfPictures(decoded) : decoded;
        if (m_inTitle) {
            m_title += text;
            return;
        }
        if (!m_keptElements.empty())
            currentText().addKept(text);
        else
            currentText().addFlow(text);
    }

    void endBlock()
    {
        if (!m_items.empty() || m_headingLevel > 0)
            currentText().endBlock();
        else
            endSectionBlock();
    }

    // A paragraph outside the lists: a further paragraph of its heading's note, or, on a
    // page without headings (or before the first), an item of its own. This program's own
    // page holds its notebook's name there, which is the title, not an item.
    void endSectionBlock()
    {
        const QStringList lines = m_section.take();
        if (lines.isEmpty() || m_ownPage)
            return;
        std::vector<ImportedItem> &items = m_result.outline.items;
        if (m_owner && m_usesHeadings) {
            QStringList &ownerLines = items[*m_owner].lines;
            if (!ownerLines.isEmpty())
                ownerLines << QString();
            ownerLines << lines;
        } else {
            items.push_back({0, lines});
            m_owner = items.size() - 1;
        }
    }

    void closeItem()
    {
        OpenItem &item = m_items.back();
        m_result.outline.items[item.index].lines = readersupport::withoutTrailingEmptyLines(item.text.take());
        m_items.pop_back();
    }

    const QString &m_text;
    OutlineRead m_result;
    std::vector<OpenItem> m_items;
    std::vector<QString> m_keptElements;
    int m_listDepth = 0;
    bool m_inTitle = false;
    QString m_title;
    bool m_usesHeadings = false;
    bool m_ownPage = false;
    bool m_inControlPicture = false;
    NoteText m_section;
    NoteText m_heading;
    int m_headingLevel = 0; // of the heading being read, or 0
    int m_headingDepth = -1; // of the last heading
    readersupport::DepthByWidth m_headingDepths;
    std::optional<size_t> m_owner; // the heading or paragraph item further paragraphs go to
};

} // namespace

OutlineRead readHtml(const QString &text)
{
    return HtmlOutlineReader(text).read();
}

} // namespace talvorw
