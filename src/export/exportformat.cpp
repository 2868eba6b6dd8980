/*
 * Keeps what is known of each format in one table, which the lookups by value, name and suffix
 * share, and exports by reading the notebook into an outline that is then written in the chosen
 * format.
 */
#include "exportformat.h"

#include "notebookoutline.h"
#include "outlinewriters.h"

#include <QFileInfo>

namespace talvorw {

const std::array<ExportFormatInfo, 4> &exportFormats()
{
    // The rows must stand in the order of the enum, because exportFormatInfo() uses the enum's
    // value as the index: Opml is 2, the third row.
    static const std::array<ExportFormatInfo, 4> formats = {{
        {ExportFormat::Markdown, QLatin1String("markdown"), QLatin1String("md"), QLatin1String("markdown"),
         QStringLiteral("Markdown (*.md *.markdown)")},
        {ExportFormat::Html, QLatin1String("html"), QLatin1String("html"), QLatin1String("htm"),
         QStringLiteral("HTML (*.html *.htm)")},
        {ExportFormat::Opml, QLatin1String("opml"), QLatin1String("opml"), QLatin1String(),
         QStringLiteral("OPML (*.opml)")},
        {ExportFormat::Text, QLatin1String("text"), QLatin1String("txt"), QLatin1String(),
         QStringLiteral("テキスト (*.txt)")},
    }};
    return formats;
}

const ExportFormatInfo &exportFormatInfo(ExportFormat format)
{
    return exportFormats().at(size_t(format));
}

std::optional<ExportFormat> exportFormatNamed(const QString &name)
{
    for (const ExportFormatInfo &info : exportFormats())
        if (name == info.name)
            return info.format;
    return std::nullopt;
}

std::optional<ExportFormat> exportFormatOfFile(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    // A name without a suffix gives an empty string. The isEmpty() test keeps it from matching the
    // formats that have no second suffix.
    for (const ExportFormatInfo &info : exportFormats())
        if (suffix.compare(info.suffix, Qt::CaseInsensitive) == 0
            || (!info.otherSuffix.isEmpty() && suffix.compare(info.otherSuffix, Qt::CaseInsensitive) == 0))
            return info.format;
    return std::nullopt;
}

NotebookExport exportNotebook(const NoteStore &store, ExportFormat format)
{
    const NotebookOutline outline = readOutline(store);
    // Unreadable notes don't stop the export, so the caller must check that list as well as the
    // bytes.
    return {writeOutline(outline, format), outline.unreadable};
}

} // namespace talvorw
