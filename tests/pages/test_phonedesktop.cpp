// The desktop's pages and a phone on the same notebook: a phone's save through the
// notebook's serving shows on the open page, never replaces typing the desktop has not
// saved, and what the desktop does reaches an open phone page as an event. The phone is
// curl on 127.0.0.1 over plain HTTP; the pages are offscreen, the watcher real.
#include "notebookfixture.h"

#include <cell.h>
#include <notebookserving.h>
#include <notehistory.h>
#include <pagewindow.h>

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw;

namespace {

constexpr int kShowsWithinMs = 1000;

QByteArray hashOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestPhoneDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void phoneSaveShowsOnTheOpenPage()
    {
        NotebookFixture f;
        f.write(QStringLiteral("5.txt"), "five\r\n");
        f.start();
        QCOMPARE(f.cell(1, 5)->noteText(), QStringLiteral("five"));
        PhoneNotebook &phone = f.notebook().phoneServing().phoneNotebook();
        const PhoneSave save = phone.save(5, QStringLiteral("from the phone"), hashOf(f.read(QStringLiteral("5.txt"))));
        QCOMPARE(save.status, PhoneSaveStatus::Saved);
        QTRY_COMPARE_WITH_TIMEOUT(f.cell(1, 5)->noteText(), QStringLiteral("from the phone"), kShowsWithinMs);
        QVERIFY(f.notebook().history());
        const std::vector<NoteVersion> versions = f.notebook().history()->versions(5);
        QVERIFY(!versions.empty());
        QCOMPARE(versions.back().cause, ChangeCause::OtherDevice);
    }

    // Typing the desktop has not saved yet and a phone's save of the same note: neither
    // text replaces the other. The phone's goes beside the note; the desktop's is saved
    // when its cell is left.
    void phoneSaveBesideUnsavedTyping()
    {
        NotebookFixture f;
        f.write(QStringLiteral("6.txt"), "six\r\n");
        f.start();
        QVERIFY(f.focus(1, 6));
        NotebookFixture::typeOver(f.cell(1, 6), QStringLiteral("desk"));
        PhoneNotebook &phone = f.notebook().phoneServing().phoneNotebook();
        const PhoneSave save = phone.save(6, QStringLiteral("phone"), hashOf(f.read(QStringLiteral("6.txt"))));
        QCOMPARE(save.status, PhoneSaveStatus::Conflict);
        QCOMPARE(f.read(QStringLiteral("6.txt")), QByteArray("six\r\n"));
        QCOMPARE(f.read(save.copyName), QByteArray("phone\r\n"));
        QCOMPARE(f.cell(1, 6)->noteText(), QStringLiteral("desk"));
        QVERIFY(f.focus(1, 7));
        QCOMPARE(f.read(QStringLiteral("6.txt")), QByteArray("desk\r\n"));
        QCOMPARE(f.read(save.copyName), QByteArray("phone\r\n"));
    }

    // An open phone page hears of a desktop save, and of a move after which it may stand
    // where other notes are.
    void desktopChangesReachAnOpenPhone()
    {
        NotebookFixture f;
        f.write(QStringLiteral("2.txt"), "two\r\n");
        f.start();
        NotebookServing &serving = f.notebook().phoneServing();
        ServeOptions options;
        options.listenAddress = QStringLiteral("127.0.0.1");
        options.port = 0;
        options.plainHttp = true;
        QCOMPARE(serving.switchOn(options), QString());
        const QString origin = serving.addresses().value(0).chopped(1);
        QVERIFY2(origin.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(origin));
        const QTemporaryDir phone;
        const QString cookies = phone.filePath(QStringLiteral("cookies"));
        const QString code = serving.pairingAddress().section(u'#', 1);
        QProcess pair;
        runCurl(pair, {QStringLiteral("-c"), cookies, QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"),
                       QStringLiteral("-H"), QStringLiteral("Origin: ") + origin, QStringLiteral("--data"),
                       QStringLiteral("{\"code\":\"%1\",\"name\":\"test\"}").arg(code), origin + QStringLiteral("/api/pair")});
        QVERIFY2(pair.readAllStandardOutput().contains("\"ok\""), "the phone did not pair");

        QProcess stream;
        stream.start(QStringLiteral("curl"), {QStringLiteral("-sN"), QStringLiteral("-b"), cookies,
                                              origin + QStringLiteral("/api/events")});
        QVERIFY(stream.waitForStarted());
        QByteArray events;
        const auto heard = [&stream, &events](const QByteArray &what) {
            events += stream.readAllStandardOutput();
            return events.contains(what);
        };
        QTRY_VERIFY(heard("retry:")); // the stream's greeting: it is open before the change
        QVERIFY(f.focus(1, 4));
        NotebookFixture::typeOver(f.cell(1, 4), QStringLiteral("typed"));
        QVERIFY(f.focus(1, 5));
        QTRY_VERIFY_WITH_TIMEOUT(heard("event: changed"), kShowsWithinMs);
        QVERIFY2(QRegularExpression(QStringLiteral("\"notes\":\\[[^\\]]*\\b4\\b")).match(QString::fromUtf8(events)).hasMatch(),
                 events.constData());

        QVERIFY(f.notebook().swapNotes(2, 3, nullptr).succeeded());
        QTRY_VERIFY_WITH_TIMEOUT(heard("event: rearranged"), kShowsWithinMs);
        stream.kill();
        stream.waitForFinished();
        serving.switchOff();
    }

private:
    static void runCurl(QProcess &curl, const QStringList &arguments)
    {
        curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("10")}
                                               + arguments);
        // The notebook answers on this thread: its events must run while curl waits.
        QVERIFY(QTest::qWaitFor([&curl] { return curl.state() == QProcess::NotRunning; }, 15000));
    }
};

QTEST_MAIN(TestPhoneDesktop)
#include "test_phonedesktop.moc"
