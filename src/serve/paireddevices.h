#pragma once

#include "fileerror.h"
#include "paireddevice.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace talvorw {

// The phones paired with one notebook. A pairing code is shown once (as a QR code) and
// turns into a device token the phone keeps as a cookie. Only the tokens' SHA-256 hashes
// are kept, in a file only the owner may read, so the file alone lets no one in.
class PairedDevices {
public:
    // The devices paired with the notebook whose history/identity key is `notebookKey`, kept in `folder`
    // (default: $XDG_CONFIG_HOME/talvorw/phones).
    explicit PairedDevices(const QString &notebookKey, const QString &folder = defaultFolder());
    static QString defaultFolder();

    QString newPairingCode(); // one-time, 10 minutes
    // The new device's token, or nullopt with the reason (Japanese, for the phone) in `problem`.
    std::optional<QString> pair(const QString &code, const QString &deviceName, QString *problem);
    std::optional<PairedDevice> deviceOfToken(const QString &token) const;
    std::vector<PairedDevice> list() const;
    std::optional<FileError> remove(const QString &id); // its token stops working at once

    // The clock that dates pairings and expires codes (UTC); tests move it on.
    void setClock(std::function<QDateTime()> now);

    // Where the devices are kept.
    QString filePath() const;

private:
    struct Device {
        PairedDevice device;
        QByteArray tokenHash;
        QDateTime lastSeenKept; // as the file holds it
    };
    struct Code {
        QByteArray code;
        QDateTime expires;
    };

    void load();
    std::optional<FileError> write() const;

    QString m_folder;
    QString m_notebookKey;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    mutable std::mutex m_mutex;
    mutable std::vector<Device> m_devices; // lastSeen moves on with every request
    std::vector<Code> m_codes;
};

} // namespace talvorw
