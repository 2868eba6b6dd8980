/*
 * Loads Qt's Japanese translation and hands it to the application, or reports the failure and
 * leaves nothing installed.
 */
#include "qttranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>
#include <cstdio>

namespace talvorw {

bool installQtJapanese(QCoreApplication &app, const QString &directory)
{
    static const QString kFile = QStringLiteral("qtbase_ja.qm");
    // installTranslator() takes no ownership; as a child of the application the translator lives
    // as long as it is needed.
    auto *translator = new QTranslator(&app);
    if (translator->load(kFile, directory) && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    std::fprintf(stderr,
                 "talvorw: Qt's Japanese translation %s could not be loaded (Debian package "
                 "qt6-translations-l10n); Qt's standard buttons and menus stay in English\n",
                 qPrintable(QDir::toNativeSeparators(QDir(directory).filePath(kFile))));
    return false;
}

} // namespace talvorw
