// A separate process that reshapes a notebook the way the program does, so that tests
// can kill it at any moment: after a chosen step (it kills itself with SIGKILL there)
// or at a random time from outside.
//
//   move_helper swap DIR JOURNAL STOP FIRST SECOND [FIRST SECOND ...]
//   move_helper locked-swap DIR JOURNAL STOP FIRST SECOND ...   holding the notebook's lock, as talvorw --swap
//   move_helper batch DIR JOURNAL STOP NAME=TEXT ...
//   move_helper undo-new DIR JOURNAL STOP NAME=TEXT ...   adds the files, then undoes that
//   move_helper recover DIR JOURNAL
//   move_helper journal DIR          prints where the program keeps DIR's journal
// STOP is the step to die after (0: never). Set TALVORW_NO_RENAMEAT2=1 to act as on a
// filesystem without renameat2, MOVE_HELPER_HISTORY=ROOT to keep the notes' history
// under ROOT as the program does. Exit 0 when done, 3 when something was refused.

#include <durablefiles.h>
#include <newfilesbatch.h>
#include <notebookinstance.h>
#include <notebookmover.h>
#include <notehistory.h>

#include <QCoreApplication>
#include <QLockFile>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace talvorw::moves;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("journal")) {
        std::printf("%s\n", qPrintable(journalPathFor(args[2])));
        return 0;
    }
    if (args.size() < 4)
        return 2;
    setRenameat2Disabled(qEnvironmentVariableIntValue("TALVORW_NO_RENAMEAT2") == 1);
    const QString mode = args[1];
    const QString directory = args[2];
    const QString journal = args[3];
    const int stop = args.value(4).toInt();
    auto dieAt = [stop](int step) {
        if (step == stop)
            ::raise(SIGKILL);
    };
    std::unique_ptr<talvorw::NoteHistory> history;
    if (const QString root = qEnvironmentVariable("MOVE_HELPER_HISTORY"); !root.isEmpty())
        history = std::make_unique<talvorw::NoteHistory>(directory, root);
    if (mode == QLatin1String("recover")) {
        NotebookMover mover(directory, journal);
        mover.setHistory(history.get());
        const Recovery recovery = mover.recover();
        if (recovery.outcome == Recovery::Outcome::Foreign)
            std::fprintf(stderr, "foreign: %s\n", qPrintable(recovery.foreignFiles.join(u' ')));
        return recovery.outcome == Recovery::Outcome::Finished || recovery.outcome == Recovery::Outcome::NothingPending
                   ? 0 : 3;
    }
    std::unique_ptr<QLockFile> lock;
    if (mode == QLatin1String("locked-swap")) {
        QByteArray answer;
        if (talvorw::NotebookInstance::sendCommand(directory, "swap", &answer, &lock)
            != talvorw::NotebookInstance::Delivery::NoProgram)
            return 3;
    }
    if (mode == QLatin1String("swap") || mode == QLatin1String("locked-swap")) {
        NotebookMover mover(directory, journal);
        mover.setHistory(history.get());
        mover.setStepObserver(dieAt);
        for (int i = 5; i + 1 < args.size(); i += 2) {
            const MoveOutcome outcome = mover.swap(args[i].toInt(), args[i + 1].toInt());
            if (!outcome.succeeded()) {
                std::fprintf(stderr, "%s\n", qPrintable(outcome.reason()));
                return 3;
            }
        }
        return 0;
    }
    if (mode == QLatin1String("undo-new")) {
        NotebookMover mover(directory, journal);
        std::vector<NewNoteFile> files;
        for (int i = 5; i < args.size(); ++i) {
            const qsizetype equals = args[i].indexOf(u'=');
            files.push_back({args[i].left(equals), args[i].mid(equals + 1).toUtf8()});
        }
        if (!mover.addNewFiles(0, std::move(files)).succeeded())
            return 3;
        mover.setStepObserver(dieAt);
        return mover.undo().succeeded() ? 0 : 3;
    }
    if (mode == QLatin1String("batch")) {
        NewFilesBatch batch(directory, journal);
        batch.setStepObserver(dieAt);
        for (int i = 5; i < args.size(); ++i) {
            const qsizetype equals = args[i].indexOf(u'=');
            if (batch.add(args[i].left(equals), args[i].mid(equals + 1).toUtf8()))
                return 3;
        }
        return batch.commit().succeeded() ? 0 : 3;
    }
    return 2;
}
