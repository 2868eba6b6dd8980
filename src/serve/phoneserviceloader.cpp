#include "phoneservice.h"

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
    for (const QString &folder : {chosenFolder(), ownFolder()})
        if (!folder.isEmpty())
            candidates << QDir(folder).filePath(kModuleName);
    QString modulePath;
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            modulePath = candidate;
            break;
        }
    }
    if (modulePath.isEmpty())
        return {nullptr, QStringLiteral("the serving part of the program is missing; looked for %1")
                             .arg(candidates.join(QStringLiteral(", ")))};
    // Never unloaded: its threads and Qt's network module stay until the process ends.
    void *module = ::dlopen(QFile::encodeName(modulePath).constData(), RTLD_NOW | RTLD_LOCAL);
    void *entry = module ? ::dlsym(module, TALVORW_MAKE_PHONE_SERVICE) : nullptr;
    if (!entry) {
        const char *why = ::dlerror();
        return {nullptr, QStringLiteral("the serving part of the program cannot be loaded: %1")
                             .arg(why ? QString::fromLocal8Bit(why) : modulePath)};
    }
    const auto make = reinterpret_cast<TalvorwMakePhoneService>(entry);
    return {std::unique_ptr<PhoneService>(make(notebookDirectory, history, notebookKey)), {}};
}

} // namespace talvorw
