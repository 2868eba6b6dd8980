#include "notebookinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace talvorw {

namespace {

const QByteArray kRaiseRequest("raise\n");
const QByteArray kRaiseAnswer("raised\n");
// A handed-over command is one line of tab-separated fields after this word; the answer
// is one line too.
const QByteArray kCommandRequest("command\t");
// A command runs as long as it takes (an import of a whole notebook, a question the
// running program asks its user first).
constexpr int kCommandTimeoutMs = 10 * 60 * 1000;
// A program that holds the lock may still be starting: it listens right after taking the
// lock, so a few seconds cover a slow start on a busy machine.
constexpr int kAnswerTimeoutMs = 5000;
constexpr int kRetryIntervalMs = 50;

QString keyedPath(const QString &notebookDirectory, const QString &suffix)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    QString canonical = QFileInfo(notebookDirectory).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir(notebookDirectory).absolutePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(runtime).filePath(QStringLiteral("talvorw-") + QString::fromLatin1(hash.left(24)) + suffix);
}

} // namespace

NotebookInstance::NotebookInstance(const QString &notebookDirectory, QObject *parent)
    : QObject(parent)
    , m_lockPath(lockPath(notebookDirectory))
    , m_serverName(serverName(notebookDirectory))
{
    connect(&m_server, &QLocalServer::newConnection, this, &NotebookInstance::answerNewStarts);
}

NotebookInstance::~NotebookInstance() = default;

QString NotebookInstance::lockPath(const QString &notebookDirectory)
{
    return keyedPath(notebookDirectory, QStringLiteral(".lock"));
}

QString NotebookInstance::serverName(const QString &notebookDirectory)
{
    return keyedPath(notebookDirectory, QStringLiteral(".socket"));
}

NotebookInstance::Claim NotebookInstance::claim()
{
    if (m_lockPath.isEmpty()) {
        m_problem = QStringLiteral("there is no runtime directory to note the running program in");
        return Claim::Owner;
    }
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Age makes no lock stale: only a dead owner does, which QLockFile tells by its process.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError) {
            m_problem = QStringLiteral("cannot make the lock file %1").arg(m_lockPath);
            m_lock.reset();
            return Claim::Owner;
        }
        if (askRunningProgram())
            return Claim::HandedOver;
        // The holder may have ended between the failed lock and the question.
        if (!m_lock->tryLock(0)) {
            qint64 pid = 0;
            m_lock->getLockInfo(&pid, nullptr, nullptr);
            m_problem = QStringLiteral("the notebook is open in another program (process %1), which does not answer")
                            .arg(pid);
            return Claim::NotAnswering;
        }
    }
    // We hold the lock, so a socket still there was left by a program that was killed.
    QLocalServer::removeServer(m_serverName);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_serverName))
        m_problem = QStringLiteral("later starts cannot reach this program: %1").arg(m_server.errorString());
    return Claim::Owner;
}

bool NotebookInstance::askRunningProgram()
{
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    QLocalSocket socket;
    while (!deadline.hasExpired()) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        socket.abort();
        QThread::msleep(kRetryIntervalMs);
    }
    if (socket.state() != QLocalSocket::ConnectedState)
        return false;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(int(deadline.remainingTime())))
        reply += socket.readAll();
    return reply == kRaiseAnswer;
}

void NotebookInstance::answerNewStarts()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
    }
}

void NotebookInstance::answer(QLocalSocket *socket)
{
    if (!socket->canReadLine())
        return;
    const QByteArray request = socket->readLine();
    if (request == kRaiseRequest) {
        socket->write(kRaiseAnswer);
        socket->flush();
        Q_EMIT activationRequested();
    } else if (request.startsWith(kCommandRequest) && request.endsWith('\n')) {
        const QStringList command =
            QString::fromUtf8(request.sliced(kCommandRequest.size()).chopped(1)).split(u'\t');
        const QString reply = m_commandHandler ? m_commandHandler(command)
                                               : QStringLiteral("failed\tthe running program takes no commands yet");
        socket->write(reply.toUtf8().replace('\n', ' ') + '\n');
        socket->flush();
    }
    socket->disconnectFromServer();
}

std::optional<QString> NotebookInstance::sendCommand(const QString &notebookDirectory, const QStringList &command,
                                                     QString *problem)
{
    // Nobody holds the lock: no program has the notebook open.
    QLockFile lock(lockPath(notebookDirectory));
    lock.setStaleLockTime(0);
    if (lockPath(notebookDirectory).isEmpty() || lock.tryLock(0) || lock.error() != QLockFile::LockFailedError)
        return std::nullopt;

    QLocalSocket socket;
    socket.connectToServer(serverName(notebookDirectory));
    if (!socket.waitForConnected(kAnswerTimeoutMs)) {
        *problem = QStringLiteral("the program that has the notebook open does not answer: %1").arg(socket.errorString());
        return QString();
    }
    socket.write(kCommandRequest + command.join(u'\t').toUtf8() + '\n');
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(kCommandTimeoutMs))
        reply += socket.readAll();
    if (!reply.endsWith('\n')) {
        *problem = QStringLiteral("the program that has the notebook open gave no answer");
        return QString();
    }
    return QString::fromUtf8(reply.chopped(1));
}

} // namespace talvorw
