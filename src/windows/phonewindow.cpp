/*
 * Builds the window that switches serving on and off, shows a pairing address with its QR code,
 * and lists the paired devices. The constructor makes the groups of widgets, connects them and
 * draws the first state; open() then loads the remembered options into the fields for each
 * showing. The switch sends the fields' values to the serving, and showServing draws what the
 * serving reports, so a refused start puts the switch back. The code timer ties the rest together:
 * while it runs, the shown code is still in its time.
 */
#include "phonewindow.h"

#include "ownaddresses.h"
#include "prompts.h"
#include "qrcodeimage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace talvorw {

namespace {

const QString kAllAddresses = QStringLiteral("0.0.0.0");
// The list offers the IPv4 wildcard by itself; this one can only get there as a remembered
// address. Both bring up the warning.
const QString kAllIPv6Addresses = QStringLiteral("::");
const QString kLoopback = QStringLiteral("127.0.0.1");

// Pixels a QR module takes on a screen of ordinary density: a pairing address makes a
// code of some 200 to 270 pixels, which a phone reads from an arm's length.
constexpr int kModulePixels = 5;
// Column 0 of each device row carries the device's id under this role, so a row is found again by
// id and not by its name.
constexpr int kDeviceIdRole = Qt::UserRole;

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// The 32 pairs of a SHA-256 fingerprint in two lines of 16, as long as the phone's line
// would be on a narrow screen. Plain HTTP on loopback has no certificate and no fingerprint.
QString fingerprintInTwoLines(const QString &fingerprint)
{
    // Text without a colon, the empty string included, comes back unchanged.
    const QStringList pairs = fingerprint.split(u':');
    if (pairs.size() < 2)
        return fingerprint;
    // Rounded up, so an odd count gives the first line one more: 32 pairs split into 16 and 16, 5
    // pairs into 3 and 2.
    const qsizetype firstLine = (pairs.size() + 1) / 2;
    return pairs.mid(0, firstLine).join(u':') + QStringLiteral(":\n") + pairs.mid(firstLine).join(u':');
}

// Works on a copy of the label's palette and changes one role in it, so the label's other colours
// stay.
void colourText(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // A QLabel guesses the format by default; error texts with angle brackets in them must appear
    // as written and not be taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

PhoneWindow::PhoneWindow(PhoneServing &serving, Prompts &prompts, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_serving(serving)
    , m_prompts(prompts)
{
    setObjectName(QStringLiteral("phoneWindow"));
    setWindowTitle(QStringLiteral("スマートフォンで開く"));
    setAccessibleDescription(QStringLiteral("このノートブックをスマートフォンのブラウザで読み書きできるようにします"));

    m_switch = new QCheckBox(QStringLiteral("このノートブックをスマートフォンに公開する(&P)"), this);
    m_switch->setObjectName(QStringLiteral("phoneServeSwitch"));
    m_error = wrappedLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("phoneError"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    colourText(m_error, QColor(176, 0, 32));
    m_error->hide();

    auto *close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);

    auto *left = new QVBoxLayout;
    left->addWidget(makeChoices());
    left->addWidget(makeDevices(), 1);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addWidget(makePairing());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_switch);
    layout->addWidget(m_error);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(880, 600);

    m_codeLifetime.setSingleShot(true);
    m_codeLifetime.setInterval(std::chrono::minutes(kPairingCodeMinutes));
    m_codeLifetime.setObjectName(QStringLiteral("pairingCodeLifetime"));
    // The connections from here on use widgets that makeChoices, makeDevices and makePairing
    // create, so those calls have to come first.
    connect(&m_codeLifetime, &QTimer::timeout, this, &PhoneWindow::expirePairingCode);
    // clicked comes only from the user, unlike toggled: showServing can set the check mark to the
    // real state without starting or stopping the serving again.
    connect(m_switch, &QCheckBox::clicked, this, &PhoneWindow::switchServing);
    connect(m_address, &QComboBox::currentIndexChanged, this, &PhoneWindow::showWarning);
    // Works while an older code is still shown too: the new address replaces it and the timer
    // begins again.
    connect(m_newCode, &QPushButton::clicked, this, [this] { showPairingAddress(m_serving.pairingAddress()); });
    connect(m_devices, &QTreeWidget::currentItemChanged, this,
            [this] { m_disconnect->setEnabled(m_devices->currentItem() != nullptr); });
    connect(m_disconnect, &QPushButton::clicked, this, &PhoneWindow::disconnectSelected);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // A plain QWidget does not close on Escape as a QDialog does, so the key is bound here.
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);

    showServing();
}

QWidget *PhoneWindow::makeChoices()
{
    auto *group = new QGroupBox(QStringLiteral("公開のしかた"), this);
    group->setObjectName(QStringLiteral("phoneChoices"));
    m_address = new QComboBox(group);
    m_address->setObjectName(QStringLiteral("phoneListenAddress"));
    m_address->setToolTip(QStringLiteral("スマートフォンがこの機械につなぐときのアドレスです"));
    m_port = new QSpinBox(group);
    m_port->setObjectName(QStringLiteral("phonePort"));
    // Below 1024 only the system's own services may listen.
    m_port->setRange(1024, 65535);
    // Only a starting value, the default of ServeOptions; open() puts the remembered port in its
    // place.
    m_port->setValue(ServeOptions().port);
    m_warning = wrappedLabel(
        QStringLiteral("同じネットワークの誰でもこの画面に接続を試みることができます。ペアリングした端末だけが読めます。"),
        group);
    m_warning->setObjectName(QStringLiteral("phoneWarning"));
    colourText(m_warning, QColor(138, 83, 0));

    m_ownCertificate = new QGroupBox(QStringLiteral("自分の証明書を使う(&U)"), group);
    m_ownCertificate->setObjectName(QStringLiteral("phoneOwnCertificate"));
    m_ownCertificate->setCheckable(true);
    // Unticked, the group disables the fields inside it but keeps their text; chosenOptions is
    // what leaves that text out.
    m_ownCertificate->setChecked(false);
    m_ownCertificate->setToolTip(
        QStringLiteral("使わないときは、このノートブックのために作った自己署名の証明書を使います"));
    auto *files = new QFormLayout(m_ownCertificate);
    m_certificatePath = addFileRow(files, QStringLiteral("証明書(&E):"), QStringLiteral("証明書のファイル"));
    m_certificatePath->setObjectName(QStringLiteral("phoneCertificatePath"));
    m_keyPath = addFileRow(files, QStringLiteral("秘密鍵(&K):"), QStringLiteral("秘密鍵のファイル"));
    m_keyPath->setObjectName(QStringLiteral("phoneKeyPath"));

    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("アドレス(&A):"), m_address);
    form->addRow(QStringLiteral("ポート(&O):"), m_port);
    form->addRow(m_warning);
    form->addRow(m_ownCertificate);
    return group;
}

// `form` must already be the layout of a widget, because that widget becomes the parent of the
// field, the button and the label. The field is returned so that the caller can keep and name it.
QLineEdit *PhoneWindow::addFileRow(QFormLayout *form, const QString &label, const QString &caption)
{
    auto *edit = new QLineEdit(form->parentWidget());
    edit->setAccessibleName(caption);
    auto *choose = new QPushButton(QStringLiteral("選ぶ…"), form->parentWidget());
    choose->setAccessibleName(QStringLiteral("%1を選ぶ").arg(caption));
    auto *labelWidget = new QLabel(label, form->parentWidget());
    // QFormLayout makes the buddy itself only when the field is a widget. Here it is a layout, so
    // without this line the label's shortcut key would lead nowhere.
    labelWidget->setBuddy(edit);
    auto *row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(choose);
    form->addRow(labelWidget, row);
    // `edit` and `caption` are captured by value because the lambda runs long after this call has
    // returned. The dialog starts in the folder of the path already entered, so /home/a/cert.pem
    // opens /home/a; cancelling leaves the field alone.
    connect(choose, &QPushButton::clicked, this, [this, edit, caption] {
        const std::optional<SaveFileChoice> chosen = m_prompts.chooseOpenFile(
            this, caption, QFileInfo(edit->text()).path(),
            {QStringLiteral("PEM ファイル (*.pem *.crt *.cer *.key)"), QStringLiteral("すべてのファイル (*)")});
        if (chosen)
            edit->setText(chosen->path);
    });
    return edit;
}

// Leaves the details visible, because the minimum width taken at the end has to count them and a
// layout gives hidden widgets no room. Hiding them is left to showServing, which must not run
// before this.
QWidget *PhoneWindow::makePairing()
{
    auto *group = new QGroupBox(QStringLiteral("スマートフォンでつなぐ"), this);
    m_qrCode = new QLabel(group);
    m_qrCode->setObjectName(QStringLiteral("phoneQrCode"));
    m_qrCode->setAlignment(Qt::AlignCenter);
    m_qrCode->setWordWrap(true);
    // Room for the codes of the longer addresses, so the window does not jump.
    m_qrCode->setMinimumSize(270, 270);
    m_qrCode->setAccessibleName(QStringLiteral("ペアリングのQRコード"));

    // What only serving has: hidden while the switch is off.
    m_pairingDetails = new QWidget(group);
    m_phoneAddress = new QLineEdit(m_pairingDetails);
    m_phoneAddress->setObjectName(QStringLiteral("phoneAddress"));
    m_phoneAddress->setReadOnly(true);
    m_phoneAddress->setAccessibleName(QStringLiteral("スマートフォンで開くアドレス"));
    m_codeNote = wrappedLabel(QString(), m_pairingDetails);
    m_codeNote->setObjectName(QStringLiteral("phoneCodeNote"));
    m_newCode = new QPushButton(QStringLiteral("新しいペアリングコード(&N)"), m_pairingDetails);
    m_newCode->setObjectName(QStringLiteral("phoneNewCode"));
    m_fingerprint = new QLabel(m_pairingDetails);
    m_fingerprint->setObjectName(QStringLiteral("phoneFingerprint"));
    m_fingerprint->setTextFormat(Qt::PlainText);
    m_fingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The longest line is 16 pairs, each with its colon, so 48 characters of the fixed font.
    // Without this minimum the width would follow the text, which is empty while nothing is
    // served.
    m_fingerprint->setMinimumWidth(m_fingerprint->fontMetrics().horizontalAdvance(QStringLiteral("00:").repeated(16)));
    m_fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_fingerprint->setAccessibleName(QStringLiteral("証明書の指紋"));
    auto *fingerprintLabel = new QLabel(QStringLiteral("証明書の指紋(SHA-256):"), m_pairingDetails);
    fingerprintLabel->setBuddy(m_fingerprint);

    auto *details = new QVBoxLayout(m_pairingDetails);
    details->setContentsMargins(0, 0, 0, 0);
    details->addWidget(m_phoneAddress);
    details->addWidget(m_codeNote);
    details->addWidget(m_newCode, 0, Qt::AlignLeft);
    details->addSpacing(8);
    details->addWidget(fingerprintLabel);
    details->addWidget(m_fingerprint);
    details->addWidget(
        wrappedLabel(QStringLiteral("スマートフォンに表示される指紋と同じか確かめてください。"), m_pairingDetails));
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(m_qrCode, 0, Qt::AlignHCenter);
    layout->addWidget(m_pairingDetails);
    layout->addStretch();
    // As wide with the details hidden as with them shown, so that switching does not move the columns.
    group->setMinimumWidth(group->sizeHint().width());
    return group;
}

QWidget *PhoneWindow::makeDevices()
{
    auto *group = new QGroupBox(QStringLiteral("ペアリングした端末"), this);
    m_devices = new QTreeWidget(group);
    m_devices->setObjectName(QStringLiteral("phoneDevices"));
    m_devices->setRootIsDecorated(false);
    m_devices->setHeaderLabels(
        {QStringLiteral("名前"), QStringLiteral("ペアリングした時刻"), QStringLiteral("最後の接続")});
    m_devices->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The last section of a tree's header stretches by default; turned off, the spare width goes
    // to the name column alone.
    m_devices->header()->setStretchLastSection(false);
    m_devices->setAccessibleName(group->title());
    m_disconnect = new QPushButton(QStringLiteral("接続を解除(&D)"), group);
    m_disconnect->setObjectName(QStringLiteral("phoneDisconnect"));
    m_disconnect->setToolTip(QStringLiteral("選んだ端末は、もう一度ペアリングするまでこのノートブックを開けません"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_disconnect);
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(m_devices, 1);
    layout->addLayout(buttons);
    return group;
}

void PhoneWindow::open()
{
    // Read before the fields are filled: they all take their values from this copy, and
    // chosenOptions later builds on it.
    m_remembered = m_serving.options();
    fillAddresses(m_remembered.listenAddress);
    m_port->setValue(m_remembered.port);
    m_certificatePath->setText(m_remembered.certificatePath);
    m_keyPath->setText(m_remembered.keyPath);
    // One remembered path is enough to tick the group, so a path in use is not hidden behind an
    // unticked box.
    m_ownCertificate->setChecked(!m_remembered.certificatePath.isEmpty() || !m_remembered.keyPath.isEmpty());
    showError({});
    showServing();
    refreshDevices();
    // showServing has just stopped the timer if nothing is served, so a running timer means the
    // code on screen still counts. Opened at 12:00 and again at 12:04, the window keeps its code
    // and the six minutes left; at 12:11 the timer has run out and a new address is asked for.
    if (m_serving.isServing() && !m_codeLifetime.isActive())
        showPairingAddress(m_serving.pairingAddress());
    show();
    // show() alone does nothing for a window that is already open, perhaps behind others; these
    // two calls bring it forward.
    raise();
    activateWindow();
}

void PhoneWindow::fillAddresses(const QString &chosen)
{
    // Emptying and refilling the list also sends currentIndexChanged, so showWarning may run on
    // the way with a passing choice.
    m_address->clear();
    m_address->addItem(QStringLiteral("この機械のすべてのアドレス"), kAllAddresses);
    m_address->addItem(QStringLiteral("この機械だけ (127.0.0.1)"), kLoopback);
    for (const OwnAddress &own : ownIPv4Addresses())
        m_address->addItem(QStringLiteral("%1 (%2)").arg(own.address, own.interfaceName), own.address);
    // A remembered address the machine no longer has stays offered: starting on it says why it fails.
    if (m_address->findData(chosen) < 0)
        m_address->addItem(chosen, chosen);
    // Searched by item data, since the visible text also holds the interface name. The step above
    // makes sure that a match exists.
    m_address->setCurrentIndex(m_address->findData(chosen));
    // Choosing the index that is already current sends no signal, so the warning is matched to the
    // choice directly.
    showWarning();
}

ServeOptions PhoneWindow::chosenOptions() const
{
    // Starting from the remembered options carries over whatever the window has no field for.
    ServeOptions options = m_remembered;
    options.listenAddress = m_address->currentData().toString();
    options.port = m_port->value();
    const bool own = m_ownCertificate->isChecked();
    // Unticked, both paths become empty even if the fields hold text, which open() later reads as
    // no certificate of one's own. Blanks around a pasted path are cut off.
    options.certificatePath = own ? m_certificatePath->text().trimmed() : QString();
    options.keyPath = own ? m_keyPath->text().trimmed() : QString();
    return options;
}

// Called after the click has already changed the check mark, so each way out goes through
// showServing, which sets the mark to what really happened.
void PhoneWindow::switchServing(bool on)
{
    if (!on) {
        m_serving.switchOff();
        showError({});
        showServing();
        return;
    }
    const ServeOptions options = chosenOptions();
    QString why;
    // Tested before switchOn, so a certificate without its key, or a key without its certificate,
    // ends in a message and the serving is not asked at all.
    if (m_ownCertificate->isChecked() && (options.certificatePath.isEmpty() || options.keyPath.isEmpty()))
        why = QStringLiteral("自分の証明書を使うには、証明書と秘密鍵のファイルを両方選んでください。");
    else if (const QString refused = m_serving.switchOn(options); !refused.isEmpty())
        why = QStringLiteral("公開を始められませんでした: %1").arg(refused);
    else
        m_remembered = options;
    showError(why);
    showServing();
    // Has to follow showServing, which makes the pairing details visible; without a successful
    // start there is no address to ask for.
    if (why.isEmpty())
        showPairingAddress(m_serving.pairingAddress());
}

void PhoneWindow::showServing()
{
    // Asked of the serving and not read from the check box, which may show a start that was
    // refused.
    const bool serving = m_serving.isServing();
    m_switch->setChecked(serving);
    // Where and how it listens is settled while serving.
    for (QWidget *choice : {static_cast<QWidget *>(m_address), static_cast<QWidget *>(m_port),
                            static_cast<QWidget *>(m_ownCertificate)})
        choice->setEnabled(!serving);
    m_pairingDetails->setVisible(serving);
    m_fingerprint->setText(serving ? fingerprintInTwoLines(m_serving.fingerprint()) : QString());
    if (serving)
        return;
    // Left running, the timer would later replace the hint below with the message that a code has
    // expired, and open() would take the old code for a valid one.
    m_codeLifetime.stop();
    m_qrCode->clear();
    m_qrCode->setText(QStringLiteral("公開すると、ここにスマートフォンで読み取るコードが出ます。"));
    m_qrCode->setAccessibleDescription(QString());
    m_phoneAddress->clear();
    m_codeNote->clear();
}

// Shows `address` as a fresh code and gives it the full time, whatever was on screen before. It
// expects that serving is on.
void PhoneWindow::showPairingAddress(const QString &address)
{
    const qreal ratio = devicePixelRatioF();
    // Modules are sized in device pixels and rounded to a whole number, so all are equally wide
    // and sharp. At ratio 2 a module takes 10 pixels, at 1.5 it takes 8 (7.5 rounded up); setting
    // the ratio on the pixmap brings it back to about 5 on screen.
    QPixmap code = QPixmap::fromImage(qrCodeImage(address.toUtf8(), qRound(kModulePixels * ratio)));
    code.setDevicePixelRatio(ratio);
    m_qrCode->setPixmap(code);
    m_qrCode->setAccessibleDescription(
        QStringLiteral("スマートフォンのカメラで読み取ると、次のアドレスが開きます: %1").arg(address));
    m_phoneAddress->setText(address);
    // Setting the text leaves the cursor at the end; moved to the start, a long address shows its
    // beginning.
    m_phoneAddress->setCursorPosition(0);
    // Undoes the hiding done by expirePairingCode.
    m_phoneAddress->show();
    m_codeNote->setText(QStringLiteral("このコードは%1分間、1回だけ使えます。").arg(kPairingCodeMinutes));
    // Starting a running timer restarts it, so a new code does not inherit the rest of the old
    // one's time.
    m_codeLifetime.start();
}

// Changes only what is shown: serving goes on, and the fingerprint and the button for a new code
// stay. The address goes along with the image, since it carries the same code.
void PhoneWindow::expirePairingCode()
{
    m_qrCode->clear();
    m_qrCode->setText(QStringLiteral("コードの期限が切れました。"));
    m_qrCode->setAccessibleDescription(QString());
    m_phoneAddress->clear();
    m_phoneAddress->hide();
    m_codeNote->setText(QStringLiteral("新しいコードは「新しいペアリングコード」で作れます。"));
}

void PhoneWindow::showWarning()
{
    // With nothing selected, as in an emptied list, this is an empty string and the warning is
    // hidden.
    const QString address = m_address->currentData().toString();
    m_warning->setVisible(address == kAllAddresses || address == kAllIPv6Addresses);
}

// An empty `error` clears the message and hides its label, which is how callers take back an
// earlier one.
void PhoneWindow::showError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    // Said with the switch, which keeps the focus after a click.
    m_switch->setAccessibleDescription(error);
}

void PhoneWindow::refreshDevices()
{
    const QTreeWidgetItem *selected = m_devices->currentItem();
    // The id is copied now because clear() below deletes the items, and `selected` with them.
    const QString selectedId = selected ? selected->data(0, kDeviceIdRole).toString() : QString();
    // Keeps currentItemChanged quiet while the rows are rebuilt; the button it would update is
    // therefore set by hand at the end.
    const QSignalBlocker quiet(m_devices);
    m_devices->clear();
    for (const PairedDevice &device : m_serving.devices()) {
        auto *item = new QTreeWidgetItem(
            m_devices, {device.name, device.pairedAt.toLocalTime().toString(kTimeFormat),
                        device.lastSeen.isValid() ? device.lastSeen.toLocalTime().toString(kTimeFormat)
                                                  : QStringLiteral("—")});
        item->setData(0, kDeviceIdRole, device.id);
        // Picks the same device again even if its row has moved. If it is gone, no row is picked
        // and the button ends up disabled.
        if (device.id == selectedId)
            m_devices->setCurrentItem(item);
    }
    for (int column : {1, 2})
        m_devices->resizeColumnToContents(column);
    m_disconnect->setEnabled(m_devices->currentItem() != nullptr);
}

void PhoneWindow::disconnectSelected()
{
    const QTreeWidgetItem *item = m_devices->currentItem();
    if (!item)
        return;
    const std::optional<FileError> error = m_serving.removeDevice(item->data(0, kDeviceIdRole).toString());
    // Success passes an empty text, which also clears a message left by an earlier failure.
    showError(error ? QStringLiteral("接続を解除できませんでした。\n%1").arg(error->describe()) : QString());
    // Done after a failure too, so the list shows the devices the serving still has.
    refreshDevices();
}

} // namespace talvorw
