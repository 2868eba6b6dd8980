#include "windowmodule.h"
#include "clitext.h"
#include "commandfailure.h"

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
    if (program.isEmpty())
        return {};
    const QDir programDirectory = QFileInfo(program).absoluteDir();
    return {programDirectory.filePath(kModuleName),
            QDir::cleanPath(programDirectory.filePath(QStringLiteral(TALVORW_MODULE_DIR "/") + kModuleName))};
}

} // namespace

int runWindowModule(int &argc, char **argv, const TalvorwWindowRequest &request)
{
    const QStringList candidates = moduleCandidates();
    QString modulePath;
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            modulePath = candidate;
            break;
        }
    }
    if (modulePath.isEmpty())
        return failCommand(cliText("the window part of the program is missing; looked for %1",
                                   "プログラムのウィンドウの部分がありません。探した場所: %1")
                               .arg(candidates.join(QStringLiteral(", "))));
    // Bound lazily as the program itself is; never unloaded: the toolkit it brings runs
    // until the process ends.
    void *module = ::dlopen(QFile::encodeName(modulePath).constData(), RTLD_LAZY | RTLD_LOCAL);
    void *entry = module ? ::dlsym(module, TALVORW_WINDOW_MAIN) : nullptr;
    if (!entry) {
        const char *why = ::dlerror();
        return failCommand(cliText("the window part of the program cannot be loaded: %1",
                                   "プログラムのウィンドウの部分を読み込めません: %1")
                               .arg(why ? QString::fromLocal8Bit(why) : modulePath));
    }
    return reinterpret_cast<TalvorwWindowMain>(entry)(&argc, argv, &request);
}
