#pragma once

#include <QString>
#include <optional>

// --chart NOTE --output FILE [--paper A3|A4]: draws the overview chart of the page of
// `note` (as written on the command line) into `output`, a .pdf or .png file given as an
// absolute path, in the notebook directory (the current one). Returns the exit status.
int runChartCommand(int &argc, char **argv, const QString &note, const std::optional<QString> &output,
                    const QString &paper);
