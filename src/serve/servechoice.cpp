/*
 * Stores the choice as one JSON file for each notebook key in a private folder, replaced in one
 * step. Reading starts from the ServeChoice defaults and overlays what the file holds, so a
 * missing or malformed file gives the defaults. plainHttp is not stored and reads back as false.
 */
#include "servechoice.h"

#include <privatefolders.h>
#include <textfile.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace talvorw {

namespace {

QString choiceFolder()
{
    return configFolder() + QStringLiteral("/phones");
}

QString choicePath(const QString &notebookKey)
{
    return choiceFolder() + u'/' + notebookKey + QStringLiteral("-serving.json");
}

} // namespace

ServeChoice readServeChoice(const QString &notebookKey)
{
    ServeChoice read;
    QByteArray bytes;
    if (readFileBytes(choicePath(notebookKey), bytes) != 0)
        return read;
    const QJsonObject choice = QJsonDocument::fromJson(bytes).object();
    read.on = choice.value(QStringLiteral("on")).toBool(false);
    read.options.listenAddress = choice.value(QStringLiteral("listen")).toString(read.options.listenAddress);
    const int port = choice.value(QStringLiteral("port")).toInt(read.options.port);
    // Outside 1 to 65535 the default stands: 70000 gives 8466, and a choice written with port 0
    // also reads back as 8466.
    if (port > 0 && port < 65536)
        read.options.port = port;
    read.options.certificatePath = choice.value(QStringLiteral("certificate")).toString();
    read.options.keyPath = choice.value(QStringLiteral("key")).toString();
    return read;
}

void writeServeChoice(const QString &notebookKey, const ServeChoice &choice)
{
    // The folder must exist before the file can be written into it.
    if (makePrivateFolder(choiceFolder()) != 0)
        return;
    const QJsonObject written{{QStringLiteral("on"), choice.on},
                              {QStringLiteral("listen"), choice.options.listenAddress},
                              {QStringLiteral("port"), choice.options.port},
                              {QStringLiteral("certificate"), choice.options.certificatePath},
                              {QStringLiteral("key"), choice.options.keyPath}};
    writeFileAtomically(choicePath(notebookKey), QJsonDocument(written).toJson(), 0, Durability::Synced,
                        FileAccess::Private);
}

} // namespace talvorw
