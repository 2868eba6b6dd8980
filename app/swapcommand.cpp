/*
 * Swaps two notes, through the program that has the notebook open or, when there is none, in this
 * process. Both numbers are parsed first, then sent as a command; the delivery result decides who
 * does the work. Doing it here means finishing an interrupted move before starting a new one.
 * Refusals from either route end in the same message and status 2.
 */
#include "swapcommand.h"
#include "commandfailure.h"
#include "wholenotebook.h"

#include <notebookinstance.h>
#include <notebookmover.h>
#include <notehistory.h>
#include <notenames.h>
#include <notestore.h>

#include <QDir>
#include <QLockFile>
#include <memory>
#include <cstdio>
#include <optional>

namespace {

// Checks the form alone: "-5" passes here, while "12a" and an empty text do not.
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

// Nobody has the notebook open: this process does the work, holding the notebook's lock.
int swapHere(int first, int second)
{
    // An earlier move has to be completed first, or the new swap would start from half-moved
    // notes. If it cannot be completed, nothing new is begun.
    if (const std::optional<QString> failure = finishInterruptedMove(QDir::currentPath()))
        return refused(*failure);
    talvorw::moves::NotebookMover mover(QDir::currentPath());
    talvorw::NoteHistory history(QDir::currentPath());
    mover.setHistory(&history);
    const talvorw::moves::MoveOutcome outcome = mover.swap(first, second);
    const talvorw::NoteStore store(QDir::currentPath());
    const talvorw::NoteNames names(store);
    if (!outcome.succeeded())
        return refused(outcome.reason(&names));
    // The notes have already traded places at this point, so a history error is a warning and the
    // status stays 0.
    if (outcome.historyError)
        std::fprintf(stderr, "talvorw: swapped, but the earlier versions could not be kept: %s\n",
                     qPrintable(outcome.historyError->describe()));
    return 0;
}

} // namespace

int runSwapCommand(const QString &firstText, const QString &secondText)
{
    // Both texts are parsed before either result is tested, so two bad arguments are both reported
    // in one run.
    const std::optional<int> first = noteNumber(firstText);
    const std::optional<int> second = noteNumber(secondText);
    if (!first || !second)
        return 2;
    const QByteArray command = QStringLiteral("swap %1 %2").arg(*first).arg(*second).toLatin1();
    QByteArray answer;
    // Declared outside the switch so that the lock it receives lasts through swapHere; a narrower
    // scope would release it before the files are moved.
    std::unique_ptr<QLockFile> held;
    switch (talvorw::NotebookInstance::sendCommand(QDir::currentPath(), command, &answer, &held)) {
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
