#pragma once

#include <QString>

namespace talvorw {

// The texts of the help menu, lines joined by CR LF.
QString helpText();
// The page of 操作方法 that follows helpText(): the keys and the features added since it.
QString addedFeaturesText();
QString aboutText();

} // namespace talvorw
