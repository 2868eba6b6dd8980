#include <notebook.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

// Moves into the notebook directory named on the command line, if any. Returns false
// with the reason printed on stderr when there is no such directory.
bool enterNotebookDirectory(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return true;
    const QString dir = arguments.first();
    const QFileInfo info(dir);
    QString problem;
    if (!info.exists())
        problem = QStringLiteral("no such directory");
    else if (!info.isDir())
        problem = QStringLiteral("not a directory");
    else if (!QDir::setCurrent(dir))
        problem = QStringLiteral("cannot enter it (permission denied?)");
    if (problem.isEmpty())
        return true;
    std::fprintf(stderr, "talvorw: %s: %s\n", qPrintable(dir), qPrintable(problem));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(QStringLiteral("TALVORW"));
    QApplication::setApplicationVersion(QStringLiteral(TALVORW_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("talvorw"));

    // The command line is settled before the toolkit starts, so --help, --version
    // and a bad directory work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("TALVORW, a notebook of short notes in a tree of four levels.\n"
                       "The notes are the files 1.txt .. 16105.txt of the notebook directory."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("NOTEBOOK_DIR"),
                                 QStringLiteral("Directory of the notebook (default: the current directory)."),
                                 QStringLiteral("[NOTEBOOK_DIR]"));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "talvorw: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(helpOption)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("talvorw %s\n", TALVORW_VERSION);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        std::fprintf(stderr, "talvorw: give at most one notebook directory\n");
        return 2;
    }
    if (!enterNotebookDirectory(positional))
        return 2;

    QApplication app(argc, argv);
    talvorw::Notebook notebook;
    QObject::connect(&notebook, &talvorw::Notebook::ended, &app, [] { QCoreApplication::exit(0); });
    notebook.load();
    return app.exec();
}
