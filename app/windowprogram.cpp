// The window module: the notebook's windows and the chart drawn from the command line,
// the only parts of the program that need the GUI toolkit.

#include "chartcommand.h"
#include "historyrequests.h"
#include "servecommand.h"
#include "windowentry.h"

#include <firstpaint.h>
#include <notebook.h>
#include <notebookinstance.h>
#include <notestore.h>
#include <prompts.h>
#include <qttranslation.h>
#include <terminationsignals.h>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTimer>
#include <cstdio>

namespace {

QIcon applicationIcon()
{
    QIcon bundled;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        bundled.addFile(QStringLiteral(":/icons/talvorw-%1.png").arg(size), QSize(size, size));
    // The installed icon follows the desktop's theme; a build run from its folder has its own.
    return QIcon::fromTheme(QStringLiteral("talvorw"), bundled);
}

bool confirmNotebookIn(const QString &dir)
{
    if (talvorw::NoteStore(dir).contents() != talvorw::NoteStore::Contents::OtherFiles)
        return true;
    return talvorw::Prompts().confirm(
        nullptr, QStringLiteral("フォルダ「%1」にはノートがなく、ほかのファイルがあります。\n"
                                "ここに新しいノートブックを作りますか？\n\n"
                                "「いいえ」を選ぶと、何も書き込まずに終了します。")
                     .arg(QDir::toNativeSeparators(dir)));
}

int runNotebookWindows(int &argc, char **argv, bool fromDesktop)
{
    QApplication app(argc, argv);
    // One program per notebook: a second start brings the running one's level 1 forward.
    // The command line asked already; this claim settles a start that came in meanwhile.
    talvorw::NotebookInstance instance(QDir::currentPath());
    const talvorw::NotebookInstance::Claim claim = instance.claim();
    if (!instance.problem().isEmpty())
        std::fprintf(stderr, "talvorw: %s\n", qPrintable(instance.problem()));
    if (claim != talvorw::NotebookInstance::Claim::Owner)
        return claim == talvorw::NotebookInstance::Claim::HandedOver ? 0 : 1;
    talvorw::installQtJapanese(app);
    // A folder that holds other things but no notebook was most likely opened by mistake:
    // nothing is written into it unless the user wants a notebook there.
    if (!fromDesktop && !confirmNotebookIn(QDir::currentPath()))
        return 0;
    // Pages are hidden and shown all the time; only the exit command ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    talvorw::Notebook notebook;
    QObject::connect(&notebook, &talvorw::Notebook::ended, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&instance, &talvorw::NotebookInstance::activationRequested, &notebook,
                     &talvorw::Notebook::bringToFront);
    instance.setCommandHandler([&notebook](const QByteArray &command) {
        if (isServeRequest(command))
            return answerServeRequest(notebook.phoneServing(), command);
        return isHistoryRequest(command) ? answerHistoryRequest(notebook, command) : notebook.answerCommand(command);
    });
    notebook.finishInterruptedMoves();
    notebook.offerRescuedTexts();
    notebook.load();
    // Level 1 now holds its notes: its next paint is what the user first sees. The icon
    // comes after it: finding it in the desktop's theme and reading its images loads Qt's
    // image plugins, a tenth of a start that needs none of them for its first page.
    // Given first, it runs after the report of that paint.
    talvorw::afterFirstPaint(notebook.page(1), [] { QApplication::setWindowIcon(applicationIcon()); });
    talvorw::FirstPaintReport::watch(notebook.page(1));
    QTimer::singleShot(0, &notebook, &talvorw::Notebook::resumePhoneServing);
    // From here on a shutdown, a closed terminal or Ctrl+C saves what was typed and ends as
    // the exit command does, asking nothing: nobody may be there to answer. Before, the
    // pages hold nothing typed, and these signals end the program as they always did.
    talvorw::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &talvorw::TerminationSignals::received, &notebook,
                     &talvorw::Notebook::endWithoutAsking);
    return app.exec();
}

} // namespace

extern "C" Q_DECL_EXPORT int talvorw_window_main(int *argc, char **argv, const TalvorwWindowRequest *request)
{
    QGuiApplication::setDesktopFileName(QStringLiteral("talvorw"));
    if (request->serve)
        return runServeCommand(*argc, argv, *request);
    if (request->chartNote) {
        return runChartCommand(*argc, argv, QString::fromUtf8(request->chartNote),
                               request->chartOutput ? std::optional<QString>(QString::fromUtf8(request->chartOutput))
                                                    : std::nullopt,
                               QString::fromUtf8(request->chartPaper));
    }
    return runNotebookWindows(*argc, argv, request->fromDesktop != 0);
}

// The command line calls the entry through this type.
[[maybe_unused]] static constexpr TalvorwWindowMain kEntryAsCalled = talvorw_window_main;
