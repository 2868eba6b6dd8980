#pragma once

#include <QStringList>

namespace talvorw {

// The lines of a cell text as the user sees them. A cell edited in the window uses
// "\n" (or U+2029 when it comes from a text document), a note file read back uses
// CR LF or CR; all of them break a line, and CR LF is one break, not two.
QStringList cellLines(const QString &text);

} // namespace talvorw
