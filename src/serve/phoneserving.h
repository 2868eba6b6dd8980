#pragma once

#include "paireddevice.h"
#include "serveoptions.h"

#include <fileerror.h>

#include <QString>
#include <optional>
#include <vector>

namespace talvorw {

// The notebook's serving of the phone view, as the window drives it.
class PhoneServing {
public:
    virtual ~PhoneServing() = default;
    // Starts serving with `options` and remembers them as the choice; empty when serving,
    // else why not.
    virtual QString switchOn(const ServeOptions &options) = 0;
    virtual void switchOff() = 0;
    virtual bool isServing() const = 0;
    // "https://HOST:PORT/pair#CODE" with a new code, valid 10 minutes and for one pairing.
    virtual QString pairingAddress() = 0;
    // The served certificate's SHA-256 fingerprint, "AB:CD:…".
    virtual QString fingerprint() const = 0;
    virtual std::vector<PairedDevice> devices() const = 0;
    // The device's token stops working at once; an error when the list could not be saved.
    virtual std::optional<FileError> removeDevice(const QString &id) = 0;
    // The choice remembered from the last switchOn (the defaults before the first).
    virtual ServeOptions options() const = 0;
};

} // namespace talvorw
