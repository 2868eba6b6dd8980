#include "outlinereaders.h"
#include "readersupport.h"

#include <vector>

namespace talvorw {

namespace {

// A <br> in text whose blanks collapse: a character no page types, so that it survives
// the collapsing of blanks and line ends.
constexpr QChar kLineBreak = QChar::LineSeparator;

// Just enough of HTML to take the lists out of a page: tags with their names and class,
// text with entities decoded, comments and the contents of <script> and <style> skipped.
// Browsers forgive unclosed tags, and so does this: a list item closes at the next item of
// its list or at the end of its list.
class HtmlOutlineReader {
public:
    explicit HtmlOutlineReader(const QString &text)
        : m_text(text)
    {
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
        if (m_result.outline.items.empty() && !m_result.failure)
            m_result.failure = ReadFailure{QStringLiteral("the page holds no list (<ul> or <ol>)"), 0};
        return std::move(m_result);
    }

private:
    struct OpenItem {
        size_t index = 0;      // in the outline's items
        int listDepth = 0;     // how many lists were open when it started
        QString flowText;      // text whose blanks collapse, as a browser shows it
        QString keptText;      // pre-wrap or <pre> text, kept as written
        bool hasKeptText = false;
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
            ++m_listDepth;
        } else if (name == u"li") {
            // An unclosed item of the same list ends where its next sibling starts.
            while (!m_items.empty() && m_items.back().listDepth >= m_listDepth)
                closeItem();
            OpenItem item;
            item.index = m_result.outline.items.size();
            item.listDepth = m_listDepth;
            m_result.outline.items.push_back({int(m_items.size()), {}});
            m_items.push_back(item);
        } else if (name == u"br") {
            addLineBreak();
        } else if (name == u"title") {
            m_inTitle = true;
        } else if (name == u"pre" || attributes.contains(QLatin1String("pre-wrap"))
                   || isNoteSpan(name, attributes)) {
            m_keptElements.push_back(name);
        } else if (!m_keptElements.empty() && name == m_keptElements.back()) {
            m_keptElements.push_back(name); // nested the same element: count it to close right
        }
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
        } else if (name == u"title") {
            m_inTitle = false;
            m_result.outline.title = m_title.simplified();
        } else if (!m_keptElements.empty() && name == m_keptElements.back()) {
            m_keptElements.pop_back();
        }
    }

    // This program's export marks each note's text as <span class="note">, styled pre-wrap.
    static bool isNoteSpan(const QString &name, QStringView attributes)
    {
        return name == u"span" && attributes.contains(QLatin1String("class=\"note\""));
    }

    void addText(QStringView raw)
    {
        if (raw.isEmpty())
            return;
        const QString text = readersupport::decodeEntities(raw);
        if (m_inTitle) {
            m_title += text;
            return;
        }
        if (m_items.empty())
            return;
        OpenItem &item = m_items.back();
        if (!m_keptElements.empty()) {
            item.keptText += text;
            item.hasKeptText = true;
        } else {
            item.flowText += text;
        }
    }

    void addLineBreak()
    {
        if (m_items.empty())
            return;
        OpenItem &item = m_items.back();
        if (!m_keptElements.empty() || item.hasKeptText)
            item.keptText += u'\n';
        else
            item.flowText += kLineBreak;
    }

    static QString collapsed(const QString &flow)
    {
        QStringList lines;
        for (const QString &line : flow.split(kLineBreak))
            lines << line.simplified();
        return readersupport::withoutTrailingEmptyLines(lines).join(u'\n').trimmed();
    }

    void closeItem()
    {
        const OpenItem item = m_items.back();
        m_items.pop_back();
        const QString flow = collapsed(item.flowText);
        QString text = item.keptText;
        if (!flow.isEmpty())
            text = item.hasKeptText ? text + u'\n' + flow : flow;
        QStringList lines = text.isEmpty() ? QStringList() : readersupport::fileLines(text);
        if (text.endsWith(u'\n'))
            lines << QString();
        m_result.outline.items[item.index].lines = readersupport::withoutTrailingEmptyLines(lines);
    }

    const QString &m_text;
    OutlineRead m_result;
    std::vector<OpenItem> m_items;
    std::vector<QString> m_keptElements;
    int m_listDepth = 0;
    bool m_inTitle = false;
    QString m_title;
};

} // namespace

OutlineRead readHtml(const QString &text)
{
    return HtmlOutlineReader(text).read();
}

} // namespace talvorw
