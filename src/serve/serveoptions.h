#pragma once

#include <QString>

namespace talvorw {

// Where and how the phone view is served.
struct ServeOptions {
    QString listenAddress = QStringLiteral("0.0.0.0"); // "127.0.0.1", "::", a LAN address
    int port = 8466;         // 0: any free port (PhoneServer::addresses() tells which)
    QString certificatePath; // both empty: the notebook's own self-signed certificate
    QString keyPath;
    bool plainHttp = false;  // only allowed when listenAddress is a loopback address

    bool operator==(const ServeOptions &other) const
    {
        return listenAddress == other.listenAddress && port == other.port && certificatePath == other.certificatePath
            && keyPath == other.keyPath && plainHttp == other.plainHttp;
    }
    bool operator!=(const ServeOptions &other) const { return !(*this == other); }
};

} // namespace talvorw
