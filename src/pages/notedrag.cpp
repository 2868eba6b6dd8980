/*
 * Turns a Ctrl+Shift drag from a cell that shows a note into a request to move that note. An event
 * filter on the viewports of one page's cells remembers the press, starts a QDrag once the pointer
 * has gone far enough, and judges each cell the drag passes over. The drag data alone links source
 * and target, so the drop may land on another page with its own gesture object. Nothing is moved
 * here: an accepted drop ends in the signal dropped().
 */
#include "notedrag.h"

#include "cell.h"
#include "pagewindow.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>

namespace talvorw {

namespace {

const QColor kSourceOutline(255, 140, 0);
const QColor kTargetOutline(0, 90, 220);
const QColor kRefusedOutline(220, 0, 0);

// Alt or another modifier held as well does not matter, since the mask looks at Ctrl and Shift
// alone.
bool startsNoteDrag(const QMouseEvent *event)
{
    return event->button() == Qt::LeftButton
        && (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
               == (Qt::ControlModifier | Qt::ShiftModifier);
}

} // namespace

// The page is also the QObject parent, which keeps the gesture from outliving the page it refers
// to.
NoteDragGesture::NoteDragGesture(PageWindow &page, QString notebook, std::function<QString(int, int)> refusal)
    : QObject(&page)
    , m_page(page)
    , m_notebook(std::move(notebook))
    , m_refusal(std::move(refusal))
{
    // Numbers start at 1, which leaves 0 to mean "no cell" in the map lookup and in both cell
    // members. The filter sits on the viewport because that widget, not the cell around it,
    // receives the mouse and drag events.
    for (int number = 1; number <= kCells; ++number) {
        QWidget *viewport = page.cell(number)->viewport();
        m_cellOfViewport.insert(viewport, number);
        viewport->installEventFilter(this);
        viewport->setAcceptDrops(true);
    }
}

QString NoteDragGesture::mimeType()
{
    return QStringLiteral("application/x-talvorw-note");
}

QMimeData *NoteDragGesture::mimeDataFor(int note) const
{
    auto *data = new QMimeData;
    // Note 57 travels as "57", a newline and the notebook's identifier; other drop targets see the
    // plain text 57.txt.
    data->setData(mimeType(), QString::number(note).toUtf8() + '\n' + m_notebook.toUtf8());
    data->setText(QStringLiteral("%1.txt").arg(note));
    return data;
}

int NoteDragGesture::draggedNote(const QMimeData *data) const
{
    if (!data || !data->hasFormat(mimeType()))
        return 0;
    // Data of another notebook, or not in exactly two parts, counts as no note. toInt() gives 0
    // for anything but a number, which means the same.
    const QList<QByteArray> parts = data->data(mimeType()).split('\n');
    if (parts.size() != 2 || QString::fromUtf8(parts[1]) != m_notebook)
        return 0;
    return parts[0].toInt();
}

int NoteDragGesture::cellOf(QObject *viewport) const
{
    return m_cellOfViewport.value(viewport, 0);
}

bool NoteDragGesture::eventFilter(QObject *watched, QEvent *event)
{
    const int number = cellOf(watched);
    if (number == 0)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return onPress(number, event);
    case QEvent::MouseMove:
        return onMove(event);
    case QEvent::MouseButtonRelease:
        // The release is taken only if the press was, so the cell sees either both or neither.
        if (m_pressedCell == 0)
            return false;
        m_pressedCell = 0;
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return onDragOver(number, static_cast<QDragMoveEvent *>(event));
    case QEvent::DragLeave:
        clearTarget();
        return false;
    case QEvent::Drop:
        return onDrop(number, static_cast<QDropEvent *>(event));
    default:
        return false;
    }
}

bool NoteDragGesture::onPress(int cellNumber, QEvent *event)
{
    auto *press = static_cast<QMouseEvent *>(event);
    // On a cell without a note the press stays the cell's own.
    if (!startsNoteDrag(press) || m_page.noteAt(cellNumber) == 0)
        return false;
    m_pressedCell = cellNumber;
    m_pressedAt = press->position().toPoint();
    return true;
}

bool NoteDragGesture::onMove(QEvent *event)
{
    if (m_pressedCell == 0)
        return false;
    auto *move = static_cast<QMouseEvent *>(event);
    // Short movements are swallowed too, or the cell would start selecting text. The distance is
    // the sum of both directions: 3 right and 4 down make 7, not yet a drag where the limit is 10.
    if ((move->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return true;
    const int cellNumber = m_pressedCell;
    // Cleared before exec(), which runs its own event loop until the drag ends.
    m_pressedCell = 0;
    Cell *source = m_page.cell(cellNumber);
    source->setMoveOutline(kSourceOutline);
    auto *drag = new QDrag(source);
    drag->setMimeData(mimeDataFor(m_page.noteAt(cellNumber)));
    // Half the cell's width but at least 24: a cell 90 wide gives 45, one 40 wide gives 24.
    drag->setPixmap(source->grab().scaledToWidth(qMax(24, source->width() / 2), Qt::SmoothTransformation));
    // The result is not needed: the target reports the move through dropped(), and the frame goes
    // whether or not there was a drop.
    drag->exec(Qt::MoveAction);
    source->setMoveOutline(std::nullopt);
    return true;
}

bool NoteDragGesture::onDragOver(int cellNumber, QDragMoveEvent *event)
{
    const int source = draggedNote(event->mimeData());
    if (source == 0)
        return false; // text dragged into the cell: the cell's own business
    const int target = m_page.noteAt(cellNumber);
    // Going from cell 3 to cell 4 takes the frame off 3 and forgets its verdict before 4 is
    // judged.
    if (m_targetCell != cellNumber)
        clearTarget();
    m_targetCell = cellNumber;
    // The center of a lower page shows the note of the cell above it, which is where it is moved.
    const QString refusal = target == 0 ? QString() : refusalFor(source, target);
    if (target == 0 || !refusal.isEmpty()) {
        if (target != 0) {
            m_page.cell(cellNumber)->setMoveOutline(kRefusedOutline);
            QToolTip::showText(m_page.cell(cellNumber)->mapToGlobal(event->position().toPoint()), refusal,
                               m_page.cell(cellNumber));
        }
        // The entering is taken, so that the leaving is told and the frame goes; the
        // refused movement shows the pointer that says "not here".
        if (event->type() == QEvent::DragEnter)
            event->acceptProposedAction();
        else
            event->ignore();
        // Refused or not, a note's drag is consumed, so the cell does not treat it as dragged
        // text.
        return true;
    }
    m_page.cell(cellNumber)->setMoveOutline(kTargetOutline);
    QToolTip::hideText();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return true;
}

bool NoteDragGesture::onDrop(int cellNumber, QDropEvent *event)
{
    const int source = draggedNote(event->mimeData());
    if (source == 0)
        return false;
    clearTarget();
    const int target = m_page.noteAt(cellNumber);
    // clearTarget() has dropped the kept verdict, so m_refusal is asked afresh and the drop does
    // not rest on an answer from earlier in the drag.
    if (target == 0 || !refusalFor(source, target).isEmpty()) {
        event->ignore();
        return true;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The drag's own loop is still running; the move, which may ask the user something,
    // comes after it.
    QMetaObject::invokeMethod(this, [this, source, target] { Q_EMIT dropped(source, target); }, Qt::QueuedConnection);
    return true;
}

QString NoteDragGesture::refusalFor(int source, int target)
{
    // Holding note 5 over note 9 asks m_refusal once, however many movements arrive. The resting
    // value {0, 0} matches no real pair, as both callers rule out 0 first.
    if (m_judged != std::pair{source, target}) {
        m_judged = {source, target};
        m_judgedRefusal = m_refusal(source, target);
    }
    return m_judgedRefusal;
}

void NoteDragGesture::clearTarget()
{
    m_judged = {0, 0};
    if (m_targetCell != 0)
        m_page.cell(m_targetCell)->setMoveOutline(std::nullopt);
    m_targetCell = 0;
    QToolTip::hideText();
}

} // namespace talvorw
