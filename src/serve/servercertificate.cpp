/*
 * Supplies the server's certificate and private key, either read from the user's PEM files or
 * generated, self-signed and kept in a folder. Both ways of reading go through readPair(), which
 * accepts a certificate only with the key that belongs to it. When the kept pair fails that test
 * or is close to its end, own() makes a key, has selfSigned() build and sign a certificate around
 * it, and writes both as PEM before returning them. OpenSSL objects are held by smart pointers, so
 * an early return frees them. OpenSSL's error queue outlives a call, so the helpers empty it once
 * they are done with it.
 */
#include "servercertificate.h"

#include "privatefolders.h"
#include "textfile.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <ctime>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace talvorw {

namespace {

constexpr long kValidDays = 397; // the longest validity browsers accept for a server certificate
// Used twice: a kept certificate is replaced this long before it ends, and a new one starts this
// far in the past, so that a phone whose clock runs up to a day slow accepts it.
constexpr long kRenewBeforeSeconds = 24 * 60 * 60;

// Takes ownership, of null too: shared_ptr then still calls the deleter, and X509_free ignores
// null.
std::shared_ptr<X509> ownedCertificate(X509 *certificate)
{
    return std::shared_ptr<X509>(certificate, X509_free);
}

std::shared_ptr<EVP_PKEY> ownedKey(EVP_PKEY *key)
{
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

// Takes the oldest queued error, usually the root cause, and drops the others so that a later
// failure does not report them.
QString openSslProblem()
{
    const unsigned long code = ERR_get_error();
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(text);
}

// The BIO reads straight from `bytes` without copying, so `bytes` must outlive it.
std::unique_ptr<BIO, decltype(&BIO_free)> memoryOf(const QByteArray &bytes)
{
    return {BIO_new_mem_buf(bytes.constData(), int(bytes.size())), BIO_free};
}

std::shared_ptr<X509> certificateOf(const QByteArray &pem)
{
    auto bio = memoryOf(pem);
    return bio ? ownedCertificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) : nullptr;
}

std::shared_ptr<EVP_PKEY> keyOf(const QByteArray &pem)
{
    auto bio = memoryOf(pem);
    return bio ? ownedKey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)) : nullptr;
}

// `write` puts one PEM object into the BIO it is given and returns 1 on success; any other result
// gives an empty array.
template <typename Write>
QByteArray pemOf(Write write)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || write(bio.get()) != 1)
        return {};
    char *data = nullptr;
    // `data` points into the BIO's own buffer, so it is copied before the BIO is freed on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

bool expiresSoon(X509 *certificate)
{
    time_t soon = std::time(nullptr) + kRenewBeforeSeconds;
    // X509_cmp_time answers 0 for a date it cannot read, which counts as expiring. An end 23 hours
    // away lies before `soon` and gives -1, so the certificate is renewed; one 25 hours away gives
    // 1 and is kept.
    return X509_cmp_time(X509_get0_notAfter(certificate), &soon) <= 0;
}

// "DNS:localhost,IP:127.0.0.1,...": addresses as IP entries, names that are plain host names as DNS entries.
QByteArray alternativeNames(const QStringList &hosts)
{
    // The entries are joined into one comma-separated string that OpenSSL parses, so a name with a
    // comma or colon would change its meaning. "my-host.lan" passes; "a,DNS:b" and "-x" are left
    // out.
    static const QRegularExpression kHostName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    QStringList entries{QStringLiteral("DNS:localhost")};
    for (const QString &host : hosts) {
        QHostAddress address(host);
        if (!address.isNull()) {
            if (address.isLinkLocal())
                continue; // a link-local address needs its interface, which a certificate cannot name
            // An IP entry holds only the address: "fd00::1%eth0" becomes "fd00::1".
            address.setScopeId(QString());
            entries.append(QStringLiteral("IP:") + address.toString());
        } else if (kHostName.match(host).hasMatch()) {
            entries.append(QStringLiteral("DNS:") + host);
        }
    }
    entries.removeDuplicates();
    return entries.join(u',').toLatin1();
}

bool addExtension(X509 *certificate, int nid, const QByteArray &value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is its own issuer, so it stands for both. The "hash" value computes the key
    // identifier from the subject given here, so the public key must be set before that extension
    // is added.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData());
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not it was added.
    X509_EXTENSION_free(extension);
    return added;
}

std::shared_ptr<X509> selfSigned(EVP_PKEY *key, const QStringList &hosts)
{
    std::shared_ptr<X509> certificate = ownedCertificate(X509_new());
    if (!certificate)
        return nullptr;
    X509 *x = certificate.get();
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
    // Points into the certificate, which owns it: entries added to `name` change the subject
    // directly, and X509_set_issuer_name then copies the finished name.
    X509_NAME *name = X509_get_subject_name(x);
    // The chain stops at the first failure and leaves its error queued for openSslProblem(). Its
    // order matters: the name is complete before it becomes the issuer, and signing comes last
    // because the signature covers everything set before it. The serial is random, so a renewed
    // certificate under the same name gets a different one, and 127 bits keep it positive within
    // 16 bytes.
    const bool made = serial && BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1
        && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x))
        && X509_set_version(x, X509_VERSION_3) == 1
        && X509_gmtime_adj(X509_getm_notBefore(x), -kRenewBeforeSeconds)
        && X509_gmtime_adj(X509_getm_notAfter(x), kValidDays * 24 * 60 * 60)
        && X509_set_pubkey(x, key) == 1
        && X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char *>("TALVORW"), -1, -1, 0) == 1
        && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char *>("TALVORW notebook"), -1, -1, 0) == 1
        && X509_set_issuer_name(x, name) == 1
        && addExtension(x, NID_basic_constraints, "critical,CA:FALSE")
        && addExtension(x, NID_key_usage, "critical,digitalSignature")
        && addExtension(x, NID_ext_key_usage, "serverAuth")
        && addExtension(x, NID_subject_key_identifier, "hash")
        && addExtension(x, NID_subject_alt_name, alternativeNames(hosts))
        && X509_sign(x, key, EVP_sha256()) > 0;
    return made ? certificate : nullptr;
}

// Overwrites both outputs even when it returns false, so they may hold half a pair then.
bool readPair(const QByteArray &certificatePem, const QByteArray &keyPem, std::shared_ptr<X509> &certificate,
              std::shared_ptr<EVP_PKEY> &key)
{
    certificate = certificateOf(certificatePem);
    key = keyOf(keyPem);
    const bool matching = certificate && key && X509_check_private_key(certificate.get(), key.get()) == 1;
    ERR_clear_error();
    return matching;
}

} // namespace

ServerCertificate::ServerCertificate(std::shared_ptr<X509> certificate, std::shared_ptr<EVP_PKEY> key)
    : m_certificate(std::move(certificate)), m_key(std::move(key))
{
}

QString ServerCertificate::certificateFileName()
{
    return QStringLiteral("certificate.pem");
}

QString ServerCertificate::keyFileName()
{
    return QStringLiteral("certificate-key.pem");
}

std::optional<ServerCertificate> ServerCertificate::fromFiles(const QString &certificatePath, const QString &keyPath,
                                                              QString *problem)
{
    // The user's own files may well be links (a certificate tool's "live" folder), so they are read as they stand.
    QFile certificateFile(certificatePath);
    QFile keyFile(keyPath);
    // The key is not opened when the certificate could not be, so whether the certificate is open
    // tells which file's error to report.
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        if (problem)
            *problem = QStringLiteral("cannot read the certificate or key: %1")
                           .arg(certificateFile.isOpen() ? keyFile.errorString() : certificateFile.errorString());
        return std::nullopt;
    }
    std::shared_ptr<X509> certificate;
    std::shared_ptr<EVP_PKEY> key;
    if (!readPair(certificateFile.readAll(), keyFile.readAll(), certificate, key)) {
        if (problem)
            *problem = QStringLiteral("%1 and %2 are no PEM certificate and matching private key")
                           .arg(certificatePath, keyPath);
        return std::nullopt;
    }
    return ServerCertificate(certificate, key);
}

// `hosts` counts only when a certificate is made; a kept pair is returned with the names it
// already has.
std::optional<ServerCertificate> ServerCertificate::own(const QString &folder, const QStringList &hosts,
                                                        QString *problem)
{
    const QString certificatePath = folder + u'/' + certificateFileName();
    const QString keyPath = folder + u'/' + keyFileName();
    QByteArray certificatePem;
    QByteArray keyPem;
    std::shared_ptr<X509> certificate;
    std::shared_ptr<EVP_PKEY> key;
    // Each condition relies on the ones before it: expiresSoon() needs the certificate that
    // readPair() has set.
    if (readFileBytes(certificatePath, certificatePem) == 0 && readFileBytes(keyPath, keyPem) == 0
        && readPair(certificatePem, keyPem, certificate, key) && !expiresSoon(certificate.get()))
        return ServerCertificate(certificate, key);

    auto fail = [&](const QString &why) -> std::optional<ServerCertificate> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    // A renewal makes a new key as well, so the fingerprint changes and users see a different one
    // from then on.
    key = ownedKey(EVP_EC_gen("P-256"));
    if (!key || !(certificate = selfSigned(key.get(), hosts)))
        return fail(QStringLiteral("cannot make a certificate: %1").arg(openSslProblem()));
    // No cipher is given, so the key is written unencrypted and its secrecy rests on the private
    // folder and file access.
    keyPem = pemOf([&](BIO *bio) { return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    certificatePem = pemOf([&](BIO *bio) { return PEM_write_bio_X509(bio, certificate.get()); });
    if (keyPem.isEmpty() || certificatePem.isEmpty())
        return fail(QStringLiteral("cannot write a certificate: %1").arg(openSslProblem()));
    if (const int error = makePrivateFolder(folder))
        return fail(FileError::fromCode(FileError::Operation::Write, 0, blockingPartOf(folder), error).describe());
    // A crash between the two leaves a pair that does not match, which the next start makes anew.
    for (const auto &[path, pem] : {std::pair{keyPath, keyPem}, std::pair{certificatePath, certificatePem}})
        if (const std::optional<FileError> failure =
                writeFileAtomically(path, pem, 0, Durability::Synced, FileAccess::Private))
            return fail(failure->describe());
    return ServerCertificate(certificate, key);
}

// Empty when the digest fails; otherwise 32 bytes as 64 digits and 31 colons, 95 characters.
QString ServerCertificate::fingerprint() const
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(m_certificate.get(), EVP_sha256(), digest, &length) != 1)
        return {};
    QStringList pairs;
    for (unsigned int i = 0; i < length; ++i)
        pairs.append(QStringLiteral("%1").arg(digest[i], 2, 16, QLatin1Char('0')).toUpper());
    return pairs.join(u':');
}

} // namespace talvorw
