#pragma once

// An editor command to offer a user who has not set one: the desktop's default
// application for plain text, else $VISUAL. The command must keep running until the
// user closes the note, so for editors known to hand the file to a window that is
// already open and return at once, the option that makes them wait is added.

#include <QString>

namespace talvorw {

// Empty when the system names no editor.
QString suggestedEditor();

// The words of a desktop entry's Exec line without its field codes (%f, %U, ...).
QString commandOfDesktopExec(const QString &exec);

} // namespace talvorw
