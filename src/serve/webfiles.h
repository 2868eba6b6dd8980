#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace talvorw {

// The phone's page and scripts, compiled in under :/serve/web/.
struct WebFile {
    QByteArray bytes;
    const char *contentType = "";
};

// `name` as "app.js"; nullopt for a file that is not there.
std::optional<WebFile> webFile(const QString &name);

// The pairing page with the certificate's fingerprint written into it, for the user to
// compare with the one the desktop shows.
QByteArray pairPage(const QString &fingerprint);

} // namespace talvorw
