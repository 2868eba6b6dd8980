#pragma once

#include "gridlayout.h"

#include <spokenwords.h>

#include <QByteArray>
#include <QColor>
#include <QPlainTextEdit>

class QMenu;
#include <optional>
#include <utility>

namespace talvorw {

// Where a cell's text came from, so that leaving an untouched cell neither overwrites a
// file that changed on disk meanwhile nor rewrites one whose bytes it still holds.
struct CellSource {
    enum class State {
        Unknown,    // never filled from a file (the start text)
        Missing,    // the note had no file when the cell was filled
        Read,       // filled from the file whose bytes are kept here
        Unreadable, // the file exists but could not be read; never overwrite it unasked
    };
    State state = State::Unknown;
    QByteArray bytes;
};

// One of the twelve text cells of a page: a multi-line text box that reports
// focus, leaving, and its "open" gesture (double-click or Ctrl+Enter). A box of the
// program's own taking the focus is not a leaving: the user comes back to the cell.
// It also reports the page's keys (Ctrl+arrows to a neighbour, Alt+Up and Alt+Down),
// and tells assistive technology where it is and what it holds: its accessible name is
// the place the page gives it, its description follows its first line and its marks.
class Cell : public QPlainTextEdit {
    Q_OBJECT
public:
    Cell(int number, QWidget *parent);

    int number() const { return m_number; }

    // The text as a note holds it: lines joined by CR LF.
    QString noteText() const;

    // Sets the text as read from a note file (or cleared) and forgets user edits.
    void fill(const QString &text, CellSource source);
    // Shows why the note's file is refused (a link, a FIFO) in place of its text; the cell
    // takes no typing until the next fill, so nothing is ever written towards the file.
    void showRefusal(const QString &why);
    const CellSource &source() const { return m_source; }
    void setSource(CellSource source) { m_source = std::move(source); }
    bool editedSinceFill() const;
    void markSaved(CellSource source);

    // Other versions of the note lying beside it (conflict copies a sync engine or this
    // program left): an orange mark in the cell's corner and a tooltip naming the files.
    void setConflictCopies(const QStringList &fileNames);
    const QStringList &conflictCopies() const { return m_conflictCopies; }
    const QWidget *conflictMark() const { return m_conflictMark; }

    // A coloured frame over the cell while it takes part in a move: the note chosen to
    // move, or a target under a drag (one colour where the note may go, another where it
    // may not). nullopt takes it away.
    void setMoveOutline(std::optional<QColor> colour);
    const QWidget *moveOutline() const { return m_moveOutline; }
    // A dark frame along the edge of the cell that has the keyboard focus, unlike any mark:
    // the caret alone blinks and is easily missed.
    const QWidget *focusFrame() const { return m_focusFrame; }
    static constexpr QColor kFocusFrameColour = QColor(0, 0, 0);
    // Whether the text is larger than the cell, so that some of it is out of sight (below
    // or, after scrolling, above); a line cut in half counts. Shown by a mark in the
    // cell's lower corner, whose tooltip (and the cell's) shows the whole note. Known
    // while the cell is shown.
    bool textOverflows() const { return m_overflows; }
    const QWidget *overflowMark() const { return m_overflowMark; }
    // The light-cyan mark of the child whose page was opened last.
    void setOpenedMark(bool opened);
    bool hasOpenedMark() const { return m_marks.contains(CellMark::Opened); }
    // The accessible name: where the cell is (see cellName).
    void setPlaceName(const QString &name);

    // Another program emptied the note or cut most of it away: a red mark in the cell's
    // top-left corner whose tooltip offers the history, and a click on it opens it.
    void setCutMark(bool shown);
    const QWidget *cutMark() const { return m_cutMark; }

    void moveCaretToStart();
    // Selects [start, start + length) of noteText(), where a line break is two characters.
    // The selection comes back each time the cell gets the focus until the user types or
    // clicks: while a window manager settles the activation of several windows, the
    // focus may leave the cell for a moment, and leaving a cell puts its caret first.
    void selectNoteRange(int start, int length);
    void setBackground(const QColor &colour);
    void setFontPoints(double points);
    double fontPoints() const;

Q_SIGNALS:
    void focusReceived(int number);
    void focusLeft(int number);
    void activated(int number);
    void historyRequested(int number); // from the context menu or the cut mark
    // The context menu is about to open, with Qt's standard entries; the page may add its own.
    void contextMenuOpening(int number, QMenu *menu);
    void neighbourRequested(int number, talvorw::GridDirection direction); // Ctrl+arrow
    void upRequested();                                                    // Alt+Up
    void childRequested(int number);                                       // Alt+Down

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applySelection(std::pair<int, int> range);
    void placeMarks();
    void updateOverflow();
    void updateToolTip();
    void setMark(CellMark mark, bool on);
    void describe();
    bool handlePageKey(const QKeyEvent &event);

    int m_number = 0;
    CellSource m_source;
    std::optional<std::pair<int, int>> m_pendingSelection; // text box positions [from, to)
    QStringList m_conflictCopies;
    QWidget *m_conflictMark = nullptr;
    QWidget *m_moveOutline = nullptr;
    QWidget *m_focusFrame = nullptr;
    bool m_overflows = false;
    bool m_refused = false; // read-only while it shows a refusal
    QWidget *m_overflowMark = nullptr;
    QWidget *m_cutMark = nullptr;
    QList<CellMark> m_marks;
};

} // namespace talvorw
