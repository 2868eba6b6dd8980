#pragma once

#include <fileerror.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace talvorw {

class NoteStore;

enum class ExportFormat { Markdown, Html, Opml, Text };

struct ExportFormatInfo {
    ExportFormat format;
    QLatin1String name;        // as given on the command line
    QLatin1String suffix;      // of the file the save dialog proposes
    QLatin1String otherSuffix; // a second usual suffix, or empty
    QString filter;            // the save dialog's filter, "Markdown (*.md *.markdown)"
};

const std::array<ExportFormatInfo, 4> &exportFormats();
const ExportFormatInfo &exportFormatInfo(ExportFormat format);
std::optional<ExportFormat> exportFormatNamed(const QString &name);
// The format a file name asks for by its suffix (any letter case).
std::optional<ExportFormat> exportFormatOfFile(const QString &fileName);

struct NotebookExport {
    QByteArray bytes;              // UTF-8
    QList<FileError> unreadable;   // notes exported as empty items
};

NotebookExport exportNotebook(const NoteStore &store, ExportFormat format);

} // namespace talvorw
