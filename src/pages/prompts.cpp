#include "prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace talvorw {

namespace {

// No title and no icon of our own: the box carries the program's name as its title.
int showBox(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons)
{
    // Texts are kept with CR LF line ends; on screen each is one line break.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), shown, buttons, parent);
    box.setTextFormat(Qt::PlainText);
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
    return showBox(parent, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
        == QMessageBox::Yes;
}

} // namespace talvorw
