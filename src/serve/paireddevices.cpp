/*
 * Pairs devices by short-lived codes and recognises them by token afterwards. A code from
 * newPairingCode is traded in pair for a random token, of which only the hash is kept; each later
 * request's token is hashed and looked up among the devices. The devices are read from a JSON file
 * at construction and the whole list is written back when it changes, while codes live in memory
 * only. One mutex guards both lists and the clock.
 */
#include "paireddevices.h"

#include "privatefolders.h"
#include "secrets.h"
#include "textfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace talvorw {

namespace {

constexpr qint64 kCodeLifetimeSeconds = 10 * 60;
constexpr int kCodeBytes = 12;
constexpr int kTokenBytes = 32;
// Written as hex, so an id has 16 characters.
constexpr int kIdBytes = 8;
constexpr int kLongestName = 80;
// lastSeen is for the list in the window; an hour's precision saves a file write per request.
constexpr qint64 kLastSeenWriteSeconds = 60 * 60;

QString cleanName(const QString &name)
{
    // Unprintable characters go first, then runs of blanks shrink to one. A tab counts as
    // unprintable, so it vanishes without leaving a blank. Names read from the file pass through
    // here as well.
    QString clean;
    for (const QChar c : name)
        if (c.isPrint())
            clean.append(c);
    clean = clean.simplified();
    if (clean.size() > kLongestName)
        clean = clean.left(kLongestName);
    return clean.isEmpty() ? QStringLiteral("名前のない端末") : clean;
}

QDateTime dateOf(const QJsonValue &value)
{
    // Missing or malformed text gives an invalid date, which deviceOfToken takes as a reason to
    // write the time anew.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

} // namespace

PairedDevices::PairedDevices(const QString &notebookKey, const QString &folder)
    : m_folder(folder), m_notebookKey(notebookKey)
{
    // Runs without the lock, as no other thread can know the object yet.
    load();
}

QString PairedDevices::defaultFolder()
{
    return configFolder() + QStringLiteral("/phones");
}

QString PairedDevices::filePath() const
{
    return m_folder + u'/' + m_notebookKey + QStringLiteral(".json");
}

void PairedDevices::setClock(std::function<QDateTime()> now)
{
    std::lock_guard lock(m_mutex);
    m_now = std::move(now);
}

void PairedDevices::load()
{
    QByteArray bytes;
    // With no readable file the list starts empty, as it does when the content is not the expected
    // JSON.
    if (readFileBytes(filePath(), bytes) != 0)
        return;
    // The form of a SHA-256 in lower-case hex: 32 bytes, 64 digits. An entry with another hash, or
    // without an id, is skipped.
    static const QRegularExpression kHash(QStringLiteral("^[0-9a-f]{64}$"));
    const QJsonArray devices = QJsonDocument::fromJson(bytes).object().value(QLatin1String("devices")).toArray();
    for (const QJsonValue &entry : devices) {
        const QJsonObject object = entry.toObject();
        const QString hash = object.value(QLatin1String("tokenHash")).toString();
        const QString id = object.value(QLatin1String("id")).toString();
        if (!kHash.match(hash).hasMatch() || id.isEmpty())
            continue;
        Device device;
        device.device.id = id;
        device.device.name = cleanName(object.value(QLatin1String("name")).toString());
        device.device.pairedAt = dateOf(object.value(QLatin1String("pairedAt")));
        device.device.lastSeen = dateOf(object.value(QLatin1String("lastSeen")));
        device.lastSeenKept = device.device.lastSeen;
        device.tokenHash = hash.toLatin1();
        m_devices.push_back(device);
    }
}

// Callers hold m_mutex. The file is written whole from m_devices, so the list must already be in
// its new state.
std::optional<FileError> PairedDevices::write() const
{
    if (const int error = makePrivateFolder(m_folder))
        return FileError::fromCode(FileError::Operation::Write, 0, blockingPartOf(m_folder), error);
    QJsonArray devices;
    for (const Device &device : m_devices)
        devices.append(QJsonObject{
            {QStringLiteral("id"), device.device.id},
            {QStringLiteral("name"), device.device.name},
            {QStringLiteral("tokenHash"), QString::fromLatin1(device.tokenHash)},
            {QStringLiteral("pairedAt"), device.device.pairedAt.toString(Qt::ISODateWithMs)},
            {QStringLiteral("lastSeen"), device.device.lastSeen.toString(Qt::ISODateWithMs)},
        });
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}}).toJson();
    const std::optional<FileError> failure =
        writeFileAtomically(filePath(), bytes, 0, Durability::Synced, FileAccess::Private);
    // lastSeenKept is the time the file holds, so it moves only after a successful write. Each
    // write stores the times of all devices, whichever one caused it.
    if (!failure)
        for (Device &device : m_devices)
            device.lastSeenKept = device.device.lastSeen;
    return failure;
}

QString PairedDevices::newPairingCode()
{
    const QByteArray code = base64Url(randomBytes(kCodeBytes));
    std::lock_guard lock(m_mutex);
    const QDateTime now = m_now();
    // Expired codes are cleared only here, so pair has to check the time itself. Both treat a code
    // as dead at the very second it expires: one made at 12:00:00 no longer works at 12:10:00.
    m_codes.erase(std::remove_if(m_codes.begin(), m_codes.end(), [&](const Code &c) { return c.expires <= now; }),
                  m_codes.end());
    m_codes.push_back({code, now.addSecs(kCodeLifetimeSeconds)});
    return QString::fromLatin1(code);
}

std::optional<QString> PairedDevices::pair(const QString &code, const QString &deviceName, QString *problem)
{
    const QByteArray given = code.toUtf8();
    // Held to the end, so two phones sending the same code at once cannot both be paired: the
    // second finds it gone.
    std::lock_guard lock(m_mutex);
    const QDateTime now = m_now();
    // Every live code is compared in full, so the time taken says nothing about any of them.
    auto match = m_codes.end();
    for (auto it = m_codes.begin(); it != m_codes.end(); ++it)
        if (sameSecret(it->code, given) && it->expires > now)
            match = it;
    if (match == m_codes.end()) {
        if (problem)
            *problem = QStringLiteral("この接続コードは使えません（使用済みか期限切れです）。"
                                      "パソコンで新しいQRコードを表示して読み取ってください。");
        return std::nullopt;
    }
    const QByteArray token = base64Url(randomBytes(kTokenBytes));
    const QByteArray id = randomBytes(kIdBytes).toHex();
    // An empty result means there were no random bytes; nothing has been changed yet, and the code
    // stays usable.
    if (token.isEmpty() || id.isEmpty()) {
        if (problem)
            *problem = QStringLiteral("乱数を作れませんでした。もう一度お試しください。");
        return std::nullopt;
    }
    Device device;
    device.device = {QString::fromLatin1(id), cleanName(deviceName), now, now};
    // The token itself leaves only through the return value; it cannot be recovered from the hash
    // later.
    device.tokenHash = sha256Hex(token);
    m_devices.push_back(device);
    if (const std::optional<FileError> failure = write()) {
        // Takes the device back out, so that memory agrees with the failed write and no unsaved
        // device is recognised.
        m_devices.pop_back();
        if (problem)
            *problem = failure->describe();
        return std::nullopt;
    }
    // The code is used up only now that the device is on disk; after a failed write the phone can
    // try again with it until it expires. `match` is still valid because m_codes has not changed
    // since the search.
    m_codes.erase(match);
    return QString::fromLatin1(token);
}

std::optional<PairedDevice> PairedDevices::deviceOfToken(const QString &token) const
{
    if (token.isEmpty())
        return std::nullopt;
    const QByteArray hash = sha256Hex(token.toUtf8());
    std::lock_guard lock(m_mutex);
    for (Device &device : m_devices) {
        if (!sameSecret(device.tokenHash, hash))
            continue;
        device.device.lastSeen = m_now();
        // With 10:00:00 in the file, a request at 10:59 changes only the time in memory, and one
        // at 11:00:01 writes it. The list in the window shows the newer time either way.
        if (!device.lastSeenKept.isValid() || device.lastSeenKept.secsTo(device.device.lastSeen) > kLastSeenWriteSeconds)
            write(); // a failure here only loses the time; the next request tries again
        return device.device;
    }
    return std::nullopt;
}

std::vector<PairedDevice> PairedDevices::list() const
{
    std::lock_guard lock(m_mutex);
    // Copies only the public part of each device; the token hashes stay inside.
    std::vector<PairedDevice> devices;
    for (const Device &device : m_devices)
        devices.push_back(device.device);
    return devices;
}

std::optional<FileError> PairedDevices::remove(const QString &id)
{
    std::lock_guard lock(m_mutex);
    const auto gone = std::remove_if(m_devices.begin(), m_devices.end(),
                                     [&](const Device &device) { return device.device.id == id; });
    // An unknown id counts as success and leaves the file alone, so removing a device twice does
    // no harm.
    if (gone == m_devices.end())
        return std::nullopt;
    // Gone from memory before the write, so the device's token stops being recognised at once,
    // whatever the write returns.
    m_devices.erase(gone, m_devices.end());
    return write();
}

} // namespace talvorw
