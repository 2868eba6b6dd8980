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
    return ask(m_serverName, kRaiseRequest) == kRaiseAnswer;
}

NotebookInstance::Delivery NotebookInstance::sendCommand(const QString &notebookDirectory, const QByteArray &command,
                                                         QByteArray *answer)
{
    const QString path = lockPath(notebookDirectory);
    if (path.isEmpty())
        return Delivery::NoProgram;
    QLockFile lock(path);
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock();
        return Delivery::NoProgram;
    }
    const QByteArray reply = ask(serverName(notebookDirectory), command + '\n');
    if (!reply.endsWith('\n'))
        return Delivery::NotAnswering;
    *answer = reply.chopped(1);
    return Delivery::Answered;
}

QByteArray NotebookInstance::ask(const QString &serverName, const QByteArray &request)
{
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    QLocalSocket socket;
    while (!deadline.hasExpired()) {
        socket.connectToServer(serverName);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        socket.abort();
        QThread::msleep(kRetryIntervalMs);
    }
    if (socket.state() != QLocalSocket::ConnectedState)
        return {};
    socket.write(request);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return {};
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(int(deadline.remainingTime())))
        reply += socket.readAll();
    return reply;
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
    } else {
        socket->write((m_commandHandler ? m_commandHandler(request.trimmed()) : QByteArray("unknown")) + '\n');
        socket->flush();
    }
    socket->disconnectFromServer();
}

} // namespace talvorw
