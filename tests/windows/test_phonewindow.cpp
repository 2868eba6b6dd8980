#include <ownaddresses.h>
#include <phonewindow.h>
#include <prompts.h>
#include <qrcodeimage.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>

using namespace talvorw;

namespace {

// 32 pairs without a line break. The tests strip line breaks from the window's label before
// comparing, so the label may wrap wherever it likes.
const QString kFingerprint = QStringLiteral(
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:10:32:54:76:98:BA:DC:FE:10:32:54:76:98:BA:DC:FE");

// The notebook's serving as far as the window can tell: it serves unless told a refusal,
// hands out numbered codes, and keeps what it was asked.
class FakeServing : public PhoneServing {
public:
    // Any text here makes `switchOn` fail with it; empty lets the start succeed.
    QString refusal;
    // While set, every removal fails with this error and `paired` stays as it is.
    std::optional<FileError> removalError;
    std::vector<PairedDevice> paired;
    // What `options()` hands the window. A successful `switchOn` overwrites it, a refused one does
    // not.
    ServeOptions remembered;
    bool serving = false;
    // One entry for each attempt, refused ones included, so a test can tell a start the serving
    // refused from one the window held back.
    std::vector<ServeOptions> switchedOn;
    int switchedOff = 0;
    QStringList removed;
    // Codes handed out so far. It goes up only in `pairingAddress`, so an unexpected value means
    // the window asked too often or not at all.
    int codes = 0;

    // An empty return means success. The attempt is noted before the refusal is looked at, and a
    // refusal leaves `serving` and `remembered` untouched.
    QString switchOn(const ServeOptions &options) override
    {
        switchedOn.push_back(options);
        if (!refusal.isEmpty())
            return refusal;
        serving = true;
        remembered = options;
        return {};
    }
    void switchOff() override
    {
        ++switchedOff;
        serving = false;
    }
    bool isServing() const override { return serving; }
    // Each call makes a new code, as asking again has to be visible to the tests: with port 8466
    // the first call ends in ":8466/pair#code1", the second in "#code2". The port is that of the
    // last successful start, or the one a test put in `remembered`.
    QString pairingAddress() override
    {
        return QStringLiteral("https://192.0.2.2:%1/pair#code%2").arg(remembered.port).arg(++codes);
    }
    QString fingerprint() const override { return kFingerprint; }
    std::vector<PairedDevice> devices() const override { return paired; }
    // The id is noted even when the removal fails. No error returned means the phone is gone from
    // `paired`, which is what `devices()` answers with from then on.
    std::optional<FileError> removeDevice(const QString &id) override
    {
        removed << id;
        if (!removalError)
            paired.erase(std::remove_if(paired.begin(), paired.end(),
                                        [&id](const PairedDevice &device) { return device.id == id; }),
                         paired.end());
        return removalError;
    }
    ServeOptions options() const override { return remembered; }
};

// The file choosers answer with the paths queued here, in turn.
class QueuedPrompts : public Prompts {
public:
    // Used up from the front, so the order here must be the order in which the choosers are
    // opened.
    QStringList answers;
    std::optional<SaveFileChoice> chooseOpenFile(QWidget *, const QString &, const QString &,
                                                 const QStringList &) override
    {
        // With nothing queued the answer is no choice at all; `takeFirst` must not be called on an
        // empty list.
        if (answers.isEmpty())
            return std::nullopt;
        return SaveFileChoice{answers.takeFirst(), 0};
    }
};

// Without `lastSeen` the time is a null QDateTime, which stands for a phone that has not visited
// since it was paired.
PairedDevice device(const QString &id, const QString &name, const QDateTime &pairedAt,
                    const QDateTime &lastSeen = {})
{
    return {id, name, pairedAt, lastSeen};
}

// The order of the members matters: `window` is given references to the two above it, so it has to
// be built after them and destroyed before them.
struct WindowFixture {
    FakeServing serving;
    QueuedPrompts prompts;
    PhoneWindow window{serving, prompts};

    void chooseAddress(const QString &address)
    {
        // `findData` gives -1 for an address that is not offered. The check then marks the test as
        // failed, but returns from this helper, not from the test that called it.
        const int index = window.addressChoice()->findData(address);
        QVERIFY(index >= 0);
        window.addressChoice()->setCurrentIndex(index);
    }
    // A real click near the top left corner instead of the widget's centre, which is where QTest
    // clicks by default. It toggles: the same call switches on or off, depending on the state
    // before it.
    void clickSwitch() { QTest::mouseClick(window.serveSwitch(), Qt::LeftButton, {}, QPoint(8, 8)); }
    // The "選ぶ…" button beside `edit`.
    QPushButton *chooser(QLineEdit *edit)
    {
        // The buttons are told apart by their accessible names, built from the field's own name
        // plus "を選ぶ". Changing either name in the window without the other makes this return
        // nullptr.
        for (QPushButton *button : window.findChildren<QPushButton *>()) {
            if (button->accessibleName() == edit->accessibleName() + QStringLiteral("を選ぶ"))
                return button;
        }
        return nullptr;
    }
    QStringList deviceIds() const
    {
        QStringList ids;
        // The ids come from the user data of column 0, in the order of the rows, so comparing the
        // result checks the order as well.
        for (int row = 0; row < window.deviceList()->topLevelItemCount(); ++row)
            ids << window.deviceList()->topLevelItem(row)->data(0, Qt::UserRole).toString();
        return ids;
    }
    // Asks whether the widget would be seen if the window were, so the answer does not depend on
    // the window being on a screen. A hidden parent in between counts as hidden.
    bool shows(QWidget *widget) const { return widget->isVisibleTo(&window); }
    bool showsCode() const { return !window.qrCode()->pixmap().isNull(); }
};

} // namespace

class TestPhoneWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void switchingOnServesTheChosenOptions_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        // An empty certificate leaves the box for an own one unticked, and both paths are then
        // expected to be empty in the options.
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("key");
        QTest::addRow("all addresses, the notebook's certificate") << QStringLiteral("0.0.0.0") << 8466 << QString() << QString();
        QTest::addRow("this machine only, another port") << QStringLiteral("127.0.0.1") << 9443 << QString() << QString();
        QTest::addRow("own certificate") << QStringLiteral("0.0.0.0") << 8466 << QStringLiteral("/etc/talvorw/phone.crt")
                                         << QStringLiteral("/etc/talvorw/phone.key");
    }
    // The switch serves what the fields say, then shows the pairing address as text and
    // as its QR code, the code's terms and the certificate's fingerprint; the choices
    // are settled while it serves.
    void switchingOnServesTheChosenOptions()
    {
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, certificate);
        QFETCH(QString, key);
        WindowFixture f;
        f.window.open();
        f.chooseAddress(address);
        f.window.portChoice()->setValue(port);
        if (!certificate.isEmpty()) {
            f.window.ownCertificate()->setChecked(true);
            // Certificate first, then key, matching the two clicks below: each click takes the
            // next path off the queue. Queued the other way round, the paths would end up in each
            // other's fields.
            f.prompts.answers = {certificate, key};
            f.chooser(f.window.certificatePath())->click();
            f.chooser(f.window.keyPath())->click();
        }
        f.clickSwitch();

        // This also guards `front()` below, since a failed comparison ends the test before it is
        // reached.
        QCOMPARE(f.serving.switchedOn.size(), size_t(1));
        ServeOptions expected;
        expected.listenAddress = address;
        expected.port = port;
        expected.certificatePath = certificate;
        expected.keyPath = key;
        QVERIFY(f.serving.switchedOn.front() == expected);
        QVERIFY(f.window.serveSwitch()->isChecked());
        // "#code1" holds only if the window asked for a single code while starting; a second
        // request would show "#code2".
        const QString pairing = QStringLiteral("https://192.0.2.2:%1/pair#code1").arg(port);
        QCOMPARE(f.window.phoneAddress()->text(), pairing);
        // Two QImages of different formats compare as unequal, and a pixmap need not keep the
        // format it was made from, hence the conversion before the comparison.
        QCOMPARE(f.window.qrCode()->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8),
                 qrCodeImage(pairing.toUtf8(), 5));
        QVERIFY(f.window.qrCode()->accessibleDescription().contains(pairing));
        QCOMPARE(f.window.codeNote()->text(), QStringLiteral("このコードは10分間、1回だけ使えます。"));
        QCOMPARE(f.window.fingerprint()->text().remove(u'\n'), kFingerprint);
        QVERIFY(f.window.fingerprint()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(f.shows(f.window.newCodeButton()));
        QVERIFY(!f.shows(f.window.error()));
        // The three widgets are of different classes, and the list in a range-for needs one common
        // type, hence the casts.
        for (QWidget *choice : {static_cast<QWidget *>(f.window.addressChoice()),
                                static_cast<QWidget *>(f.window.portChoice()),
                                static_cast<QWidget *>(f.window.ownCertificate())})
            QVERIFY(!choice->isEnabled());
    }

    // A refusal is shown with its reason and the switch is off again; the next start that
    // works takes the line away.
    void refusalIsShownAndTheSwitchGoesBackOff()
    {
        WindowFixture f;
        f.window.open();
        f.serving.refusal = QStringLiteral("bind 0.0.0.0:8466: Address already in use (98)");
        f.clickSwitch();

        // The request did reach the serving, so the reason shown has to be the one it returned.
        QCOMPARE(f.serving.switchedOn.size(), size_t(1));
        QVERIFY(!f.window.serveSwitch()->isChecked());
        QVERIFY(f.shows(f.window.error()));
        QVERIFY(f.window.error()->text().contains(f.serving.refusal));
        // The reason is on the switch itself too, where a screen reader meets it.
        QVERIFY(f.window.serveSwitch()->accessibleDescription().contains(f.serving.refusal));
        QVERIFY(!f.showsCode());
        QVERIFY(f.window.phoneAddress()->text().isEmpty());
        QVERIFY(f.window.fingerprint()->text().isEmpty());
        QVERIFY(!f.shows(f.window.newCodeButton()));
        QVERIFY(f.window.addressChoice()->isEnabled());

        f.serving.refusal.clear();
        // This click starts again only because the refusal put the switch back to off; had it
        // stayed on, the click would switch off instead.
        f.clickSwitch();
        QVERIFY(f.window.serveSwitch()->isChecked());
        QVERIFY(!f.shows(f.window.error()));
        QVERIFY(f.showsCode());
    }

    void ownCertificateNeedsBothFiles_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("key");
        QTest::addRow("no key") << QStringLiteral("/etc/talvorw/phone.crt") << QString();
        QTest::addRow("no certificate") << QString() << QStringLiteral("/etc/talvorw/phone.key");
        // Two blanks are not an empty string, so a bare `isEmpty()` on the field would let this
        // row through.
        QTest::addRow("blanks only") << QStringLiteral("  ") << QStringLiteral("/etc/talvorw/phone.key");
    }
    // Half a choice of certificate is not taken for the notebook's own: nothing starts.
    void ownCertificateNeedsBothFiles()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, key);
        WindowFixture f;
        f.window.open();
        f.window.ownCertificate()->setChecked(true);
        // The text is set directly, not through the choosers, so that a field can be left empty or
        // hold just blanks.
        f.window.certificatePath()->setText(certificate);
        f.window.keyPath()->setText(key);
        f.clickSwitch();
        // The serving was not even asked, so the error shown below is the window's own and not a
        // refusal.
        QVERIFY(f.serving.switchedOn.empty());
        QVERIFY(!f.window.serveSwitch()->isChecked());
        QVERIFY(f.shows(f.window.error()));
    }

    // Switching off stops the serving and takes the code and the fingerprint away.
    void switchingOffClearsThePairing()
    {
        WindowFixture f;
        f.window.open();
        f.clickSwitch();
        // Makes sure there is a code to lose; without it the checks after the second click would
        // also pass for a window that had shown none.
        QVERIFY(f.showsCode());
        f.clickSwitch();
        QCOMPARE(f.serving.switchedOff, 1);
        QVERIFY(!f.window.serveSwitch()->isChecked());
        QVERIFY(!f.showsCode());
        QVERIFY(f.window.phoneAddress()->text().isEmpty());
        QVERIFY(f.window.codeNote()->text().isEmpty());
        QVERIFY(f.window.fingerprint()->text().isEmpty());
        QVERIFY(!f.shows(f.window.newCodeButton()));
        QVERIFY(f.window.portChoice()->isEnabled());
    }

    // A new code replaces the shown one; when a code's ten minutes are up it leaves the
    // screen, and the button makes another.
    void pairingCodesAreFreshAndExpire()
    {
        WindowFixture f;
        f.window.open();
        f.clickSwitch();
        const QImage first = f.window.qrCode()->pixmap().toImage();
        f.window.newCodeButton()->click();
        // One code from switching on and one from the button.
        QCOMPARE(f.serving.codes, 2);
        QVERIFY(f.window.phoneAddress()->text().endsWith(QStringLiteral("#code2")));
        QVERIFY(f.window.qrCode()->pixmap().toImage() != first);

        // The timer is found by its object name, so renaming it in the window breaks this test.
        auto *lifetime = f.window.findChild<QTimer *>(QStringLiteral("pairingCodeLifetime"));
        QVERIFY(lifetime && lifetime->isActive());
        // The real lifetime has to be checked before the next line replaces the interval.
        QCOMPARE(lifetime->intervalAsDuration(), std::chrono::minutes(PhoneWindow::kPairingCodeMinutes));
        // Restarted with no delay, the timer fires on the next turn of the event loop, which
        // QTRY_VERIFY runs while it waits. This takes the place of waiting out the full lifetime.
        lifetime->start(0);
        QTRY_VERIFY(!f.showsCode());
        QVERIFY(f.window.phoneAddress()->text().isEmpty());
        QVERIFY(!f.shows(f.window.phoneAddress()));
        QVERIFY(f.window.codeNote()->text().contains(QStringLiteral("新しいペアリングコード")));
        QVERIFY(f.shows(f.window.newCodeButton()));

        f.window.newCodeButton()->click();
        QVERIFY(f.showsCode());
        QVERIFY(f.shows(f.window.phoneAddress()));
        // The count goes from 2 to 3, so the expiry itself did not ask for a code; only the click
        // did.
        QVERIFY(f.window.phoneAddress()->text().endsWith(QStringLiteral("#code3")));
    }

    // Opened again, the window shows the remembered choice; while it serves, a code is
    // ready, and a code still in its time is kept rather than replaced.
    void openShowsTheRememberedChoiceAndServing()
    {
        WindowFixture f;
        f.serving.remembered.listenAddress = QStringLiteral("127.0.0.1");
        f.serving.remembered.port = 9443;
        f.serving.remembered.certificatePath = QStringLiteral("/etc/talvorw/phone.crt");
        f.serving.remembered.keyPath = QStringLiteral("/etc/talvorw/phone.key");
        // Set directly, as if the serving had been started before the window opened: `codes` is
        // still 0, so the 1 checked below comes from `open()` alone.
        f.serving.serving = true;
        f.window.open();
        QCOMPARE(f.window.addressChoice()->currentData().toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(f.window.portChoice()->value(), 9443);
        QVERIFY(f.window.ownCertificate()->isChecked());
        QCOMPARE(f.window.certificatePath()->text(), f.serving.remembered.certificatePath);
        QCOMPARE(f.window.keyPath()->text(), f.serving.remembered.keyPath);
        QVERIFY(f.window.serveSwitch()->isChecked());
        QCOMPARE(f.serving.codes, 1);
        QVERIFY(f.showsCode());
        QCOMPARE(f.window.fingerprint()->text().remove(u'\n'), kFingerprint);

        f.window.close();
        f.window.open();
        // Still 1 after closing and opening: a second code here would have made the one already
        // shown to a phone useless.
        QCOMPARE(f.serving.codes, 1);
        QVERIFY(f.window.chosenOptions() == f.serving.remembered);
    }

    // The address list: every address of this machine, then this machine only, then
    // each address the system (`ip`) lists for an interface that is up, loopback aside.
    void addressesAreTheMachinesOwn()
    {
        QProcess ip;
        // "-o" puts each address on a line of its own, which the splitting below relies on; "-4"
        // and "up" limit the list to IPv4 and to interfaces that are up.
        ip.start(QStringLiteral("ip"), {QStringLiteral("-o"), QStringLiteral("-4"), QStringLiteral("addr"),
                                        QStringLiteral("show"), QStringLiteral("up")});
        // Also true when the command cannot be started, so a machine without it skips the test and
        // does not fail it.
        if (!ip.waitForFinished(10000) || ip.exitCode() != 0)
            QSKIP("the ip command is not here");
        QStringList listed;
        for (const QString &line : QString::fromLocal8Bit(ip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.simplified().split(u' ');
            const QString address = fields.value(3).section(u'/', 0, 0);
            // Loopback is left out because the window offers it as its fixed second entry; kept,
            // it would be expected twice.
            if (!address.startsWith(QStringLiteral("127.")))
                listed << address;
        }
        WindowFixture f;
        f.window.open();
        QStringList offered;
        for (int index = 0; index < f.window.addressChoice()->count(); ++index)
            offered << f.window.addressChoice()->itemData(index).toString();
        // The order is compared too: the two fixed entries first, then the addresses in the order
        // `ip` prints them.
        QCOMPARE(offered, QStringList({QStringLiteral("0.0.0.0"), QStringLiteral("127.0.0.1")}) + listed);
        QCOMPARE(f.window.addressChoice()->itemText(0), QStringLiteral("この機械のすべてのアドレス"));
        QCOMPARE(f.window.addressChoice()->itemText(1), QStringLiteral("この機械だけ (127.0.0.1)"));
        for (const OwnAddress &own : ownIPv4Addresses())
            QVERIFY(f.window.addressChoice()->findText(own.address + QStringLiteral(" (") + own.interfaceName
                                                       + QStringLiteral(")")) >= 0);
    }

    void warningOnlyForAllAddresses_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("warned");
        QTest::addRow("all IPv4 addresses") << QStringLiteral("0.0.0.0") << true;
        QTest::addRow("all IPv6 addresses") << QStringLiteral("::") << true;
        QTest::addRow("this machine only") << QStringLiteral("127.0.0.1") << false;
        // An address the machine had once: still offered, so that starting says why it fails.
        QTest::addRow("an address gone") << QStringLiteral("198.51.100.7") << false;
    }
    // The warning about the whole network is there exactly while all addresses are
    // chosen, at opening and as the choice changes.
    void warningOnlyForAllAddresses()
    {
        QFETCH(QString, remembered);
        QFETCH(bool, warned);
        WindowFixture f;
        f.serving.remembered.listenAddress = remembered;
        f.window.open();
        // Holds for "::" and for the address that is gone as well, so the window has to offer a
        // remembered address that is not among the machine's own.
        QCOMPARE(f.window.addressChoice()->currentData().toString(), remembered);
        QCOMPARE(f.shows(f.window.warning()), warned);
        // Goes through every entry in the same window, so the warning has to come and go with the
        // choice and not just be right at opening.
        for (int index = 0; index < f.window.addressChoice()->count(); ++index) {
            f.window.addressChoice()->setCurrentIndex(index);
            const QString address = f.window.addressChoice()->currentData().toString();
            QCOMPARE(f.shows(f.window.warning()), address == QStringLiteral("0.0.0.0") || address == QStringLiteral("::"));
        }
    }

    // Each paired phone with its name, pairing time and last visit ("—" before the first);
    // a refresh brings a newly paired one and keeps the row the user chose.
    void devicesAreListedAndRefreshed()
    {
        WindowFixture f;
        // The seconds are there to be dropped: 09:26:53 is listed as 09:26, and the visit 3600
        // seconds later as 10:26.
        const QDateTime paired = QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53));
        f.serving.paired = {device(QStringLiteral("a1"), QStringLiteral("iPhone Safari"), paired, paired.addSecs(3600)),
                            device(QStringLiteral("b2"), QStringLiteral("Android Chrome"), paired.addDays(1))};
        f.window.open();
        QCOMPARE(f.deviceIds(), QStringList({QStringLiteral("a1"), QStringLiteral("b2")}));
        const QTreeWidgetItem *first = f.window.deviceList()->topLevelItem(0);
        QCOMPARE(first->text(0), QStringLiteral("iPhone Safari"));
        QCOMPARE(first->text(1), QStringLiteral("2025-03-14 09:26"));
        QCOMPARE(first->text(2), QStringLiteral("2025-03-14 10:26"));
        QCOMPARE(f.window.deviceList()->topLevelItem(1)->text(2), QStringLiteral("—"));
        // Nothing is selected after opening, so there is no phone the button could act on.
        QVERIFY(!f.window.disconnectButton()->isEnabled());

        f.window.deviceList()->setCurrentItem(f.window.deviceList()->topLevelItem(1));
        QVERIFY(f.window.disconnectButton()->isEnabled());
        // Added behind the window's back; the row appears through `refreshDevices()`.
        f.serving.paired.push_back(device(QStringLiteral("c3"), QStringLiteral("iPad"), paired.addDays(2)));
        f.window.refreshDevices();
        QCOMPARE(f.deviceIds(), QStringList({QStringLiteral("a1"), QStringLiteral("b2"), QStringLiteral("c3")}));
        // The selection is checked by id, not by row number, as it is the phone that must stay
        // chosen.
        QCOMPARE(f.window.deviceList()->currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("b2"));
    }

    void disconnectRemovesTheSelectedDevice_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addRow("removed") << true;
        QTest::addRow("the list could not be saved") << false;
    }
    // 接続を解除 asks the serving to forget the selected phone by its id and shows the
    // list as it then is; a failure to save the list is said, and the phone stays listed.
    void disconnectRemovesTheSelectedDevice()
    {
        QFETCH(bool, saved);
        WindowFixture f;
        const QDateTime paired = QDateTime::currentDateTime();
        // Three phones with the middle one chosen, so that removing the first or the last by
        // mistake would show in the ids.
        f.serving.paired = {device(QStringLiteral("a1"), QStringLiteral("iPhone"), paired),
                            device(QStringLiteral("b2"), QStringLiteral("Android"), paired),
                            device(QStringLiteral("c3"), QStringLiteral("iPad"), paired)};
        // The error must be set before the click. It carries a path so that the message can be
        // checked for naming the file.
        if (!saved)
            f.serving.removalError = FileError::fromCode(FileError::Operation::Write, 0,
                                                         QStringLiteral("/config/talvorw/phones/n.json"), ENOSPC);
        f.window.open();
        f.window.deviceList()->setCurrentItem(f.window.deviceList()->topLevelItem(1));
        f.window.disconnectButton()->click();

        // The request is the same in both rows; they differ in the answer and in what the window
        // makes of it.
        QCOMPARE(f.serving.removed, QStringList({QStringLiteral("b2")}));
        QCOMPARE(f.deviceIds(), saved ? QStringList({QStringLiteral("a1"), QStringLiteral("c3")})
                                      : QStringList({QStringLiteral("a1"), QStringLiteral("b2"), QStringLiteral("c3")}));
        QCOMPARE(f.shows(f.window.error()), !saved);
        if (!saved)
            QVERIFY(f.window.error()->text().contains(QStringLiteral("/config/talvorw/phones/n.json")));
        // After a removal the button is off, so another click cannot take a neighbouring phone;
        // after a failure it stays on, and the user can try again.
        QCOMPARE(f.window.disconnectButton()->isEnabled(), !saved);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the code moc
// generates for it is included here, after the class.
QTEST_MAIN(TestPhoneWindow)
#include "test_phonewindow.moc"
