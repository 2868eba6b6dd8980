#pragma once

#include <curlrun.h>
#include <paireddevices.h>
#include <phonenotebook.h>
#include <phoneserver.h>

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// What a curl process got back.
struct CurlAnswer {
    int status = 0; // 0 when no answer came (refused, cut off, timed out)
    QByteArray headers;
    QByteArray body;

    QJsonObject json() const;
    // The value of the last header `name` (case-insensitive), empty when there is none.
    QByteArray header(const QByteArray &name) const;
};

// One curl request. The event loop runs while curl does: the notebook's thread is this one.
struct CurlRequest {
    QString method = QStringLiteral("GET");
    QString path;            // "/api/page/1"
    QByteArray body;         // sent as given when not empty
    QStringList headers;     // "Name: value"
    bool withDeviceCookie = true;
    QString caCertificate;   // checks the server's certificate against this one; else trusts any
    QStringList extraArguments;
};

// A real notebook in a temporary folder, served on 127.0.0.1 at a free port, with a phone
// (curl with a cookie jar) paired to it.
class ServeFixture {
public:
    explicit ServeFixture(bool plainHttp = false);
    ServeFixture(const ServeFixture &) = delete;
    ServeFixture &operator=(const ServeFixture &) = delete;
    ~ServeFixture();

    QString origin() const; // "https://127.0.0.1:PORT"
    CurlAnswer send(const CurlRequest &request);
    CurlAnswer get(const QString &path);
    // The headers a write from the served page carries: JSON, its Origin and its CSRF token.
    QStringList writeHeaders() const;
    // A curl process for `path` that runs on (an event stream), with the device cookie.
    std::unique_ptr<QProcess> startStream(const QString &path);

    // Pairs through the pairing route and fetches the session's CSRF token.
    bool pair();
    // A new one-time code, and the code once used.
    QString newCode() { return server->newPairingAddress().section(u'#', 1); }

    QString notePath(int note) const;
    // SHA-256 of the names and bytes of everything in the notebook folder.
    QByteArray folderDigest() const;

    // Moves the devices' clock on.
    void advanceClock(qint64 seconds) { m_clockShift += seconds; }

    QTemporaryDir dir;
    QString notebookPath;
    QString phonesPath;
    std::unique_ptr<talvorw::PhoneNotebook> notebook;
    std::unique_ptr<talvorw::PairedDevices> devices;
    std::unique_ptr<talvorw::PhoneServer> server;
    QString startProblem;
    QByteArray csrf;
    QString usedCode;

private:
    QStringList baseArguments(const CurlRequest &request) const;

    qint64 m_clockShift = 0;
    int m_requests = 0;
};
