#pragma once

#include <QString>

// `talvorw --swap X Y [DIR]`: notes X and Y trade places with everything below them (a
// move when one place is empty). When the program has the notebook open, it is asked to
// do it, so that its pages follow and the two never write the files at once. A move a
// crash left unfinished is finished first. Exit status 0 when done, 2 with the reason on
// stderr when refused.
int runSwapCommand(const QString &first, const QString &second);
