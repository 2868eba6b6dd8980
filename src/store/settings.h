#pragma once

#include <QString>

namespace talvorw {

// The two values of the settings file "talvorw.ini".
struct Settings {
    QString Editor;  // command line of the external editor
    QString viewer;  // kept and written back unchanged
};

} // namespace talvorw
