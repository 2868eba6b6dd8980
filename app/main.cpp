#include "clitext.h"
#include "commandfailure.h"
#include "findcommand.h"
#include "historycommands.h"
#include "importcommand.h"
#include "outputcommands.h"
#include "servecommandline.h"
#include "swapcommand.h"
#include "windowmodule.h"

#include <guidenotebook.h>
#include <notebookinstance.h>
#include <privatefolders.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <optional>

namespace {

// Moves into the notebook directory. Returns false with the reason printed on stderr
// when there is no such directory.
bool enterNotebookDirectory(const QString &dir)
{
    const QFileInfo info(dir);
    QString problem;
    if (!info.exists())
        problem = cliText("no such directory", "そのフォルダはありません");
    else if (!info.isDir())
        problem = cliText("not a directory", "フォルダではありません");
    else if (!QDir::setCurrent(dir))
        problem = cliText("cannot enter it (permission denied?)", "開けません（権限がありませんか？）");
    if (problem.isEmpty())
        return true;
    std::fprintf(stderr, "talvorw: %s: %s\n", qPrintable(dir), qPrintable(problem));
    return false;
}

// A program started from the desktop menu gets the home directory as its working
// directory, and the notes must not be strewn there: they get a folder of their own
// in the documents folder, made on first use.
std::optional<QString> desktopNotebookDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        std::fprintf(stderr, "talvorw: %s\n",
                     qPrintable(cliText("the documents folder is unknown, so the notebook folder has no place",
                                        "ドキュメントフォルダがわからないため、ノートブックのフォルダを置く場所がありません")));
        return std::nullopt;
    }
    // A folder made just now starts as the guide notebook; a file standing at that path is
    // left to the directory check to name.
    const talvorw::DesktopNotebook notebook = talvorw::prepareDesktopNotebook(documents);
    if (!notebook.exists) {
        std::fprintf(stderr, "talvorw: %s: %s\n", qPrintable(QDir::toNativeSeparators(notebook.path)),
                     qPrintable(cliText("cannot create the notebook folder", "ノートブックのフォルダを作れません")));
        return std::nullopt;
    }
    if (notebook.guideError)
        std::fprintf(stderr, "talvorw: %s: %s\n",
                     qPrintable(cliText("the guide notebook is incomplete", "使い方のノートブックが不完全です")),
                     qPrintable(notebook.guideError->describe()));
    return notebook.path;
}

} // namespace

// The command line runs on the core library alone; the windows, and the chart, are in the
// window module, loaded only for them.
int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("TALVORW"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALVORW_VERSION));

    // Folders of ours an older version made with the umask's mode hold every kept version:
    // only their owner may enter them.
    talvorw::tightenOwnFolders();

    // The command line is settled before the toolkit starts, so --help, --version
    // and a bad directory work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
        // Bytes that are no text in the locale come back as other bytes, which may name
        // another file: such an argument is refused rather than taken for what it is not.
        if (i > 0 && QFile::encodeName(arguments.last()) != QByteArrayView(argv[i]))
            return failCommand(cliText("the argument \"%1\" is not text in this system's encoding; "
                                       "rename the file or folder it names",
                                       "引数 \"%1\" はこのシステムの文字コードの文字列ではありません。"
                                       "そのファイルかフォルダの名前を変えてください")
                                   .arg(arguments.last()));
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(
        cliText("TALVORW, a notebook of short notes in a tree of four levels.\n"
                "The notes are the files 1.txt .. 16105.txt of the notebook directory.",
                "TALVORW は、短いノートを 4 段の木に並べるノートブックです。\n"
                "ノートはノートブックのフォルダのファイル 1.txt .. 16105.txt です。"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption desktopOption(
        QStringLiteral("desktop"),
        cliText("Open the notebook folder TALVORW in the documents folder, creating it if needed "
                "(the desktop menu starts the program this way).",
                "ドキュメントフォルダのノートブック TALVORW を開きます。なければ作ります"
                "（デスクトップのメニューはこの形で起動します）。"));
    parser.addOption(desktopOption);
    const QCommandLineOption findOption(
        QStringLiteral("find"),
        cliText("Print the notes that hold every blank-separated word of QUERY, one a line: "
                "note number, TAB, titles from the root joined by \" › \", TAB, the matching line. "
                "Exit status 0 when something was found, 1 when nothing, 2 on an error.",
                "QUERY の空白で区切った語をすべて含むノートを 1 行に 1 つ出力します: "
                "ノート番号、TAB、根からの題を \" › \" でつないだもの、TAB、一致した行。"
                "終了コードは、見つかれば 0、なければ 1、エラーなら 2 です。"),
        QStringLiteral("QUERY"));
    parser.addOption(findOption);
    const QCommandLineOption swapOption(
        QStringLiteral("swap"),
        QStringLiteral("Swap notes X and Y with everything below them (a move when Y is an empty place): "
                       "talvorw --swap X Y [NOTEBOOK_DIR]. When the program has the notebook open, it does the "
                       "swap and its pages follow. Exit status 0 when done, 2 with the reason when refused."),
        QStringLiteral("X"));
    parser.addOption(swapOption);
    const OutputCommandLine outputCommands(parser);
    const HistoryCommandLine historyCommands(parser);
    const ImportCommandLine importCommand(parser);
    ServeCommandLine serveCommand(parser);
    parser.addPositionalArgument(QStringLiteral("NOTEBOOK_DIR"),
                                 cliText("Directory of the notebook (default: the current directory).",
                                         "ノートブックのフォルダ（省略時は現在のフォルダ）。"),
                                 QStringLiteral("[NOTEBOOK_DIR]"));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "talvorw: %s\n", qPrintable(cliParseError(parser)));
        return 2;
    }
    if (parser.isSet(helpOption)) {
        std::fputs(qPrintable(cliHelpText(parser)), stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("talvorw %s\n", TALVORW_VERSION);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (const std::optional<int> status = historyCommands.run(positional))
        return *status;
    if (importCommand.isRequested())
        return importCommand.run(positional);
    if (parser.isSet(swapOption)) {
        if (positional.isEmpty() || positional.size() > 2) {
            std::fprintf(stderr, "talvorw: --swap takes two notes: talvorw --swap X Y [NOTEBOOK_DIR]\n");
            return 2;
        }
        if (positional.size() == 2 && !enterNotebookDirectory(positional[1]))
            return 2;
        QCoreApplication app(argc, argv);
        return runSwapCommand(parser.value(swapOption), positional[0]);
    }
    if (positional.size() > 1) {
        std::fprintf(stderr, "talvorw: %s\n",
                     qPrintable(cliText("give at most one notebook directory", "ノートブックのフォルダは 1 つだけ指定してください")));
        return 2;
    }
    if (parser.isSet(findOption))
        return runFindCommand(parser.value(findOption), positional.value(0, QStringLiteral(".")));
    if (parser.isSet(desktopOption)) {
        if (!positional.isEmpty()) {
            std::fprintf(stderr, "talvorw: %s\n",
                         qPrintable(cliText("give either --desktop or a notebook directory, not both",
                                            "--desktop とノートブックのフォルダは、どちらか一方だけ指定してください")));
            return 2;
        }
        const std::optional<QString> dir = desktopNotebookDirectory();
        if (!dir || !enterNotebookDirectory(*dir))
            return 2;
    } else if (!positional.isEmpty() && !enterNotebookDirectory(positional.first())) {
        return 2;
    }

    if (serveCommand.isRequested()) {
        TalvorwWindowRequest request{};
        if (const std::optional<int> status = serveCommand.askRunningProgram(request))
            return *status;
        return runWindowModule(argc, argv, request);
    }
    if (const std::optional<int> status = outputCommands.run(argc, argv))
        return *status;

    // One program per notebook: a second start brings the running one's level 1 forward,
    // and ends before it loads anything for windows of its own.
    QString problem;
    const talvorw::NotebookInstance::Claim claim = talvorw::NotebookInstance::handOver(QDir::currentPath(), &problem);
    if (!problem.isEmpty())
        std::fprintf(stderr, "talvorw: %s\n", qPrintable(problem));
    if (claim != talvorw::NotebookInstance::Claim::Owner)
        return claim == talvorw::NotebookInstance::Claim::HandedOver ? 0 : 1;
    TalvorwWindowRequest request{};
    request.fromDesktop = parser.isSet(desktopOption);
    return runWindowModule(argc, argv, request);
}
