#include "swapcommand.h"

#include <notebookinstance.h>
#include <notebookmover.h>

#include <QDir>
#include <QLockFile>
#include <cstdio>
#include <optional>

namespace {

std::optional<int> noteNumber(const QString &text)
{
    bool ok = false;
    const int note = text.toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "talvorw: %s is not a note number\n", qPrintable(text));
        return std::nullopt;
    }
    return note;
}

int refused(const QString &reason)
{
    std::fprintf(stderr, "talvorw: cannot swap: %s\n", qPrintable(reason));
    return 2;
}

// Nobody has the notebook open: this process does the work, holding the notebook's lock
// so that a program started meanwhile waits for it rather than reading half a move.
int swapHere(int first, int second)
{
    const QString lockPath = talvorw::NotebookInstance::lockPath(QDir::currentPath());
    std::optional<QLockFile> lock;
    if (!lockPath.isEmpty()) {
        lock.emplace(lockPath);
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            return refused(QStringLiteral("the notebook was opened by another program just now; try again"));
    }
    talvorw::moves::NotebookMover mover(QDir::currentPath());
    const talvorw::moves::Recovery recovery = mover.recover();
    switch (recovery.outcome) {
    case talvorw::moves::Recovery::Outcome::NothingPending:
        break;
    case talvorw::moves::Recovery::Outcome::Finished:
        std::fprintf(stderr, "talvorw: finished a move that was interrupted earlier\n");
        break;
    case talvorw::moves::Recovery::Outcome::Foreign:
        return refused(QStringLiteral("a move interrupted earlier cannot be finished: these files were changed "
                                      "since: %1 (journal %2)")
                           .arg(recovery.foreignFiles.join(QStringLiteral(", ")), mover.journalPath()));
    case talvorw::moves::Recovery::Outcome::Failed:
        return refused(QStringLiteral("a move interrupted earlier cannot be finished: %1: %2")
                           .arg(recovery.error->path, recovery.error->reason));
    }
    const talvorw::moves::MoveOutcome outcome = mover.swap(first, second);
    return outcome.succeeded() ? 0 : refused(outcome.reason());
}

} // namespace

int runSwapCommand(const QString &firstText, const QString &secondText)
{
    const std::optional<int> first = noteNumber(firstText);
    const std::optional<int> second = noteNumber(secondText);
    if (!first || !second)
        return 2;
    const QByteArray command = QStringLiteral("swap %1 %2").arg(*first).arg(*second).toLatin1();
    QByteArray answer;
    switch (talvorw::NotebookInstance::sendCommand(QDir::currentPath(), command, &answer)) {
    case talvorw::NotebookInstance::Delivery::NoProgram:
        return swapHere(*first, *second);
    case talvorw::NotebookInstance::Delivery::NotAnswering:
        return refused(QStringLiteral("the notebook is open in a program that does not answer"));
    case talvorw::NotebookInstance::Delivery::Answered:
        break;
    }
    if (answer == "ok")
        return 0;
    return refused(QString::fromUtf8(answer.startsWith("refused ") ? answer.mid(8) : answer));
}
