/*
 * Takes the program from its command line into the window module. The two candidate paths are
 * worked out from the running executable, and the loader gets them with the entry's name. Its
 * result either becomes a message and the exit status of failCommand, or the entry is called and
 * its status is returned unchanged.
 */
#include "windowmodule.h"
#include "clitext.h"
#include "commandfailure.h"

#include <moduleentry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

namespace {

const QLatin1String kModuleName("talvorw-window.so");

// Where the module may be, in the order tried.
QStringList moduleCandidates()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // With no resolved path the list stays empty rather than falling back to a relative path.
    if (program.isEmpty())
        return {};
    const QDir programDirectory = QFileInfo(program).absoluteDir();
    return {programDirectory.filePath(kModuleName),
            QDir::cleanPath(programDirectory.filePath(QStringLiteral(TALVORW_MODULE_DIR "/") + kModuleName))};
}

} // namespace

int runWindowModule(int &argc, char **argv, const TalvorwWindowRequest &request)
{
    // Bound lazily as the program itself is.
    const talvorw::ModuleEntry loaded = talvorw::loadModuleEntry(moduleCandidates(), TALVORW_WINDOW_MAIN, RTLD_LAZY | RTLD_LOCAL);
    switch (loaded.failure) {
    case talvorw::ModuleEntry::Failure::Missing:
        return failCommand(cliText("the window part of the program is missing; looked for %1",
                                   "プログラムのウィンドウの部分がありません。探した場所: %1")
                               .arg(loaded.detail));
    case talvorw::ModuleEntry::Failure::NotLoadable:
        return failCommand(cliText("the window part of the program cannot be loaded: %1",
                                   "プログラムのウィンドウの部分を読み込めません: %1")
                               .arg(loaded.detail));
    case talvorw::ModuleEntry::Failure::None:
        break;
    }
    // The cast is unchecked: the exported function must keep exactly the TalvorwWindowMain
    // signature. argc goes by address because the toolkit keeps it.
    return reinterpret_cast<TalvorwWindowMain>(loaded.entry)(&argc, argv, &request);
}
