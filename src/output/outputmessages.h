#pragma once

#include <QString>

namespace talvorw {

// The texts the window shows around the output commands; the window owns the boxes.
enum class OutputCommand { TextPrint, TextExport, ScreenPrint };

// The Yes/No/Cancel question asked before `command` runs on the page of `level` (1..4).
QString confirmationText(OutputCommand command, int level);

// Shown once print.txt has been written and closed.
QString exportDoneText();

} // namespace talvorw
