#pragma once

#include <QString>

namespace talvorw {

// The texts of the help menu, lines joined by CR LF.
QString helpText();
QString aboutText();

} // namespace talvorw
