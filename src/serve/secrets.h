#pragma once

// The few cryptographic pieces the pairing, the tokens and the CSRF check share, from OpenSSL.

#include <QByteArray>

namespace talvorw {

// `count` bytes from the system's secure random source; empty when it fails.
QByteArray randomBytes(int count);

// base64url without padding, fit for a cookie and a URL fragment.
QByteArray base64Url(const QByteArray &bytes);

// Lower-case hex of the SHA-256 of `bytes`.
QByteArray sha256Hex(const QByteArray &bytes);

// Lower-case hex of HMAC-SHA256(key, message).
QByteArray hmacSha256Hex(const QByteArray &key, const QByteArray &message);

// Whether two secrets are equal, in a time that tells nothing about where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b);

} // namespace talvorw
