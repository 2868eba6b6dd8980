#pragma once

#include <QString>

namespace talvorw {

// How the notebook serves the phone view: where it listens and with which certificate.
struct ServeOptions {
    QString listenAddress = QStringLiteral("0.0.0.0"); // "127.0.0.1", "::", a LAN address
    int port = 8466;
    QString certificatePath; // both empty: the notebook's own self-signed certificate
    QString keyPath;
    bool plainHttp = false;  // only allowed when listenAddress is a loopback address
};

} // namespace talvorw
