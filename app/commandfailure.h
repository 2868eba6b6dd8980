#pragma once

#include <fileerror.h>

#include <QList>
#include <QString>

// What the command-line modes share: a failure said on standard error with the exit
// status 2, the names of the formats of the export and the import, and how a file that
// could not be read or written is told on the console.
int failCommand(const QString &message);
QString formatNameList();
QString describeForConsole(const talvorw::FileError &error);
// Note text as one field of a line of output: every control character (TAB and the line
// ends, which would split the line, NUL, which makes the output binary to grep and
// friends, and ESC, which a terminal obeys) is a space.
QString consoleField(QString text);
// One line for all the notes that could not be read while the output went on:
// "warning: N note(s) could not be read and <whatHappened>: ...".
void warnUnreadable(const QList<talvorw::FileError> &unreadable, const QString &whatHappened);
