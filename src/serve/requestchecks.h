#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <set>
#include <string>

namespace talvorw {

inline constexpr char kDeviceCookie[] = "talvorw_device";

// The hosts the server is reached by, with its port: a request naming any other Host is a
// page of some other site whose name was pointed at this machine (DNS rebinding), and a
// write whose Origin is not one of these comes from some other site's page.
class ServedOrigins {
public:
    ServedOrigins() = default;
    // `hosts`: addresses ("192.168.1.5", "::1") and names ("localhost").
    ServedOrigins(const QStringList &hosts, int port, bool https);

    bool allowsHost(const std::string &hostHeader) const;
    bool allowsOrigin(const std::string &origin) const;

private:
    std::set<std::string> m_hosts; // "192.168.1.5:8466", "[::1]:8466", lower case
    std::string m_scheme;
};

// The CSRF token of a device's session: HMAC-SHA256 of its token's hash under a secret made
// at each start, so a page of another origin can neither read nor guess it.
class CsrfTokens {
public:
    CsrfTokens();
    QByteArray tokenFor(const QByteArray &deviceTokenHash) const;
    bool accepts(const std::string &given, const QByteArray &deviceTokenHash) const;

private:
    QByteArray m_secret;
};

// The device token in a Cookie header, empty when there is none.
QString deviceTokenOf(const std::string &cookieHeader);

} // namespace talvorw
