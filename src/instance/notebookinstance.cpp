#include "notebookinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>
#include <privatefolders.h>

#include <cerrno>
#include <memory>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace talvorw {

namespace {

const QByteArray kRaiseRequest("raise\n");
const QByteArray kRaiseAnswer("raised\n");
// A program that holds the lock may still be starting: it listens right after taking the
// lock, so a few seconds cover a slow start on a busy machine.
constexpr int kAnswerTimeoutMs = 5000;
constexpr int kRetryIntervalMs = 50;
// A handed-over command (an import, a swap) runs as long as it takes.
constexpr int kCommandTimeoutMs = 10 * 60 * 1000;

// Where the lock and the socket live: $XDG_RUNTIME_DIR when it is this user's own folder
// with mode 0700, else a private folder in the state folder. Not Qt's fallback without
// the variable, runtime-<user> in the shared temporary folder: another user who makes
// that folder first would switch off the lock, and two programs would write one notebook.
QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return runtime;
    const QString own = stateFolder() + QStringLiteral("/run");
    return makePrivateFolder(own) == 0 ? own : QString();
}

QString keyedPath(const QString &notebookDirectory, const QString &suffix)
{
    const QString runtime = runtimeFolder();
    if (runtime.isEmpty())
        return {};
    QString canonical = QFileInfo(notebookDirectory).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir(notebookDirectory).absolutePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(runtime).filePath(QStringLiteral("talvorw-") + QString::fromLatin1(hash.left(24)) + suffix);
}

// The address of the socket at `path`; false when the path is too long for one.
bool socketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray name = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

NotebookInstance::NotebookInstance(const QString &notebookDirectory, QObject *parent)
    : QObject(parent)
    , m_lockPath(lockPath(notebookDirectory))
    , m_serverName(serverName(notebookDirectory))
{
}

NotebookInstance::~NotebookInstance()
{
    if (m_server < 0)
        return;
    delete m_serverNotifier;
    ::close(m_server);
    // Still ours: the lock is held until the lock file object goes, after this.
    QFile::remove(m_serverName);
}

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
        const Claim claim = faceHolder(*m_lock, m_serverName, &m_problem);
        if (claim != Claim::Owner)
            return claim;
    }
    if (const QString whyNot = listen(); !whyNot.isEmpty())
        m_problem = QStringLiteral("later starts cannot reach this program: %1").arg(whyNot);
    return Claim::Owner;
}

QString NotebookInstance::listen()
{
    sockaddr_un address;
    if (!socketAddress(m_serverName, address))
        return QStringLiteral("the path %1 is too long for a socket").arg(m_serverName);
    // We hold the lock, so a socket still there was left by a program that was killed.
    ::unlink(address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Only this user may ask the program anything; the runtime directory is the user's alone too.
    const mode_t oldMask = ::umask(0077);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(fd, 8) != 0) {
        const QString reason = qt_error_string(errno);
        if (fd >= 0)
            ::close(fd);
        return reason;
    }
    m_server = fd;
    m_serverNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_serverNotifier, &QSocketNotifier::activated, this, &NotebookInstance::answerNewStarts);
    return {};
}

NotebookInstance::Claim NotebookInstance::faceHolder(QLockFile &lock, const QString &serverName, QString *problem)
{
    if (ask(serverName, kRaiseRequest, kAnswerTimeoutMs) == kRaiseAnswer)
        return Claim::HandedOver;
    // The holder may have ended between the failed lock and the question.
    if (lock.tryLock(0))
        return Claim::Owner;
    qint64 pid = 0;
    lock.getLockInfo(&pid, nullptr, nullptr);
    *problem = QStringLiteral("the notebook is open in another program (process %1), which does not answer").arg(pid);
    return Claim::NotAnswering;
}

NotebookInstance::Claim NotebookInstance::handOver(const QString &notebookDirectory, QString *problem)
{
    const QString path = lockPath(notebookDirectory);
    // Without a lock file no program has the notebook: the usual start takes no lock twice.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return Claim::Owner;
    QLockFile lock(path);
    lock.setStaleLockTime(0);
    // A free lock (or one that cannot be made) is the claim's to take and to report.
    if (lock.tryLock(0) || lock.error() != QLockFile::LockFailedError)
        return Claim::Owner;
    return faceHolder(lock, serverName(notebookDirectory), problem);
}

NotebookInstance::Delivery NotebookInstance::sendCommand(const QString &notebookDirectory, const QByteArray &command,
                                                         QByteArray *answer, std::unique_ptr<QLockFile> *heldLock)
{
    const QString path = lockPath(notebookDirectory);
    if (path.isEmpty())
        return Delivery::NoProgram;
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        if (heldLock)
            *heldLock = std::move(lock);
        else
            lock->unlock();
        return Delivery::NoProgram;
    }
    const QByteArray reply = ask(serverName(notebookDirectory), command + '\n', kCommandTimeoutMs);
    if (!reply.endsWith('\n'))
        return Delivery::NotAnswering;
    *answer = reply.chopped(1);
    return Delivery::Answered;
}

QByteArray NotebookInstance::ask(const QString &serverName, const QByteArray &request, int answerTimeoutMs)
{
    sockaddr_un address;
    if (!socketAddress(serverName, address))
        return {};
    const QDeadlineTimer connectDeadline(kAnswerTimeoutMs);
    int fd = -1;
    while (!connectDeadline.hasExpired()) {
        // Not blocking: a holder that does not accept must not hold this start past the deadline.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return {};
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        ::close(fd);
        fd = -1;
        QThread::msleep(kRetryIntervalMs);
    }
    if (fd < 0)
        return {};
    const QDeadlineTimer deadline(answerTimeoutMs);
    qsizetype sent = 0;
    while (sent < request.size() && waitFor(fd, POLLOUT, deadline)) {
        const ssize_t put = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            break;
        if (put > 0)
            sent += put;
    }
    QByteArray reply;
    while (sent == request.size() && !reply.contains('\n') && waitFor(fd, POLLIN, deadline)) {
        char buffer[512];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            break;
        if (got > 0)
            reply.append(buffer, got);
    }
    ::close(fd);
    return reply;
}

void NotebookInstance::answerNewStarts()
{
    for (;;) {
        const int client = ::accept4(m_server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        auto *notifier = new QSocketNotifier(client, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, client, notifier, request = std::make_shared<QByteArray>()] {
                    answer(client, notifier, *request);
                });
    }
}

void NotebookInstance::answer(int client, QSocketNotifier *notifier, QByteArray &request)
{
    char buffer[64];
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got > 0) {
        request.append(buffer, got);
        if (!request.contains('\n'))
            return;
    }
    notifier->setEnabled(false);
    notifier->deleteLater();
    const bool raise = request == kRaiseRequest;
    // A command cut short by a closed connection is never run: "swap 13 14" may be the start of "swap 13 145".
    QByteArray reply;
    if (raise)
        reply = kRaiseAnswer;
    else if (request.endsWith('\n'))
        reply = (m_commandHandler ? m_commandHandler(request.trimmed()) : QByteArray("unknown")) + '\n';
    // The answer is one short line; the asker waits for it, so a full buffer only needs a moment.
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    qsizetype sent = 0;
    while (sent < reply.size() && waitFor(client, POLLOUT, deadline)) {
        const ssize_t put = ::send(client, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            break;
        if (put > 0)
            sent += put;
    }
    ::close(client);
    if (raise)
        Q_EMIT activationRequested();
}

} // namespace talvorw
