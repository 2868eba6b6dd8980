#pragma once

#include <QString>

namespace talvorw {

// The two values of the settings file "talvorw.ini".
struct Settings {
    QString editorCommand; // command line of the external editor (line 1)
    QString secondLine;    // line 2, kept and written back unchanged
};

} // namespace talvorw
