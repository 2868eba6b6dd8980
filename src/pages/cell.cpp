#include "cell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTextCursor>

namespace talvorw {

namespace {

// A frame drawn over a cell; the cell's text and mouse stay the cell's own.
class MoveOutline : public QWidget {
public:
    explicit MoveOutline(QWidget *cell)
        : QWidget(cell)
    {
        setObjectName(QStringLiteral("moveOutline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QColor colour;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int width = 3;
        painter.setPen(QPen(colour, width));
        painter.drawRect(rect().adjusted(width / 2 + 1, width / 2 + 1, -(width / 2 + 1), -(width / 2 + 1)));
    }
};

} // namespace

Cell::Cell(int number, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_number(number)
{
    setObjectName(QStringLiteral("Text%1").arg(number));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);
}

void Cell::fill(const QString &text, CellSource source)
{
    m_pendingSelection.reset();
    setPlainText(text);
    document()->setModified(false);
    m_source = std::move(source);
}

QString Cell::noteText() const
{
    // Every line break of the text box (Enter, Shift+Enter) is one CR LF in the file.
    return toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

bool Cell::editedSinceFill() const
{
    return document()->isModified();
}

void Cell::markSaved(CellSource source)
{
    document()->setModified(false);
    m_source = std::move(source);
}

void Cell::setConflictCopies(const QStringList &fileNames)
{
    if (fileNames == m_conflictCopies)
        return;
    m_conflictCopies = fileNames;
    if (!m_conflictMark) {
        m_conflictMark = new QWidget(this);
        m_conflictMark->setObjectName(QStringLiteral("conflictMark"));
        m_conflictMark->setAutoFillBackground(true);
        QPalette markPalette = m_conflictMark->palette();
        markPalette.setColor(QPalette::Window, QColor(255, 128, 0));
        m_conflictMark->setPalette(markPalette);
        placeConflictMark();
    }
    const QString names = fileNames.join(u'\n');
    setToolTip(fileNames.isEmpty() ? QString() : QStringLiteral("このノートには別の版があります:\n") + names);
    m_conflictMark->setToolTip(toolTip());
    m_conflictMark->setVisible(!fileNames.isEmpty());
}

void Cell::setMoveOutline(std::optional<QColor> colour)
{
    if (!colour) {
        if (m_moveOutline)
            m_moveOutline->hide();
        return;
    }
    if (!m_moveOutline)
        m_moveOutline = new MoveOutline(this);
    static_cast<MoveOutline *>(m_moveOutline)->colour = *colour;
    m_moveOutline->setGeometry(rect());
    m_moveOutline->raise();
    m_moveOutline->show();
    m_moveOutline->update();
}

void Cell::placeConflictMark()
{
    if (!m_conflictMark)
        return;
    const int side = qMax(8, fontMetrics().height() * 3 / 4);
    m_conflictMark->setGeometry(width() - side, 0, side, side);
    m_conflictMark->raise();
}

void Cell::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    placeConflictMark();
    if (m_moveOutline)
        m_moveOutline->setGeometry(rect());
}

void Cell::moveCaretToStart()
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(0);
    setTextCursor(cursor);
}

void Cell::selectNoteRange(int start, int length)
{
    // The text box holds a CR LF of the note as one paragraph break.
    const QString text = noteText();
    const int last = document()->characterCount() - 1;
    const auto boxPosition = [&text, last](int notePosition) {
        notePosition = qBound(0, notePosition, int(text.size()));
        return qMin(last, notePosition - int(QStringView(text).first(notePosition).count(QLatin1String("\r\n"))));
    };
    m_pendingSelection = std::pair{boxPosition(start), boxPosition(start + length)};
    applySelection(*m_pendingSelection);
}

void Cell::applySelection(std::pair<int, int> range)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(range.first);
    cursor.setPosition(range.second, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void Cell::setBackground(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}

void Cell::setFontPoints(double points)
{
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
}

double Cell::fontPoints() const
{
    return font().pointSizeF();
}

void Cell::keyPressEvent(QKeyEvent *event)
{
    m_pendingSelection.reset();
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (control && event->key() == Qt::Key_A) {
        selectAll();
        event->accept();
        return;
    }
    if (control && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        Q_EMIT activated(m_number);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Cell::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    Q_EMIT activated(m_number);
}

void Cell::mousePressEvent(QMouseEvent *event)
{
    m_pendingSelection.reset();
    QPlainTextEdit::mousePressEvent(event);
}

void Cell::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    if (m_pendingSelection)
        applySelection(*m_pendingSelection);
    Q_EMIT focusReceived(m_number);
}

void Cell::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A menu or context menu opening takes the focus only for a moment and gives it
    // back, and so does a message box of ours (a failed save's report among them:
    // counting it as leaving would save, and fail, once more). Every real move (another
    // cell, another page window, another application) saves the cell.
    const bool ourBoxTookIt = event->reason() == Qt::ActiveWindowFocusReason && QApplication::activeModalWidget();
    if (event->reason() != Qt::PopupFocusReason && !ourBoxTookIt)
        Q_EMIT focusLeft(m_number);
}

} // namespace talvorw
