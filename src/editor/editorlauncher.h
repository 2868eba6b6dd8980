#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace talvorw {

// Runs the external editor on one note and waits for it to end while the program's
// windows keep working (a local event loop, no polling). The command line is
// Editor + " " + id + ".txt", split like a shell would split words but never given
// to a shell; further files (the note's conflict copies, to merge) follow as arguments
// of their own, whatever blanks or quotes their names hold.
class EditorLauncher : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool started = false;
        QString commandLine;
        QString reason;          // why it could not start; empty when started
    };

    explicit EditorLauncher(QString workingDirectory, QObject *parent = nullptr);

    static QString commandLine(const QString &editor, int node, const QStringList &moreFiles = {});

    // Returns when the editor's process has ended (any exit code), or at once when it
    // could not be started. Nested calls are allowed: each returns after its own
    // editor ended and every call made inside it has returned.
    Result runAndWait(const QString &editor, int node, const QStringList &moreFiles = {});

    // For ending the program during a wait: every pending runAndWait returns at once
    // and the editors are left running.
    void abandonAll();
    bool abandoned() const { return m_abandoned; }
    // The notes whose editor is still awaited.
    QList<int> openNotes() const;

private:
    struct Wait;

    QString m_workingDirectory;
    QList<Wait *> m_waits;       // pending runAndWait calls, outermost first
    bool m_abandoned = false;
};

} // namespace talvorw
