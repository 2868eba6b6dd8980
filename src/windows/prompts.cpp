/*
 * Shows the program's messages, questions and choosers as modal dialogs, each method waiting for
 * the user before it returns. Where an answer is expected, cancelling or closing gives the one
 * that starts nothing: false, nullopt or Later. Plain messages and yes-or-no questions share
 * showBox; the rescue offer builds its own box because its buttons have their own labels.
 */
#include "prompts.h"

#include "chartdialog.h"
#include "importpreviewdialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>

namespace talvorw {

namespace {

// No title and no icon of our own: the box carries the program's name as its title.
int showBox(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons)
{
    // Texts are kept with CR LF line ends; on screen each is one line break.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), shown, buttons, parent);
    // File names and error texts may contain angle brackets, which must not be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setAccessibleDescription(shown);
    // Enter then answers Yes. A box with only OK skips this.
    if (buttons & QMessageBox::Yes)
        box.setDefaultButton(QMessageBox::Yes);
    return box.exec();
}

} // namespace

void Prompts::inform(QWidget *parent, const QString &text)
{
    showBox(parent, text, QMessageBox::Ok);
}

bool Prompts::confirm(QWidget *parent, const QString &text)
{
    // No, Cancel and closing the box all count as a refusal; a caller cannot tell them apart.
    return showBox(parent, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
        == QMessageBox::Yes;
}

std::optional<SaveFileChoice> Prompts::chooseSaveFile(QWidget *parent, const QString &caption,
                                                      const QString &proposedPath, const QStringList &filters)
{
    // value(0) gives an empty string for an empty list, where at(0) would be out of range.
    QString selectedFilter = filters.value(0);
    const QString path = QFileDialog::getSaveFileName(parent, caption, proposedPath,
                                                      filters.join(QStringLiteral(";;")), &selectedFilter);
    if (path.isEmpty())
        return std::nullopt;
    // The dialog reports the filter as text, so its place is looked up: the second of two filters
    // gives 1. A text not in the list gives -1, which is raised to 0, the first filter.
    return SaveFileChoice{path, int(qMax<qsizetype>(0, filters.indexOf(selectedFilter)))};
}

std::optional<SaveFileChoice> Prompts::chooseOpenFile(QWidget *parent, const QString &caption,
                                                      const QString &directory, const QStringList &filters)
{
    QString selectedFilter = filters.value(0);
    const QString path = QFileDialog::getOpenFileName(parent, caption, directory, filters.join(QStringLiteral(";;")),
                                                      &selectedFilter);
    if (path.isEmpty())
        return std::nullopt;
    // The index follows the same rule as in chooseSaveFile.
    return SaveFileChoice{path, int(qMax<qsizetype>(0, filters.indexOf(selectedFilter)))};
}

bool Prompts::confirmImport(QWidget *parent, const QString &fileName, const PreparedImport &prepared,
                            const NoteNames &names)
{
    ImportPreviewDialog dialog(fileName, prepared, names, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool Prompts::choosePrinter(QWidget *parent, QPrinter &printer)
{
    // The dialog writes the user's settings into the caller's `printer`, which is then ready to
    // print with.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

RescueChoice Prompts::chooseRescue(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setAccessibleDescription(text);
    QPushButton *intoNote = box.addButton(QStringLiteral("ノートに戻す(&R)"), QMessageBox::AcceptRole);
    QPushButton *asVersion = box.addButton(QStringLiteral("版として残す(&K)"), QMessageBox::ActionRole);
    QPushButton *later = box.addButton(QStringLiteral("あとで(&L)"), QMessageBox::RejectRole);
    box.setDefaultButton(intoNote);
    // Escape and the window's close button thus count as Later, so dismissing the box decides
    // nothing about the text.
    box.setEscapeButton(later);
    box.exec();
    // With buttons of one's own the value of exec() does not tell which was pressed, so the
    // clicked button is compared.
    if (box.clickedButton() == intoNote)
        return RescueChoice::IntoNote;
    if (box.clickedButton() == asVersion)
        return RescueChoice::AsVersion;
    return RescueChoice::Later;
}

std::optional<ChartChoice> Prompts::chooseChartOutput(QWidget *parent)
{
    ChartDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Read while the dialog still exists, and only after it was accepted.
    return dialog.choice();
}

} // namespace talvorw
