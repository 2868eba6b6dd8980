#pragma once

// Dragging a note, with everything below it, from one cell onto another, in any page.
//
// The gesture is Ctrl+Shift with the left button: a plain press and drag inside a cell
// stays the cell's own (selecting text, dragging selected text), and Alt with the
// left button is taken by many window managers to move windows. While a note is
// dragged, the cell under the pointer gets a frame: blue where the note may go, red
// (with the reason as a tooltip) where it may not.

#include <QHash>
#include <QObject>
#include <QPoint>
#include <functional>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace talvorw {

class PageWindow;

class NoteDragGesture : public QObject {
    Q_OBJECT
public:
    // `refusal` answers why `source` may not go to `target` (empty: it may); `notebook`
    // tells this notebook's drags from another running program's.
    NoteDragGesture(PageWindow &page, QString notebook, std::function<QString(int source, int target)> refusal);

    static QString mimeType();
    QMimeData *mimeDataFor(int note) const;

Q_SIGNALS:
    void dropped(int source, int target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int cellOf(QObject *viewport) const;
    int draggedNote(const QMimeData *data) const;
    bool onPress(int cellNumber, QEvent *event);
    bool onMove(QEvent *event);
    bool onDragOver(int cellNumber, QDragMoveEvent *event);
    bool onDrop(int cellNumber, QDropEvent *event);
    void clearTarget();
    QString refusalFor(int source, int target);

    PageWindow &m_page;
    QString m_notebook;
    std::function<QString(int, int)> m_refusal;
    QHash<QObject *, int> m_cellOfViewport;
    int m_pressedCell = 0;
    QPoint m_pressedAt;
    int m_targetCell = 0;
    // A drag reports every movement of the pointer: the verdict on the cell under it is kept.
    std::pair<int, int> m_judged{0, 0};
    QString m_judgedRefusal;
};

} // namespace talvorw
