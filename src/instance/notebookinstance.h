#pragma once

// One running program per notebook directory.
//
// Two programs editing the same note files would overwrite each other's saves, so the
// first program started on a directory claims it with a lock file and listens on a local
// socket; a later start on the same directory asks that program to show its level-1 page
// and ends. Both live in the user's runtime directory, keyed by a hash of the directory's
// canonical path: nothing is written into the notebook folder, which a sync engine would
// copy to other machines. A lock left by a killed program is found stale by its dead
// process and taken over.
//
// The socket is a plain Unix socket watched by the event loop: the networking module,
// with the libraries it brings along, would cost every start more than this one socket.
// Each connection carries one framed request and its framed answer (messageframe.h).
// Whatever connects, the program stays reachable: only a few connections wait for their
// request at a time (a new one closes the oldest), a request must come whole within a
// few seconds and stay small, and a full descriptor table pauses the accepting instead
// of spinning on it.

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace talvorw {

class NotebookInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Owner,        // this program has the notebook (or no lock could be had: it runs unguarded)
        HandedOver,   // another program has it and was asked to come to the front
        NotAnswering, // another living program holds the lock but does not answer (or refuses starts)
    };

    explicit NotebookInstance(const QString &notebookDirectory, QObject *parent = nullptr);
    ~NotebookInstance() override;

    Claim claim();
    // Hands a start over to the program that has the notebook open, without claiming the
    // notebook: a start can so end before it loads what its windows would need. Owner means
    // that no program holds it (the caller then makes its own claim); `problem` gets why
    // the holder could not be reached.
    static Claim handOver(const QString &notebookDirectory, QString *problem);
    // Why the claim ran unguarded or the running program could not be reached; empty otherwise.
    QString problem() const { return m_problem; }

    // Requests other than the raise of a second start: `command` arrives byte for byte as
    // it was sent, and the answer goes back so. Until a handler is set, such requests get
    // "unknown".
    using CommandHandler = std::function<QByteArray(const QByteArray &command)>;
    void setCommandHandler(CommandHandler handler) { m_commandHandler = std::move(handler); }
    // A program without windows (the serving command) has none to bring forward: a later
    // start is told `why` and ends, instead of ending as if its window had come up.
    void refuseStarts(const QString &why) { m_startRefusal = why; }

    // Hands `command` to the program that has the notebook open. NoProgram when none
    // holds it; the answer otherwise. A caller that then writes the notebook itself passes
    // `heldLock`: on NoProgram it gets the notebook's lock, held until it lets it go, so
    // that no program opens the notebook halfway through the writing.
    enum class Delivery { Answered, NoProgram, NotAnswering };
    static Delivery sendCommand(const QString &notebookDirectory, const QByteArray &command, QByteArray *answer,
                                std::unique_ptr<QLockFile> *heldLock = nullptr);

    // The lock and socket paths for a notebook directory (in the runtime directory).
    static QString lockPath(const QString &notebookDirectory);
    static QString serverName(const QString &notebookDirectory);

Q_SIGNALS:
    // A second start on this notebook asked for the running program's window.
    void activationRequested();

private:
    // The lock is held by another program: asks it to come to the front. Takes the lock
    // when its holder ended meanwhile (Owner).
    static Claim faceHolder(QLockFile &lock, const QString &serverName, QString *problem);
    // Sends `request` to the program listening at `serverName` and returns its answer
    // (none when none came whole): connecting may take a start's few seconds, the answer
    // `answerTimeoutMs` (a command may run long). `stopConnecting`, when given, is asked
    // between tries to connect and ends them (with no answer) when it says so.
    static std::optional<QByteArray> ask(const QString &serverName, const QByteArray &request, int answerTimeoutMs,
                                         const std::function<bool()> &stopConnecting = {});
    // Listens for later starts; the reason when that failed, else empty.
    QString listen();
    void answerNewStarts();
    // A connection whose request is still arriving.
    struct Asker;
    void readRequest(Asker *asker);
    void answer(int client, const QByteArray &request);
    void dropAsker(Asker *asker);
    void dropAskersPastTheirTime();

    QString m_lockPath;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    int m_server = -1;
    QSocketNotifier *m_serverNotifier = nullptr;
    std::vector<std::unique_ptr<Asker>> m_askers; // the oldest first
    QTimer m_askerTimeouts;
    QTimer m_acceptPause; // while the process has no descriptor to spare
    QString m_problem;
    CommandHandler m_commandHandler;
    QString m_startRefusal;
};

} // namespace talvorw
