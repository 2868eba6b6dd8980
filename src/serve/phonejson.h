#pragma once

#include "phonenotebook.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace talvorw {

// The JSON the phone's page reads and sends.
QByteArray pageJson(const PhonePage &page);
QByteArray saveJson(const PhoneSave &save);
QByteArray hitsJson(const std::vector<PhoneHit> &hits);
QByteArray sessionJson(const QByteArray &csrf, const QString &fingerprint, const QString &title);
QByteArray errorJson(const QString &why);

// The body of a save, or nullopt with the reason: not JSON, not UTF-8, or fields missing.
struct SaveRequest {
    QString text;
    QByteArray base;
};
std::optional<SaveRequest> saveRequestOf(const std::string &body, QString *problem);

struct PairRequest {
    QString code;
    QString name;
};
std::optional<PairRequest> pairRequestOf(const std::string &body, QString *problem);

} // namespace talvorw
