#pragma once

#include <QString>

// `talvorw --find QUERY [DIR]`: the window's search, printed one hit a line as
// "note<TAB>path of titles<TAB>matching line". Exit status as grep's: 0 found, 1 nothing
// found, 2 an error (a note that could not be read, or no such directory).
int runFindCommand(const QString &query, const QString &directory);
