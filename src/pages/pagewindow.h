#pragma once

// One page window of the notebook, for any of the four levels: twelve cells around a
// center, the two font buttons and the level's menus, all taken from its PageSpec row.
//
// A page reaches the page below it (which its `openPageBelow` fills) and the page above it
// (which going up shows again) through PageLinks, which builds a lower page the first
// time it is needed. Note texts are not cached: cells are filled from the store and
// written back when they are left.

#include "gridlayout.h"
#include "pagespec.h"

#include <fileerror.h>
#include <notebookwatcher.h>
#include <notestore.h>
#include <pagecontent.h>

#include <QList>
#include <QMainWindow>
#include <array>

class QMenu;
class QPushButton;

namespace talvorw {

class Cell;
class PageWindow;
class Prompts;

class PageLinks {
public:
    virtual ~PageLinks() = default;
    // The page of `level`, built on first use.
    virtual PageWindow *page(int level) = 0;
    // The page of `level` if it was ever built; a page never built has nothing to hide or save.
    virtual PageWindow *builtPage(int level) const = 0;
    // The conflict copies lying beside note `note`, for the cell that shows it.
    virtual QStringList conflictCopies(int note) const = 0;
    // Whether another program emptied note `note` or cut it to a small part of its length
    // since the program last saw it: its cell shows a mark that leads to the history.
    virtual bool cutByOtherProgram(int note) const = 0;
    // A cell's text is about to replace note `note`'s file, or to remove it (`removes`):
    // the history keeps the version before when one is due.
    virtual void beforeSave(int note, bool removes) = 0;
    // Another program's version of `note` is about to be kept as a conflict copy and
    // replaced by the user's text.
    virtual void beforeConflictCopy(int note, const QByteArray &outsideBytes) = 0;
};

class PageWindow : public QMainWindow {
    Q_OBJECT
public:
    PageWindow(const PageSpec &spec, const NoteStore &store, Prompts &prompts, PageLinks &links);
    // Whoever takes a page down saves its cells first: taken down, it runs nothing of its
    // own (the focus leaving its cells as they go saves nothing).
    ~PageWindow() override;

    const PageSpec &spec() const { return m_spec; }
    int level() const { return m_spec.level; }

    // The note of the cell that has (or last had) the focus in this page; 0 for none.
    int focusedNote() const { return m_focusedNote; }
    // The note in the center of the page below, as this page last opened it.
    int centerNote() const { return m_centerNote; }
    // The note shown in cell `cellNumber` (1..12); 0 where the cell shows no note.
    int noteAt(int cellNumber) const { return m_cellNotes.at(size_t(cellNumber - 1)); }
    Cell *cell(int cellNumber) const { return m_cells.at(size_t(cellNumber - 1)); }
    QPushButton *upButton() const { return m_up; }
    QPushButton *downButton() const { return m_down; }

    // Fills the page below with note `id` in its center and its eleven children, and shows it.
    // First saves what the pages below hold unsaved (saveCellsHereAndBelow of the page
    // below); false, with nothing refilled, when that failed.
    bool openPageBelow(int id);
    // Takes the light-cyan mark of the last opened child off the child cells.
    void clearHighlights();
    // The open gesture of a child cell on levels 1..3: saves the cell, then opens it. A
    // failed save stops it (one message; text and caret stay).
    void openChild(int cellNumber);
    // The open gesture of a lower page's center: back to the page above, unless a cell of
    // this page or one below cannot be saved (see saveCellsHereAndBelow).
    void goUp();

    // The cell's text to its note file, then the caret to the start. An untouched cell
    // (not edited since it was filled) writes nothing while its file still holds the
    // bytes it was filled from, and takes the file's text when another program changed it.
    // False when the save failed: the user is told once the focus change has settled, and
    // text and caret stay in the cell.
    bool leaveCell(int cellNumber);
    // THE guard before a command that refills or hides this page: saves the cell that
    // has (or last had) the focus in this page, if it is saved at all. False when that
    // failed; the user has been told in one message and the text and caret stay, so the
    // caller must stop.
    bool leaveFocusedCell();
    // leaveFocusedCell for everything a command may clear or hide from this page down:
    // the focused cell and every cell the user changed whose save has not succeeded yet
    // (an earlier save failed), on this page and on every page below it. The page of
    // level 1 answers for the whole notebook. False when any save failed; all failures
    // were told in one message and every text stays.
    bool saveCellsHereAndBelow();
    // leaveCell without telling the user; the caller reports the failures together.
    std::optional<FileError> leaveCellQuietly(int cellNumber);
    // The part of saveCellsHereAndBelow for this page alone, without telling the user.
    void saveUnsavedCells(QList<FileError> &failures);
    // Saves again, without telling the user, the cells whose save failed and that the user
    // has left since (their text waits only in the cell): another save has just worked, so
    // the disk may have room again.
    void retryFailedSaves();

    // Reads note `node` into the cell where its file exists (a missing note keeps the
    // cell's text) and records the id. Read failures are collected in `failures`.
    void fillCell(int cellNumber, int node, QList<FileError> &failures);
    // The reading part of fillCell, for a cell whose note is not recorded (a lower center).
    void showNoteInCell(int cellNumber, int node, QList<FileError> &failures);
    void clearCells();
    void applyTitle(const QString &title);
    // A line after the caption while a command waits for the user (choosing where a
    // note goes); empty takes it away.
    void setNotice(const QString &notice);

    // What the user typed into the cell of `note`, when this page is the one that saves
    // that cell; nullopt for a cell holding what was read (or the start text).
    std::optional<QString> savedCellText(int note) const;
    // The note each cell shows, the lower centers included (which are never saved).
    QList<int> shownNotes() const;
    // Other programs changed these notes: untouched cells show the files as they are now
    // (a cell the user is editing keeps the user's text), and conflict marks follow the
    // copies beside the notes.
    void refreshFromDisk(const NotebookChanges &changes, QList<FileError> &failures);

    // The cell that shows `note` takes this page's focus; nothing happens when none does.
    void focusCellOfNote(int note);
    void hideWithPagesBelow();
    void showAsActive();

    PageContent content() const;

    void zoomIn();
    void zoomOut();
    void layoutCells();

    // One box for all read or save failures of one action.
    void reportFailures(const QList<FileError> &failures);

Q_SIGNALS:
    void commandChosen(talvorw::PageCommand command);
    void cellsFilled();           // the page now shows other notes
    void reloadRequested();       // open gesture on the level-1 center
    void noteSaved(int note);     // the cell of `note` went to its file
    void historyRequested(int note); // the history of `note` from a cell's menu or mark
    void closeRequestedByWindowManager();
    void importRequested(int note); // ここに取り込む… on the cell of an empty place

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildCells(QWidget *area);
    void buildButtons(QWidget *area);
    void buildTabOrder();
    void buildMenus();
    // An action of `entry` in `holder`: a menu, the menu bar, or the window for a key alone.
    void addCommand(QWidget *holder, const MenuEntrySpec &entry);
    void placeCellsAtDesignGeometry();
    bool savesCell(int cellNumber) const;
    // The cell with this page's focus if leaving it saves a note, else nullptr.
    Cell *focusedCell() const;
    std::optional<FileError> saveCellText(int cellNumber, int node);
    bool leaveCellTellingAtOnce(int cellNumber);
    PageWindow *above() const;
    PageWindow *below() const;
    void onFocusReceived(int cellNumber);
    void onFocusLeft(int cellNumber);
    void onActivated(int cellNumber);
    void addCellActions(int cellNumber, QMenu *menu);
    void focusNeighbour(int cellNumber, GridDirection direction);
    void openChildByKey(int cellNumber);
    void goUpByKey();
    void nameAfterCenter();
    int shownNote(int cellNumber) const;
    void refreshCell(int cellNumber, int node, QList<FileError> &failures);
    std::optional<ConflictCopy> keepOutsideVersion(int cellNumber, int node);

    const PageSpec &m_spec;
    const NoteStore &m_store;
    Prompts &m_prompts;
    PageLinks &m_links;

    QWidget *m_area = nullptr;
    std::array<Cell *, kCells> m_cells{};
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;

    int m_focusedNote = 0;
    int m_centerNote = 0;
    std::array<int, kCells> m_cellNotes{};
    QString m_notice;
    QString m_caption; // the caption without the notice
};

} // namespace talvorw
