#pragma once

// The phone view: the notebook's pages served over HTTPS to phones paired by a QR code.
//
// PhoneServer listens (cpp-httplib on a bounded pool of worker threads) and owns one run
// from start() to stop(). PhoneRequests answers the requests: ServedOrigins, CsrfTokens
// and the device cookie (PairedDevices) check each one, AttemptLimiter slows and bans
// addresses that keep failing, and OwnerThreadCalls carries every page, save and search to
// PhoneNotebook's thread, so the workers never touch the notebook themselves. ChangeFeed
// pushes changes to the open event streams; ServerCertificate is the TLS identity whose
// fingerprint the user compares; the page itself (webfiles) is compiled in.

#include "paireddevices.h"
#include "phonenotebook.h"
#include "serveoptions.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>
#include <mutex>

namespace talvorw {

class ChangeFeed;

class PhoneServer : public QObject {
    Q_OBJECT
public:
    PhoneServer(PhoneNotebook &notebook, PairedDevices &devices, QObject *parent = nullptr);
    ~PhoneServer() override;                    // stops
    QString start(const ServeOptions &options); // empty when serving, else why (English, with the system's reason)
    void stop();
    bool isServing() const;
    QStringList addresses() const;           // "https://192.168.1.5:8466/" for each address a phone may use
    QString fingerprint() const;             // SHA-256 of the certificate, "AB:CD:..."
    QString newPairingAddress();             // addresses().first() + "pair#" + a new code
    void notesChanged(const QSet<int> &notes); // any thread
    void rearranged();                         // any thread

Q_SIGNALS:
    void devicesChanged(); // a phone paired (the window refreshes its list)

private:
    class Serving;

    std::shared_ptr<ChangeFeed> feed() const;

    PhoneNotebook &m_notebook;
    PairedDevices &m_devices;
    std::unique_ptr<Serving> m_serving;
    mutable std::mutex m_feedMutex;
    std::shared_ptr<ChangeFeed> m_feed; // of the current run
};

} // namespace talvorw
