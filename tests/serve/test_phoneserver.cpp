/*
 * Checks the phone server from outside, over real connections: what it refuses, what it serves and
 * how it keeps tokens and certificates, sends events, drops slow clients and stops. The tests make
 * their own ServeFixture, and those that need a device pair it first; most requests go through
 * curl, with raw sockets where a client has to misbehave. The notebook lives in the test's own
 * thread, so a page or a save is answered while that thread runs events, as it does during send().
 * Rows of hostile requests hold placeholders in double braces, filled in once the fixture has its
 * port, codes and hashes.
 */
#include "servefixture.h"

#include <attemptlimiter.h>
#include <plainfiles.h>

#include <QCryptographicHash>
#include <cerrno>
#include <cstring>
#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <notestore.h>

using namespace talvorw;

namespace {

// What a request shows as its device token. A revoked token is the real cookie of a phone that has
// since been removed, while a forged one was never given out. The table carries these as int.
enum Credential { NoToken, DeviceToken, ForgedToken, RevokedToken };

// The headers of a complete write. Rows take one away or replace it, so that a refusal can be put
// down to that one header.
const QStringList kWrite{QStringLiteral("Content-Type: application/json"), QStringLiteral("Origin: {{origin}}"),
                         QStringLiteral("X-CSRF-Token: {{csrf}}")};
// The base is filled in with the true hash of note 2. If a check let the request through, the note
// would be rewritten and the folder's digest would tell.
const QByteArray kSave = QByteArrayLiteral("{\"text\":\"書き換えた\",\"base\":\"{{base}}\"}");

// Lower-case hex, the form in which the server gives note hashes and the devices' file keeps token
// hashes.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

int portOf(const ServeFixture &fixture)
{
    return fixture.origin().section(u':', -1).toInt();
}

// The values are compared whole, so a change of policy in the server has to be made here too. A
// mismatch marks the test as failed but returns only from this function, and the caller goes on.
void verifyProtectiveHeaders(const CurlAnswer &answer)
{
    QCOMPARE(answer.header("Content-Security-Policy"), QByteArray("default-src 'self'; frame-ancestors 'none'"));
    QCOMPARE(answer.header("X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(answer.header("Referrer-Policy"), QByteArray("no-referrer"));
    QCOMPARE(answer.header("Cache-Control"), QByteArray("no-store"));
}

} // namespace

// QtTest runs the slots in this order and calls each _data slot before the test it is named after.
class TestPhoneServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusesHostileRequests_data();
    void refusesHostileRequests();
    void refusedWriteLeavesTheConnectionUsable();
    void pairsThenReadsSavesAndSearches();
    void pairingKeepsOnlyTheTokensHash();
    void certificateIsKeptPrivateAndMatchesItsFingerprint();
    void servesTheUsersOwnCertificate();
    void eventStreamTellsOfChanges();
    void manyConnectionsLeaveTheServerAnswering();
    void cutsOffASlowClient();
    void bansAnAddressThatKeepsFailing();
    void requestsWithoutATokenBanNobody();
    void stopsWhileAPhoneWaitsForTheNotebook();
    void refusesAPortInUse();
    void refusesPlainHttpBeyondLoopback_data();
    void refusesPlainHttpBeyondLoopback();
    void servesPlainHttpOnLoopback();
};

// Each row is one request and the status it must get. Apart from what its name says, a row is kept
// as close to a good request as it can be, so that the status shows which check refused it.
void TestPhoneServer::refusesHostileRequests_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("credential");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("status");

    const QString get = QStringLiteral("GET");
    const QString put = QStringLiteral("PUT");
    const QString post = QStringLiteral("POST");
    const QString page = QStringLiteral("/api/page/1");
    const QString note = QStringLiteral("/api/note/2");
    const QStringList pairing{QStringLiteral("Content-Type: application/json"), QStringLiteral("Origin: {{origin}}")};
    auto pairBody = [](const char *code) {
        return QByteArrayLiteral("{\"code\":\"") + code + QByteArrayLiteral("\",\"name\":\"phone\"}");
    };
    // Takes the list by value, so kWrite stays whole for the other rows. The start is compared
    // with case: "X-CSRF" drops the token's line and leaves the other two.
    auto without = [](QStringList headers, const QString &start) {
        headers.erase(std::remove_if(headers.begin(), headers.end(), [&](const QString &h) { return h.startsWith(start); }),
                      headers.end());
        return headers;
    };

    QTest::newRow("no token") << get << page << QByteArray() << int(NoToken) << QStringList() << 401;
    QTest::newRow("no token, write") << put << note << kSave << int(NoToken) << kWrite << 401;
    QTest::newRow("no token, events") << get << QStringLiteral("/api/events") << QByteArray() << int(NoToken)
                                      << QStringList() << 401;
    // The app's own page needs a token as well; /pair is the page that a phone without one can
    // open.
    QTest::newRow("no token, app") << get << QStringLiteral("/") << QByteArray() << int(NoToken) << QStringList() << 401;
    QTest::newRow("forged token") << get << page << QByteArray() << int(ForgedToken) << QStringList() << 401;
    QTest::newRow("forged token, write") << put << note << kSave << int(ForgedToken) << kWrite << 401;
    QTest::newRow("revoked token") << get << page << QByteArray() << int(RevokedToken) << QStringList() << 401;
    QTest::newRow("revoked token, write") << put << note << kSave << int(RevokedToken) << kWrite << 401;
    // fixture.pair() has already spent this code, so it was right once and must not work twice.
    QTest::newRow("used pairing code") << post << QStringLiteral("/api/pair") << pairBody("{{used}}") << int(NoToken)
                                       << pairing << 403;
    QTest::newRow("expired pairing code") << post << QStringLiteral("/api/pair") << pairBody("{{expired}}")
                                          << int(NoToken) << pairing << 403;
    QTest::newRow("made-up pairing code") << post << QStringLiteral("/api/pair") << pairBody("AAAAAAAAAAAAAAAA")
                                          << int(NoToken) << pairing << 403;
    // The code is new and unused here, so only the foreign origin can be the reason for the 403.
    QTest::newRow("pairing from another origin")
        << post << QStringLiteral("/api/pair") << pairBody("{{fresh}}") << int(NoToken)
        << QStringList{QStringLiteral("Content-Type: application/json"), QStringLiteral("Origin: https://evil.example")}
        << 403;
    QTest::newRow("cross-origin write")
        << put << note << kSave << int(DeviceToken)
        << (without(kWrite, QStringLiteral("Origin")) << QStringLiteral("Origin: https://evil.example")) << 403;
    // Host and port are the server's own and just the scheme differs, so the origin has to be
    // compared as a whole.
    QTest::newRow("write from the plain-HTTP origin")
        << put << note << kSave << int(DeviceToken)
        << (without(kWrite, QStringLiteral("Origin")) << QStringLiteral("Origin: http://127.0.0.1:{{port}}")) << 403;
    // A write that names no origin is refused like one that names a wrong one.
    QTest::newRow("write without origin") << put << note << kSave << int(DeviceToken)
                                          << without(kWrite, QStringLiteral("Origin")) << 403;
    QTest::newRow("missing CSRF") << put << note << kSave << int(DeviceToken)
                                  << without(kWrite, QStringLiteral("X-CSRF")) << 403;
    QTest::newRow("wrong CSRF") << put << note << kSave << int(DeviceToken)
                                << (without(kWrite, QStringLiteral("X-CSRF"))
                                    << QStringLiteral("X-CSRF-Token: 00112233445566778899aabbccddeeff"))
                                << 403;
    // text/plain is a type that a form on another site can send without the browser asking the
    // server first, which it must do for JSON.
    QTest::newRow("form instead of JSON")
        << put << note << kSave << int(DeviceToken)
        << (without(kWrite, QStringLiteral("Content-Type")) << QStringLiteral("Content-Type: text/plain")) << 415;
    QTest::newRow("wrong Host") << get << page << QByteArray() << int(DeviceToken)
                                << QStringList{QStringLiteral("Host: evil.example")} << 421;
    // The port is right here and the name wrong; the row after it has them the other way round.
    QTest::newRow("wrong Host, write") << put << note << kSave << int(DeviceToken)
                                       << (kWrite + QStringList{QStringLiteral("Host: evil.example:{{port}}")}) << 421;
    QTest::newRow("wrong port in Host") << get << page << QByteArray() << int(DeviceToken)
                                        << QStringList{QStringLiteral("Host: 127.0.0.1:1")} << 421;
    // Note 1465 exists but has no page.
    for (const char *number : {"0", "1465", "16106", "-1", "..%2f1", "02", "1e3", "99999999999999999999"})
        QTest::addRow("page %s", number) << get << QStringLiteral("/api/page/") + QLatin1String(number) << QByteArray()
                                         << int(DeviceToken) << QStringList() << 404;
    // 1465 is missing from this list because it is a note that can be saved, though it has no
    // page. 16106 is one past the last note, 16105. "02" and "1e3" must not be read as 2 and 1000,
    // the longest number does not fit in 64 bits, and "..%2f1" decodes to "../1".
    for (const char *number : {"0", "16106", "-1", "..%2f1", "02", "1e3", "99999999999999999999"})
        QTest::addRow("note %s", number) << put << QStringLiteral("/api/note/") + QLatin1String(number) << kSave
                                         << int(DeviceToken) << kWrite << 404;
    // The JSON is complete and the base right, so the size alone is at fault.
    QTest::newRow("2 MB body") << put << note
                               << QByteArrayLiteral("{\"text\":\"") + QByteArray(2 * 1024 * 1024, 'a')
                                      + QByteArrayLiteral("\",\"base\":\"{{base}}\"}")
                               << int(DeviceToken) << kWrite << 413;
    // Ends after the comma, so a reader that made do with the text it had found so far would be
    // caught.
    QTest::newRow("malformed JSON") << put << note << QByteArrayLiteral("{\"text\":\"書き換えた\",") << int(DeviceToken)
                                    << kWrite << 400;
    QTest::newRow("invalid UTF-8") << put << note << QByteArrayLiteral("{\"text\":\"\xff\xfe\x81\",\"base\":\"{{base}}\"}")
                                   << int(DeviceToken) << kWrite << 400;
    // The bytes sent are plain ASCII, so a check for valid UTF-8 passes them. The fault appears
    // only once the escape is decoded, to the first half of a surrogate pair with no second half.
    QTest::newRow("half a character") << put << note << QByteArrayLiteral("{\"text\":\"\\ud800\",\"base\":\"{{base}}\"}")
                                      << int(DeviceToken) << kWrite << 400;
    QTest::newRow("text that is no string") << put << note << QByteArrayLiteral("{\"text\":5,\"base\":\"{{base}}\"}")
                                            << int(DeviceToken) << kWrite << 400;
    // The base must have the form of a hash; anything else is a bad request and not merely a stale
    // base, which would be answered as a conflict.
    QTest::newRow("base that is no hash") << put << note << QByteArrayLiteral("{\"text\":\"x\",\"base\":\"../2.txt\"}")
                                          << int(DeviceToken) << kWrite << 400;
}

// Each hostile request gets its refusal, with the protective headers, and leaves the
// notebook folder byte for byte as it was.
void TestPhoneServer::refusesHostileRequests()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, credential);
    QFETCH(QStringList, headers);
    QFETCH(int, status);

    ServeFixture fixture;
    QVERIFY2(fixture.startProblem.isEmpty(), qPrintable(fixture.startProblem));
    QVERIFY(fixture.pair());
    // Made before the clock moves on by eleven minutes, which is what makes it expire. The code
    // for {{fresh}} is made after that and is still good.
    const QString expired = fixture.newCode();
    fixture.advanceClock(11 * 60);
    // curl keeps its cookie, so the request carries a token of the right form that was valid until
    // now.
    if (credential == RevokedToken)
        QVERIFY(!fixture.devices->remove(fixture.devices->list().front().id));

    CurlRequest request;
    request.method = method;
    request.path = path;
    request.withDeviceCookie = credential == DeviceToken || credential == RevokedToken;
    // The body is this run's own copy, and a placeholder that a row does not use changes nothing.
    // The base is hashed now, from the file as it stands.
    body.replace("{{used}}", fixture.usedCode.toLatin1())
        .replace("{{expired}}", expired.toLatin1())
        .replace("{{fresh}}", fixture.newCode().toLatin1())
        .replace("{{base}}", sha256(plainfiles::readFile(fixture.notePath(2))));
    request.body = body;
    for (QString header : headers)
        request.headers << header.replace(QLatin1String("{{origin}}"), fixture.origin())
                               .replace(QLatin1String("{{csrf}}"), QString::fromLatin1(fixture.csrf))
                               .replace(QLatin1String("{{port}}"), QString::number(portOf(fixture)));
    // 43 characters is the length of a real token, so it has to be refused as unknown and not for
    // its size. The jar is left out, which makes this the only cookie.
    if (credential == ForgedToken)
        request.headers << QStringLiteral("Cookie: talvorw_device=") + QString(43, u'A');

    // Taken after pairing and filling in, so that the request itself is all that lies between the
    // two digests.
    const QByteArray before = fixture.folderDigest();
    const size_t devicesBefore = fixture.devices->list().size();
    const CurlAnswer answer = fixture.send(request);
    QCOMPARE(answer.status, status);
    // A refusal explains itself in JSON, also where the body or the path could not be made sense
    // of.
    QVERIFY2(!answer.json().value(QLatin1String("error")).toString().isEmpty(), answer.body.constData());
    QVERIFY(answer.header("Set-Cookie").isEmpty());
    verifyProtectiveHeaders(answer);
    QCOMPARE(fixture.folderDigest(), before);
    // Matters most for the pairing rows: a refused code must not add a phone, even if the answer
    // says 403.
    QCOMPARE(fixture.devices->list().size(), devicesBefore);
}

// A write refused before its body was read must not leave the body to be taken for the
// next request on the same connection, which a browser sends there.
void TestPhoneServer::refusedWriteLeavesTheConnectionUsable()
{
    ServeFixture fixture;
    QVERIFY2(fixture.startProblem.isEmpty(), qPrintable(fixture.startProblem));
    QVERIFY(fixture.pair());
    const QString jar = fixture.dir.filePath(QStringLiteral("cookies"));
    // Given once for each of the two requests, since curl forgets such options at --next. Each
    // request prints one line, with its status first.
    const QStringList common{QStringLiteral("-s"), QStringLiteral("-k"), QStringLiteral("-b"), jar,
                             QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                             QStringLiteral("%{http_code} %{num_connects}\n")};
    // The body is itself a complete HTTP request. Left unread on the connection, it would be
    // parsed as the next one and its answer taken for that of /api/page/3.
    const QByteArray body = "GET /api/page/1 HTTP/1.1\r\nHost: " + fixture.origin().section(u'/', -1).toLatin1()
        + "\r\n\r\n";
    // The write has a cookie, an origin and the right type but no CSRF token, so its headers are
    // enough to refuse it.
    const QList<QByteArray> answers =
        runCurl(common
                + QStringList{QStringLiteral("-X"), QStringLiteral("PUT"), QStringLiteral("-H"),
                              QStringLiteral("Content-Type: application/json"), QStringLiteral("-H"),
                              QStringLiteral("Origin: ") + fixture.origin(), QStringLiteral("--data-binary"),
                              QString::fromLatin1(body), fixture.origin() + QStringLiteral("/api/note/2"),
                              QStringLiteral("--next")}
                + common + QStringList{fixture.origin() + QStringLiteral("/api/page/3")})
            .trimmed()
            .split('\n');
    // Only the statuses are compared, so the server may either read the body away or close the
    // connection and have curl open another.
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(0).left(3), QByteArray("403"));
    QCOMPARE(answers.at(1).left(3), QByteArray("200"));

    // Nor does the server answer the body as a request of its own, whenever it comes.
    QSslSocket client;
    // This part is about where a request ends, so the certificate is not checked.
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(portOf(fixture)));
    QVERIFY(client.waitForEncrypted(10'000));
    client.write("PUT /api/note/2 HTTP/1.1\r\nHost: " + fixture.origin().section(u'/', -1).toLatin1()
                 + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\n\r\n");
    // Gives the server time to answer the headers before the body exists on the connection; sent
    // together, the two could be read at once and the case would not arise.
    QTest::qWait(100);
    client.write(body);
    QByteArray answered;
    // The comma expression collects what has arrived on each try and then looks at the state, so
    // the loop ends when the server closes the connection. The client never closes it itself.
    QTRY_VERIFY_WITH_TIMEOUT((answered += client.readAll(), client.state() == QAbstractSocket::UnconnectedState), 20'000);
    // One status line is the refusal of the PUT; a second would be an answer to the body.
    QCOMPARE(answered.count("HTTP/1.1 "), 1);
}

void TestPhoneServer::pairsThenReadsSavesAndSearches()
{
    ServeFixture fixture;
    QVERIFY2(fixture.startProblem.isEmpty(), qPrintable(fixture.startProblem));
    QVERIFY(fixture.pair());

    const CurlAnswer session = fixture.get(QStringLiteral("/api/session"));
    QCOMPARE(session.status, 200);
    // The title comes from the top note, which the fixture wrote with this text.
    QCOMPARE(session.json().value(QLatin1String("title")).toString(), QStringLiteral("テスト帳"));
    QCOMPARE(session.json().value(QLatin1String("fingerprint")).toString(), fixture.server->fingerprint());
    verifyProtectiveHeaders(session);

    const CurlAnswer page = fixture.get(QStringLiteral("/api/page/1"));
    QCOMPARE(page.status, 200);
    const QJsonObject json = page.json();
    QCOMPARE(json.value(QLatin1String("center")).toObject().value(QLatin1String("text")).toString(),
             QStringLiteral("テスト帳"));
    const QJsonArray children = json.value(QLatin1String("children")).toArray();
    QCOMPARE(children.size(), 11);
    const QJsonObject shopping = children.at(0).toObject();
    QCOMPARE(shopping.value(QLatin1String("note")).toInt(), 2);
    QCOMPARE(shopping.value(QLatin1String("text")).toString(), QStringLiteral("買い物\n牛乳"));
    QVERIFY(shopping.value(QLatin1String("hasChildren")).toBool());
    // Taken from the page, as a phone does, and used for both saves below. It has to equal the
    // hash of the file's bytes, or the first save would already be a conflict.
    const QByteArray base = shopping.value(QLatin1String("hash")).toString().toLatin1();
    QCOMPARE(base, sha256(plainfiles::readFile(fixture.notePath(2))));
    QCOMPARE(json.value(QLatin1String("level")).toInt(), 1);
    QCOMPARE(json.value(QLatin1String("parent")).toInt(), 0);

    CurlRequest save;
    save.method = QStringLiteral("PUT");
    save.path = QStringLiteral("/api/note/2");
    save.headers = fixture.writeHeaders();
    // The doubled backslash puts the JSON escape \n into the body. The store turns each into \r\n
    // and adds a line end after the last line.
    save.body = QByteArrayLiteral("{\"text\":\"買い物\\n牛乳\\n卵\",\"base\":\"") + base + QByteArrayLiteral("\"}");
    const CurlAnswer saved = fixture.send(save);
    QCOMPARE(saved.status, 200);
    QCOMPARE(saved.json().value(QLatin1String("status")).toString(), QStringLiteral("saved"));
    QCOMPARE(plainfiles::readFile(fixture.notePath(2)), QByteArray("買い物\r\n牛乳\r\n卵\r\n"));
    // The answer gives the hash of the new file, so a phone can save again without reading the
    // page first.
    QCOMPARE(saved.json().value(QLatin1String("hash")).toString().toLatin1(),
             sha256(plainfiles::readFile(fixture.notePath(2))));

    // The same base again is stale now: the phone's text becomes a conflict copy.
    save.body = QByteArrayLiteral("{\"text\":\"古い画面から\",\"base\":\"") + base + QByteArrayLiteral("\"}");
    const CurlAnswer conflict = fixture.send(save);
    // A conflict is not an error to the client: the status is 200 because the text was kept, and
    // the JSON tells which of the two happened.
    QCOMPARE(conflict.status, 200);
    QCOMPARE(conflict.json().value(QLatin1String("status")).toString(), QStringLiteral("conflict"));
    const QString copy = conflict.json().value(QLatin1String("copy")).toString();
    QVERIFY2(copy.startsWith(QLatin1String("2.conflict-")), qPrintable(copy));
    QVERIFY(plainfiles::readFile(fixture.notebookPath + u'/' + copy).contains("古い画面から"));
    // Still the text of the first save, so the stale one went into the copy alone.
    QCOMPARE(plainfiles::readFile(fixture.notePath(2)), QByteArray("買い物\r\n牛乳\r\n卵\r\n"));

    const CurlAnswer found = fixture.get(QStringLiteral("/api/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("京都"))));
    QCOMPARE(found.status, 200);
    const QJsonArray hits = found.json().value(QLatin1String("hits")).toArray();
    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits.at(0).toObject().value(QLatin1String("note")).toInt(), 24);
    // 24 is the first child of 3, whose children run from 24 to 34, so the hit leads to page 3.
    QCOMPARE(hits.at(0).toObject().value(QLatin1String("page")).toInt(), 3);

    const CurlAnswer deeper = fixture.get(QStringLiteral("/api/page/3"));
    QCOMPARE(deeper.status, 200);
    QCOMPARE(deeper.json().value(QLatin1String("parent")).toInt(), 1);
    // The two steps are note 1 and note 3 itself.
    QCOMPARE(deeper.json().value(QLatin1String("trail")).toArray().size(), 2);

    // With the cookie of a paired phone these are served; the table of refusals has "/" without
    // one.
    for (const QString &file : {QStringLiteral("/"), QStringLiteral("/app.js")}) {
        const CurlAnswer answer = fixture.get(file);
        QCOMPARE(answer.status, 200);
        verifyProtectiveHeaders(answer);
    }
}

void TestPhoneServer::pairingKeepsOnlyTheTokensHash()
{
    ServeFixture fixture;
    QVERIFY2(fixture.startProblem.isEmpty(), qPrintable(fixture.startProblem));
    // Connected before anything is sent, so that the count covers the whole exchange.
    QSignalSpy paired(fixture.server.get(), &PhoneServer::devicesChanged);

    // The pairing page shows the fingerprint as text, whatever the page around it.
    CurlRequest pairPage;
    pairPage.path = QStringLiteral("/pair");
    // A phone that is about to pair has no token yet, so this page has to open without one.
    pairPage.withDeviceCookie = false;
    const CurlAnswer page = fixture.send(pairPage);
    QCOMPARE(page.status, 200);
    // The bracket after the fingerprint shows that the element holds it in full and nothing more.
    QVERIFY(page.body.contains(QByteArray("id=\"fingerprint\">") + fixture.server->fingerprint().toLatin1() + '<'));

    const QString address = fixture.server->newPairingAddress();
    // The code stands after the #, a part that a browser keeps to itself and does not send when it
    // asks for the page.
    QVERIFY2(address.startsWith(fixture.origin() + QStringLiteral("/pair#")), qPrintable(address));
    CurlRequest pair;
    pair.method = QStringLiteral("POST");
    pair.path = QStringLiteral("/api/pair");
    pair.headers = {QStringLiteral("Content-Type: application/json"), QStringLiteral("Origin: ") + fixture.origin()};
    pair.body = QByteArrayLiteral("{\"code\":\"") + address.section(u'#', 1).toLatin1()
        + QByteArrayLiteral("\",\"name\":\"Mozilla/5.0 (iPhone)\"}");
    const CurlAnswer answer = fixture.send(pair);
    QCOMPARE(answer.status, 200);
    const QByteArray cookie = answer.header("Set-Cookie");
    // Secure appears because this fixture serves HTTPS; over plain HTTP the cookie comes without
    // it, as servesPlainHttpOnLoopback() checks. 31536000 seconds are 365 days.
    for (const char *attribute : {"; Path=/", "; HttpOnly", "; Secure", "; SameSite=Strict", "; Max-Age=31536000"})
        QVERIFY2(cookie.contains(attribute), cookie.constData());
    // The token lies between the first = and the first semicolon. 32 bytes are 256 bits, and at 6
    // bits a character that rounds up to 43, with no padding.
    const QByteArray token = cookie.left(cookie.indexOf(';')).mid(cookie.indexOf('=') + 1);
    QCOMPARE(token.size(), 43); // 32 random bytes, base64url
    // Waits, as the signal need not have come by the time curl has its answer.
    QTRY_COMPARE(paired.count(), 1);

    const QByteArray kept = plainfiles::readFile(fixture.devices->filePath());
    // Whoever reads the file learns hashes, which cannot be sent as a token.
    QVERIFY(!kept.contains(token));
    QVERIFY(kept.contains(sha256(token)));
    QCOMPARE(plainfiles::modeOf(fixture.devices->filePath()), 0600u);
    QCOMPARE(plainfiles::modeOf(fixture.phonesPath), 0700u);

    // The code was for one phone only.
    QCOMPARE(fixture.send(pair).status, 403);

    // A second object over the same folder has only the file to go by, as after a restart. That it
    // lists one phone also shows that the refused repeat added none.
    const PairedDevices again(QStringLiteral("id-0123456789abcdef0123456789abcdef"), fixture.phonesPath);
    QCOMPARE(again.list().size(), size_t(1));
    QCOMPARE(again.list().front().name, QStringLiteral("Mozilla/5.0 (iPhone)"));
    QVERIFY(again.deviceOfToken(QString::fromLatin1(token)));
}

void TestPhoneServer::certificateIsKeptPrivateAndMatchesItsFingerprint()
{
    ServeFixture fixture;
    QVERIFY2(fixture.startProblem.isEmpty(), qPrintable(fixture.startProblem));
    const QString certificate = fixture.phonesPath + QStringLiteral("/certificate.pem");
    const QString key = fixture.phonesPath + QStringLiteral("/certificate-key.pem");
    QCOMPARE(plainfiles::modeOf(certificate), 0600u);
    QCOMPARE(plainfiles::modeOf(key), 0600u);
    // The folder needs its execute bit to be entered, hence 0700 for it and 0600 for the files.
    QCOMPARE(plainfiles::modeOf(fixture.phonesPath), 0700u);

    // Unpacks the PEM by hand, so the fingerprint is checked without the code that made it: the
    // BEGIN line goes, the text is cut at the END line, and the base64 between them is the DER
    // form that gets hashed.
    QByteArray pem = plainfiles::readFile(certificate);
    pem = pem.mid(pem.indexOf('\n') + 1);
    pem.truncate(pem.indexOf("-----END"));
    const QByteArray der = QByteArray::fromBase64(pem.replace('\n', ""));
    QStringList pairs;
    // The cast matters where char is signed: the byte f0 would be -16 and print as a negative
    // number. The width of 2 keeps leading zeros, so 0a gives "0A".
    for (const char byte : QCryptographicHash::hash(der, QCryptographicHash::Sha256))
        pairs << QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
    QCOMPARE(fixture.server->fingerprint(), pairs.join(u':'));

    // Checked as a browser would, against the certificate and the address it names.
    CurlRequest checked;
    checked.path = QStringLiteral("/pair");
    checked.withDeviceCookie = false;
    checked.caCertificate = certificate;
    QCOMPARE(fixture.send(checked).status, 200);

    // Kept: the next start shows the phones the same certificate.
    const QString fingerprint = fixture.server->fingerprint();
    // Starts the same server object again while it is running. An empty string from start() means
    // success.
    ServeOptions options;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.port = 0;
    QCOMPARE(fixture.server->start(options), QString());
    QCOMPARE(fixture.server->fingerprint(), fingerprint);
}

void TestPhoneServer::servesTheUsersOwnCertificate()
{
    ServeFixture fixture;
    ServeFixture other;
    QVERIFY(fixture.startProblem.isEmpty() && other.startProblem.isEmpty());
    const QString certificate = fixture.phonesPath + QStringLiteral("/certificate.pem");
    const QString key = fixture.phonesPath + QStringLiteral("/certificate-key.pem");
    const QString fingerprint = fixture.server->fingerprint();
    // Each server made its own certificate, so finding the first one's fingerprint on the other
    // below proves that the options were used.
    QVERIFY(fingerprint != other.server->fingerprint());

    ServeOptions options;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.port = 0;
    options.certificatePath = certificate;
    options.keyPath = key;
    QCOMPARE(other.server->start(options), QString());
    QCOMPARE(other.server->fingerprint(), fingerprint);
    CurlRequest checked;
    checked.path = QStringLiteral("/pair");
    checked.withDeviceCookie = false;
    // curl accepts only the first fixture's certificate here, so the 200 shows that it is the one
    // in use on the connection, not just the one reported.
    checked.caCertificate = certificate;
    QCOMPARE(other.send(checked).status, 200);

    // Three bad keys in turn, with the certificate left as it is: one that belongs to another
    // certificate, none at all, and a file that does not exist.
    options.keyPath = other.phonesPath + QStringLiteral("/certificate-key.pem");
    QVERIFY(!other.server->start(options).isEmpty());
    // The server was running before this start. A failed one leaves it stopped and does not fall
    // back to the earlier certificate.
    QVERIFY(!other.server->isServing());
    options.keyPath.clear();
    QVERIFY(!other.server->start(options).isEmpty());
    options.keyPath = fixture.phonesPath + QStringLiteral("/missing.pem");
    QVERIFY(!other.server->start(options).isEmpty());
    QVERIFY(!other.server->isServing());
}

void TestPhoneServer::eventStreamTellsOfChanges()
{
    ServeFixture fixture;
    QVERIFY2(fixture.startProblem.isEmpty(), qPrintable(fixture.startProblem));
    QVERIFY(fixture.pair());
    const std::unique_ptr<QProcess> stream = fixture.startStream(QStringLiteral("/api/events"));
    QByteArray told;
    // Adds to what came before, as an event may arrive in pieces and a single read could end in
    // the middle of one. Text once seen stays seen, so each later check looks for something new.
    auto tells = [&](const QByteArray &text) {
        told += stream->readAllStandardOutput();
        return told.contains(text);
    };
    // Waits until the stream is open. A change told earlier could be missed, because the server
    // might not know of the stream yet.
    QTRY_VERIFY(tells("retry: "));

    // From another thread, as the notebook's watcher may.
    QThread *watcher = QThread::create([&fixture] { fixture.server->notesChanged({24, 3}); });
    watcher->start();
    // This thread runs no events while it waits, so notesChanged() has to return without needing
    // it.
    QVERIFY(watcher->wait());
    delete watcher;
    QTRY_VERIFY(tells("event: changed\ndata: {\"notes\":[3,24]}\n\n"));

    // Called from the test's own thread this time. The event carries no notes, just an empty
    // object.
    fixture.server->rearranged();
    QTRY_VERIFY(tells("event: rearranged\ndata: {}\n\n"));

    // A phone's own save is told to every stream.
    CurlRequest save;
    save.method = QStringLiteral("PUT");
    save.path = QStringLiteral("/api/note/14");
    save.headers = fixture.writeHeaders();
    save.body = QByteArrayLiteral("{\"text\":\"卵を二つ\",\"base\":\"")
        + sha256(plainfiles::readFile(fixture.notePath(14))) + QByteArrayLiteral("\"}");
    // The stream belongs to the same phone that saves, and it is told as well.
    QCOMPARE(fixture.send(save).status, 200);
    QTRY_VERIFY(tells("data: {\"notes\":[14]}\n\n"));

    // Stopping ends the stream rather than waiting for it.
    fixture.server->stop();
    // Nothing here ends curl, so it stops only when the server closes the stream.
    QTRY_COMPARE(stream->state(), QProcess::NotRunning);
}

void TestPhoneServer::manyConnectionsLeaveTheServerAnswering()
{
    ServeFixture fixture;
    QVERIFY2(fixture.startProblem.isEmpty(), qPrintable(fixture.startProblem));
    QVERIFY(fixture.pair());

    // Each begins a TLS handshake and never finishes it.
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    // connectToHost() returns at once, so all 200 are under way together and the wait below lets
    // them finish.
    for (int i = 0; i < 200; ++i) {
        stalled.push_back(std::make_unique<QTcpSocket>());
        stalled.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(portOf(fixture)));
    }
    auto count = [&](QAbstractSocket::SocketState state) {
        return std::count_if(stalled.begin(), stalled.end(), [&](const auto &s) { return s->state() == state; });
    };
    QTRY_COMPARE(count(QAbstractSocket::ConnectedState), 200);
    // The length is given because the last byte is zero, where a plain string would end and send
    // four bytes.
    for (const auto &socket : stalled)
        socket->write(QByteArray("\x16\x03\x01\x02\x00", 5));

    // Asked while the 200 are still being held, so a server that served them one after another
    // would keep this phone waiting until curl gave up.
    const CurlAnswer answer = fixture.get(QStringLiteral("/api/session"));
    QCOMPARE(answer.status, 200);
    // No socket is closed from this side: the server has to give up on each within the 30 seconds,
    // and then still answer.
    QTRY_COMPARE_WITH_TIMEOUT(count(QAbstractSocket::UnconnectedState), 200, 30'000);
    QCOMPARE(fixture.get(QStringLiteral("/api/page/1")).status, 200);
}

void TestPhoneServer::cutsOffASlowClient()
{
    ServeFixture fixture;
    QVERIFY2(fixture.startProblem.isEmpty(), qPrintable(fixture.startProblem));
    QSslSocket slow;
    slow.setPeerVerifyMode(QSslSocket::VerifyNone);
    slow.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(portOf(fixture)));
    QVERIFY(slow.waitForEncrypted(10'000));
    // A request whose headers never end.
    slow.write("GET /pair HTTP/1.1\r\nHost: " + fixture.origin().section(u'/', -1).toLatin1() + "\r\nAccept: ");
    // The blank line that ends the headers never comes, so there is no request to answer. The
    // server has to set the limit, as the client would wait on.
    QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::UnconnectedState, 20'000);
    // The server may close in silence or send an error first; what it must not do is treat the
    // half request as complete.
    QVERIFY(!slow.readAll().contains("200 OK"));
}

void TestPhoneServer::bansAnAddressThatKeepsFailing()
{
    ServeFixture fixture;
    QVERIFY2(fixture.startProblem.isEmpty(), qPrintable(fixture.startProblem));
    QVERIFY(fixture.pair());

    // Twenty forged requests at once: the late answers hold back one at a time, the rest are refused.
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("-k"), QStringLiteral("--parallel"),
                          QStringLiteral("--parallel-max"), QStringLiteral("20"), QStringLiteral("-H"),
                          QStringLiteral("Cookie: talvorw_device=forged"), QStringLiteral("-w"),
                          QStringLiteral("%{http_code}\n")};
    // Each address needs an -o of its own, or the bodies would be mixed with the statuses on
    // standard output.
    for (int i = 0; i < 20; ++i)
        arguments << QStringLiteral("-o") << QStringLiteral("/dev/null") << fixture.origin() + QStringLiteral("/api/page/1");
    const QList<QByteArray> statuses = runCurl(arguments).trimmed().split('\n');
    QCOMPARE(statuses.size(), 20);
    // Which requests get 401 and which 429 depends on the order they arrive in, so each status may
    // be either, but none may be 200.
    for (const QByteArray &status : statuses)
        QVERIFY2(status == "401" || status == "429", status.constData());

    // Banned: even the paired phone and the pairing page are refused from this address now.
    const CurlAnswer banned = fixture.get(QStringLiteral("/api/page/1"));
    QCOMPARE(banned.status, 429);
    verifyProtectiveHeaders(banned);
    CurlRequest pairPage;
    pairPage.path = QStringLiteral("/pair");
    pairPage.withDeviceCookie = false;
    QCOMPARE(fixture.send(pairPage).status, 429);
}

// What a page elsewhere can make the phone's browser send comes without the device
// cookie: refused, but never counted against the phone's own address.
void TestPhoneServer::requestsWithoutATokenBanNobody()
{
    ServeFixture fixture;
    QVERIFY2(fixture.startProblem.isEmpty(), qPrintable(fixture.startProblem));
    QVERIFY(fixture.pair());
    CurlRequest anonymous;
    anonymous.path = QStringLiteral("/api/page/1");
    anonymous.withDeviceCookie = false;
    // Five more than it takes to be banned. Had they been counted, the loop would already see 429,
    // and the paired phone after it as well.
    for (int i = 0; i < AttemptLimiter::kFailuresToBan + 5; ++i)
        QCOMPARE(fixture.send(anonymous).status, 401);
    QCOMPARE(fixture.get(QStringLiteral("/api/page/1")).status, 200);
}

void TestPhoneServer::stopsWhileAPhoneWaitsForTheNotebook()
{
    ServeFixture fixture;
    QVERIFY2(fixture.startProblem.isEmpty(), qPrintable(fixture.startProblem));
    QVERIFY(fixture.pair());

    int pagesRead = 0;
    // Serves as a probe: it is asked when a page is put together, so a count above zero means that
    // the notebook was read.
    fixture.notebook->setConflictCopies([&pagesRead](int) {
        ++pagesRead;
        return 0;
    });
    // The request reaches the server while this thread, the notebook's, runs no events.
    const QString trace = fixture.dir.filePath(QStringLiteral("trace"));
    // A process of its own and not fixture.send(), which runs the event loop while curl works and
    // would let the page be read.
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-k"), QStringLiteral("-b"),
                                        fixture.dir.filePath(QStringLiteral("cookies")), QStringLiteral("--trace-ascii"),
                                        trace, QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                                        QStringLiteral("%{http_code}"), fixture.origin() + QStringLiteral("/api/page/1")});
    // Looks at curl's trace until the request has gone out, for 200 times 50 ms, or 10 seconds, at
    // most. msleep() is used because a wait that handles events would let this thread answer.
    for (int waited = 0; waited < 200 && !plainfiles::readFile(trace).contains("=> Send header"); ++waited)
        QThread::msleep(50);
    // Sent is not yet received: this leaves the server time to read the request and hand it over
    // to this thread.
    QThread::msleep(300);

    // The request is waiting for this very thread, which is now inside stop(). Waiting here for
    // the request to finish would never end, so stop() has to turn it away.
    fixture.server->stop();
    QVERIFY(!fixture.server->isServing());
    // Waits for the process without running the event loop, so the page still cannot be read in
    // between.
    QVERIFY(curl.waitForFinished(10'000));
    QCOMPARE(curl.readAllStandardOutput(), QByteArray("503"));
    // The page asked for is never read after its phone was told no.
    QCoreApplication::processEvents();
    // Whatever was queued for this thread has run by now, and the queued request must have found
    // that it was called off.
    QCOMPARE(pagesRead, 0);
}

// A second notebook on the same port would get some of the first one's phones.
void TestPhoneServer::refusesAPortInUse()
{
    ServeFixture first;
    ServeFixture second;
    QVERIFY(first.startProblem.isEmpty() && second.startProblem.isEmpty());
    ServeOptions options;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.port = portOf(first);
    // The second server was running on a port of its own and is told to move to one that is taken.
    const QString problem = second.server->start(options);
    // The message has to carry the system's own reason. It is fetched through strerror() so that
    // the test also holds where the system's language is not English.
    QVERIFY2(problem.contains(QString::fromLocal8Bit(std::strerror(EADDRINUSE))), qPrintable(problem));
    QVERIFY(!second.server->isServing());
}

void TestPhoneServer::refusesPlainHttpBeyondLoopback_data()
{
    QTest::addColumn<QString>("address");
    // This and the next address include loopback but also take connections from outside, so they
    // must be refused too.
    QTest::newRow("every IPv4 address") << QStringLiteral("0.0.0.0");
    QTest::newRow("every address") << QStringLiteral("::");
    // The machine need not have this address. The refusal has to come from the rule about plain
    // HTTP, before any attempt to listen.
    QTest::newRow("a LAN address") << QStringLiteral("192.168.1.5");
}

void TestPhoneServer::refusesPlainHttpBeyondLoopback()
{
    QFETCH(QString, address);
    ServeFixture fixture;
    // The fixture itself started with HTTPS on loopback, so this second start is the one under
    // test.
    ServeOptions options;
    options.listenAddress = address;
    options.port = 0;
    options.plainHttp = true;
    const QString problem = fixture.server->start(options);
    // Looks for the reason, because failing to listen on an address the machine lacks would also
    // give a problem.
    QVERIFY2(problem.contains(QLatin1String("loopback")), qPrintable(problem));
    QVERIFY(!fixture.server->isServing());
    // No address of the earlier start is left, so no page can go on showing one that has stopped
    // working.
    QVERIFY(fixture.server->addresses().isEmpty());
}

void TestPhoneServer::servesPlainHttpOnLoopback()
{
    ServeFixture fixture(true);
    QVERIFY2(fixture.startProblem.isEmpty(), qPrintable(fixture.startProblem));
    QVERIFY2(fixture.origin().startsWith(QLatin1String("http://127.0.0.1:")), qPrintable(fixture.origin()));
    // Without TLS there is no certificate to take a fingerprint of.
    QVERIFY(fixture.server->fingerprint().isEmpty());
    QVERIFY(fixture.pair());
    // Kept by curl at all only because it is not marked Secure, which plain HTTP could not honour.
    QVERIFY(plainfiles::readFile(fixture.dir.filePath(QStringLiteral("cookies"))).contains("\t/\tFALSE\t"));
    // Shows that the cookie is sent back over plain HTTP as well, not just stored.
    QCOMPARE(fixture.get(QStringLiteral("/api/page/1")).status, 200);
}

// Runs with a core application and no display, which gives the sockets, timers and processes above
// their event loop.
QTEST_GUILESS_MAIN(TestPhoneServer)
#include "test_phoneserver.moc"
