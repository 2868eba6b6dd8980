#include "notebookserving.h"

#include <privatefolders.h>
#include <textfile.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace talvorw {

namespace {

QString choiceFolder()
{
    return configFolder() + QStringLiteral("/phones");
}

} // namespace

NotebookServing::NotebookServing(const NoteStore &store, NoteHistory *history, const QString &notebookKey,
                                 QObject *parent)
    : QObject(parent)
    , m_notebookKey(notebookKey)
    , m_phoneNotebook(store, history)
    , m_devices(notebookKey)
{
    loadChoice();
}

NotebookServing::~NotebookServing() = default;

QString NotebookServing::choicePath(const QString &notebookKey)
{
    return choiceFolder() + QStringLiteral("/") + notebookKey + QStringLiteral("-serving.json");
}

QJsonObject NotebookServing::readChoice(const QString &notebookKey)
{
    QByteArray bytes;
    if (readFileBytes(choicePath(notebookKey), bytes) != 0)
        return {};
    return QJsonDocument::fromJson(bytes).object();
}

bool NotebookServing::chosenOnFor(const QString &notebookKey)
{
    return readChoice(notebookKey).value(QStringLiteral("on")).toBool(false);
}

void NotebookServing::loadChoice()
{
    const QJsonObject choice = readChoice(m_notebookKey);
    m_chosenOn = choice.value(QStringLiteral("on")).toBool(false);
    m_options.listenAddress = choice.value(QStringLiteral("listen")).toString(m_options.listenAddress);
    const int port = choice.value(QStringLiteral("port")).toInt(m_options.port);
    if (port > 0 && port < 65536)
        m_options.port = port;
    m_options.certificatePath = choice.value(QStringLiteral("certificate")).toString();
    m_options.keyPath = choice.value(QStringLiteral("key")).toString();
}

void NotebookServing::saveChoice() const
{
    if (makePrivateFolder(choiceFolder()) != 0)
        return;
    const QJsonObject choice{{QStringLiteral("on"), m_chosenOn},
                             {QStringLiteral("listen"), m_options.listenAddress},
                             {QStringLiteral("port"), m_options.port},
                             {QStringLiteral("certificate"), m_options.certificatePath},
                             {QStringLiteral("key"), m_options.keyPath}};
    // Only a convenience for the next start: serving goes on without it.
    writeFileAtomically(choicePath(m_notebookKey), QJsonDocument(choice).toJson(), 0, Durability::Synced, FileAccess::Private);
}

QString NotebookServing::switchOn(const ServeOptions &options)
{
    const QString problem = serveWithoutRemembering(options);
    m_options = options;
    m_chosenOn = problem.isEmpty();
    saveChoice();
    return problem;
}

QString NotebookServing::serveWithoutRemembering(const ServeOptions &options)
{
    if (!m_server) {
        m_server = std::make_unique<PhoneServer>(m_phoneNotebook, m_devices);
        connect(m_server.get(), &PhoneServer::devicesChanged, this, &NotebookServing::devicesChanged);
    }
    m_server->stop();
    m_activeOptions = options;
    return m_server->start(options);
}

void NotebookServing::switchOff()
{
    if (m_server)
        m_server->stop();
    m_chosenOn = false;
    saveChoice();
}

QStringList NotebookServing::addresses() const
{
    return isServing() ? m_server->addresses() : QStringList();
}

QString NotebookServing::fingerprint() const
{
    return m_server ? m_server->fingerprint() : QString();
}

QString NotebookServing::pairingAddress()
{
    return isServing() ? m_server->newPairingAddress() : QString();
}

std::optional<FileError> NotebookServing::removeDevice(const QString &id)
{
    std::optional<FileError> failure = m_devices.remove(id);
    Q_EMIT devicesChanged();
    return failure;
}

void NotebookServing::notesChanged(const QSet<int> &notes)
{
    if (isServing())
        m_server->notesChanged(notes);
}

void NotebookServing::rearranged()
{
    if (isServing())
        m_server->rearranged();
}

} // namespace talvorw
