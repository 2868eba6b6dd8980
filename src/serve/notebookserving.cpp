/*
 * Ties the phone's view of the notebook, the paired devices and the server together behind one
 * service. Switching on starts the server and then writes the choice to be remembered; the other
 * way of starting leaves that choice alone. News of changed notes goes to the server only while it
 * is serving.
 */
#include "notebookserving.h"

namespace talvorw {

NotebookServing::NotebookServing(const QString &notebookDirectory, NoteHistory *history, const QString &notebookKey)
    : m_notebookKey(notebookKey)
    , m_phoneNotebook(NoteStore(notebookDirectory), history)
    , m_devices(notebookKey)
    , m_choice(readServeChoice(notebookKey))
{
}

NotebookServing::~NotebookServing() = default;

QString NotebookServing::switchOn(const ServeOptions &options)
{
    const QString problem = serveWithoutRemembering(options);
    // The options are remembered even when the start failed; only `on` then stays false.
    m_choice.options = options;
    m_choice.on = problem.isEmpty();
    writeServeChoice(m_notebookKey, m_choice);
    return problem;
}

QString NotebookServing::serveWithoutRemembering(const ServeOptions &options)
{
    if (!m_server) {
        m_server = std::make_unique<PhoneServer>(m_phoneNotebook, m_devices);
        // With the server as context, the connection ends with it and the call runs on the thread
        // the server object belongs to.
        QObject::connect(m_server.get(), &PhoneServer::devicesChanged, m_server.get(), [this] { tellDevicesChanged(); });
    }
    // A server that is already running is stopped first, so that it starts again with the new
    // options.
    m_server->stop();
    m_activeOptions = options;
    return m_server->start(options);
}

void NotebookServing::switchOff()
{
    if (m_server)
        m_server->stop();
    m_choice.on = false;
    writeServeChoice(m_notebookKey, m_choice);
}

QStringList NotebookServing::addresses() const
{
    return isServing() ? m_server->addresses() : QStringList();
}

QString NotebookServing::fingerprint() const
{
    // Unlike the addresses, this is asked of a stopped server too; it is empty only before the
    // first start.
    return m_server ? m_server->fingerprint() : QString();
}

QString NotebookServing::pairingAddress()
{
    return isServing() ? m_server->newPairingAddress() : QString();
}

std::optional<FileError> NotebookServing::removeDevice(const QString &id)
{
    std::optional<FileError> failure = m_devices.remove(id);
    // Told even when the write failed, because the device has left the list in memory by then.
    tellDevicesChanged();
    return failure;
}

void NotebookServing::setEditedElsewhere(std::function<bool(int note)> edited)
{
    m_phoneNotebook.setEditedElsewhere(std::move(edited));
}

void NotebookServing::setConflictCopies(std::function<int(int note)> count)
{
    m_phoneNotebook.setConflictCopies(std::move(count));
}

void NotebookServing::tellDevicesChanged() const
{
    if (m_devicesChanged)
        m_devicesChanged();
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
