#pragma once

#include <QLibraryInfo>
#include <QString>

class QCoreApplication;

namespace talvorw {

// Every text of the program is Japanese, so Qt's own texts (the standard buttons of the
// message boxes, the text boxes' context menu) are too, whatever the system's locale.
// Installs Qt's Japanese translation from `directory` into `app`. A missing or unreadable
// file is no reason not to start: it is said once on stderr, and Qt's texts stay English.
bool installQtJapanese(QCoreApplication &app,
                       const QString &directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

} // namespace talvorw
