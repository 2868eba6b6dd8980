#include "readersupport.h"

#include <QHash>

#include <limits>

namespace talvorw::readersupport {

QStringList fileLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

Indentation splitIndentation(const QString &line, int tabStop)
{
    // A line of millions of blanks is no outline anyone indents: past this width every
    // line nests alike, and the count cannot overflow however long the line.
    constexpr qint64 kWidest = std::numeric_limits<int>::max();
    qint64 width = 0;
    qsizetype i = 0;
    for (; i < line.size(); ++i) {
        if (line.at(i) == u' ')
            width = qMin(width + 1, kWidest);
        else if (line.at(i) == u'\t')
            width = qMin((width / tabStop + 1) * tabStop, kWidest);
        else
            break;
    }
    Indentation indentation;
    indentation.width = int(width);
    indentation.rest = line.mid(i);
    return indentation;
}

QString entityText(QStringView entity)
{
    if (entity.startsWith(u'#')) {
        bool ok = false;
        const uint code = entity.size() > 1 && (entity.at(1) == u'x' || entity.at(1) == u'X')
            ? entity.sliced(2).toUInt(&ok, 16)
            : entity.sliced(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(QChar::ReplacementCharacter));
        const char32_t character = code;
        return QString::fromUcs4(&character, 1);
    }
    // The names that outliners, pandoc and hand-written files use; HTML has many more,
    // which stay as written rather than guessed at.
    static const QHash<QString, QString> names = {
        {QStringLiteral("amp"), QStringLiteral("&")},      {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},       {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},     {QStringLiteral("nbsp"), QStringLiteral("\u00A0")},
        {QStringLiteral("copy"), QStringLiteral("\u00A9")}, {QStringLiteral("reg"), QStringLiteral("\u00AE")},
        {QStringLiteral("hellip"), QStringLiteral("\u2026")}, {QStringLiteral("mdash"), QStringLiteral("\u2014")},
        {QStringLiteral("ndash"), QStringLiteral("\u2013")}, {QStringLiteral("middot"), QStringLiteral("\u00B7")},
        {QStringLiteral("laquo"), QStringLiteral("\u00AB")}, {QStringLiteral("raquo"), QStringLiteral("\u00BB")},
        {QStringLiteral("lsquo"), QStringLiteral("\u2018")}, {QStringLiteral("rsquo"), QStringLiteral("\u2019")},
        {QStringLiteral("ldquo"), QStringLiteral("\u201C")}, {QStringLiteral("rdquo"), QStringLiteral("\u201D")},
        {QStringLiteral("times"), QStringLiteral("\u00D7")}, {QStringLiteral("yen"), QStringLiteral("\u00A5")},
    };
    return names.value(entity.toString());
}

QString decodeEntities(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0)
            break;
        out += text.sliced(i, amp - i);
        // Entity names and numbers are short: the ';' is looked for only that far, so that
        // a text of many lone '&' is read in one pass. A lone '&' is a character of its own.
        const qsizetype semicolon = text.first(qMin(text.size(), amp + 13)).indexOf(u';', amp + 1);
        const QString replacement = semicolon > amp + 1
            ? entityText(text.sliced(amp + 1, semicolon - amp - 1))
            : QString();
        if (replacement.isEmpty()) {
            out += u'&';
            i = amp + 1;
        } else {
            out += replacement;
            i = semicolon + 1;
        }
    }
    out += text.sliced(i);
    return out;
}

int DepthByWidth::depthFor(int width)
{
    while (!m_open.empty() && m_open.back() >= width)
        m_open.pop_back();
    m_open.push_back(width);
    return int(m_open.size()) - 1;
}

QStringList withoutTrailingEmptyLines(QStringList lines)
{
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace talvorw::readersupport
