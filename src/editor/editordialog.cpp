#include "editordialog.h"

#include <twips.h>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace talvorw {

namespace {

bool isCommitKey(const QKeyEvent &key)
{
    // Ctrl+Enter is a different character (a line feed), and Alt+Enter types none.
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

EditorDialog::EditorDialog(QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_label(new QLabel(QStringLiteral("エディタのパス"), this)),
      m_text(new QLineEdit(this)),
      m_hint(new QLabel(this))
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("編集プログラム指定"));
    m_label->setObjectName(QStringLiteral("Label1"));
    m_text->setObjectName(QStringLiteral("Text1"));

    // Fixed places, no layout: the window has nothing to do on resize.
    const Twips twips = Twips::forWidget(this);
    setGeometry(twips.toPixels(1275, 1560, 6645, 570));
    m_label->setGeometry(twips.toPixels(120, 240, 1455, 255));
    m_text->setGeometry(twips.toPixels(1680, 240, 4455, 270));
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setWordWrap(true);
    m_hint->setGeometry(twips.toPixels(120, 660, 6405, 720));
    m_hint->hide();

    m_label->setBuddy(m_text);
    m_text->setAccessibleName(m_label->text());
    m_text->setAccessibleDescription(QStringLiteral("Enterで決定、Escで変えずに閉じます"));
    setAccessibleDescription(QStringLiteral("ノートを編集するプログラムのコマンドを指定します"));

    m_text->installEventFilter(this);
}

void EditorDialog::open(const QString &editor, const QString &hint)
{
    const Twips twips = Twips::forWidget(this);
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());
    resize(width(), twips.toPixels(hint.isEmpty() ? 570 : 1500));
    m_text->setText(editor);
    show();
    raise();
    activateWindow();
}

bool EditorDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text) {
        if (event->type() == QEvent::InputMethod) {
            // The Enter that finishes a conversion arrives as this event, never as a
            // key press; while text is being composed, Enter belongs to the input method.
            m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
        } else if (event->type() == QEvent::KeyPress && !m_composing) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (isCommitKey(*key)) {
                commit();
                return true;
            }
            // Escape closes the window like its close box: nothing is committed.
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                close();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditorDialog::commit()
{
    const QString text = m_text->text();
    const QString editor = text.isEmpty() ? QStringLiteral("notepad") : text;
    hide();
    Q_EMIT committed(editor);
}

} // namespace talvorw
