/*
 * Reads OPML in one streaming pass into a flat list of items, where each item's depth alone
 * carries the nesting. A counter goes up at the start of an outline element and down at its end,
 * both only inside the body, so it stays in step with the open elements. The attributes of each
 * outline become the item's lines, and the ones no note keeps are counted by name. Items read
 * before an XML error stay in the outline beside the failure.
 */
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

// Addresses a feed reader or a bookmark list keeps on an outline: a note keeps each as a
// further line.
const QLatin1String kAddressAttributes[] = {QLatin1String("xmlUrl"), QLatin1String("htmlUrl"), QLatin1String("url")};

// Has to name the same attributes that itemOf() reads, or a kept one would also be counted as
// lost.
bool isKeptAttribute(QStringView name)
{
    if (name == u"text" || name == u"_note")
        return true;
    for (QLatin1String address : kAddressAttributes)
        if (name == address)
            return true;
    return false;
}

ImportedItem itemOf(const QXmlStreamAttributes &attributes, int depth, QMap<QString, int> &notKept)
{
    ImportedItem item;
    item.depth = depth;
    item.lines = attributeLines(attributes, QLatin1String("text"));
    QStringList further = attributeLines(attributes, QLatin1String("_note"));
    for (QLatin1String address : kAddressAttributes)
        further << attributeLines(attributes, address);
    // An item with a note or an address but no text gets an empty first line, so that `_note="a"`
    // alone gives "" and "a" and the note is not taken for the item's text.
    if (!further.isEmpty()) {
        if (item.lines.isEmpty())
            item.lines << QString();
        item.lines << further;
    }
    item.lines = readersupport::withoutTrailingEmptyLines(item.lines);
    // Two outlines with a `created` attribute give "created=" the count 2, whatever the values
    // are.
    for (const QXmlStreamAttribute &attribute : attributes)
        if (!isKeptAttribute(attribute.qualifiedName()))
            ++notKept[attribute.qualifiedName().toString() + u'='];
    return item;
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
    // Starts at -1 because it is raised before the item is made: the first outline gets depth 0.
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
                // This reads past the closing tag as well, so the loop never sees the title's end
                // element.
                read.outline.title = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            } else if (name == u"body") {
                inBody = true;
            } else if (name == u"outline" && inBody) {
                ++depth;
                read.outline.items.push_back(itemOf(xml.attributes(), depth, read.outline.notKept));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"outline" && inBody)
                --depth;
            else if (xml.name() == u"body")
                inBody = false;
        }
    }
    // An error also makes atEnd() true, so the loop ends the same way for a broken or cut-off file
    // as for a whole one.
    if (xml.hasError())
        read.failure = ReadFailure{xml.errorString(), int(xml.lineNumber())};
    return read;
}

} // namespace talvorw
