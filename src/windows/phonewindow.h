#pragma once

// スマートフォンで開く: the switch that serves the notebook to phones, where it listens
// (address, port, optionally the user's own certificate), the pairing address as text and
// as a QR code with the certificate's fingerprint to compare on the phone, and the paired
// phones, each of which can be disconnected. The window only shows and asks: the serving
// itself is the notebook's, reached through PhoneServing.

#include <phoneserving.h>

#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace talvorw {

class Prompts;

class PhoneWindow : public QWidget {
    Q_OBJECT
public:
    PhoneWindow(PhoneServing &serving, Prompts &prompts, QWidget *parent = nullptr);

    // Shows the window with the serving read anew: the switch, the remembered choice among
    // the machine's addresses of now, the devices; while serving, a pairing code (the shown
    // one while it is still in its time, else a new one).
    void open();

    // What the fields choose; the rest as remembered.
    ServeOptions chosenOptions() const;

    static constexpr int kPairingCodeMinutes = 10;

    QCheckBox *serveSwitch() const { return m_switch; }
    QComboBox *addressChoice() const { return m_address; }
    QSpinBox *portChoice() const { return m_port; }
    QGroupBox *ownCertificate() const { return m_ownCertificate; }
    QLineEdit *certificatePath() const { return m_certificatePath; }
    QLineEdit *keyPath() const { return m_keyPath; }
    QLabel *qrCode() const { return m_qrCode; }
    QLineEdit *phoneAddress() const { return m_phoneAddress; }
    QLabel *codeNote() const { return m_codeNote; }
    QPushButton *newCodeButton() const { return m_newCode; }
    QLabel *fingerprint() const { return m_fingerprint; }
    QLabel *warning() const { return m_warning; }
    QLabel *error() const { return m_error; }
    QTreeWidget *deviceList() const { return m_devices; }
    QPushButton *disconnectButton() const { return m_disconnect; }

public Q_SLOTS:
    // Reads the paired devices anew (a phone paired, or was seen).
    void refreshDevices();

private:
    QWidget *makeChoices();
    QWidget *makePairing();
    QWidget *makeDevices();
    // A path field with its chooser button, as a row of `form`.
    QLineEdit *addFileRow(QFormLayout *form, const QString &label, const QString &caption);
    void fillAddresses(const QString &chosen);
    void switchServing(bool on);
    void showServing();
    void showPairingAddress(const QString &address);
    void expirePairingCode();
    void showWarning();
    void showError(const QString &error);
    void disconnectSelected();

    PhoneServing &m_serving;
    Prompts &m_prompts;
    ServeOptions m_remembered;
    QTimer m_codeLifetime{this};
    QCheckBox *m_switch = nullptr;
    QLabel *m_error = nullptr;
    QComboBox *m_address = nullptr;
    QSpinBox *m_port = nullptr;
    QLabel *m_warning = nullptr;
    QGroupBox *m_ownCertificate = nullptr;
    QLineEdit *m_certificatePath = nullptr;
    QLineEdit *m_keyPath = nullptr;
    QLabel *m_qrCode = nullptr;
    QWidget *m_pairingDetails = nullptr;
    QLineEdit *m_phoneAddress = nullptr;
    QLabel *m_codeNote = nullptr;
    QPushButton *m_newCode = nullptr;
    QLabel *m_fingerprint = nullptr;
    QTreeWidget *m_devices = nullptr;
    QPushButton *m_disconnect = nullptr;
};

} // namespace talvorw
