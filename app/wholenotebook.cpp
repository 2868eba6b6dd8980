/*
 * Brings a notebook to a settled state before a command reads or changes it. The journal file on
 * disk is the sign that a move is unfinished. Readers call settleBeforeReading, which waits for
 * another process to finish the move or takes the lock and finishes it through
 * finishInterruptedMove. The swap command calls the latter directly, with the lock already held.
 * An empty result means the caller may go on.
 */
#include "wholenotebook.h"

#include "clitext.h"
#include "commandfailure.h"

#include <notebookinstance.h>
#include <notebookmover.h>
#include <notehistory.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>
#include <cstdio>

namespace {

// A move another process is carrying out takes moments; one it cannot finish stays.
constexpr int kWaitForMoveMs = 20 * 1000;
// With the 20-second limit this allows at most about 400 attempts.
constexpr int kPollIntervalMs = 50;

} // namespace

bool movePending(const QString &directory)
{
    return QFileInfo::exists(talvorw::moves::journalPathFor(directory));
}

std::optional<QString> finishInterruptedMove(const QString &directory)
{
    // Callers may pass ".", so the path is made absolute before the mover and the history receive
    // it.
    const QString absolute = QFileInfo(directory).absoluteFilePath();
    talvorw::moves::NotebookMover mover(absolute);
    talvorw::NoteHistory history(absolute);
    mover.setHistory(&history);
    const talvorw::moves::Recovery recovery = mover.recover();
    switch (recovery.outcome) {
    case talvorw::moves::Recovery::Outcome::NothingPending:
        return std::nullopt;
    case talvorw::moves::Recovery::Outcome::Finished:
        // Goes to standard error because standard output may be carrying an export.
        std::fprintf(stderr, "talvorw: %s\n",
                     qPrintable(cliText("finished a move that was interrupted earlier",
                                        "前回中断されたノートの移動を最後まで行いました")));
        return std::nullopt;
    case talvorw::moves::Recovery::Outcome::Foreign:
        return cliText("a move interrupted earlier cannot be finished: these files were changed since: %1 (journal %2)",
                       "前回中断されたノートの移動を完了できません。次のファイルが移動の途中で変更されています: %1（記録 %2）")
            .arg(recovery.foreignFiles.join(QStringLiteral(", ")), mover.journalPath());
    case talvorw::moves::Recovery::Outcome::Failed:
        break;
    }
    // Reached for a failed recovery alone. If no error came with it, the journal's path is shown
    // so the user has something to look at.
    return cliText("a move interrupted earlier cannot be finished: %1",
                   "前回中断されたノートの移動を完了できません: %1")
        .arg(recovery.error ? describeForConsole(*recovery.error) : mover.journalPath());
}

std::optional<int> settleBeforeReading(const QString &directory)
{
    // The usual case: without a journal no lock is touched, so reading works while another program
    // has the notebook open.
    if (!movePending(directory))
        return std::nullopt;
    const QString lockPath = talvorw::NotebookInstance::lockPath(directory);
    const QDeadlineTimer deadline(kWaitForMoveMs);
    qint64 holder = 0;
    // The journal is checked again on each pass, so the wait ends as soon as the other process
    // completes its move.
    while (movePending(directory)) {
        QLockFile lock(lockPath);
        // Only a dead holder makes a lock stale, whatever its age.
        lock.setStaleLockTime(0);
        // tryLock(0) returns at once, leaving the waiting to the deadline. The lock is held while
        // the move is finished and released when this pass ends. If the other process finished
        // just before, recovery finds nothing pending and that counts as success.
        if (lockPath.isEmpty() || lock.tryLock(0)) {
            if (const std::optional<QString> failure = finishInterruptedMove(directory))
                return failCommand(*failure + QLatin1Char('\n')
                                   + cliText("nothing was read, so that nothing half moved is shown",
                                             "移動の途中の状態を見せないよう、何も読んでいません"));
            return std::nullopt;
        }
        // Noted while the lock is still taken, so that the final message can name the process.
        lock.getLockInfo(&holder, nullptr, nullptr);
        if (deadline.hasExpired())
            break;
        QThread::msleep(kPollIntervalMs);
    }
    // The move may have ended between the last attempt and the deadline, so one more look avoids
    // reporting a failure that is already over.
    if (!movePending(directory))
        return std::nullopt;
    return failCommand(cliText("a move of notes is being finished by the program that has this notebook open "
                               "(process %1); nothing was read. Try again once it is done.",
                               "このノートブックを開いているプログラム（プロセス %1）が、ノートの移動を仕上げている"
                               "ところです。何も読んでいません。終わってから、もう一度実行してください。")
                           .arg(holder));
}
