#pragma once

#include <QDateTime>
#include <QString>

namespace talvorw {

// A phone (or any browser) paired with the notebook: it holds a device token whose hash
// the notebook keeps under `id`.
struct PairedDevice {
    QString id;
    QString name;
    QDateTime pairedAt;
    QDateTime lastSeen;
};

} // namespace talvorw
