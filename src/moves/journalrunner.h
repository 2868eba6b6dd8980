#pragma once

// Carries out a journal, and finishes one a crash left behind.
//
// The entries group into operations: an exchange of two names (a pair of entries whose
// names cross) or a rename into a free name. Each operation walks a short chain of
// states, one rename per link, and every state can be told from the bytes found under
// the operation's names, so a start after a crash knows where each operation stood:
//   exchange of p and q (temporary name t): {p:a q:b} -> {t:a q:b} -> {t:a p:b} -> {p:b q:a}
//   with renameat2 the first state goes to the last in one step;
//   rename p -> q: {p:a} -> {q:a}.
// A failed rename while running walks the operations done so far back to their first
// state, so a refusal by the filesystem leaves the notebook as it was.

#include "journal.h"

#include <QStringList>
#include <functional>

namespace talvorw::moves {

// Whether a recovery that finds no journal removes staged files a crash left before one
// was written, or leaves them for later: they are no notes, and a full notebook's start
// would list every name for them before its first page.
enum class StrayStagedFiles { Remove, LeaveForLater };

// What a start found and did about a journal left behind.
struct Recovery {
    enum class Outcome {
        NothingPending,
        Finished,    // rolled forward; the journal is gone
        Foreign,     // some files hold neither the old nor the new bytes: nothing was touched
        Failed,      // the journal cannot be read, or a rename failed: it stays for the next start
    };
    Outcome outcome = Outcome::NothingPending;
    std::vector<JournalEntry> finished; // the notes' entries rolled forward, for the caller to follow
    bool movedHistoryLists = false;     // lists of versions moved too: a history's cached view of them is stale
    QStringList foreignFiles;           // names of the files that did not match
    std::optional<FileError> error;
};

class JournalRunner {
public:
    JournalRunner(const QString &notebookDirectory, const QString &journalPath);

    // Called after every step that changes the disk: 1 when the journal is written, then
    // once per rename, then when the directory is synced, last when the journal is removed.
    // Tests stop the process at a chosen step through it.
    void setStepObserver(std::function<void(int step)> observer) { m_observer = std::move(observer); }

    const QString &journalPath() const { return m_journalPath; }
    bool hasPendingJournal() const;

    // Writes the journal, carries out its renames and removes it. On failure the
    // notebook is as before and the journal is gone (or, when even the way back failed,
    // the journal stays for the next start and the error says so).
    std::optional<FileError> run(const Journal &journal);

    // Finishes a journal a crash left behind. With no journal, staged files of a batch that
    // never reached one are removed, unless `strays` leaves them for removeStrayStagedFiles.
    Recovery recover(StrayStagedFiles strays = StrayStagedFiles::Remove);

    // Staged bytes that never reached a journal were never part of the notebook.
    void removeStrayStagedFiles() const;

private:
    struct Operation;
    std::vector<Operation> operationsOf(const Journal &journal) const;
    // The state index of an operation by the bytes under its names; -1 when foreign.
    int stateOf(const Journal &journal, const Operation &operation) const;
    int stepForward(const Journal &journal, const Operation &operation, int state);
    int stepBack(const Journal &journal, const Operation &operation, int state);
    int walk(const Journal &journal, const Operation &operation, int &state, int targetState);
    void markArrivalsModified(const Journal &journal) const;
    void reached();
    QString pathOf(const QString &name) const;
    QString pathOf(const Journal &journal, const JournalEntry &entry, const QString &name) const;
    // Makes the renames durable in the notebook directory and, when lists moved, the history's.
    std::optional<FileError> syncAreas(const Journal &journal) const;

    QString m_directory;
    QString m_journalPath;
    std::function<void(int)> m_observer;
    int m_step = 0;
};

// Names this program gives files it is still placing: temporaries of an exchange and
// staged new notes. Both start with '.', so the store and the watcher never take them
// for notes.
QString exchangeTemporaryName(const QString &token, int index);
QString stagedFileName(const QString &token, int index);
bool isStagedFileName(const QString &name);
// A fresh token for one journal's temporary names.
QString newToken();

} // namespace talvorw::moves
