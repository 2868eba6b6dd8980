#pragma once

#include "exportformat.h"
#include "notebookoutline.h"

#include <QByteArray>

namespace talvorw {

// The outline in one format, UTF-8 with LF line ends. Every writer escapes the note
// texts so that they show as typed, whatever characters they hold.
QByteArray writeOutline(const NotebookOutline &outline, ExportFormat format);

// The name a page or outline shows for the notebook: its title, or the program's name
// when note 1 has no title.
QString notebookName(const NotebookOutline &outline);

} // namespace talvorw
