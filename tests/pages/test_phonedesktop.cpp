// The desktop's pages and a phone on the same notebook: a phone's save through the
// notebook's serving shows on the open page, never replaces typing the desktop has not
// saved, and what the desktop does reaches an open phone page as an event. The phone is
// curl on 127.0.0.1 over plain HTTP; the pages are offscreen, the watcher real, and the
// serving is the program's own module.
#include "notebookfixture.h"

#include <cell.h>
#include <curlrun.h>
#include <notehistory.h>
#include <pagewindow.h>
#include <phoneservice.h>

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw;

namespace {

constexpr int kShowsWithinMs = 1000;

// A paired phone: curl with a cookie jar, on the address the notebook serves.
class Phone {
public:
    // Has the notebook serve on 127.0.0.1 and pairs; not paired() when that failed.
    explicit Phone(Notebook &notebook)
    {
        PhoneService *service = notebook.phoneServing();
        if (!service)
            return;
        PhoneService &serving = *service;
        ServeOptions options;
        options.listenAddress = QStringLiteral("127.0.0.1");
        options.port = 0;
        options.plainHttp = true;
        if (!serving.switchOn(options).isEmpty())
            return;
        const QString origin = serving.addresses().value(0).chopped(1);
        const QString code = serving.pairingAddress().section(u'#', 1);
        const QByteArray paired = curl({QStringLiteral("-c"), cookies(), QStringLiteral("-H"),
                                        QStringLiteral("Content-Type: application/json"), QStringLiteral("-H"),
                                        QStringLiteral("Origin: ") + origin, QStringLiteral("--data"),
                                        QStringLiteral("{\"code\":\"%1\",\"name\":\"test\"}").arg(code),
                                        origin + QStringLiteral("/api/pair")});
        const QByteArray session = curl({QStringLiteral("-b"), cookies(), origin + QStringLiteral("/api/session")});
        m_csrf = QJsonDocument::fromJson(session).object().value(QLatin1String("csrf")).toString();
        if (paired.contains("\"ok\"") && !m_csrf.isEmpty())
            m_origin = origin;
    }

    bool paired() const { return !m_origin.isEmpty(); }
    const QString &origin() const { return m_origin; }
    QString cookies() const { return m_folder.filePath(QStringLiteral("cookies")); }

    // The phone leaves a cell of `note` holding `text`, read when the file held `base`:
    // the answer's "status".
    QString save(int note, const QString &text, const QByteArray &base, QString *copy = nullptr)
    {
        const QJsonObject body{{QStringLiteral("text"), text}, {QStringLiteral("base"), QString::fromLatin1(base)}};
        const QJsonObject answer = QJsonDocument::fromJson(
            curl({QStringLiteral("-b"), cookies(), QStringLiteral("-X"), QStringLiteral("PUT"), QStringLiteral("-H"),
                  QStringLiteral("Content-Type: application/json"), QStringLiteral("-H"),
                  QStringLiteral("Origin: ") + m_origin, QStringLiteral("-H"), QStringLiteral("X-CSRF-Token: ") + m_csrf,
                  QStringLiteral("--data-binary"), QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)),
                  m_origin + QStringLiteral("/api/note/%1").arg(note)})).object();
        if (copy)
            *copy = answer.value(QLatin1String("copy")).toString();
        return answer.value(QLatin1String("status")).toString();
    }

    static QByteArray curl(const QStringList &arguments)
    {
        return runCurl(QStringList{QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("10")} + arguments,
                       nullptr, 15);
    }

private:
    QTemporaryDir m_folder;
    QString m_origin;
    QString m_csrf;
};

QByteArray hashOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestPhoneDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setPhoneServiceFolder(QStringLiteral(TALVORW_SERVE_MODULE_DIR)); }

    void phoneSaveShowsOnTheOpenPage()
    {
        NotebookFixture f;
        f.write(QStringLiteral("5.txt"), "five\r\n");
        f.start();
        QCOMPARE(f.cell(1, 5)->noteText(), QStringLiteral("five"));
        Phone phone(f.notebook());
        QVERIFY(phone.paired());
        QCOMPARE(phone.save(5, QStringLiteral("from the phone"), hashOf(f.read(QStringLiteral("5.txt")))),
                 QStringLiteral("saved"));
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
        Phone phone(f.notebook());
        QVERIFY(phone.paired());
        QVERIFY(f.focus(1, 6));
        NotebookFixture::typeOver(f.cell(1, 6), QStringLiteral("desk"));
        QString copy;
        QCOMPARE(phone.save(6, QStringLiteral("phone"), hashOf(f.read(QStringLiteral("6.txt"))), &copy),
                 QStringLiteral("conflict"));
        QCOMPARE(f.read(QStringLiteral("6.txt")), QByteArray("six\r\n"));
        QCOMPARE(f.read(copy), QByteArray("phone\r\n"));
        QCOMPARE(f.cell(1, 6)->noteText(), QStringLiteral("desk"));
        QVERIFY(f.focus(1, 7));
        QCOMPARE(f.read(QStringLiteral("6.txt")), QByteArray("desk\r\n"));
        QCOMPARE(f.read(copy), QByteArray("phone\r\n"));
    }

    // An open phone page hears of a desktop save, and of a move after which it may stand
    // where other notes are.
    void desktopChangesReachAnOpenPhone()
    {
        NotebookFixture f;
        f.write(QStringLiteral("2.txt"), "two\r\n");
        f.start();
        Phone phone(f.notebook());
        QVERIFY(phone.paired());

        QProcess stream;
        stream.start(QStringLiteral("curl"), {QStringLiteral("-sN"), QStringLiteral("-b"), phone.cookies(),
                                              phone.origin() + QStringLiteral("/api/events")});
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
    }
};

QTEST_MAIN(TestPhoneDesktop)
#include "test_phonedesktop.moc"
