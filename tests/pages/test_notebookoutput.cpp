// Taking the notebook out from the menus: a page printed (or kept as a PDF without a
// printer), the whole notebook exported and the overview chart, with the print, save and
// chart dialogs answered by the test, real files and real PDFs.

#include "notebookfixture.h"

#include <exportformat.h>
#include <pageprinter.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw;

namespace {

using MenuEntries = QList<QPair<QString, QString>>; // (object name, caption)

// Notes 1..12 and the children of 3 hold "n<id>".
void writeNotes(NotebookFixture &f)
{
    QList<int> ids;
    for (int id = 1; id <= 12; ++id)
        ids << id;
    for (int id = 24; id <= 34; ++id)
        ids << id;
    ids << 266; // a grandchild of 3
    for (int id : ids)
        f.write(QString::number(id) + QStringLiteral(".txt"), "n" + QByteArray::number(id) + "\r\n");
}

QString pdfText(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPages(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    process.waitForFinished(60000);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(process.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

const QString kNoPrinter = QStringLiteral("既定のプリンタが見つかりません。印刷できませんでした。");
const QString kOfferPdf = QStringLiteral("\n\n同じ内容をPDFファイルに保存しますか？");

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestNotebookOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The new commands come after the entries that were there, in the menus the levels have;
    // on level 1 the exit stays last, behind a separator (an entry without a name here).
    void menuEntries_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<MenuEntries>("entries");
        const MenuEntries print = {{"mnuPrnt", "テキスト印刷(&T)"}, {"mnutext", "テキスト出力(&P)"}, {"mnuPrn", "画面印刷(&C)"}};
        QTest::newRow("level 1") << 1 << "mnuFile1"
                                 << MenuEntries{{"mnuPrnt", "テキスト印刷(&T)"}, {"mnutext", "テキスト出力(&P)"},
                                                {"mnuPrn", "画面印刷(&G)"}, {"mnuExportAll", "全体を書き出す(&W)"},
                                                {"mnuChart", "全体図(&V)"}, {"mnuHistory", "このノートの履歴(&R)"},
                                                {"mnuRemovedNotes", "削除したノート(&D)"},
                                                {"mnuPhone", "スマートフォンで開く…(&O)"}, {"", ""}, {"mnuEnd", "終了(&X)"}};
        QTest::newRow("level 2") << 2 << "mnuFile" << (MenuEntries(print) << qMakePair(QStringLiteral("mnuChart"), QStringLiteral("全体図(&V)")));
        QTest::newRow("level 3") << 3 << "mnuFile" << (MenuEntries(print) << qMakePair(QStringLiteral("mnuChart"), QStringLiteral("全体図(&V)")));
        QTest::newRow("level 4 has no grandchildren to chart") << 4 << "mnuFile" << print;
    }

    void menuEntries()
    {
        QFETCH(int, level);
        QFETCH(QString, menu);
        QFETCH(MenuEntries, entries);
        NotebookFixture f;
        f.start();
        MenuEntries shown;
        for (QAction *a : f.page(level)->findChild<QMenu *>(menu)->actions())
            shown << qMakePair(a->objectName(), a->text());
        QCOMPARE(shown, entries);
    }

    // The format follows the suffix of the name, else the selected filter, whose suffix a
    // bare name gets. What is typed in the focused cell is saved first and goes out with the rest.
    void exportFromMenu_data()
    {
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("writtenName");
        QTest::addColumn<ExportFormat>("format");
        QTest::newRow("suffix over filter") << "plan.html" << int(ExportFormat::Markdown) << "plan.html" << ExportFormat::Html;
        QTest::newRow("bare name takes the filter") << "plan" << int(ExportFormat::Opml) << "plan.opml" << ExportFormat::Opml;
        QTest::newRow("other suffix kept") << "plan.notes" << int(ExportFormat::Text) << "plan.notes" << ExportFormat::Text;
        QTest::newRow("markdown") << "plan.md" << int(ExportFormat::Markdown) << "plan.md" << ExportFormat::Markdown;
    }

    void exportFromMenu()
    {
        QFETCH(QString, typedName);
        QFETCH(int, filter);
        QFETCH(QString, writtenName);
        QFETCH(ExportFormat, format);
        NotebookFixture f;
        writeNotes(f);
        f.start();
        QTemporaryDir out;
        f.prompts().saveAnswers << SaveFileChoice{QDir(out.path()).filePath(typedName), filter};
        QVERIFY(f.focus(1, 5));
        f.cell(1, 5)->setPlainText(QStringLiteral("typed & unsaved"));
        f.cell(1, 5)->document()->setModified(true);

        f.action(1, QStringLiteral("mnuExportAll"))->trigger();

        QCOMPARE(f.read(QStringLiteral("5.txt")), QByteArray("typed & unsaved\r\n"));
        QCOMPARE(f.prompts().offeredFilters.size(), 1);
        QCOMPARE(f.prompts().offeredFilters.first(),
                 (QStringList{"Markdown (*.md *.markdown)", "HTML (*.html *.htm)", "OPML (*.opml)", "テキスト (*.txt)"}));
        const QString written = QDir(out.path()).filePath(writtenName);
        QCOMPARE(readFile(written), exportNotebook(f.notebook().store(), format).bytes);
        QVERIFY(readFile(written).contains("n266"));
        QCOMPARE(f.prompts().informed,
                 QStringList{QStringLiteral("ノート全体を「%1」に書き出しました。").arg(written)});
    }

    // Nothing is asked or written when the focused cell could not be saved: the user is
    // told about that save, and the typed text stays.
    void exportStopsWhenTheSaveFails()
    {
        NotebookFixture f;
        f.start();
        QVERIFY(QDir(f.path(QString())).mkdir(QStringLiteral("5.txt")));
        QVERIFY(f.focus(1, 5));
        f.cell(1, 5)->setPlainText(QStringLiteral("precious"));
        f.cell(1, 5)->document()->setModified(true);
        f.action(1, QStringLiteral("mnuExportAll"))->trigger();
        f.action(1, QStringLiteral("mnuChart"))->trigger();
        QTRY_COMPARE(f.prompts().informed.size(), 2);
        QVERIFY(f.prompts().informed.first().contains(QStringLiteral("5.txt")));
        QVERIFY(f.prompts().offeredFilters.isEmpty());
        QCOMPARE(f.prompts().chartDialogsShown, 0);
        QCOMPARE(f.cell(1, 5)->toPlainText(), QStringLiteral("precious"));
    }

    void exportCancelledOrUnwritable()
    {
        NotebookFixture f;
        writeNotes(f);
        f.start();
        QTemporaryDir out;
        const QString directory = QDir(out.path()).filePath(QStringLiteral("taken.md"));
        QVERIFY(QDir().mkpath(directory));
        f.prompts().saveAnswers << std::nullopt << SaveFileChoice{directory, 0};

        f.action(1, QStringLiteral("mnuExportAll"))->trigger(); // cancelled
        QVERIFY(f.prompts().informed.isEmpty());
        f.action(1, QStringLiteral("mnuExportAll"))->trigger(); // a directory in the way
        QCOMPARE(f.prompts().informed.size(), 1);
        QVERIFY2(f.prompts().informed.first().contains(directory), qPrintable(f.prompts().informed.first()));
        QVERIFY(QFileInfo(directory).isDir());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The chart of the page the command is given on, saved or printed.
    void chartFromMenu_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<ChartAction>("action");
        QTest::addColumn<QString>("expected"); // a text of the page's grandchildren
        QTest::newRow("level 1, PDF") << 1 << ChartAction::SavePdf << "n34";
        QTest::newRow("level 1, print") << 1 << ChartAction::Print << "n34";
        QTest::newRow("level 2, PDF") << 2 << ChartAction::SavePdf << "n266";
        QTest::newRow("level 2, PNG") << 2 << ChartAction::SavePng << QString();
    }

    void chartFromMenu()
    {
        QFETCH(int, level);
        QFETCH(ChartAction, action);
        QFETCH(QString, expected);
        if (action != ChartAction::SavePng && QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils is not installed");
        NotebookFixture f;
        writeNotes(f);
        QTemporaryDir out;
        const QString printed = QDir(out.path()).filePath(QStringLiteral("printed.pdf"));
        f.start(std::make_unique<PdfPrinterTarget>(printed));
        if (level == 2)
            f.open(1, 3); // the page of note 3
        f.prompts().chartAnswers << ChartChoice{action, ChartPaper::A4};
        const QString typed = QDir(out.path()).filePath(QStringLiteral("chart"));
        f.prompts().saveAnswers << SaveFileChoice{typed, 0};

        f.action(level, QStringLiteral("mnuChart"))->trigger();

        QCOMPARE(f.prompts().chartDialogsShown, 1);
        if (action == ChartAction::Print) {
            QVERIFY(f.prompts().offeredFilters.isEmpty());
            QVERIFY(f.prompts().informed.isEmpty());
            QVERIFY(pdfText(printed).contains(expected));
            return;
        }
        const bool pdf = action == ChartAction::SavePdf;
        QCOMPARE(f.prompts().offeredFilters, QList<QStringList>{{pdf ? "PDF (*.pdf)" : "PNG (*.png)"}});
        const QString written = typed + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".png"));
        QCOMPARE(f.prompts().informed, QStringList{QStringLiteral("全体図を「%1」に保存しました。").arg(written)});
        if (pdf)
            QVERIFY(pdfText(written).contains(expected));
        else
            QVERIFY(QImage(written).width() >= 3000);
    }

    void chartCancelled()
    {
        NotebookFixture f;
        f.start();
        f.action(1, QStringLiteral("mnuChart"))->trigger();
        QCOMPARE(f.prompts().chartDialogsShown, 1);
        QVERIFY(f.prompts().offeredFilters.isEmpty());
        QVERIFY(f.prompts().informed.isEmpty());
    }

    // テキスト印刷 and 画面印刷 on a printer: Qt's print dialog first (it offers a PDF
    // file too), then one document; cancelling it prints nothing and says nothing.
    void printToPdf_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text"); // what pdftotext finds; empty: an image only
        QTest::addColumn<bool>("prints");  // the print dialog's answer
        QTest::newRow("text print") << QStringLiteral("mnuPrnt") << QStringLiteral("日本語のメモ") << true;
        QTest::newRow("screen print") << QStringLiteral("mnuPrn") << QString() << true;
        QTest::newRow("text print, dialog cancelled") << QStringLiteral("mnuPrnt") << QString() << false;
        QTest::newRow("screen print, dialog cancelled") << QStringLiteral("mnuPrn") << QString() << false;
    }

    void printToPdf()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(bool, prints);
        NotebookFixture f;
        f.write("2.txt", "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x81\x83\x82\r\n"); // 日本語のメモ
        const QString pdf = f.path(QStringLiteral("out.pdf"));
        f.start(std::make_unique<PdfPrinterTarget>(pdf));
        f.open(1, 2); // printed from level 2, whose center shows note 2
        f.prompts().answers = {true};
        f.prompts().printsFromDialog = prints;

        f.action(2, entry)->trigger();
        QCOMPARE(f.prompts().printDialogsShown, 1);
        QCOMPARE(f.prompts().asked.size(), 1); // no PDF offered: the printer was there
        QCOMPARE(f.prompts().informed, QStringList());
        QCOMPARE(QFileInfo::exists(pdf), prints);
        if (!prints)
            return;
        QCOMPARE(pdfPages(pdf), 1);
        if (!text.isEmpty())
            QVERIFY2(pdfText(pdf).contains(text), qPrintable(pdfText(pdf)));
    }

    // No printer: the question, the message, and then the same output as a PDF file if the
    // user wants it, where the user saves it, the suffix added to a name typed without one.
    void printWithoutAPrinter_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text"); // what pdftotext finds; empty: an image only
        QTest::addColumn<bool>("wantsPdf");
        QTest::newRow("text print, PDF") << QStringLiteral("mnuPrnt") << QStringLiteral("日本語のメモ") << true;
        QTest::newRow("screen print, PDF") << QStringLiteral("mnuPrn") << QString() << true;
        QTest::newRow("text print, no PDF") << QStringLiteral("mnuPrnt") << QString() << false;
        QTest::newRow("screen print, no PDF") << QStringLiteral("mnuPrn") << QString() << false;
    }

    void printWithoutAPrinter()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(bool, wantsPdf);
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("a default printer is configured; this would print on it");
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils is not installed");
        NotebookFixture f;
        f.write("3.txt", "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x81\x83\x82\r\n"); // 日本語のメモ
        f.start();
        const QStringList before = QDir(f.path(QStringLiteral("."))).entryList(QDir::Files);
        QTemporaryDir out;
        const QString typed = QDir(out.path()).filePath(QStringLiteral("page"));
        f.prompts().answers = {true, wantsPdf};
        f.prompts().saveAnswers << SaveFileChoice{typed, 0};

        f.action(1, entry)->trigger();
        QCOMPARE(f.prompts().printDialogsShown, 0);
        QCOMPARE(f.prompts().asked.size(), 2);
        QCOMPARE(f.prompts().asked.at(1), kNoPrinter + kOfferPdf);
        QCOMPARE(QDir(f.path(QStringLiteral("."))).entryList(QDir::Files), before);
        if (!wantsPdf) {
            QVERIFY(f.prompts().offeredFilters.isEmpty());
            QVERIFY(f.prompts().informed.isEmpty());
            return;
        }
        QCOMPARE(f.prompts().offeredFilters, QList<QStringList>{{QStringLiteral("PDF (*.pdf)")}});
        const QString written = typed + QStringLiteral(".pdf");
        QCOMPARE(f.prompts().informed, QStringList{QStringLiteral("PDFを「%1」に保存しました。").arg(written)});
        QCOMPARE(pdfPages(written), 1);
        if (!text.isEmpty())
            QVERIFY2(pdfText(written).contains(text), qPrintable(pdfText(written)));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("page.pdf")});
    }

    // The save dialogs of the output commands start in the folder the user last saved in,
    // beside the notebook folder at first.
    void saveDialogsStartWhereTheUserSavedLast()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils is not installed");
        NotebookFixture f;
        f.start(std::make_unique<PdfPrinterTarget>(f.path(QStringLiteral("printed.pdf"))));
        QTemporaryDir out;
        const QString notebookFolder = QDir(f.path(QStringLiteral("."))).absolutePath();
        const QString notebookName = QFileInfo(notebookFolder).fileName();
        f.prompts().chartAnswers << ChartChoice{ChartAction::SavePdf, ChartPaper::A4}
                                 << ChartChoice{ChartAction::SavePng, ChartPaper::A4};
        f.prompts().saveAnswers << SaveFileChoice{QDir(out.path()).filePath(QStringLiteral("chart.pdf")), 0}
                                << SaveFileChoice{QDir(out.path()).filePath(QStringLiteral("chart.png")), 0};

        f.action(1, QStringLiteral("mnuChart"))->trigger();
        f.action(1, QStringLiteral("mnuChart"))->trigger();
        QCOMPARE(f.prompts().proposedPaths,
                 (QStringList{QFileInfo(notebookFolder).dir().filePath(notebookName + QStringLiteral(".pdf")),
                              QDir(out.path()).filePath(notebookName + QStringLiteral(".png"))}));
    }
};

QTEST_MAIN(TestNotebookOutput)
#include "test_notebookoutput.moc"
