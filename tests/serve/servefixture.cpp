/*
 * Builds a temporary notebook of six notes, serves it through a real PhoneServer on loopback and
 * talks to that server with curl processes. The constructor writes the notes before it makes the
 * notebook, the devices and the server over them, and leaves the outcome of the start in
 * startProblem. pair() has to come before requests that need the device's cookie or csrf: it fills
 * a cookie jar inside dir, which later requests read and update. send() turns a CurlRequest into
 * curl arguments, then reads the files curl wrote back into a CurlAnswer.
 */
#include "servefixture.h"

#include <plainfiles.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonDocument>
#include <notestore.h>

using namespace talvorw;

namespace {

constexpr int kCurlSeconds = 30;

} // namespace

// A body that is no JSON object gives an empty object, so a test that looks up a key fails on the
// value and not here.
QJsonObject CurlAnswer::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QByteArray CurlAnswer::header(const QByteArray &name) const
{
    QByteArray value;
    // The colon belongs to the match, or a longer name with the same start would be taken too.
    const QByteArray wanted = name.toLower() + ':';
    for (const QByteArray &line : headers.split('\n'))
        if (line.toLower().startsWith(wanted))
            value = line.mid(wanted.size()).trimmed();
    return value;
}

ServeFixture::ServeFixture(bool plainHttp)
{
    notebookPath = dir.filePath(QStringLiteral("notebook"));
    phonesPath = dir.filePath(QStringLiteral("phones"));
    QDir().mkpath(notebookPath);
    // 13 and 14 lie under 2, and 24 lies under 3, so 2 and 3 are notes with something on their own
    // pages.
    const QList<std::pair<int, QByteArray>> notes = {
        {1, "テスト帳\r\n"},
        {2, "買い物\r\n牛乳\r\n"},
        {3, "旅行\r\n"},
        {13, "パン\r\n"},
        {14, "卵\r\n"},
        {24, "京都\r\n"},
    };
    for (const auto &[note, bytes] : notes)
        plainfiles::writeFile(notePath(note), bytes);

    notebook = std::make_unique<PhoneNotebook>(NoteStore(notebookPath), nullptr);
    devices = std::make_unique<PairedDevices>(QStringLiteral("id-0123456789abcdef0123456789abcdef"), phonesPath);
    // The shift is read at each call, so advanceClock() works on devices already made. The lambda
    // holds this, which a copied fixture would leave pointing at the old object.
    devices->setClock([this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockShift); });
    server = std::make_unique<PhoneServer>(*notebook, *devices);
    ServeOptions options;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.port = 0;
    options.plainHttp = plainHttp;
    startProblem = server->start(options);
}

ServeFixture::~ServeFixture()
{
    // The server uses the notebook and the devices by reference, so it goes while both still
    // exist.
    server.reset();
}

QString ServeFixture::origin() const
{
    return server->addresses().value(0).chopped(1);
}

QString ServeFixture::notePath(int note) const
{
    return notebookPath + u'/' + NoteStore::fileName(note);
}

QStringList ServeFixture::baseArguments(const CurlRequest &request) const
{
    QStringList arguments{QStringLiteral("-sS"), QStringLiteral("--path-as-is"), QStringLiteral("--max-time"),
                          QString::number(kCurlSeconds)};
    if (request.caCertificate.isEmpty())
        arguments << QStringLiteral("-k");
    else
        arguments << QStringLiteral("--cacert") << request.caCertificate;
    // One jar is both sent and updated. Without the flag curl neither sends a cookie nor keeps one
    // it is given.
    if (request.withDeviceCookie) {
        const QString jar = dir.filePath(QStringLiteral("cookies"));
        arguments << QStringLiteral("-b") << jar << QStringLiteral("-c") << jar;
    }
    for (const QString &header : request.headers)
        arguments << QStringLiteral("-H") << header;
    return arguments + request.extraArguments;
}

CurlAnswer ServeFixture::send(const CurlRequest &request)
{
    // Each request has its own number, so one that fails cannot pick up the files of the one
    // before.
    const QString stem = dir.filePath(QStringLiteral("request-%1").arg(++m_requests));
    QStringList arguments = baseArguments(request);
    arguments << QStringLiteral("-X") << request.method << QStringLiteral("-D") << stem + QStringLiteral(".headers")
              << QStringLiteral("-o") << stem + QStringLiteral(".body") << QStringLiteral("-w")
              << QStringLiteral("%{http_code}");
    if (!request.body.isEmpty()) {
        // Sent from a file because a body of 2 MB is too long for one command-line argument on
        // Linux; --data-binary keeps its line ends.
        plainfiles::writeFile(stem + QStringLiteral(".sent"), request.body);
        arguments << QStringLiteral("--data-binary") << u'@' + stem + QStringLiteral(".sent");
    }
    arguments << origin() + request.path;
    CurlAnswer answer;
    answer.status = runCurl(arguments, nullptr, kCurlSeconds + 10).toInt();
    answer.headers = plainfiles::readFile(stem + QStringLiteral(".headers"));
    answer.body = plainfiles::readFile(stem + QStringLiteral(".body"));
    return answer;
}

CurlAnswer ServeFixture::get(const QString &path)
{
    CurlRequest request;
    request.path = path;
    return send(request);
}

QStringList ServeFixture::writeHeaders() const
{
    return {QStringLiteral("Content-Type: application/json"), QStringLiteral("Origin: ") + origin(),
            QStringLiteral("X-CSRF-Token: ") + QString::fromLatin1(csrf)};
}

std::unique_ptr<QProcess> ServeFixture::startStream(const QString &path)
{
    CurlRequest request;
    // -N stops curl from holding events back in its output buffer.
    request.extraArguments = {QStringLiteral("-N"), QStringLiteral("--compressed")};
    auto curl = std::make_unique<QProcess>();
    curl->start(QStringLiteral("curl"), baseArguments(request) << origin() + path);
    return curl;
}

bool ServeFixture::pair()
{
    usedCode = newCode();
    CurlRequest request;
    request.method = QStringLiteral("POST");
    request.path = QStringLiteral("/api/pair");
    request.headers = {QStringLiteral("Content-Type: application/json"), QStringLiteral("Origin: ") + origin()};
    request.body = QByteArrayLiteral("{\"code\":\"") + usedCode.toLatin1() + QByteArrayLiteral("\",\"name\":\"curl\"}");
    if (send(request).status != 200)
        return false;
    const CurlAnswer session = get(QStringLiteral("/api/session"));
    csrf = session.json().value(QLatin1String("csrf")).toString().toLatin1();
    return session.status == 200 && !csrf.isEmpty();
}

QByteArray ServeFixture::folderDigest() const
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QStringList paths;
    QDirIterator files(notebookPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        paths << files.next();
    // The iterator promises no order, and the digest depends on it.
    paths.sort();
    for (const QString &path : paths) {
        // The zero byte ends each part, so that name "a" with bytes "bc" differs from name "ab"
        // with "c".
        digest.addData(path.toUtf8() + '\0');
        digest.addData(plainfiles::readFile(path) + '\0');
    }
    return digest.result().toHex();
}
