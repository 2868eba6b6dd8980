#pragma once

#include "prompts.h"

#include <QDialog>

class QComboBox;

namespace talvorw {

// The small dialog of the overview chart: 印刷 / PDF に保存 / PNG に保存, and the paper of the PDF.
class ChartDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChartDialog(QWidget *parent = nullptr);

    ChartChoice choice() const;

private:
    void choose(ChartAction action);

    QComboBox *m_paper = nullptr;
    ChartAction m_action = ChartAction::Print;
};

} // namespace talvorw
