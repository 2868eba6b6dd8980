#pragma once

// Serving one notebook to phones, as the desktop program and the serving command both do:
// the notebook as the phone sees it, the paired phones, the server, and the user's choice
// (on or off, where to listen, which certificate), remembered for the notebook on this
// machine. The choice is kept in the configuration folder, never in the notebook folder:
// a sync engine would carry it to other machines, which would then serve too.

#include "paireddevices.h"
#include "phonenotebook.h"
#include "phoneserver.h"
#include "phoneserving.h"
#include "serveoptions.h"

#include <fileerror.h>

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace talvorw {

class NoteHistory;
class NoteStore;

class NotebookServing : public QObject, public PhoneServing {
    Q_OBJECT
public:
    // `notebookKey` names the notebook among those served on this machine (NotebookKey).
    NotebookServing(const NoteStore &store, NoteHistory *history, const QString &notebookKey,
                    QObject *parent = nullptr);
    ~NotebookServing() override;

    PhoneNotebook &phoneNotebook() { return m_phoneNotebook; }

    // Whether the user left serving on for the notebook `notebookKey`, without making anything.
    static bool chosenOnFor(const QString &notebookKey);

    // The remembered choice: whether the notebook is served, and how.
    bool chosenOn() const { return m_chosenOn; }
    ServeOptions options() const override { return m_options; }

    // Starts serving with `options` and remembers the choice; empty when serving, else why not.
    QString switchOn(const ServeOptions &options) override;
    // Serves with `options` and leaves the remembered choice as it was: the start of a
    // program that was serving, or a serving command run by hand.
    QString serveWithoutRemembering(const ServeOptions &options);
    void switchOff() override;
    bool isServing() const override { return m_server && m_server->isServing(); }
    // What the serving runs with now (the remembered choice may differ after
    // serveWithoutRemembering).
    ServeOptions activeOptions() const { return m_activeOptions; }

    QStringList addresses() const;
    QString fingerprint() const override;
    // A fresh one-time pairing address (valid ten minutes).
    QString pairingAddress() override;
    std::vector<PairedDevice> devices() const override { return m_devices.list(); }
    std::optional<FileError> removeDevice(const QString &id) override;

    // What open phone pages follow: notes (or their conflict copies) that changed, and a
    // move, an import or their undo, after which a page may show other notes.
    void notesChanged(const QSet<int> &notes);
    void rearranged();

Q_SIGNALS:
    void devicesChanged();

private:
    static QString choicePath(const QString &notebookKey);
    static QJsonObject readChoice(const QString &notebookKey);
    void loadChoice();
    void saveChoice() const;

    QString m_notebookKey;
    PhoneNotebook m_phoneNotebook;
    PairedDevices m_devices;
    std::unique_ptr<PhoneServer> m_server; // made at the first switch on
    ServeOptions m_options;
    ServeOptions m_activeOptions;
    bool m_chosenOn = false;
};

} // namespace talvorw
