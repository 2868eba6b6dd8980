/*
 * Turns the notebook's answers into compact JSON for the phone, and the phone's request bodies
 * back into typed values. The writers build a QJsonObject and hand it to one serializer; a page
 * uses the same cell shape for its center and its children. The two body parsers share one check
 * of encoding and syntax, then pick out their string fields. When a parser returns nullopt it has
 * set `problem` to a Japanese reason, so `problem` must point to a string. No call depends on an
 * earlier one.
 */
#include "phonejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

namespace talvorw {

namespace {

QJsonObject cellJson(const PhoneCell &cell)
{
    return QJsonObject{
        {QStringLiteral("note"), cell.note},
        {QStringLiteral("text"), cell.text},
        {QStringLiteral("hash"), QString::fromLatin1(cell.hash)},
        {QStringLiteral("exists"), cell.exists},
        {QStringLiteral("hasChildren"), cell.hasChildren},
        {QStringLiteral("conflicts"), cell.conflicts},
        {QStringLiteral("problem"), cell.problem},
    };
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The body as a JSON object, when it is one in valid UTF-8 whose strings are whole characters.
std::optional<QJsonObject> objectOf(const std::string &body, QString *problem)
{
    const QByteArray bytes = QByteArray::fromStdString(body);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(bytes);
    // The decoded text serves this check alone; the parser below still gets the raw bytes. A body
    // with a stray 0xFF byte stops here and gets the encoding reason instead of the JSON one.
    if (utf8.hasError() || !decoded.isValidUtf16()) {
        *problem = QStringLiteral("本文が正しいUTF-8ではありません");
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Well-formed JSON of another shape, such as [1], is refused as well, so callers can look up
    // keys at once.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *problem = QStringLiteral("本文が正しいJSONではありません");
        return std::nullopt;
    }
    return document.object();
}

// A JSON string that holds only whole characters: "\ud800" escapes a half of one, which no
// note file can hold.
std::optional<QString> stringOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A missing key gives an undefined value, which fails isString just as a number or null does,
    // so callers need no separate test for presence.
    if (!value.isString() || !QStringView(value.toString()).isValidUtf16())
        return std::nullopt;
    return value.toString();
}

} // namespace

QByteArray pageJson(const PhonePage &page)
{
    QJsonArray children;
    for (const PhoneCell &child : page.children)
        children.append(cellJson(child));
    QJsonArray trail;
    for (const auto &[note, line] : page.trail)
        trail.append(QJsonObject{{QStringLiteral("note"), note}, {QStringLiteral("line"), line}});
    return compact(QJsonObject{
        {QStringLiteral("center"), cellJson(page.centerCell)},
        {QStringLiteral("children"), children},
        {QStringLiteral("trail"), trail},
        {QStringLiteral("parent"), page.parent},
        {QStringLiteral("level"), page.level},
    });
}

QByteArray saveJson(const PhoneSave &save)
{
    // Failed leaves the switch for the return below it, which carries the reason but no hash: the
    // phone keeps the base it had.
    switch (save.status) {
    case PhoneSaveStatus::Saved:
        return compact({{QStringLiteral("status"), QStringLiteral("saved")},
                        {QStringLiteral("hash"), QString::fromLatin1(save.hash)}});
    case PhoneSaveStatus::Conflict:
        return compact({{QStringLiteral("status"), QStringLiteral("conflict")},
                        {QStringLiteral("hash"), QString::fromLatin1(save.hash)},
                        {QStringLiteral("copy"), save.copyName}});
    case PhoneSaveStatus::Failed:
        break;
    }
    return compact({{QStringLiteral("status"), QStringLiteral("failed")}, {QStringLiteral("error"), save.problem}});
}

QByteArray hitsJson(const std::vector<PhoneHit> &hits)
{
    QJsonArray list;
    for (const PhoneHit &hit : hits)
        list.append(QJsonObject{
            {QStringLiteral("note"), hit.note},
            {QStringLiteral("page"), hit.page},
            {QStringLiteral("titles"), hit.titles},
            {QStringLiteral("line"), hit.line},
        });
    return compact({{QStringLiteral("hits"), list}});
}

QByteArray sessionJson(const QByteArray &csrf, const QString &fingerprint, const QString &title)
{
    return compact({
        {QStringLiteral("csrf"), QString::fromLatin1(csrf)},
        {QStringLiteral("fingerprint"), fingerprint},
        {QStringLiteral("title"), title},
    });
}

QByteArray errorJson(const QString &why)
{
    return compact({{QStringLiteral("error"), why}});
}

std::optional<SaveRequest> saveRequestOf(const std::string &body, QString *problem)
{
    const std::optional<QJsonObject> object = objectOf(body, problem);
    if (!object)
        return std::nullopt;
    // The group is optional because an empty base stands for a note that had no file. The hash is
    // later compared byte for byte with a lowercase one, so uppercase hex is turned away here; let
    // through, it would count as a changed file and make a conflict copy.
    static const QRegularExpression kHash(QStringLiteral("^([0-9a-f]{64})?$"));
    const std::optional<QString> text = stringOf(*object, QStringLiteral("text"));
    const std::optional<QString> base = stringOf(*object, QStringLiteral("base"));
    // An empty `text` is still a string and passes; that is how a phone empties a note.
    if (!text || !base || !kHash.match(*base).hasMatch()) {
        *problem = QStringLiteral("本文に text と base がありません");
        return std::nullopt;
    }
    // The pattern lets through nothing beyond ASCII, so the Latin-1 conversion loses nothing.
    return SaveRequest{*text, base->toLatin1()};
}

std::optional<PairRequest> pairRequestOf(const std::string &body, QString *problem)
{
    const std::optional<QJsonObject> object = objectOf(body, problem);
    if (!object)
        return std::nullopt;
    const std::optional<QString> code = stringOf(*object, QStringLiteral("code"));
    if (!code) {
        *problem = QStringLiteral("本文に code がありません");
        return std::nullopt;
    }
    // A missing or malformed name becomes an empty one, while a missing code refuses the request.
    return PairRequest{*code, stringOf(*object, QStringLiteral("name")).value_or(QString())};
}

} // namespace talvorw
