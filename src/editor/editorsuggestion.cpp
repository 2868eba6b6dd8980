/*
 * Follows a chain of files to a command: the lists that name default applications give entry ids,
 * the entry files give Exec lines, and the first one whose program can be found wins. An entry
 * that leads nowhere is passed over, so a leftover default doesn't hide a usable later one.
 * Nothing is cached, so each call reads the environment and the files again. An empty string means
 * "nothing found" at each step and moves the search on.
 */
#include "editorsuggestion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

namespace talvorw {

namespace {

// The option that makes an editor wait for the file to be closed, where it would not.
struct WaitOption {
    const char *program;
    const char *option;
};
constexpr WaitOption kWaitOptions[] = {
    {"gedit", "--wait"}, {"code", "--wait"}, {"codium", "--wait"}, {"subl", "--wait"},
    {"kate", "--block"}, {"gvim", "--nofork"},
};

// A variable that is set but empty also gets the fallback. Empty parts between colons are dropped,
// since an empty directory would turn into a path from the root.
QStringList environmentList(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts);
}

// The lists that name default applications, most important first.
QStringList mimeAppsLists()
{
    QStringList desktops;
    // "ubuntu:GNOME" gives ubuntu-mimeapps.list, then gnome-mimeapps.list, both ahead of the plain
    // mimeapps.list.
    for (const QString &desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << desktop.toLower() + QStringLiteral("-mimeapps.list");
    desktops << QStringLiteral("mimeapps.list");

    QStringList configDirs{QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
    configDirs << environmentList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    QStringList dataDirs{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
    dataDirs << environmentList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));

    QStringList lists;
    // The directory is the outer loop, so the plain list in the user's own directory still comes
    // before a desktop's list in a system directory.
    for (const QString &dir : configDirs)
        for (const QString &name : desktops)
            lists << dir + u'/' + name;
    for (const QString &dir : dataDirs) {
        for (const QString &name : desktops)
            lists << dir + QStringLiteral("/applications/") + name;
        lists << dir + QStringLiteral("/applications/defaults.list");
    }
    return lists;
}

QStringList applicationDirs()
{
    QStringList dirs{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
    dirs << environmentList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (QString &dir : dirs)
        dir += QStringLiteral("/applications");
    return dirs;
}

// The value of `key` in group `group` of a desktop-style file.
QString keyOf(const QString &path, const QString &group, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inGroup = false;
    const QString prefix = key + u'=';
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Each group header sets the flag anew, so a key of the same name in another group, such
        // as the Exec of an extra action, is not taken.
        if (line.startsWith(u'['))
            inGroup = line == u'[' + group + u']';
        else if (inGroup && line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

QString commandOfDesktopEntry(const QString &desktopId)
{
    for (const QString &dir : applicationDirs()) {
        const QString path = dir + u'/' + desktopId;
        if (!QFileInfo::exists(path))
            continue;
        const QString command = commandOfDesktopExec(keyOf(path, QStringLiteral("Desktop Entry"), QStringLiteral("Exec")));
        const QString program = command.section(u' ', 0, 0);
        if (!program.isEmpty() && !QStandardPaths::findExecutable(program).isEmpty())
            return command;
    }
    return {};
}

QString defaultTextEditor()
{
    for (const QString &list : mimeAppsLists()) {
        for (const QString &group : {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
            // The value may hold several ids, as in "a.desktop;b.desktop;", which are tried from
            // left to right.
            for (const QString &id : keyOf(list, group, QStringLiteral("text/plain")).split(u';', Qt::SkipEmptyParts)) {
                const QString command = commandOfDesktopEntry(id.trimmed());
                if (!command.isEmpty())
                    return command;
            }
        }
    }
    return {};
}

QString withWaitOption(const QString &command)
{
    const QStringList words = command.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return command;
    // Only the file name counts, so "/usr/bin/code" becomes "/usr/bin/code --wait", while a
    // command that already has the option stays as it is. The launcher adds the note's file after
    // the command, so the option ends up before it.
    const QString program = QFileInfo(words.first()).fileName();
    for (const WaitOption &wait : kWaitOptions)
        if (program == QLatin1String(wait.program) && !words.contains(QLatin1String(wait.option)))
            return command + u' ' + QLatin1String(wait.option);
    return command;
}

} // namespace

QString commandOfDesktopExec(const QString &exec)
{
    static const QRegularExpression fieldCode(QStringLiteral("%[fFuUdDnNickvm]"));
    QString command = exec;
    // "gedit %U" leaves "gedit " here, and simplified() then drops the blank at the end.
    command.remove(fieldCode).replace(QStringLiteral("%%"), QStringLiteral("%"));
    return command.simplified();
}

QString suggestedEditor()
{
    QString command = defaultTextEditor();
    if (command.isEmpty())
        command = qEnvironmentVariable("VISUAL").trimmed();
    // An empty command passes through unchanged, so the caller can still tell that there is no
    // suggestion.
    return withWaitOption(command);
}

} // namespace talvorw
