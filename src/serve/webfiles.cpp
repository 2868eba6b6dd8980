/*
 * Reads the phone's files from the Qt resources and pairs their bytes with a content type chosen
 * by the name's ending. pairPage() goes through the same lookup and returns an empty array when
 * the page is missing.
 */
#include "webfiles.h"

#include <QFile>

namespace talvorw {

namespace {

// Returns string literals, so WebFile can keep the bare pointer. Endings are case-sensitive.
const char *contentTypeOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".html")))
        return "text/html; charset=utf-8";
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript; charset=utf-8";
    if (name.endsWith(QLatin1String(".css")))
        return "text/css; charset=utf-8";
    return "application/octet-stream";
}

} // namespace

std::optional<WebFile> webFile(const QString &name)
{
    QFile file(QStringLiteral(":/serve/web/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return WebFile{file.readAll(), contentTypeOf(name)};
}

QByteArray pairPage(const QString &fingerprint)
{
    const std::optional<WebFile> page = webFile(QStringLiteral("pair.html"));
    if (!page)
        return {};
    return QByteArray(page->bytes).replace("{{fingerprint}}", fingerprint.toHtmlEscaped().toUtf8());
}

} // namespace talvorw
