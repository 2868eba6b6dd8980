#pragma once

#include <QWidget>

class QLineEdit;
class QLabel;

namespace talvorw {

// The small non-modal window in which the user sets the editor command.
// Enter commits (an empty text commits "notepad"; blanks are kept as typed) and
// hides the window; closing the window commits nothing.
class EditorDialog : public QWidget {
    Q_OBJECT
public:
    explicit EditorDialog(QWidget *parent = nullptr);

    // Shows the dialog with `editor` in its text box, discarding anything uncommitted,
    // and `hint` (when given) below it.
    void open(const QString &editor, const QString &hint = {});

Q_SIGNALS:
    void committed(const QString &editor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void commit();

    QLabel *m_label = nullptr;
    QLineEdit *m_text = nullptr;
    QLabel *m_hint = nullptr;
    bool m_composing = false;    // an input method holds uncommitted text in m_text
};

} // namespace talvorw
