// The notebook's part in keeping the notes' history: the versions kept before a save,
// an outside change or a removal, and the 履歴 and 削除したノート windows that give them back.

#include "notebook.h"

#include "historywindow.h"
#include "pagewindow.h"
#include "removednoteswindow.h"

#include <phoneservice.h>
#include <phonewindow.h>
#include <searchrunner.h>
#include <trash.h>

#include <QTimer>

namespace talvorw {

void Notebook::stopKeepingHistory()
{
    m_pruneTimer.stop();
    m_pruner.reset();
    m_mover.setHistory(nullptr);
    // Phones save through the history too; serving starts anew without it when asked.
    m_phoneWindow.reset();
    m_phoneServing.reset();
    m_history.reset();
}

void Notebook::tellHistoryFailure(const HistoryResult &result)
{
    // A later keep that went well makes an earlier failure old news.
    if (!result.error)
        m_historyFailure.reset();
    else if (!m_historyFailureTold)
        m_historyFailure = result.error;
}

void Notebook::reportHistoryFailure()
{
    // Once a run, and only after the change itself went well: a history that cannot be
    // written (a full disk) must not stand between the user and every save, nor add a
    // second box to a failed save's.
    if (!m_historyFailure)
        return;
    m_historyFailureTold = true;
    const QString text = QStringLiteral("ノートの前の版を履歴に残せませんでした。ノートの保存はこのまま続けます。\n\n")
        + m_historyFailure->describe();
    m_historyFailure.reset();
    QTimer::singleShot(0, this, [this, text] { m_prompts->inform(page(1), text); });
}

void Notebook::beforeSave(int note, bool removes)
{
    if (!m_history)
        return;
    if (removes)
        tellHistoryFailure(m_history->keepBeforeChange(note, ChangeCause::Deleted, true));
    else if (m_history->ownSaveDue(note))
        tellHistoryFailure(m_history->keepBeforeChange(note, ChangeCause::OwnSave));
}

void Notebook::beforeConflictCopy(int note, const QByteArray &outsideBytes)
{
    if (m_history)
        tellHistoryFailure(m_history->keep(note, outsideBytes, ChangeCause::SyncConflict));
}

void Notebook::keepOutsideVersions(const NotebookChanges &changes)
{
    for (int note : changes.notes) {
        // Only a note this program read or wrote has a version to keep: the bytes it saw.
        const std::optional<QByteArray> known = m_store.knownBytes(note);
        if (!known)
            continue;
        const std::optional<QByteArray> now = m_store.currentBytes(note);
        if (now == known)
            continue; // this program's own write
        const QString nowText = now ? noteTextOfBytes(*now) : QString();
        if (m_history)
            tellHistoryFailure(m_history->keep(note, *known, ChangeCause::OutsideChange, nowText.isEmpty()));
        m_store.setKnownBytes(note, now);
        // Emptied, or cut to under a tenth: most likely a sync gone wrong, worth a mark.
        const qsizetype before = noteTextOfBytes(*known).size();
        if (before > 0 && nowText.size() * 10 < before)
            m_cutNotes.insert(note);
        else
            m_cutNotes.remove(note);
    }
}

void Notebook::followOwnChanges(const NotebookChanges &changes)
{
    m_watcher.takeCurrentStateAsKnown();
    for (int note : changes.notes)
        if (m_store.knownBytes(note))
            m_store.setKnownBytes(note, m_store.currentBytes(note));
    refreshFromDisk(changes);
    // An open phone page may stand where other notes are now.
    if (m_phoneServing)
        m_phoneServing->rearranged();
}

void Notebook::openHistory(int note)
{
    // The differences are with the note as saved: what is typed goes to its file first.
    if (!m_history || note <= 0 || !page(1)->saveCellsHereAndBelow())
        return;
    if (!m_historyWindow) {
        m_historyWindow = std::make_unique<HistoryWindow>(*m_history);
        connect(m_historyWindow.get(), &HistoryWindow::restoreRequested, this, [this](int n, int versionId) {
            const RestoreResult result = restoreVersion(n, versionId);
            if (result.error)
                m_prompts->inform(m_historyWindow.get(), result.error->describe());
        });
    }
    m_historyWindow->showNote(note);
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void Notebook::openRemovedNotes()
{
    if (!m_history)
        return;
    if (!m_removedNotesWindow) {
        m_removedNotesWindow = std::make_unique<RemovedNotesWindow>(*m_history);
        connect(m_removedNotesWindow.get(), &RemovedNotesWindow::putBackRequested, this, &Notebook::putBack);
    }
    m_removedNotesWindow->refresh();
    m_removedNotesWindow->show();
    m_removedNotesWindow->raise();
    m_removedNotesWindow->activateWindow();
}

RestoreResult Notebook::restoreVersion(int note, int versionId)
{
    RestoreResult result;
    result.note = note;
    if (!m_history) {
        result.error = FileError{FileError::Operation::Write, note, m_store.filePath(note),
                                 QStringLiteral("履歴が使われていません")};
        return result;
    }
    // The text the note has now must be on disk to be kept before the restore.
    if (!page(1)->saveCellsHereAndBelow()) {
        result.error = FileError{FileError::Operation::Write, note, m_store.filePath(note),
                                 QStringLiteral("入力中のノートを保存できなかったので、戻しませんでした")};
        return result;
    }
    result = m_history->restore(note, versionId);
    afterRestore(result);
    return result;
}

void Notebook::putBack(int note, int versionId)
{
    if (!page(1)->saveCellsHereAndBelow())
        return;
    const RestoreResult result = m_history->putBack(note, versionId);
    afterRestore(result);
    QWidget *parent = m_removedNotesWindow.get();
    if (result.error) {
        m_prompts->inform(parent, result.error->describe());
        return;
    }
    if (result.status != RestoreStatus::Restored)
        return;
    if (result.note != note)
        m_prompts->inform(parent, QStringLiteral("%1 にはほかのノートがあるので、空いていた %2 に戻しました。")
                                      .arg(m_names.nameOfPlace(note), m_names.nameOf(result.note)));
    forgetTrashedCopy(note, result);
}

void Notebook::forgetTrashedCopy(int note, const RestoreResult &result)
{
    // Emptying the note put its file in the desktop's trash; now that the very bytes are
    // back in the notebook, that copy is a stale twin. Only then: a note whose file holds
    // anything else now keeps its copy in the trash.
    if (m_store.currentBytes(result.note) != result.bytes)
        return;
    const TrashRemoval removal = removeTrashedCopy(m_store.directory().absoluteFilePath(NoteStore::fileName(note)),
                                                   result.bytes);
    if (removal.failure)
        m_prompts->inform(m_removedNotesWindow.get(),
                          QStringLiteral("%1 は戻しましたが、ゴミ箱に残った同じ内容のファイルを消せませんでした。\n%2")
                              .arg(m_names.nameOf(result.note), *removal.failure));
}

void Notebook::afterRestore(const RestoreResult &result)
{
    if (result.status != RestoreStatus::Restored)
        return;
    m_store.setKnownBytes(result.note, result.bytes);
    m_cutNotes.remove(result.note);
    NotebookChanges changes;
    changes.notes.insert(result.note);
    refreshPages(changes);
    if (m_searchRunner)
        m_searchRunner->noteSaved(result.note);
    if (m_historyWindow && m_historyWindow->isVisible())
        m_historyWindow->showNote(m_historyWindow->note());
    if (m_removedNotesWindow && m_removedNotesWindow->isVisible())
        m_removedNotesWindow->refresh();
}

} // namespace talvorw
