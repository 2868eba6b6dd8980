/*
 * Wraps OpenSSL and Qt primitives for making, hashing and comparing secrets. Random bytes and
 * HMACs come back empty on failure, which callers must check or refuse.
 */
#include "secrets.h"

#include <QCryptographicHash>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace talvorw {

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // The buffer starts uninitialised, so it is returned only when RAND_bytes reports success.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        return {};
    return bytes;
}

QByteArray base64Url(const QByteArray &bytes)
{
    // Uses '-' and '_' for '+' and '/', without '=' padding: 32 bytes give 43 characters.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray hmacSha256Hex(const QByteArray &key, const QByteArray &message)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty digest on failure matches nothing in CsrfTokens::accepts, which refuses empty
    // tokens. Success gives 32 bytes, 64 hex digits.
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()),
              reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()), digest, &length))
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // The lengths of these secrets are public; only their contents must not leak.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace talvorw
