/*
 * Asks for a paper size and one of three outputs, and closes as soon as an output button is
 * pressed. The constructor ties each of these buttons to choose(), which stores the action and
 * accepts the dialog; choice() then pairs that action with the selected paper. Check the dialog's
 * result before using choice(), because a cancelled dialog still answers with the initial Print.
 */
#include "chartdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvorw {

ChartDialog::ChartDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("chartDialog"));
    setWindowTitle(QStringLiteral("全体図"));

    auto *intro = new QLabel(QStringLiteral("このページとその下の各ページを一枚の全体図にします。"), this);
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("chartPaper"));
    m_paper->addItem(QStringLiteral("A3 横"), int(ChartPaper::A3));
    m_paper->addItem(QStringLiteral("A4 横"), int(ChartPaper::A4));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("PDF の用紙(&S):"), m_paper);

    auto *buttons = new QDialogButtonBox(this);
    const std::array<std::pair<ChartAction, QString>, 3> actions = {{
        {ChartAction::Print, QStringLiteral("印刷(&P)")},
        {ChartAction::SavePdf, QStringLiteral("PDF に保存(&D)")},
        {ChartAction::SavePng, QStringLiteral("PNG に保存(&N)")},
    }};
    setAccessibleDescription(intro->text());
    for (const auto &[action, caption] : actions) {
        QPushButton *button = buttons->addButton(caption, QDialogButtonBox::AcceptRole);
        // Enter prints, as the first choice offered; Escape cancels.
        button->setDefault(action == ChartAction::Print);
        // The three buttons share AcceptRole, so the box's accepted signal could not tell them
        // apart; each button's own click carries its action.
        connect(button, &QPushButton::clicked, this, [this, action = action] { choose(action); });
    }
    buttons->addButton(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void ChartDialog::choose(ChartAction action)
{
    // Stored before accept(), after which a waiting caller goes on to read choice().
    m_action = action;
    accept();
}

ChartChoice ChartDialog::choice() const
{
    return {m_action, ChartPaper(m_paper->currentData().toInt())};
}

} // namespace talvorw
