/*
 * Finds the serving module, loads it and has it make the service. Candidate paths are built from
 * the folder set by setPhoneServiceFolder and then the folder of this code's own binary, so a
 * folder must be set before loadPhoneService is called to count. Failures come back as a null
 * service with a problem text.
 */
#include "phoneservice.h"

#include <moduleentry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace talvorw {

namespace {

const QLatin1String kModuleName("talvorw-serve.so");

QString &chosenFolder()
{
    static QString folder;
    return folder;
}

// The folder of the program or module this code was linked into: the window module's,
// installed or in a build, beside which the serving module sits.
QString ownFolder()
{
    Dl_info info{};
    // dladdr maps a function's address back to the binary that holds it. An empty result drops
    // this folder from the candidates.
    if (::dladdr(reinterpret_cast<void *>(&loadPhoneService), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
}

} // namespace

void setPhoneServiceFolder(const QString &folder)
{
    chosenFolder() = folder;
}

LoadedPhoneService loadPhoneService(const QString &notebookDirectory, NoteHistory *history,
                                    const QString &notebookKey)
{
    QStringList candidates;
    // An empty folder is skipped because QDir would take it for the current directory.
    for (const QString &folder : {chosenFolder(), ownFolder()})
        if (!folder.isEmpty())
            candidates << QDir(folder).filePath(kModuleName);
    // RTLD_NOW makes an unresolved symbol fail here, as NotLoadable, instead of at some later
    // call.
    const ModuleEntry loaded = loadModuleEntry(candidates, TALVORW_MAKE_PHONE_SERVICE, RTLD_NOW | RTLD_LOCAL);
    switch (loaded.failure) {
    case ModuleEntry::Failure::Missing:
        return {nullptr, QStringLiteral("the serving part of the program is missing; looked for %1").arg(loaded.detail)};
    case ModuleEntry::Failure::NotLoadable:
        return {nullptr, QStringLiteral("the serving part of the program cannot be loaded: %1").arg(loaded.detail)};
    case ModuleEntry::Failure::None:
        break;
    }
    const auto make = reinterpret_cast<TalvorwMakePhoneService>(loaded.entry);
    return {std::unique_ptr<PhoneService>(make(notebookDirectory, history, notebookKey)), {}};
}

} // namespace talvorw
