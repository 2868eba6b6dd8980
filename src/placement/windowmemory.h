#pragma once

// The places of a notebook's page windows between runs. They live in the user's
// configuration directory ($XDG_CONFIG_HOME/talvorw/windows.conf), one group per
// notebook folder, never in the notebook's own settings file: that file has a fixed
// two-line form, and a notebook synced between machines with other screens must not
// carry one machine's window places to another.

#include <QRect>
#include <QString>
#include <optional>

namespace talvorw {

class WindowMemory {
public:
    // `notebookDirectory` names the notebook; its canonical path is the key.
    explicit WindowMemory(const QString &notebookDirectory);

    // The remembered place of the window named `windowName` ("Form1" ..), as a toolkit
    // moves and resizes it (frame corner, own size).
    std::optional<QRect> place(const QString &windowName) const;
    // False when the configuration file cannot be written (the places are then simply
    // not remembered: nothing of the notebook depends on them).
    bool remember(const QString &windowName, const QRect &place);

    static QString filePath();

private:
    QString m_group;
    QString m_notebook;
};

} // namespace talvorw
