#pragma once

// Serving one notebook to phones, as the desktop program and the serving command both do
// (through PhoneService, from the serving module): the notebook as the phone sees it, the
// paired phones, the server, and the user's remembered choice.

#include "paireddevices.h"
#include "phonenotebook.h"
#include "phoneserver.h"
#include "phoneservice.h"
#include "servechoice.h"

#include <notestore.h>

#include <memory>

namespace talvorw {

class NotebookServing : public PhoneService {
public:
    // `notebookKey` names the notebook among those served on this machine (NotebookKey).
    NotebookServing(const QString &notebookDirectory, NoteHistory *history, const QString &notebookKey);
    ~NotebookServing() override;

    PhoneNotebook &phoneNotebook() { return m_phoneNotebook; }

    ServeOptions options() const override { return m_choice.options; }
    QString switchOn(const ServeOptions &options) override;
    QString serveWithoutRemembering(const ServeOptions &options) override;
    void switchOff() override;
    bool isServing() const override { return m_server && m_server->isServing(); }
    ServeOptions activeOptions() const override { return m_activeOptions; }

    QStringList addresses() const override;
    QString fingerprint() const override;
    QString pairingAddress() override;
    std::vector<PairedDevice> devices() const override { return m_devices.list(); }
    std::optional<FileError> removeDevice(const QString &id) override;

    void setEditedElsewhere(std::function<bool(int note)> edited) override;
    void setConflictCopies(std::function<int(int note)> count) override;
    void setDevicesChanged(std::function<void()> changed) override { m_devicesChanged = std::move(changed); }

    void notesChanged(const QSet<int> &notes) override;
    void rearranged() override;

private:
    void tellDevicesChanged() const;

    QString m_notebookKey;
    PhoneNotebook m_phoneNotebook;
    PairedDevices m_devices;
    std::unique_ptr<PhoneServer> m_server; // made at the first switch on
    ServeChoice m_choice;
    ServeOptions m_activeOptions;
    std::function<void()> m_devicesChanged;
};

} // namespace talvorw
