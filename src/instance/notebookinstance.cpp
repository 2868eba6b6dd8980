#include "notebookinstance.h"

#include "messageframe.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>
#include <privatefolders.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace talvorw {

namespace {

const QByteArray kRaiseRequest("raise");
const QByteArray kRaiseAnswer("raised");
const QByteArray kRefusalStart("refused ");
// A program that holds the lock may still be starting: it listens right after taking the
// lock, so a few seconds cover a slow start on a busy machine.
constexpr int kAnswerTimeoutMs = 5000;
constexpr int kRetryIntervalMs = 50;
// A handed-over command (an import, a swap) runs as long as it takes.
constexpr int kCommandTimeoutMs = 10 * 60 * 1000;
// A request is a command and at most a path: anything longer is no request of ours.
constexpr qsizetype kLargestRequest = 64 * 1024;
// An answer may carry a reason with the paths it names.
constexpr qsizetype kLargestAnswer = 1024 * 1024;
// An asker sends its whole request as soon as it connects; one that has not within this
// time is closed, and beyond this many waiting at once the oldest gives way to the newest.
constexpr int kRequestTimeoutMs = 5000;
constexpr int kTimeoutCheckMs = 500;
constexpr size_t kMostAskers = 16;
// With no descriptor to spare, accepting waits this long before it tries again.
constexpr int kAcceptPauseMs = 200;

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

// A folder held open while a socket in it is bound or reached through its descriptor.
class HeldFolder {
public:
    HeldFolder() = default;
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;
    ~HeldFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool open(const QByteArray &folder)
    {
        m_fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return m_fd >= 0;
    }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

bool fitAddress(const QByteArray &name, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

// The address of the socket at `path`. A socket's address holds little more than a hundred
// bytes, less than a state folder deep in a home may take: such a path is reached through
// the descriptor of its folder, which `folder` keeps open until the address has been used.
// False when even that does not fit.
bool socketAddress(const QString &path, sockaddr_un &address, HeldFolder &folder)
{
    const QByteArray name = QFile::encodeName(path);
    if (fitAddress(name, address))
        return true;
    const qsizetype slash = name.lastIndexOf('/');
    if (slash <= 0 || !folder.open(name.left(slash)))
        return false;
    return fitAddress("/proc/self/fd/" + QByteArray::number(folder.fd()) + name.mid(slash), address);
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

// Sends all of `bytes` unless `fd` stays full past the deadline or fails.
bool sendAll(int fd, const QByteArray &bytes, const QDeadlineTimer &deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size() && waitFor(fd, POLLOUT, deadline)) {
        const ssize_t put = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            break;
        if (put > 0)
            sent += put;
    }
    return sent == bytes.size();
}

} // namespace

struct NotebookInstance::Asker {
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    MessageFrameReader reader{kLargestRequest};
    QDeadlineTimer deadline{kRequestTimeoutMs};
};

NotebookInstance::NotebookInstance(const QString &notebookDirectory, QObject *parent)
    : QObject(parent)
    , m_lockPath(lockPath(notebookDirectory))
    , m_serverName(serverName(notebookDirectory))
{
    m_askerTimeouts.setInterval(kTimeoutCheckMs);
    connect(&m_askerTimeouts, &QTimer::timeout, this, &NotebookInstance::dropAskersPastTheirTime);
    m_acceptPause.setSingleShot(true);
    m_acceptPause.setInterval(kAcceptPauseMs);
    connect(&m_acceptPause, &QTimer::timeout, this, [this] {
        m_serverNotifier->setEnabled(true);
        answerNewStarts();
    });
}

NotebookInstance::~NotebookInstance()
{
    while (!m_askers.empty())
        dropAsker(m_askers.front().get());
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
    HeldFolder folder;
    if (!socketAddress(m_serverName, address, folder))
        return QStringLiteral("the path %1 is too long for a socket").arg(m_serverName);
    // We hold the lock, so a socket still there was left by a program that was killed.
    ::unlink(QFile::encodeName(m_serverName).constData());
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
    // Not every holder listens: a command on the notebook (a swap, or one only looking
    // whether a program has it) holds the lock for a moment. Taking the lock as soon as it
    // comes free keeps such a moment from costing this start the whole wait, or the start
    // itself when the command happens to hold the lock again at the wait's end.
    const auto lockCameFree = [&lock] { return lock.tryLock(0); };
    const std::optional<QByteArray> answer = ask(serverName, kRaiseRequest, kAnswerTimeoutMs, lockCameFree);
    if (answer == kRaiseAnswer)
        return Claim::HandedOver;
    if (answer && answer->startsWith(kRefusalStart)) {
        *problem = QString::fromUtf8(answer->mid(kRefusalStart.size()));
        return Claim::NotAnswering;
    }
    // The holder may also have ended between the failed lock and the question.
    if (lock.isLocked() || lock.tryLock(0))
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
    const std::optional<QByteArray> reply = ask(serverName(notebookDirectory), command, kCommandTimeoutMs);
    if (!reply)
        return Delivery::NotAnswering;
    *answer = *reply;
    return Delivery::Answered;
}

std::optional<QByteArray> NotebookInstance::ask(const QString &serverName, const QByteArray &request,
                                                int answerTimeoutMs, const std::function<bool()> &stopConnecting)
{
    sockaddr_un address;
    HeldFolder folder;
    if (!socketAddress(serverName, address, folder))
        return std::nullopt;
    const QDeadlineTimer connectDeadline(kAnswerTimeoutMs);
    int fd = -1;
    while (!connectDeadline.hasExpired()) {
        // Not blocking: a holder that does not accept must not hold this start past the deadline.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return std::nullopt;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        ::close(fd);
        fd = -1;
        if (stopConnecting && stopConnecting())
            return std::nullopt;
        QThread::msleep(kRetryIntervalMs);
    }
    if (fd < 0)
        return std::nullopt;
    const QDeadlineTimer deadline(answerTimeoutMs);
    MessageFrameReader reply(kLargestAnswer);
    const bool sent = sendAll(fd, framedMessage(request), deadline);
    while (sent && reply.state() == MessageFrameReader::State::Incomplete && waitFor(fd, POLLIN, deadline)) {
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            break;
        if (got > 0)
            reply.add(buffer, got);
    }
    ::close(fd);
    if (reply.state() != MessageFrameReader::State::Complete)
        return std::nullopt;
    return reply.message();
}

void NotebookInstance::answerNewStarts()
{
    for (;;) {
        const int client = ::accept4(m_server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors (or memory) the connection stays queued and the socket
            // keeps saying so: listening again a moment later, not at once, is no busy loop.
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                m_serverNotifier->setEnabled(false);
                m_acceptPause.start();
            }
            return;
        }
        if (m_askers.size() >= kMostAskers)
            dropAsker(m_askers.front().get());
        auto asker = std::make_unique<Asker>();
        asker->fd = client;
        asker->notifier = new QSocketNotifier(client, QSocketNotifier::Read, this);
        connect(asker->notifier, &QSocketNotifier::activated, this,
                [this, waiting = asker.get()] { readRequest(waiting); });
        m_askers.push_back(std::move(asker));
        if (!m_askerTimeouts.isActive())
            m_askerTimeouts.start();
    }
}

void NotebookInstance::readRequest(Asker *asker)
{
    for (;;) {
        char buffer[4096];
        const ssize_t got = ::recv(asker->fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // A request cut short by a closed connection is never run: "swap 13 14" may be the start of "swap 13 145".
        if (got <= 0 || asker->reader.add(buffer, got) == MessageFrameReader::State::Damaged) {
            dropAsker(asker);
            return;
        }
        if (asker->reader.state() == MessageFrameReader::State::Complete)
            break;
    }
    const int client = std::exchange(asker->fd, -1);
    const QByteArray request = asker->reader.message();
    dropAsker(asker);
    answer(client, request);
}

void NotebookInstance::answer(int client, const QByteArray &request)
{
    const bool raise = request == kRaiseRequest && m_startRefusal.isEmpty();
    QByteArray reply = kRaiseAnswer;
    if (request == kRaiseRequest && !raise)
        reply = kRefusalStart + m_startRefusal.toUtf8();
    else if (!raise)
        reply = m_commandHandler ? m_commandHandler(request) : QByteArray("unknown");
    // The asker waits for the answer, so a full buffer only needs a moment.
    sendAll(client, framedMessage(reply), QDeadlineTimer(kAnswerTimeoutMs));
    ::close(client);
    if (raise)
        Q_EMIT activationRequested();
}

void NotebookInstance::dropAsker(Asker *asker)
{
    // Possibly from within its notifier's own signal: the notifier goes once that returns.
    asker->notifier->setEnabled(false);
    asker->notifier->deleteLater();
    if (asker->fd >= 0)
        ::close(asker->fd);
    const auto found = std::find_if(m_askers.begin(), m_askers.end(),
                                    [asker](const std::unique_ptr<Asker> &held) { return held.get() == asker; });
    m_askers.erase(found);
    if (m_askers.empty())
        m_askerTimeouts.stop();
}

void NotebookInstance::dropAskersPastTheirTime()
{
    // The oldest come first, and the first one still in time ends the search.
    while (!m_askers.empty() && m_askers.front()->deadline.hasExpired())
        dropAsker(m_askers.front().get());
}

} // namespace talvorw
