#include "pageexport.h"

#include "celllines.h"

#include <textfile.h>

namespace talvorw {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

QString exportFileName()
{
    return QStringLiteral("print.txt");
}

QString exportText(const PageContent &page)
{
    QString text;
    for (std::size_t k = 0; k < page.texts.size(); ++k) {
        text += QStringLiteral("-----");
        // The blank before the id stands where a sign would; ids written are always positive.
        if (page.ids[k] > 0)
            text += QLatin1Char(' ') + QString::number(page.ids[k]) + QLatin1Char(' ');
        text += kCrLf;
        text += cellLines(page.texts[k]).join(kCrLf) + kCrLf;
    }
    return text;
}

std::optional<FileError> writeExport(const PageContent &page, const QDir &directory)
{
    return writeFreshTextFile(directory.filePath(exportFileName()), exportText(page));
}

} // namespace talvorw
