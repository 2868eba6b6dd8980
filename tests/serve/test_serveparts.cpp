/*
 * Checks the parts a server for paired phones is built from: slowing and banning of failed
 * attempts, the stream of note changes, pairing and device tokens, request checks, calls into an
 * owner's thread and a bounded worker pool. Each test builds its own objects, so no state passes
 * from one to the next. Where time decides the outcome, the limiter and the pairing tests step a
 * fake clock by hand, while the feed and thread tests use short real waits. The blocking tests
 * hold one side still, prove that the other waits, then let it go and join it.
 */
#include <attemptlimiter.h>
#include <changefeed.h>
#include <ownerthreadcalls.h>
#include <paireddevices.h>
#include <phonejson.h>
#include <requestchecks.h>
#include <workerpool.h>

#include <atomic>

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace talvorw;

// Qt Test finds the private slots through the meta-object and runs them in turn. A slot whose name
// ends in _data is not a test itself: it fills the table for the slot of the same name, which then
// runs once per row.
class TestServeParts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void limiterSlowsThenBans();
    void limiterHoldsOneLateAnswerPerAddress();
    void feedTellsEveryStreamOnce();
    void feedBoundsAndEndsItsStreams();
    void feedEndsAPhonesOldestStreamForItsNewOne();
    void pairingCodesAreSingleUseAndExpire();
    void removedDeviceIsRefusedAtOnce();
    void hostsAndOrigins_data();
    void hostsAndOrigins();
    void deviceTokenFromCookies_data();
    void deviceTokenFromCookies();
    void csrfTokenBelongsToItsDevice();
    void ownerCallsGiveUpWhenStopped();
    void poolMakesAcceptingWaitWhenFull();
    void poolLetsAcceptingGoWhenReleased();
    void saveBodies_data();
    void saveBodies();
};

void TestServeParts::limiterSlowsThenBans()
{
    // The limiter reads this variable by reference each time it asks for the time, so adding to it
    // moves the clock without sleeping.
    qint64 now = 1'000'000;
    AttemptLimiter limiter([&now] { return now; });
    const std::string phone = "192.168.1.7";
    for (int failure = 1; failure <= 4; ++failure)
        QCOMPARE(limiter.failed(phone), AttemptLimiter::Answer::Now);
    // Failures 5 to 19 are each answered late. Every late answer is reported as given before the
    // next failure; without that the limiter would refuse the next one because an answer is still
    // held, not because of the count.
    for (int failure = 5; failure < 20; ++failure) {
        QCOMPARE(limiter.failed(phone), AttemptLimiter::Answer::Late);
        limiter.answered(phone);
    }
    QVERIFY(!limiter.isBanned(phone));
    QVERIFY(!limiter.isBanned("192.168.1.8"));
    // This is failure 20 (4 at once, 15 late, then this one), and it starts the ban. The check
    // just before shows that 19 failures do not yet ban.
    QCOMPARE(limiter.failed(phone), AttemptLimiter::Answer::Refused);
    QVERIFY(limiter.isBanned(phone));
    QVERIFY(!limiter.isBanned("192.168.1.8"));

    now += AttemptLimiter::kBanMs;
    // The ban is over at exactly kBanMs, not one step later, and the count starts afresh: the next
    // failure is answered at once, as a first one is.
    QVERIFY(!limiter.isBanned(phone));
    QCOMPARE(limiter.failed(phone), AttemptLimiter::Answer::Now);

    // Failures older than the window no longer count.
    const std::string other = "192.168.1.9";
    for (int failure = 1; failure <= 4; ++failure)
        QCOMPARE(limiter.failed(other), AttemptLimiter::Answer::Now);
    // The four failures are now exactly kWindowMs old and have dropped out. Were they still
    // counted, the next would be the fifth and come back Late.
    now += AttemptLimiter::kWindowMs;
    QCOMPARE(limiter.failed(other), AttemptLimiter::Answer::Now);
}

void TestServeParts::limiterHoldsOneLateAnswerPerAddress()
{
    AttemptLimiter limiter([] { return qint64(5'000'000); });
    for (int failure = 1; failure <= 4; ++failure)
        limiter.failed("10.0.0.2");
    // The fifth failure takes the address's one held answer. The sixth comes while that is still
    // held and is refused, though far below the count for a ban. Once answered() frees the place,
    // the seventh may be late again.
    QCOMPARE(limiter.failed("10.0.0.2"), AttemptLimiter::Answer::Late);
    QCOMPARE(limiter.failed("10.0.0.2"), AttemptLimiter::Answer::Refused);
    limiter.answered("10.0.0.2");
    QCOMPARE(limiter.failed("10.0.0.2"), AttemptLimiter::Answer::Late);
}

void TestServeParts::feedTellsEveryStreamOnce()
{
    ChangeFeed feed;
    const auto first = feed.open("phone");
    const auto second = feed.open("phone");
    QVERIFY(first && second);
    // A stream's first message is the reconnect delay, so it has to be read before any change can
    // be seen.
    QCOMPARE(feed.next(*first), std::optional<std::string>("retry: 3000\n\n"));
    QCOMPARE(feed.next(*second), std::optional<std::string>("retry: 3000\n\n"));

    // Changes made between two reads are gathered into one message, with duplicates dropped and
    // ids in order: {7} and then {5, 7} give [5,7]. Each stream keeps its own gathered set, so
    // reading the first takes nothing from the second.
    feed.notesChanged({7});
    feed.notesChanged({5, 7});
    const std::string changed = "event: changed\ndata: {\"notes\":[5,7]}\n\n";
    QCOMPARE(feed.next(*first), std::optional<std::string>(changed));
    QCOMPARE(feed.next(*second), std::optional<std::string>(changed));

    // A rearrangement makes the page load anew, which covers the changes before it.
    feed.notesChanged({9});
    feed.rearranged();
    QCOMPARE(feed.next(*first), std::optional<std::string>("event: rearranged\ndata: {}\n\n"));

    // A change from another thread wakes a stream that waits.
    QThread *writer = QThread::create([&feed] {
        QThread::msleep(50);
        feed.notesChanged({11});
    });
    writer->start();
    // Nothing is pending here, so next() blocks until the writer adds note 11 about 50 ms later.
    // The stream's keep-alive must be longer than that, or a keep-alive line would arrive first.
    QCOMPARE(feed.next(*first), std::optional<std::string>("event: changed\ndata: {\"notes\":[11]}\n\n"));
    writer->wait();
    delete writer;
}

void TestServeParts::feedBoundsAndEndsItsStreams()
{
    // Short limits keep the test quick: a quiet stream gets a keep-alive after 20 ms and ends
    // after 200 ms.
    ChangeFeed::Limits limits;
    limits.mostStreams = 2;
    limits.keepAlive = std::chrono::milliseconds(20);
    limits.lifetime = std::chrono::milliseconds(200);
    ChangeFeed feed(limits);
    const auto first = feed.open("phone");
    const auto second = feed.open("tablet");
    QVERIFY(first && second);
    // Two streams are the limit here, so a third device gets none until release() gives a place
    // back.
    QVERIFY(!feed.open("laptop"));
    feed.release(second);
    const auto third = feed.open("laptop");
    QVERIFY(third);

    // Takes the reconnect delay off the stream, so that the next read has nothing pending and must
    // time out into a keep-alive.
    feed.next(*first);
    QCOMPARE(feed.next(*first), std::optional<std::string>(": keep\n\n"));
    // Reads keep-alives until next() gives nothing, which must not happen before the stream's own
    // end time.
    while (feed.next(*first)) {
    }
    QVERIFY(std::chrono::steady_clock::now() >= first->ends);

    feed.close();
    // The third stream was never read, yet closing wins even over its pending first message.
    QCOMPARE(feed.next(*third), std::nullopt);
    feed.release(first);
    // Only one of two places is taken by now, so this refusal comes from the closed feed and not
    // from the limit.
    QVERIFY(!feed.open("tablet"));
}

void TestServeParts::feedEndsAPhonesOldestStreamForItsNewOne()
{
    ChangeFeed::Limits limits;
    limits.mostStreams = 3;
    limits.mostStreamsPerDevice = 2;
    ChangeFeed feed(limits);
    const auto oldest = feed.open("phone");
    const auto newer = feed.open("phone");
    const auto other = feed.open("tablet");
    // Clears each stream's first message, so that later reads show either the end of the stream or
    // the change.
    for (const auto &open : {oldest, newer, other})
        feed.next(*open);

    // Even with every stream taken, the phone's new stream ends its own oldest one, not another's.
    const auto newest = feed.open("phone");
    QVERIFY(newest);
    // The replaced stream learns of its end at its next read; its holder still has to release it.
    QCOMPARE(feed.next(*oldest), std::nullopt);
    feed.release(oldest);
    feed.notesChanged({3});
    for (const auto &open : {newer, other})
        QCOMPARE(feed.next(*open), std::optional<std::string>("event: changed\ndata: {\"notes\":[3]}\n\n"));
    // With the oldest released, newer, other and newest fill all three places. A device without a
    // stream has none of its own to give up, so it is refused.
    QVERIFY(!feed.open("laptop"));
}

void TestServeParts::pairingCodesAreSingleUseAndExpire()
{
    QTemporaryDir dir;
    QDateTime now = QDateTime::currentDateTimeUtc();
    PairedDevices devices(QStringLiteral("id-00"), dir.path());
    devices.setClock([&now] { return now; });

    const QString code = devices.newPairingCode();
    QVERIFY(code.size() >= 16);
    // Making a second code leaves the first one valid, since the first is used for pairing below.
    QVERIFY(code != devices.newPairingCode());
    QString problem;
    // A code short by one character fails and sets the problem text, but does not use up the real
    // code, which still works on the next try.
    QVERIFY(!devices.pair(code.left(code.size() - 1), QStringLiteral("phone"), &problem));
    QVERIFY(!problem.isEmpty());
    const std::optional<QString> token = devices.pair(code, QStringLiteral("phone"), &problem);
    QVERIFY(token);
    QVERIFY(devices.deviceOfToken(*token));
    QVERIFY(!devices.pair(code, QStringLiteral("another phone"), &problem));

    const QString late = devices.newPairingCode();
    // A code lives for less than 600 seconds: at 600 it is refused, at 599 it still pairs.
    now = now.addSecs(10 * 60);
    QVERIFY(!devices.pair(late, QStringLiteral("phone"), &problem));
    const QString inTime = devices.newPairingCode();
    now = now.addSecs(10 * 60 - 1);
    QVERIFY(devices.pair(inTime, QStringLiteral("phone"), &problem));
    // Only the two successful pairings are listed. Both are named "phone", so names need not be
    // unique.
    QCOMPARE(devices.list().size(), size_t(2));
}

void TestServeParts::removedDeviceIsRefusedAtOnce()
{
    QTemporaryDir dir;
    PairedDevices devices(QStringLiteral("id-00"), dir.path());
    QString problem;
    const std::optional<QString> kept = devices.pair(devices.newPairingCode(), QStringLiteral("kept"), &problem);
    const std::optional<QString> removed = devices.pair(devices.newPairingCode(), QStringLiteral("removed"), &problem);
    QVERIFY(kept && removed);
    // The id has to be read before the removal, because afterwards the token leads to no device.
    const QString id = devices.deviceOfToken(*removed)->id;
    // remove() gives a value that tests false when it succeeds.
    QVERIFY(!devices.remove(id));
    QVERIFY(!devices.deviceOfToken(*removed));
    QVERIFY(devices.deviceOfToken(*kept));
    QVERIFY(!devices.deviceOfToken(QString()));

    // A second object on the same directory sees both the removal and the kept device, so changes
    // are on disk while the first object is still alive.
    const PairedDevices reloaded(QStringLiteral("id-00"), dir.path());
    QVERIFY(!reloaded.deviceOfToken(*removed));
    QCOMPARE(reloaded.deviceOfToken(*kept)->name, QStringLiteral("kept"));
}

void TestServeParts::hostsAndOrigins_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("address and port") << QByteArray("192.168.1.5:8466") << true;
    QTest::newRow("name, any case") << QByteArray("LocalHost:8466") << true;
    QTest::newRow("IPv6 in brackets") << QByteArray("[::1]:8466") << true;
    QTest::newRow("other port") << QByteArray("192.168.1.5:8467") << false;
    QTest::newRow("no port") << QByteArray("192.168.1.5") << false;
    QTest::newRow("rebound name") << QByteArray("attacker.example:8466") << false;
    QTest::newRow("suffix of ours") << QByteArray("x192.168.1.5:8466") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestServeParts::hostsAndOrigins()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, allowed);
    const ServedOrigins origins({QStringLiteral("192.168.1.5"), QStringLiteral("::1"), QStringLiteral("localhost")},
                                8466, true);
    QCOMPARE(origins.allowsHost(host.toStdString()), allowed);
    QCOMPARE(origins.allowsOrigin("https://" + host.toStdString()), allowed);
    QVERIFY(!origins.allowsOrigin("http://" + host.toStdString()));
}

void TestServeParts::deviceTokenFromCookies_data()
{
    QTest::addColumn<QByteArray>("cookies");
    QTest::addColumn<QString>("token");
    QTest::newRow("alone") << QByteArray("talvorw_device=abc") << QStringLiteral("abc");
    QTest::newRow("among others") << QByteArray("a=1; talvorw_device=abc; b=2") << QStringLiteral("abc");
    QTest::newRow("a longer name") << QByteArray("xtalvorw_device=abc") << QString();
    QTest::newRow("none") << QByteArray("a=1") << QString();
}

void TestServeParts::deviceTokenFromCookies()
{
    QFETCH(QByteArray, cookies);
    QFETCH(QString, token);
    // A missing cookie gives an empty token. QString compares null and empty as equal, so the rows
    // do not tell these apart.
    QCOMPARE(deviceTokenOf(cookies.toStdString()), token);
}

void TestServeParts::csrfTokenBelongsToItsDevice()
{
    const CsrfTokens tokens;
    const QByteArray device = QByteArray(64, 'a');
    const std::string token = tokens.tokenFor(device).toStdString();
    QVERIFY(tokens.accepts(token, device));
    QVERIFY(!tokens.accepts(token, QByteArray(64, 'b')));
    QVERIFY(!tokens.accepts("", device));
    // Another start of the server makes another secret, so old tokens die with it.
    QVERIFY(!CsrfTokens().accepts(token, device));
}

void TestServeParts::ownerCallsGiveUpWhenStopped()
{
    QObject owner;
    // The limit of 60 seconds is far above the 10 seconds the worker is given to finish, so a pass
    // means stop() woke it and not the timeout.
    OwnerThreadCalls calls(owner, std::chrono::milliseconds(60'000));
    bool ran = false;
    // Starts as 0 rather than empty, so that an empty result can only have come from run().
    std::optional<int> result = 0;
    QThread *worker = QThread::create([&] { result = calls.run<int>([&ran] { ran = true; return 1; }); });
    worker->start();
    QThread::msleep(100);
    // Stopped on the owner's thread, which never got to run the call.
    calls.stop();
    QVERIFY(worker->wait(10'000));
    delete worker;
    QCOMPARE(result, std::nullopt);
    // Delivers whatever is still queued for the owner. A call given up by its asker must not run
    // afterwards, when what it refers to may be gone.
    QCoreApplication::processEvents();
    QVERIFY(!ran);

    OwnerThreadCalls running(owner, std::chrono::milliseconds(60'000));
    QThread *asking = QThread::create([&] { result = running.run<int>([] { return 42; }); });
    asking->start();
    // Waits while handling events, which the call needs in order to run on this thread. A plain
    // wait() would block the owner and the asker on each other.
    QTRY_VERIFY(asking->isFinished());
    delete asking;
    QCOMPARE(result, std::optional<int>(42));
}

void TestServeParts::poolMakesAcceptingWaitWhenFull()
{
    // Before the pool: its workers still run the jobs that read them while the pool goes.
    std::atomic<bool> open = false;
    std::atomic<int> done = 0;
    // One thread and one place in the queue: the first job occupies the thread, the second the
    // queue, and the third has to wait inside enqueue().
    WorkerPool pool(1, 1);
    auto job = [&] {
        while (!open)
            QThread::msleep(1);
        ++done;
    };
    pool.enqueue(job); // taken by the one thread, which waits
    QThread::msleep(50);
    pool.enqueue(job); // waits in the queue
    std::atomic<bool> third = false;
    QThread *accepting = QThread::create([&] {
        pool.enqueue(job);
        third = true;
    });
    accepting->start();
    // Still running after 200 ms means enqueue() is blocking; the flag confirms that it has not
    // returned.
    QVERIFY(!accepting->wait(200));
    QVERIFY(!third);

    open = true;
    QVERIFY(accepting->wait(10'000));
    delete accepting;
    // Must finish queued jobs before it returns, or the count below could be less than 3.
    pool.shutdown();
    QCOMPARE(done.load(), 3);
}

// Stopping the server releases its loop even when every worker is busy and the queue full.
void TestServeParts::poolLetsAcceptingGoWhenReleased()
{
    // Before the pool: its workers still run the jobs that read it while the pool goes.
    std::atomic<bool> open = false;
    WorkerPool pool(1, 1);
    auto job = [&] {
        while (!open)
            QThread::msleep(1);
    };
    pool.enqueue(job);
    QThread::msleep(50);
    pool.enqueue(job);
    QThread *accepting = QThread::create([&] { pool.enqueue(job); });
    accepting->start();
    QVERIFY(!accepting->wait(100));
    // Frees the blocked enqueue() while the worker is still held, so no place has opened up in the
    // queue.
    pool.release();
    QVERIFY(accepting->wait(10'000));
    delete accepting;
    // Lets the held job end before the pool is destroyed at the end of the scope; otherwise its
    // loop would go on for ever.
    open = true;
}

void TestServeParts::saveBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("text");
    const QByteArray hash(64, 'c');
    // The doubled backslash leaves a JSON escape in the body, which the parser has to turn into a
    // real line break.
    QTest::newRow("text and base") << "{\"text\":\"一行\\n二行\",\"base\":\"" + hash + "\"}" << true
                                   << QStringLiteral("一行\n二行");
    QTest::newRow("a new note") << QByteArray("{\"text\":\"新しい\",\"base\":\"\"}") << true << QStringLiteral("新しい");
    // The two escapes are halves of one character: 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600. The
    // next row sends the second half alone, which stands for no character and is refused.
    QTest::newRow("emoji as a pair") << QByteArray("{\"text\":\"\\ud83d\\ude00\",\"base\":\"\"}") << true
                                     << QStringLiteral("😀");
    QTest::newRow("half an emoji") << QByteArray("{\"text\":\"\\ude00\",\"base\":\"\"}") << false << QString();
    // Two bytes for a character that fits in one, which valid UTF-8 forbids.
    QTest::newRow("overlong UTF-8") << QByteArray("{\"text\":\"\xc0\xaf\",\"base\":\"\"}") << false << QString();
    QTest::newRow("no base") << QByteArray("{\"text\":\"x\"}") << false << QString();
    // A base is either empty or 64 characters in lower case; the same length in capitals is
    // refused.
    QTest::newRow("upper-case base") << "{\"text\":\"x\",\"base\":\"" + QByteArray(64, 'C') + "\"}" << false << QString();
    QTest::newRow("array") << QByteArray("[\"x\"]") << false << QString();
    QTest::newRow("empty") << QByteArray() << false << QString();
}

void TestServeParts::saveBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    QFETCH(QString, text);
    QString problem;
    const std::optional<SaveRequest> request = saveRequestOf(body.toStdString(), &problem);
    QCOMPARE(bool(request), accepted);
    // The problem text is set exactly when the body is refused, so a caller can rely on either
    // sign.
    QCOMPARE(problem.isEmpty(), accepted);
    if (request)
        QCOMPARE(request->text, text);
}

// Creates a QCoreApplication without a GUI, which the event handling in the owner thread test
// depends on.
QTEST_GUILESS_MAIN(TestServeParts)
#include "test_serveparts.moc"
