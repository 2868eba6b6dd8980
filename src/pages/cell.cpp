#include "cell.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <memory>

namespace talvorw {

namespace {

const QColor kWhite(255, 255, 255);
const QColor kLightCyan(0, 255, 255);

// A small square in a corner of the cell, above the text and never part of it.
QWidget *cornerMark(QWidget *cell, const QString &name, const QColor &colour)
{
    auto *mark = new QWidget(cell);
    mark->setObjectName(name);
    mark->setAutoFillBackground(true);
    QPalette markPalette = mark->palette();
    markPalette.setColor(QPalette::Window, colour);
    mark->setPalette(markPalette);
    mark->hide();
    return mark;
}

// Rich text, so that the tooltip wraps long lines instead of growing across the screen.
QString wrappedToolTip(const QString &text)
{
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

constexpr int kLongestToolTip = 4000; // characters of a long note the tooltip shows

// The focus frame lies along the cell's edge and the frame of a move just inside it, so
// that a cell can show both at once.
constexpr int kOutlineWidth = 3;

// A band of colour along the cell's edges, `inset` pixels in from them, drawn over the
// text; the cell's text and mouse stay the cell's own.
class CellOutline : public QWidget {
public:
    CellOutline(QWidget *cell, const QString &name, int inset)
        : QWidget(cell)
        , m_inset(inset)
    {
        setObjectName(name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    QColor colour;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect outer = rect().adjusted(m_inset, m_inset, -m_inset, -m_inset);
        const QRect inner = outer.adjusted(kOutlineWidth, kOutlineWidth, -kOutlineWidth, -kOutlineWidth);
        painter.fillRect(QRect(outer.topLeft(), QSize(outer.width(), kOutlineWidth)), colour);
        painter.fillRect(QRect(QPoint(outer.left(), inner.bottom() + 1), QSize(outer.width(), kOutlineWidth)), colour);
        painter.fillRect(QRect(outer.left(), inner.top(), kOutlineWidth, inner.height()), colour);
        painter.fillRect(QRect(inner.right() + 1, inner.top(), kOutlineWidth, inner.height()), colour);
    }

private:
    int m_inset = 0;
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

    // Before the corner marks, which stay visible above it.
    m_focusFrame = new CellOutline(this, QStringLiteral("focusFrame"), 0);
    static_cast<CellOutline *>(m_focusFrame)->colour = kFocusFrameColour;
    m_conflictMark = cornerMark(this, QStringLiteral("conflictMark"), QColor(255, 128, 0));
    m_overflowMark = cornerMark(this, QStringLiteral("overflowMark"), QColor(40, 90, 200));
    m_cutMark = cornerMark(this, QStringLiteral("cutMark"), QColor(220, 0, 0));
    m_cutMark->setCursor(Qt::PointingHandCursor);
    m_cutMark->setToolTip(QStringLiteral("ほかのプログラムがこのノートを空にしたか、大きく短くしました。\n"
                                         "前の版は履歴に残っています。クリックすると履歴を開きます。"));
    m_cutMark->installEventFilter(this);
    // Without scroll bars the text box still works out how far it could scroll: any
    // range at all means some of the text is out of sight.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &Cell::updateOverflow);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_overflows)
            updateToolTip();
    });
    describe();
    connect(this, &QPlainTextEdit::textChanged, this, &Cell::describe);
}

void Cell::setPlaceName(const QString &name)
{
    if (accessibleName() != name)
        setAccessibleName(name);
}

void Cell::describe()
{
    // Each change is announced to assistive technology: only a new first line is news.
    const QString description = cellDescription(toPlainText(), m_marks);
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
}

void Cell::setMark(CellMark mark, bool on)
{
    if (m_marks.contains(mark) == on)
        return;
    if (on)
        m_marks << mark;
    else
        m_marks.removeAll(mark);
    describe();
}

void Cell::setOpenedMark(bool opened)
{
    setBackground(opened ? kLightCyan : kWhite);
    setMark(CellMark::Opened, opened);
}

void Cell::fill(const QString &text, CellSource source)
{
    if (m_refused) {
        m_refused = false;
        setReadOnly(false);
    }
    m_pendingSelection.reset();
    setPlainText(text);
    document()->setModified(false);
    m_source = std::move(source);
}

void Cell::showRefusal(const QString &why)
{
    fill(why, {CellSource::State::Unreadable, {}});
    // A cell that is read-only by the page's design (the center of some pages) stays so.
    if (!isReadOnly()) {
        setReadOnly(true);
        m_refused = true;
    }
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
    m_conflictMark->setVisible(!fileNames.isEmpty());
    placeMarks();
    updateToolTip();
    setMark(CellMark::OtherVersions, !fileNames.isEmpty());
}

void Cell::setMoveOutline(std::optional<QColor> colour)
{
    if (!colour) {
        if (m_moveOutline)
            m_moveOutline->hide();
        return;
    }
    if (!m_moveOutline)
        m_moveOutline = new CellOutline(this, QStringLiteral("moveOutline"), kOutlineWidth);
    static_cast<CellOutline *>(m_moveOutline)->colour = *colour;
    m_moveOutline->setGeometry(rect());
    m_moveOutline->raise();
    m_moveOutline->show();
    m_moveOutline->update();
}

void Cell::updateOverflow()
{
    const bool overflows = verticalScrollBar()->maximum() > 0;
    if (overflows == m_overflows)
        return;
    m_overflows = overflows;
    m_overflowMark->setVisible(overflows);
    placeMarks();
    updateToolTip();
    setMark(CellMark::Overflow, overflows);
}

void Cell::updateToolTip()
{
    const QString conflicts = m_conflictCopies.isEmpty()
        ? QString()
        : QStringLiteral("このノートには別の版があります:\n") + m_conflictCopies.join(u'\n');
    m_conflictMark->setToolTip(conflicts);
    if (!m_overflows) {
        m_overflowMark->setToolTip(QString());
        setToolTip(conflicts);
        return;
    }
    QString text = toPlainText();
    if (text.size() > kLongestToolTip)
        text = text.left(kLongestToolTip) + QStringLiteral("…");
    m_overflowMark->setToolTip(wrappedToolTip(text));
    setToolTip(wrappedToolTip(conflicts.isEmpty() ? text : conflicts + QStringLiteral("\n\n") + text));
}

void Cell::placeMarks()
{
    const int side = qMax(8, fontMetrics().height() * 3 / 4);
    m_conflictMark->setGeometry(width() - side, 0, side, side);
    m_overflowMark->setGeometry(width() - side, height() - side, side, side);
    m_cutMark->setGeometry(0, 0, side, side);
    m_conflictMark->raise();
    m_overflowMark->raise();
    m_cutMark->raise();
}

void Cell::setCutMark(bool shown)
{
    if (shown == m_cutMark->isVisibleTo(this))
        return;
    m_cutMark->setVisible(shown);
    placeMarks();
    setMark(CellMark::CutShort, shown);
}

bool Cell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cutMark && event->type() == QEvent::MouseButtonRelease) {
        Q_EMIT historyRequested(m_number);
        return true;
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void Cell::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    placeMarks();
    m_focusFrame->setGeometry(rect());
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
        // Not the Latin-1 count: Qt 6.4 answers -1 there for a view shorter than the
        // pattern, which put the selection of a match near the start one character late.
        const int breaks = int(QStringView(text).first(notePosition).count(QStringView(u"\r\n")));
        return qMin(last, notePosition - breaks);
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
    placeMarks();
}

double Cell::fontPoints() const
{
    return font().pointSizeF();
}

bool Cell::handlePageKey(const QKeyEvent &event)
{
    // Arrows may come from the keypad; only the modifier the user held counts.
    const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    if (held == Qt::AltModifier && key == Qt::Key_Up) {
        Q_EMIT upRequested();
        return true;
    }
    if (held == Qt::AltModifier && key == Qt::Key_Down) {
        Q_EMIT childRequested(m_number);
        return true;
    }
    if (held != Qt::ControlModifier)
        return false;
    // Ctrl+arrows move between cells; Ctrl+Shift+arrows still select by words.
    static const QHash<int, GridDirection> kDirections = {
        {Qt::Key_Left, GridDirection::Left}, {Qt::Key_Right, GridDirection::Right},
        {Qt::Key_Up, GridDirection::Up}, {Qt::Key_Down, GridDirection::Down}};
    const auto direction = kDirections.constFind(key);
    if (direction == kDirections.constEnd())
        return false;
    Q_EMIT neighbourRequested(m_number, *direction);
    return true;
}

void Cell::keyPressEvent(QKeyEvent *event)
{
    m_pendingSelection.reset();
    if (handlePageKey(*event)) {
        event->accept();
        return;
    }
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

void Cell::contextMenuEvent(QContextMenuEvent *event)
{
    // Qt's own entries (translated), the history of the note, then what the page adds.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    menu->addSeparator();
    QAction *history = menu->addAction(QStringLiteral("履歴(&H)..."));
    history->setObjectName(QStringLiteral("cellHistory"));
    connect(history, &QAction::triggered, this, [this] { Q_EMIT historyRequested(m_number); });
    Q_EMIT contextMenuOpening(m_number, menu.get());
    menu->exec(event->globalPos());
}

void Cell::mousePressEvent(QMouseEvent *event)
{
    m_pendingSelection.reset();
    QPlainTextEdit::mousePressEvent(event);
}

void Cell::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    m_focusFrame->setGeometry(rect());
    m_focusFrame->show();
    if (m_pendingSelection)
        applySelection(*m_pendingSelection);
    Q_EMIT focusReceived(m_number);
}

void Cell::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A menu opened from the cell works on it: the cell keeps its frame meanwhile.
    if (event->reason() != Qt::PopupFocusReason)
        m_focusFrame->hide();
    // A menu or context menu opening takes the focus only for a moment and gives it
    // back, and so does a message box of ours (a failed save's report among them:
    // counting it as leaving would save, and fail, once more). Every real move (another
    // cell, another page window, another application) saves the cell.
    const bool ourBoxTookIt = event->reason() == Qt::ActiveWindowFocusReason && QApplication::activeModalWidget();
    if (event->reason() != Qt::PopupFocusReason && !ourBoxTookIt)
        Q_EMIT focusLeft(m_number);
}

} // namespace talvorw
