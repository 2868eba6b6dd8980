#pragma once

#include <QString>

// What the command-line modes share: a failure said on standard error with the exit
// status 2, and the names of the formats of the export and the import.
int failCommand(const QString &message);
QString formatNameList();
