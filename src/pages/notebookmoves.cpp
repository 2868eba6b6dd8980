// The notebook's part in reshaping the plan: the drag and keyboard gestures, undo and
// redo, requests from the command line, and the pages following a move.

#include "cell.h"
#include "firstpaint.h"
#include "historywindow.h"
#include "notebook.h"
#include "notedrag.h"
#include "pagewindow.h"
#include "removednoteswindow.h"
#include "searchwindow.h"

#include <editorlauncher.h>
#include <notefilenames.h>
#include <searchrunner.h>
#include <subtree.h>

#include <QAction>
#include <QTimer>
#include <utility>

namespace talvorw {

namespace {

const QColor kChosenOutline(255, 140, 0);

QString chooseTargetNotice()
{
    return QStringLiteral("移動先のセルで Ctrl+M、やめるには Esc");
}

int cellOfChild(int child)
{
    return child - NoteStore::firstChild(NoteStore::parent(child)) + 2;
}

bool importNext(const std::optional<moves::Step> &step)
{
    return step && step->kind == moves::StepKind::NewFiles;
}

} // namespace

void Notebook::attachMoveGestures(PageWindow *pw)
{
    auto *drag = new NoteDragGesture(*pw, moves::canonicalNotebookPath(m_store.directory().path()),
                                     [this](int source, int target) { return moveRefusal(source, target); });
    connect(drag, &NoteDragGesture::dropped, this, [this, pw](int source, int target) { swapNotes(source, target, pw); });
    connect(pw, &PageWindow::cellsFilled, this, &Notebook::markMoveSource);
    updateMoveActions();
}

void Notebook::finishInterruptedMoves()
{
    // Staged files a crash left before their journal are no notes: they go once level 1 is
    // on the screen, rather than a listing of the whole folder holding up its first paint.
    const moves::Recovery recovery = m_mover.recover(moves::StrayStagedFiles::LeaveForLater);
    afterFirstPaint(page(1), [this] { m_mover.removeStrayStagedFiles(); });
    switch (recovery.outcome) {
    case moves::Recovery::Outcome::NothingPending:
        return;
    case moves::Recovery::Outcome::Finished:
        m_moveNotice = QStringLiteral("前回中断されたノートの移動を最後まで行いました。");
        return;
    case moves::Recovery::Outcome::Foreign:
        m_moveNotice = QStringLiteral("前回中断されたノートの移動を完了できません。"
                                      "次のファイルが移動の途中で変更されています:\n%1\n\n"
                                      "ファイルには手を加えていません。記録は %2 に残してあります。")
                           .arg(recovery.foreignFiles.join(QStringLiteral(", ")), m_mover.journalPath());
        return;
    case moves::Recovery::Outcome::Failed:
        m_moveNotice = QStringLiteral("前回中断されたノートの移動を完了できません。\n%1").arg(recovery.error->describe());
        return;
    }
}

void Notebook::tellMoveNotice()
{
    if (m_moveNotice.isEmpty())
        return;
    // Over level 1 once it shows: a box alone on the screen would hold the start back
    // until someone answers it, and the page would not come at all.
    QTimer::singleShot(0, this, [this] {
        const QString notice = std::exchange(m_moveNotice, QString());
        if (!notice.isEmpty())
            m_prompts->inform(page(1), notice);
    });
}

QString Notebook::moveRefusal(int source, int target) const
{
    for (int open : m_launcher->openNotes()) {
        if (moves::isInSubtree(open, source) || moves::isInSubtree(open, target))
            return moves::refusalMessage(moves::Refusal::EditorOpen, QString::number(open), &m_names);
    }
    const moves::SwapPlan plan =
        moves::planSwap(m_store.directory().path(), source, target, moves::PlanReading::NamesOnly);
    return moves::refusalMessage(plan.refusal, plan.detail, &m_names);
}

moves::MoveOutcome Notebook::swapNotes(int first, int second, PageWindow *from)
{
    moves::MoveOutcome outcome;
    outcome.first = first;
    outcome.second = second;
    for (int open : m_launcher->openNotes()) {
        if (moves::isInSubtree(open, first) || moves::isInSubtree(open, second)) {
            outcome.refusal = moves::Refusal::EditorOpen;
            outcome.detail = QString::number(open);
        }
    }
    // Nothing typed may be lost: every page's unsaved text goes to its file first (the
    // user has been told of a failure).
    if (outcome.succeeded() && !page(1)->saveCellsHereAndBelow()) {
        outcome.refusal = moves::Refusal::UnsavedNote;
        outcome.detail = QStringLiteral("a note shown in the program could not be saved first");
        return outcome;
    }
    if (outcome.succeeded())
        outcome = m_mover.swap(first, second);
    if (!outcome.succeeded()) {
        if (from)
            m_prompts->inform(from, outcome.message(&m_names));
        return outcome;
    }
    tellHistoryFailure(HistoryResult{outcome.historyError});
    followMove(outcome, second, from);
    return outcome;
}

void Notebook::replayMove(PageWindow *pw, bool redo)
{
    if (!page(1)->saveCellsHereAndBelow())
        return;
    const bool undoingImport = !redo && m_mover.undoStep() && m_mover.undoStep()->kind == moves::StepKind::NewFiles;
    moves::MoveOutcome outcome = redo ? m_mover.redo() : m_mover.undo();
    if (undoingImport && outcome.refusal == moves::Refusal::ChangedSince) {
        // One imported note was edited since: the whole import stays, unless the user takes
        // back the rest and keeps the edited one with the notes below it.
        const QString edited = m_names.nameOfFile(outcome.detail);
        if (!m_prompts->confirm(pw, QStringLiteral("取り込んだ後で %1 が変更されたため、取り込みを元に戻せません。"
                                                   "ほかの取り込んだノートもそのまま残っています。\n\n"
                                                   "変更されていない取り込んだノートだけを元に戻しますか？"
                                                   "%1 とその下のノートはそのまま残ります。")
                                        .arg(edited)))
            return;
        outcome = m_mover.undoKeepingChangedNewFiles();
    }
    if (!outcome.succeeded()) {
        m_prompts->inform(pw, outcome.message(&m_names));
        return;
    }
    tellHistoryFailure(HistoryResult{outcome.historyError});
    // The moved note is back where it came from (undo) or again where it went (redo); an
    // import's place, filled again or emptied, keeps the focus.
    const bool swapped = outcome.kind == moves::StepKind::Swap;
    followMove(outcome, swapped && redo ? outcome.second : outcome.first, pw);
}

QByteArray Notebook::answerCommand(const QByteArray &command)
{
    if (command.startsWith("import\t"))
        return answerImport(command);
    const QList<QByteArray> words = command.split(' ');
    bool firstOk = false;
    bool secondOk = false;
    if (words.size() != 3 || words[0] != "swap")
        return "unknown";
    const int first = words[1].toInt(&firstOk);
    const int second = words[2].toInt(&secondOk);
    if (!firstOk || !secondOk)
        return "unknown";
    const moves::MoveOutcome outcome = swapNotes(first, second, nullptr);
    return outcome.succeeded() ? QByteArray("ok") : "refused " + outcome.reason(&m_names).toUtf8();
}

void Notebook::chooseOrMove(PageWindow *pw)
{
    const int note = pw->focusedNote();
    if (note <= 0)
        return;
    if (m_moveSource == 0) {
        if (note == 1) {
            m_prompts->inform(pw, moves::refusalMessage(moves::Refusal::FirstNote, {}));
            return;
        }
        m_moveSource = note;
        markMoveSource();
        updateMoveActions();
        return;
    }
    const int source = m_moveSource;
    cancelMoveChoice();
    if (note != source)
        swapNotes(source, note, pw);
}

void Notebook::cancelMoveChoice()
{
    m_moveSource = 0;
    markMoveSource();
    updateMoveActions();
}

void Notebook::markMoveSource()
{
    for (const auto &p : m_pages) {
        if (!p)
            continue;
        for (int k = 1; k <= kCells; ++k)
            p->cell(k)->setMoveOutline(m_moveSource != 0 && p->noteAt(k) == m_moveSource
                                           ? std::optional<QColor>(kChosenOutline)
                                           : std::nullopt);
        p->setNotice(m_moveSource != 0 ? chooseTargetNotice() : QString());
    }
}

void Notebook::updateMoveActions()
{
    for (const auto &p : m_pages) {
        if (!p)
            continue;
        auto *undo = p->findChild<QAction *>(QStringLiteral("mnuUndoMove"));
        undo->setEnabled(m_mover.canUndo());
        undo->setText(importNext(m_mover.undoStep()) ? QStringLiteral("元に戻す(取り込み)(&U)")
                                                     : QStringLiteral("元に戻す(移動)(&U)"));
        auto *redo = p->findChild<QAction *>(QStringLiteral("mnuRedoMove"));
        redo->setEnabled(m_mover.canRedo());
        redo->setText(importNext(m_mover.redoStep()) ? QStringLiteral("やり直し(取り込み)(&R)")
                                                     : QStringLiteral("やり直し(移動)(&R)"));
        p->findChild<QAction *>(QStringLiteral("mnuCancelMove"))->setEnabled(m_moveSource != 0);
        p->findChild<QAction *>(QStringLiteral("mnuMoveNote"))
            ->setText(m_moveSource != 0 ? QStringLiteral("ここへ移動(&M)") : QStringLiteral("ノートを移動(&M)"));
    }
}

void Notebook::followMove(const moves::MoveOutcome &outcome, int focusNote, PageWindow *preferred)
{
    // These renames are the program's own: the search index takes the texts along to
    // their new numbers.
    NotebookChanges changes;
    std::vector<std::pair<int, int>> renumbered;
    QSet<int> madeOrTaken; // an import's notes, made again or taken away
    for (const moves::JournalEntry &entry : outcome.renamed) {
        const std::optional<int> from = notefilenames::noteOfFile(entry.from);
        const std::optional<int> to = notefilenames::noteOfFile(entry.to);
        if (from && to) {
            renumbered.emplace_back(*from, *to);
            changes.notes << *from << *to;
        } else if (from || to) {
            madeOrTaken << from.value_or(to.value_or(0));
        } else {
            const std::optional<int> copyFrom = notefilenames::noteOfConflictCopy(entry.from);
            const std::optional<int> copyTo = notefilenames::noteOfConflictCopy(entry.to);
            if (copyFrom && copyTo)
                changes.conflicts << *copyFrom << *copyTo;
        }
    }
    if (m_searchRunner) {
        m_searchRunner->notesMoved(renumbered);
        for (int note : std::as_const(madeOrTaken))
            m_searchRunner->noteSaved(note);
    }
    changes.notes += madeOrTaken;
    followOwnChanges(changes);
    followInHistoryWindows(outcome);

    // The deepest open page keeps showing the same notes: when its center moved to a
    // place on the same level, the pages open there, and the light-cyan marks follow.
    int deepest = 1;
    for (int level = 2; level <= kPageLevels; ++level)
        if (PageWindow *p = builtPage(level); p && p->isVisible())
            deepest = level;
    if (deepest > 1 && outcome.kind == moves::StepKind::Swap) {
        const int center = page(deepest - 1)->centerNote();
        const int moved = moves::placeAfterSwap(center, outcome.first, outcome.second);
        if (moved != center && moves::depthOf(moved) == moves::depthOf(center)) {
            QList<int> path;
            for (int n = moved; n > 0; n = NoteStore::parent(n))
                path.prepend(n);
            for (int above = 1; above < deepest; ++above)
                page(above)->openChild(cellOfChild(path.at(above)));
        }
    }

    // The focus to the moved note's new cell: on the page the move was made on when it
    // shows there, else on the deepest open page that shows it.
    QList<PageWindow *> candidates;
    if (preferred && preferred->isVisible())
        candidates << preferred;
    for (int level = kPageLevels; level >= 1; --level)
        if (PageWindow *p = builtPage(level); p && p->isVisible())
            candidates << p;
    const auto focusMovedNote = [&candidates, focusNote] {
        for (PageWindow *p : candidates) {
            for (int k = 1; k <= kCells; ++k) {
                if (p->noteAt(k) == focusNote) {
                    p->showAsActive();
                    p->cell(k)->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
        }
    };
    focusMovedNote();
    watchShownNotes();
    markMoveSource();
    updateMoveActions();
}

void Notebook::followInHistoryWindows(const moves::MoveOutcome &outcome)
{
    // The lists of versions moved with the notes: the history window keeps showing the
    // note it showed, at its new place.
    if (m_historyWindow && m_historyWindow->isVisible()) {
        int shown = m_historyWindow->note();
        if (outcome.kind == moves::StepKind::Swap)
            if (const int after = moves::placeAfterSwap(shown, outcome.first, outcome.second); after != 0)
                shown = after;
        m_historyWindow->showNote(shown);
    }
    if (m_removedNotesWindow && m_removedNotesWindow->isVisible())
        m_removedNotesWindow->refresh();
}

} // namespace talvorw
