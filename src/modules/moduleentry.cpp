/*
 * Loads the first candidate that is a file and looks up its entry, reporting a failure in the
 * returned value.
 */
#include "moduleentry.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace talvorw {

ModuleEntry loadModuleEntry(const QStringList &candidates, const char *entryName, int openFlags)
{
    ModuleEntry loaded;
    QString modulePath;
    // The choice is final: when this file does not load, later candidates are not tried.
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            modulePath = candidate;
            break;
        }
    }
    if (modulePath.isEmpty()) {
        loaded.failure = ModuleEntry::Failure::Missing;
        loaded.detail = candidates.join(QStringLiteral(", "));
        return loaded;
    }
    void *module = ::dlopen(QFile::encodeName(modulePath).constData(), openFlags);
    loaded.entry = module ? ::dlsym(module, entryName) : nullptr;
    if (!loaded.entry) {
        // Covers a failed dlopen and a failed dlsym alike; a symbol whose value is null leaves no
        // error text.
        const char *why = ::dlerror();
        loaded.failure = ModuleEntry::Failure::NotLoadable;
        loaded.detail = why ? QString::fromLocal8Bit(why) : modulePath;
    }
    return loaded;
}

} // namespace talvorw
