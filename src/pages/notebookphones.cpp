// The notebook served to phones: what the phones are told of changes, and the unsaved
// typing on the desktop that a phone's save must not replace.
#include "notebook.h"

#include <notebookkey.h>
#include <notebookserving.h>
#include <phonewindow.h>

namespace talvorw {

NotebookServing &Notebook::phoneServing()
{
    if (!m_phoneServing) {
        m_phoneServing = std::make_unique<NotebookServing>(
            m_store, m_history.get(), NotebookKey::findOrCreate(m_store.directory(), NoteHistory::defaultRoot()));
        PhoneNotebook &phones = m_phoneServing->phoneNotebook();
        phones.setConflictCopies([this](int note) { return int(m_watcher.conflictCopies(note).size()); });
        phones.setEditedElsewhere([this](int note) {
            for (int level = 1; level <= kPageLevels; ++level)
                if (const PageWindow *p = builtPage(level); p && p->savedCellText(note))
                    return true;
            return false;
        });
    }
    return *m_phoneServing;
}

void Notebook::openPhoneWindow()
{
    if (!m_phoneWindow) {
        NotebookServing &serving = phoneServing();
        m_phoneWindow = std::make_unique<PhoneWindow>(serving, *m_prompts);
        connect(&serving, &NotebookServing::devicesChanged, m_phoneWindow.get(), &PhoneWindow::refreshDevices);
    }
    m_phoneWindow->open();
}

void Notebook::resumePhoneServing()
{
    if (m_phoneServing || !NotebookServing::chosenOnFor(NotebookKey::find(m_store.directory())))
        return;
    NotebookServing &serving = phoneServing();
    if (const QString problem = serving.serveWithoutRemembering(serving.options()); !problem.isEmpty())
        m_prompts->inform(page(1), QStringLiteral("スマートフォンへの公開を再開できませんでした。\n%1").arg(problem));
}

} // namespace talvorw
