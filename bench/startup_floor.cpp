// The floor of the start benchmarks: the least a Qt program does to show one main window
// with twelve text boxes, as a program of its own that links Qt Widgets and nothing else,
// so that loading its libraries counts as loading the notebook's does.
//
//   startup_floor --width=TWIPS --height=TWIPS [--notes=DIR --menus=FILE] [--japanese-qt]
//
// With --notes the boxes show the notes 1 .. 12 of DIR (Shift_JIS, as the notebook reads
// them), and with --menus the window gets the menus of FILE: one menu a line, UTF-8, its
// caption and then its entries, separated by TABs. --japanese-qt installs Qt's own
// Japanese translation, as the program does. Once the window is exposed it prints the CPU
// time it has used since it was started (microseconds) and its resident memory (kB), and
// ends (bench_startup). With TALVORW_REPORT_FIRST_PAINT set it reports its first paint
// instead, as the program does, and runs until it is ended (bench_outside_start).

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStringDecoder>
#include <QTranslator>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "startupreport.h"

#include <firstpaint.h>

namespace {

constexpr int kBoxes = 12;
constexpr double kTwipsPerInch = 1440;

const char *option(int argc, char **argv, const char *name)
{
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0)
            return argv[i] + length;
    return nullptr;
}

QString noteText(const QString &directory, int id)
{
    QFile file(directory + QStringLiteral("/%1.txt").arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder("Shift_JIS");
    return decoder.decode(file.readAll());
}

void addMenus(QMainWindow &window, const QString &menusFile)
{
    QFile file(menusFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() == 1) {
            window.menuBar()->addAction(fields.first());
            continue;
        }
        QMenu *menu = window.menuBar()->addMenu(fields.first());
        for (qsizetype i = 1; i < fields.size(); ++i)
            menu->addAction(fields.at(i));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTranslator qtJapanese;
    if (option(argc, argv, "--japanese-qt")
        && qtJapanese.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtJapanese);
    const char *notes = option(argc, argv, "--notes=");
    const char *menus = option(argc, argv, "--menus=");
    const char *width = option(argc, argv, "--width=");
    const char *height = option(argc, argv, "--height=");

    QMainWindow window;
    auto *area = new QWidget(&window);
    auto *grid = new QGridLayout(area);
    for (int i = 0; i < kBoxes; ++i) {
        auto *box = new QPlainTextEdit(area);
        if (notes)
            box->setPlainText(noteText(QString::fromLocal8Bit(notes), i + 1));
        grid->addWidget(box, i / 3, i % 3);
    }
    if (menus)
        addMenus(window, QString::fromLocal8Bit(menus));
    window.setCentralWidget(area);
    const double dpi = window.screen() ? window.screen()->logicalDotsPerInchY() : 96.0;
    if (width && height)
        window.resize(int(std::lround(std::atof(width) * dpi / kTwipsPerInch)),
                      int(std::lround(std::atof(height) * dpi / kTwipsPerInch)));
    window.show();
    if (qEnvironmentVariableIsSet(talvorw::FirstPaintReport::kVariable)) {
        talvorw::FirstPaintReport::watch(&window);
        return app.exec();
    }
    return talvorw::bench::reportWhenExposed(&window);
}
