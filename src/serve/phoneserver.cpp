#include "phoneserver.h"

#include "changefeed.h"
#include "phonerequests.h"
#include "servercertificate.h"
#include "workerpool.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSysInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <thread>

namespace talvorw {

namespace {

// Room for the bounded number of event streams and the requests beside them.
constexpr size_t kWorkerThreads = 128;
constexpr size_t kMostWaitingConnections = 64;
constexpr size_t kLongestBody = 1024 * 1024;
// Each wait for a client's next bytes; a client that sends nothing for this long is cut off.
constexpr time_t kReadTimeoutSeconds = 3;
constexpr time_t kWriteTimeoutSeconds = 5;
// An idle connection holds a worker; a phone opening another costs one TLS handshake.
constexpr time_t kKeepAliveSeconds = 2;
constexpr size_t kRequestsPerConnection = 100;
// A connection that sends nothing is not handed to a worker for this long.
constexpr int kDeferAcceptSeconds = 5;

bool servesEveryAddress(const QHostAddress &listen)
{
    return listen == QHostAddress(QHostAddress::AnyIPv4) || listen == QHostAddress(QHostAddress::AnyIPv6);
}

// The addresses a phone can reach the server by: every address of the machine when it
// listens on all of them (IPv4 only for 0.0.0.0), else the one it listens on; the
// machine's own before loopback, which a phone cannot use.
QList<QHostAddress> servedAddresses(const QHostAddress &listen)
{
    if (!servesEveryAddress(listen))
        return {listen};
    QList<QHostAddress> outward;
    QList<QHostAddress> loopback;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (listen.protocol() == QAbstractSocket::IPv4Protocol && address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (address.isLinkLocal())
            continue; // a browser cannot put an interface's scope into a URL
        (address.isLoopback() ? loopback : outward).append(address);
    }
    return outward + loopback;
}

// The names a request may give as its Host: the addresses, and the machine's names where it is reachable by them.
QStringList hostNames(const QHostAddress &listen, const QList<QHostAddress> &addresses)
{
    QStringList names;
    bool loopback = false;
    bool outward = false;
    for (const QHostAddress &address : addresses) {
        names.append(address.toString());
        (address.isLoopback() ? loopback : outward) = true;
    }
    if (loopback)
        names.append(QStringLiteral("localhost"));
    if (outward || servesEveryAddress(listen)) {
        const QString machine = QSysInfo::machineHostName();
        if (!machine.isEmpty())
            names << machine << machine + QStringLiteral(".local");
    }
    return names;
}

QString urlOf(const QHostAddress &address, int port, bool https)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']'
                                                                             : address.toString();
    return QStringLiteral("%1://%2:%3/").arg(https ? QStringLiteral("https") : QStringLiteral("http"), host).arg(port);
}

} // namespace

// One run of the server, from a successful start to stop.
class PhoneServer::Serving {
public:
    Serving(std::unique_ptr<httplib::Server> server, std::optional<ServerCertificate> certificate)
        : m_server(std::move(server)), m_certificate(std::move(certificate))
    {
        m_server->new_task_queue = [this] { return m_pool.newQueue(); };
    }

    ~Serving()
    {
        if (!m_thread.joinable())
            return;
        // Workers waiting for the notebook or on an event stream let go first, so that
        // stopping on the notebook's own thread cannot wait for itself.
        m_requests->stop();
        m_feed->close();
        m_pool.release();
        m_server->stop();
        m_thread.join();
    }

    // Empty when bound, else why.
    QString bind(const QHostAddress &address, int port)
    {
        m_server->set_socket_options([this](int socket) {
            // Not SO_REUSEPORT (the library's default): a second notebook must not share the port.
            const int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            ::setsockopt(socket, IPPROTO_TCP, TCP_DEFER_ACCEPT, &kDeferAcceptSeconds, sizeof kDeferAcceptSeconds);
            m_listening = socket;
        });
        const std::string host = address.toString().toStdString();
        errno = 0;
        m_port = port == 0 ? m_server->bind_to_any_port(host) : (m_server->bind_to_port(host, port) ? port : -1);
        if (m_port > 0) {
            // The library's backlog of 5 drops connections a burst of phones' requests opens together.
            ::listen(m_listening, SOMAXCONN);
            return {};
        }
        return QStringLiteral("cannot listen on %1 port %2: %3")
            .arg(address.toString())
            .arg(port)
            .arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EADDRNOTAVAIL)));
    }

    void run(std::shared_ptr<ChangeFeed> feed, std::unique_ptr<PhoneRequests> requests)
    {
        m_feed = std::move(feed);
        m_requests = std::move(requests);
        m_requests->install(*m_server);
        m_thread = std::thread([this] {
            m_server->listen_after_bind();
            m_listenEnded = true;
        });
        // stop() only ends a server whose loop has begun.
        while (!m_server->is_running() && !m_listenEnded)
            std::this_thread::yield();
    }

    int port() const { return m_port; }
    const std::optional<ServerCertificate> &certificate() const { return m_certificate; }

    QStringList urls;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::optional<ServerCertificate> m_certificate;
    std::shared_ptr<ChangeFeed> m_feed;
    std::unique_ptr<PhoneRequests> m_requests;
    std::thread m_thread;
    WorkerPool m_pool{kWorkerThreads, kMostWaitingConnections};
    std::atomic<bool> m_listenEnded = false;
    int m_port = 0;
    int m_listening = -1;
};

PhoneServer::PhoneServer(PhoneNotebook &notebook, PairedDevices &devices, QObject *parent)
    : QObject(parent), m_notebook(notebook), m_devices(devices)
{
    // Another phone looking at the same page sees a phone's save at once, before the
    // notebook's watcher tells of it.
    connect(&m_notebook, &PhoneNotebook::saved, this, [this](int note) { notesChanged({note}); });
}

PhoneServer::~PhoneServer()
{
    stop();
}

QString PhoneServer::start(const ServeOptions &options)
{
    stop();
    const QHostAddress listen(options.listenAddress);
    if (listen.isNull())
        return QStringLiteral("%1 is no IP address to listen on").arg(options.listenAddress);
    if (options.port < 0 || options.port > 65535)
        return QStringLiteral("%1 is no port number").arg(options.port);
    if (options.plainHttp && !listen.isLoopback())
        return QStringLiteral("plain HTTP is served only on a loopback address (127.0.0.1 or ::1), not on %1")
            .arg(options.listenAddress);
    if (options.certificatePath.isEmpty() != options.keyPath.isEmpty())
        return QStringLiteral("a certificate needs its key, and a key its certificate");

    const QList<QHostAddress> addresses = servedAddresses(listen);
    const QStringList names = hostNames(listen, addresses);
    std::optional<ServerCertificate> certificate;
    std::unique_ptr<httplib::Server> server;
    if (options.plainHttp) {
        server = std::make_unique<httplib::Server>();
    } else {
        QString problem;
        certificate = options.certificatePath.isEmpty()
            ? ServerCertificate::own(QFileInfo(m_devices.filePath()).path(), names, &problem)
            : ServerCertificate::fromFiles(options.certificatePath, options.keyPath, &problem);
        if (!certificate)
            return problem;
        auto secure = std::make_unique<httplib::SSLServer>(certificate->certificate(), certificate->key());
        if (!secure->is_valid())
            return QStringLiteral("cannot set up TLS with this certificate");
        SSL_CTX_set_min_proto_version(secure->ssl_context(), TLS1_2_VERSION);
        server = std::move(secure);
    }
    server->set_payload_max_length(kLongestBody);
    server->set_read_timeout(kReadTimeoutSeconds);
    server->set_write_timeout(kWriteTimeoutSeconds);
    server->set_keep_alive_timeout(kKeepAliveSeconds);
    server->set_keep_alive_max_count(kRequestsPerConnection);
    // An answer goes out in more than one write; waiting for the phone's delayed ACK between them costs 40 ms.
    server->set_tcp_nodelay(true);

    PhoneRequests::Setup setup;
    setup.https = !options.plainHttp;
    setup.fingerprint = certificate ? certificate->fingerprint() : QString();
    setup.devicePaired = [this] {
        QMetaObject::invokeMethod(this, [this] { Q_EMIT devicesChanged(); }, Qt::QueuedConnection);
    };
    auto serving = std::make_unique<Serving>(std::move(server), std::move(certificate));
    if (const QString problem = serving->bind(listen, options.port); !problem.isEmpty())
        return problem;
    // The port is known only once bound (port 0 picks a free one).
    setup.origins = ServedOrigins(names, serving->port(), setup.https);
    for (const QHostAddress &address : addresses)
        serving->urls.append(urlOf(address, serving->port(), setup.https));

    auto feed = std::make_shared<ChangeFeed>();
    serving->run(feed, std::make_unique<PhoneRequests>(m_notebook, m_devices, *feed, std::move(setup)));
    {
        std::lock_guard lock(m_feedMutex);
        m_feed = std::move(feed);
    }
    m_serving = std::move(serving);
    return {};
}

void PhoneServer::stop()
{
    {
        std::lock_guard lock(m_feedMutex);
        m_feed.reset();
    }
    m_serving.reset();
}

bool PhoneServer::isServing() const
{
    return m_serving != nullptr;
}

QStringList PhoneServer::addresses() const
{
    return m_serving ? m_serving->urls : QStringList();
}

QString PhoneServer::fingerprint() const
{
    return m_serving && m_serving->certificate() ? m_serving->certificate()->fingerprint() : QString();
}

QString PhoneServer::newPairingAddress()
{
    if (!m_serving || m_serving->urls.isEmpty())
        return {};
    return m_serving->urls.first() + QStringLiteral("pair#") + m_devices.newPairingCode();
}

std::shared_ptr<ChangeFeed> PhoneServer::feed() const
{
    std::lock_guard lock(m_feedMutex);
    return m_feed;
}

void PhoneServer::notesChanged(const QSet<int> &notes)
{
    if (const std::shared_ptr<ChangeFeed> current = feed())
        current->notesChanged(notes);
}

void PhoneServer::rearranged()
{
    if (const std::shared_ptr<ChangeFeed> current = feed())
        current->rearranged();
}

} // namespace talvorw
