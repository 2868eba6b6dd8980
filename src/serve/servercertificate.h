#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace talvorw {

// The certificate and key the server shows phones. Either the user's own PEM files, or the
// notebook's own self-signed ECDSA P-256 pair, made at first use and kept (0600) in a
// private folder. A phone cannot check a self-signed certificate against anyone, so the
// pairing page and the desktop window show its fingerprint for the user to compare.
class ServerCertificate {
public:
    // The user's certificate and key; nullopt with the reason when they cannot be used.
    static std::optional<ServerCertificate> fromFiles(const QString &certificatePath, const QString &keyPath,
                                                      QString *problem);
    // The own certificate kept in `folder`, made anew when missing, unreadable or about to
    // expire, naming `hosts` (addresses and names) as the names it is valid for.
    static std::optional<ServerCertificate> own(const QString &folder, const QStringList &hosts, QString *problem);

    static QString certificateFileName();
    static QString keyFileName();

    X509 *certificate() const { return m_certificate.get(); }
    EVP_PKEY *key() const { return m_key.get(); }
    // SHA-256 of the DER certificate, "AB:CD:...".
    QString fingerprint() const;

private:
    ServerCertificate(std::shared_ptr<X509> certificate, std::shared_ptr<EVP_PKEY> key);

    std::shared_ptr<X509> m_certificate;
    std::shared_ptr<EVP_PKEY> m_key;
};

} // namespace talvorw
