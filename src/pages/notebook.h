#pragma once

// The notebook as a whole: the four page windows, the note store and the settings,
// and the commands that span pages: the load sequence (start and reload of level 1),
// exit, the external editor, output and help; and the refresh of what the pages show
// when other programs (an editor, a sync engine) change the note files.

#include "outputfiles.h"
#include "pagespec.h"
#include "pagewindow.h"
#include "prompts.h"
#include "windowplaces.h"

#include <historypruner.h>
#include <notebookmover.h>
#include <notebookwatcher.h>
#include <notehistory.h>
#include <notenames.h>
#include <notestore.h>
#include <treefitting.h>
#include <pageprinter.h>
#include <rescuedtexts.h>
#include <settings.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>

namespace talvorw {

class EditorDialog;
class EditorLauncher;
class PhoneService;
class PhoneWindow;
class HistoryWindow;
class RemovedNotesWindow;
class SearchRunner;
class SearchWindow;
struct TextRange;

class Notebook : public QObject, public PageLinks {
    Q_OBJECT
public:
    // `directory` is the notebook directory.
    explicit Notebook(std::unique_ptr<Prompts> prompts = nullptr,
                      std::unique_ptr<PrinterTarget> printer = nullptr,
                      const QString &directory = QStringLiteral("."));
    ~Notebook() override;

    // Level 1 is built with the notebook; the lower pages when first needed, so that the
    // program starts with just the window it shows.
    PageWindow *page(int level) override;
    PageWindow *builtPage(int level) const override { return m_pages.at(size_t(level - 1)).get(); }
    QStringList conflictCopies(int note) const override { return m_watcher.conflictCopies(note); }
    bool cutByOtherProgram(int note) const override { return m_cutNotes.contains(note); }
    void beforeSave(int note, bool removes) override;
    void beforeConflictCopy(int note, const QByteArray &outsideBytes) override;
    const NotebookWatcher &watcher() const { return m_watcher; }
    Settings &settings() { return m_settings; }
    const NoteStore &store() const { return m_store; }
    // The dialog of the editor command, made at its first use.
    EditorDialog *editorDialog();
    EditorLauncher *editorLauncher() const { return m_launcher.get(); }
    bool hasEnded() const { return m_ended; }
    // The search window and what runs its searches; made by the first search command.
    SearchWindow *searchWindow() const { return m_searchWindow.get(); }
    SearchRunner *searchRunner() const { return m_searchRunner.get(); }
    // The history of the notebook's notes; nullptr once switched off.
    NoteHistory *history() const { return m_history.get(); }
    // Without a history nothing is kept before saves (for measuring what keeping costs).
    void stopKeepingHistory();
    HistoryWindow *historyWindow() const { return m_historyWindow.get(); }
    RemovedNotesWindow *removedNotesWindow() const { return m_removedNotesWindow.get(); }

    // Hides the lower pages, reads the settings, shows level 1 and fills it from the note files.
    void load();
    // The level-1 center's open gesture: save the center, then load again. When a cell of
    // any page cannot be saved, the user is told and nothing is reloaded.
    void reload();
    // Saves the twelve level-1 cells (and what the lower pages hold unsaved) and ends the
    // program; failed saves are listed and the user decides.
    void exit();
    // For the desktop session ending, and for a signal that ends the program: save what
    // can be saved, ask nothing. The text of a note whose save failed is rescued outside
    // the notebook folder for the next start to offer back.
    void saveEverything();
    // The program is told to end (a signal): saveEverything, then the end exit() makes.
    void endWithoutAsking();
    // Offers back, one box per note, the text an earlier end could not save.
    void offerRescuedTexts();
    // Opens the pages down to `note` as drilling down would and selects `match` (in the
    // note's text) in its cell. Nothing moves when the focused cell cannot be saved.
    void openNote(int note, const TextRange &match);
    // Another start on this notebook asked for it: level 1 to the front, active.
    void bringToFront();
    // Opens 履歴 for `note`.
    void openHistory(int note);
    // Writes a kept version back into its note, as "この版に戻す" does: what the pages hold
    // unsaved is saved first (a failed save stops it), the note's text now becomes a
    // version, and the pages and the search follow.
    RestoreResult restoreVersion(int note, int versionId);

    // Finishes a move a crash left unfinished, before anything reads the notes. What was
    // found is told over level 1 once the start has shown it (see load).
    void finishInterruptedMoves();
    // Notes `first` and `second` trade places with everything below them (a move when
    // one place is empty). What the pages hold unsaved is saved first, and a failed save
    // stops it. Every page then shows the new arrangement and the focus goes to the
    // cell where `first`'s note now stands. A refusal is told to the user on `from`
    // (when given) and returned.
    moves::MoveOutcome swapNotes(int first, int second, PageWindow *from);
    // A request another start sent through the notebook's socket ("swap X Y"); the answer
    // is "ok" or "refused " and the reason.
    QByteArray answerCommand(const QByteArray &command);
    // The note chosen to move by keyboard; 0 while none is.
    int moveSource() const { return m_moveSource; }
    const moves::NotebookMover &mover() const { return m_mover; }

    // Serving the notebook to phones (スマートフォンで開く), loaded at its first use; null
    // when the serving part of the program cannot be loaded, which the user is told.
    PhoneService *phoneServing();
    // Serves again when the user left serving on for this notebook; after the first page
    // is up, since a start needs none of it.
    void resumePhoneServing();

Q_SIGNALS:
    // The program should end now (the exit command ran).
    void ended();

private:
    void buildPage(int level);
    void refreshFromDisk(const NotebookChanges &changes);
    void watchShownNotes();
    void applyTitle(const QString &title);
    void tellMoveNotice();
    // After a save that worked: the cells whose save failed earlier try again, quietly.
    void retryFailedSaves();
    // Saves what the lower pages hold unsaved, then the twelve level-1 cells; tells nobody.
    QList<FileError> saveForTheEnd();
    // The windows go and ended() is emitted.
    void end();
    // Keeps the typed text of each note whose save failed where the next start finds it.
    void rescueUnsavedText(const QList<FileError> &failures);
    void settleRescue(const RescuedText &rescued, const QByteArray &bytes);
    void rememberWindowPlaces();
    void runCommand(PageWindow *page, PageCommand command);
    void runEditor(PageWindow *page);
    void runOutput(PageWindow *page, OutputCommand output);
    // テキスト印刷 and 画面印刷: Qt's print dialog on the default printer; without one, or
    // when the job fails, the same output as a PDF file if the user wants it.
    void printPage(PageWindow *page, OutputCommand output);
    void exportNotebook(PageWindow *page);
    void runChart(PageWindow *page);
    void saveChart(PageWindow *page, const ChartChoice &choice, const ChartContent &chart);
    // The note in the center of `page`.
    int centerOf(const PageWindow *page);
    void commitEditor(const QString &editor);
    void openSearch(PageWindow *page);
    void openRemovedNotes();
    void openPhoneWindow();
    void putBack(int note, int versionId);
    // Takes the twin of a note put back out of the desktop's trash.
    void forgetTrashedCopy(int note, const RestoreResult &result);
    // Keeps the version each changed note had before another program changed it, and
    // marks the notes it emptied or cut short.
    void keepOutsideVersions(const NotebookChanges &changes);
    // The pages follow files this program changed itself (a move, an import, their undo):
    // no outside change, so no version or mark for one.
    void followOwnChanges(const NotebookChanges &changes);
    void refreshPages(const NotebookChanges &changes);
    void afterRestore(const RestoreResult &result);
    // A history that could not be written is told once, after the change it came with.
    void tellHistoryFailure(const HistoryResult &result);
    void reportHistoryFailure();
    // Why `source` cannot go to `target` (cheap: the names in the directory); empty when it can.
    QString moveRefusal(int source, int target) const;
    void chooseOrMove(PageWindow *page);
    void cancelMoveChoice();
    void replayMove(PageWindow *page, bool redo);
    void followMove(const moves::MoveOutcome &outcome, int focusNote, PageWindow *preferred);
    void followInHistoryWindows(const moves::MoveOutcome &outcome);
    void markMoveSource();
    void updateMoveActions();
    void attachMoveGestures(PageWindow *page);
    // An import another start handed over ("import\tFORMAT\tNOTE\tFILE", FILE the bytes of
    // the file's name, tabs and line ends included), answered as
    // answerCommand answers: "ok", or "refused " and the reason.
    QByteArray answerImport(const QByteArray &command);
    // ここに取り込む…: the file dialog, the preview, the writing.
    void importInto(PageWindow *page, int note);
    // Writes an import and shows its notes; the failure as a box text.
    std::optional<FileError> writeImported(const ImportPlan &plan);

    std::unique_ptr<Prompts> m_prompts;
    std::unique_ptr<PrinterTarget> m_printer;
    NoteStore m_store;
    NoteNames m_names{m_store};
    NotebookWatcher m_watcher; // after the store: it watches the store's directory
    std::unique_ptr<NoteHistory> m_history;
    std::unique_ptr<HistoryPruner> m_pruner; // after the history: it waits for its pruning to end
    QTimer m_pruneTimer;
    QSet<int> m_cutNotes;
    std::optional<FileError> m_historyFailure;
    bool m_historyFailureTold = false;
    std::unique_ptr<HistoryWindow> m_historyWindow;
    std::unique_ptr<RemovedNotesWindow> m_removedNotesWindow;
    Settings m_settings;
    std::unique_ptr<SearchRunner> m_searchRunner;
    std::unique_ptr<SearchWindow> m_searchWindow;
    std::array<std::unique_ptr<PageWindow>, kPageLevels> m_pages;
    std::unique_ptr<EditorLauncher> m_launcher;
    std::unique_ptr<EditorDialog> m_editorDialog;
    // An editor set in the dialog that the settings file did not take. It stays in use
    // for this run, also when a reload of level 1 reads the older file again.
    std::optional<QString> m_unsavedEditor;
    // The page whose editor command waits for the user to set an editor first.
    QPointer<PageWindow> m_editorWaitingPage;
    OutputFiles m_outputFiles;
    WindowPlaces m_windowPlaces;
    QString m_title; // the last non-empty title read; a lower page built later shows it too
    moves::NotebookMover m_mover;
    // Found by the folder's path at the start: a drive unplugged by the end has no path left.
    RescuedTexts m_rescued;
    int m_moveSource = 0;
    QString m_moveNotice; // what the start found of an interrupted move, until told
    bool m_ended = false;
    bool m_retriesHeld = false; // while a retry runs, and while the pages are taken down
    // Last: it reads the store and the history, and its threads end before they go.
    std::unique_ptr<PhoneService> m_phoneServing;
    std::unique_ptr<PhoneWindow> m_phoneWindow; // goes before the serving it shows
};

} // namespace talvorw
