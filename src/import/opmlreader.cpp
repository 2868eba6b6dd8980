#include "outlinereaders.h"
#include "readersupport.h"

#include <QXmlStreamReader>

namespace talvorw {

namespace {

QStringList attributeLines(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    // XML turns a line break typed inside an attribute into a blank; one written as
    // &#10; (as outliners and this program's export do) stays a line break.
    return attributes.hasAttribute(name) ? readersupport::fileLines(attributes.value(name).toString()) : QStringList();
}

} // namespace

OutlineRead readOpml(const QByteArray &bytes)
{
    OutlineRead read;
    if (bytes.trimmed().isEmpty()) {
        read.failure = ReadFailure{QStringLiteral("the file is empty"), 0};
        return read;
    }
    QXmlStreamReader xml(bytes);
    int depth = -1; // of the open outline element
    bool inBody = false;
    bool sawOpml = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (!sawOpml) {
                if (name != u"opml") {
                    read.failure = ReadFailure{QStringLiteral("this is not an OPML file (it starts with <%1>)")
                                                   .arg(name.toString()),
                                               int(xml.lineNumber())};
                    return read;
                }
                sawOpml = true;
            } else if (name == u"title" && !inBody && depth < 0) {
                read.outline.title = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            } else if (name == u"body") {
                inBody = true;
            } else if (name == u"outline" && inBody) {
                ++depth;
                const QXmlStreamAttributes attributes = xml.attributes();
                ImportedItem item;
                item.depth = depth;
                item.lines = attributeLines(attributes, QLatin1String("text"));
                const QStringList noteLines = attributeLines(attributes, QLatin1String("_note"));
                if (!noteLines.isEmpty()) {
                    if (item.lines.isEmpty())
                        item.lines << QString();
                    item.lines << noteLines;
                }
                item.lines = readersupport::withoutTrailingEmptyLines(item.lines);
                read.outline.items.push_back(std::move(item));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"outline" && inBody)
                --depth;
            else if (xml.name() == u"body")
                inBody = false;
        }
    }
    if (xml.hasError())
        read.failure = ReadFailure{xml.errorString(), int(xml.lineNumber())};
    return read;
}

} // namespace talvorw
