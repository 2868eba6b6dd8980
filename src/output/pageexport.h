#pragma once

#include "pagecontent.h"

#include <fileerror.h>

#include <QDir>
#include <optional>

namespace talvorw {

// The text of "print.txt": per cell a header "-----" (with " id " when the cell has
// an id) and the cell's text, every line ended by CR LF.
QString exportText(const PageContent &page);

// Writes exportText() to "print.txt" in `directory` atomically, with the note files' encoding rule.
std::optional<FileError> writeExport(const PageContent &page, const QDir &directory);

QString exportFileName(); // "print.txt"

} // namespace talvorw
