#pragma once

#include "windowentry.h"

// Loads the window module and runs `request` in it; the exit status. When the module is
// missing or broken, says so on standard error and returns 2. The module is looked for
// beside the program (a build tree) and in the program's own library folder (an
// installation), both found from the program's own file, never from the working directory
// or the environment.
int runWindowModule(int &argc, char **argv, const TalvorwWindowRequest &request);
