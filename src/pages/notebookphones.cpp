// The notebook served to phones: what the phones are told of changes, and the unsaved
// typing on the desktop that a phone's save must not replace.
#include "notebook.h"

#include <notebookkey.h>
#include <phoneservice.h>
#include <phonewindow.h>
#include <servechoice.h>

namespace talvorw {

// Builds the service on first use and returns the same one afterwards. On a failure the user has
// already been told, the result is null, and the next call tries again.
PhoneService *Notebook::phoneServing()
{
    if (m_phoneServing)
        return m_phoneServing.get();
    LoadedPhoneService loaded = loadPhoneService(
        m_store.directory().path(), m_history.get(), NotebookKey::findOrCreate(m_store.directory(), NoteHistory::defaultRoot()));
    if (!loaded.service) {
        m_prompts->inform(page(1), QStringLiteral("スマートフォンで開けません。\n%1").arg(loaded.problem));
        return nullptr;
    }
    m_phoneServing = std::move(loaded.service);
    // The callbacks capture this and ask the notebook at the moment of the call, so the service
    // must not call them once the notebook is gone.
    m_phoneServing->setConflictCopies([this](int note) { return int(m_watcher.conflictCopies(note).size()); });
    // One built page holding a text for the note is enough. Only the presence of a text counts, so
    // a cell that was emptied blocks as well.
    m_phoneServing->setEditedElsewhere([this](int note) {
        for (int level = 1; level <= kPageLevels; ++level)
            if (const PageWindow *p = builtPage(level); p && p->savedCellText(note))
                return true;
        return false;
    });
    m_phoneServing->setDevicesChanged([this] {
        // The window may be made after this callback is set, or never, hence the check at each
        // call.
        if (m_phoneWindow)
            m_phoneWindow->refreshDevices();
    });
    return m_phoneServing.get();
}

void Notebook::openPhoneWindow()
{
    PhoneService *serving = phoneServing();
    if (!serving)
        return;
    if (!m_phoneWindow)
        m_phoneWindow = std::make_unique<PhoneWindow>(*serving, *m_prompts);
    m_phoneWindow->open();
}

void Notebook::resumePhoneServing()
{
    // The key is only looked up here; findOrCreate() runs in phoneServing(), once the stored
    // choice says on.
    if (m_phoneServing || !readServeChoice(NotebookKey::find(m_store.directory())).on)
        return;
    PhoneService *serving = phoneServing();
    if (!serving)
        return;
    // An empty string means that serving has started.
    if (const QString problem = serving->serveWithoutRemembering(serving->options()); !problem.isEmpty())
        m_prompts->inform(page(1), QStringLiteral("スマートフォンへの公開を再開できませんでした。\n%1").arg(problem));
}

} // namespace talvorw
