/*
 * Decides whether a request's Host, Origin, CSRF token and cookie fit this server. Hosts are
 * normalised once at construction, so each check is a set lookup on lower-case text. A
 * default-constructed ServedOrigins holds no hosts and therefore refuses all of them.
 */
#include "requestchecks.h"

#include "secrets.h"

#include <QHostAddress>
#include <algorithm>

namespace talvorw {

namespace {

constexpr int kSecretBytes = 32;

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// IPv6 literals are bracketed and put in Qt's short form, so "0:0:0:0:0:0:0:1" becomes "[::1]".
std::string hostPart(const QString &host)
{
    const QHostAddress address(host);
    if (!address.isNull() && address.protocol() == QAbstractSocket::IPv6Protocol)
        return '[' + address.toString().toStdString() + ']';
    return lowerCase(host.toStdString());
}

} // namespace

ServedOrigins::ServedOrigins(const QStringList &hosts, int port, bool https)
    : m_scheme(https ? "https://" : "http://")
{
    // Browsers leave out the scheme's default port: with https on 443, "localhost" is stored as
    // "localhost:443" and "localhost", on 8466 only as "localhost:8466".
    const bool defaultPort = port == (https ? 443 : 80);
    for (const QString &host : hosts) {
        const std::string part = hostPart(host);
        m_hosts.insert(part + ':' + std::to_string(port));
        if (defaultPort)
            m_hosts.insert(part);
    }
}

bool ServedOrigins::allowsHost(const std::string &hostHeader) const
{
    return m_hosts.count(lowerCase(hostHeader)) > 0;
}

bool ServedOrigins::allowsOrigin(const std::string &origin) const
{
    const std::string lower = lowerCase(origin);
    // An origin such as "null" fails the scheme comparison first, so substr never starts past the
    // end.
    return lower.compare(0, m_scheme.size(), m_scheme) == 0 && allowsHost(lower.substr(m_scheme.size()));
}

CsrfTokens::CsrfTokens() : m_secret(randomBytes(kSecretBytes))
{
}

QByteArray CsrfTokens::tokenFor(const QByteArray &deviceTokenHash) const
{
    // Derived on demand, not stored: a new CsrfTokens draws a new secret, and tokens from the
    // earlier one stop matching.
    return hmacSha256Hex(m_secret, deviceTokenHash);
}

bool CsrfTokens::accepts(const std::string &given, const QByteArray &deviceTokenHash) const
{
    // Without a secret (no random numbers to be had) every token could be made elsewhere: none is taken.
    return !m_secret.isEmpty() && !given.empty() && sameSecret(QByteArray::fromStdString(given), tokenFor(deviceTokenHash));
}

QString deviceTokenOf(const std::string &cookieHeader)
{
    const std::string name = std::string(kDeviceCookie) + '=';
    size_t start = 0;
    while (start < cookieHeader.size()) {
        size_t end = cookieHeader.find(';', start);
        if (end == std::string::npos)
            end = cookieHeader.size();
        size_t first = cookieHeader.find_first_not_of(' ', start);
        // In "a=1; talvorw_device=xyz" the second pass has first 5 and end 23; the name with its
        // '=' is 15 long, leaving 3 characters from 20. The name holds no ';', so a match ends by
        // `end` and the length cannot underflow.
        if (first != std::string::npos && first < end && cookieHeader.compare(first, name.size(), name) == 0)
            return QString::fromLatin1(cookieHeader.substr(first + name.size(), end - first - name.size()));
        start = end + 1;
    }
    return {};
}

} // namespace talvorw
