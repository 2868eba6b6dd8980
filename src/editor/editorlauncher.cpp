#include "editorlauncher.h"

#include <QEventLoop>
#include <QProcess>

#include <memory>
#include <utility>

namespace talvorw {

// One pending runAndWait. The loop may be quit while a nested wait runs inside it,
// and the editor may end before the loop is entered at all, so the end is also kept
// in a flag that is tested before the loop starts.
struct EditorLauncher::Wait {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QEventLoop loop;
    bool ended = false;
    int node = 0;

    void end()
    {
        ended = true;
        loop.quit();
    }
};

EditorLauncher::EditorLauncher(QString workingDirectory, QObject *parent)
    : QObject(parent), m_workingDirectory(std::move(workingDirectory))
{
}

namespace {

QString noteCommandLine(const QString &editor, int node)
{
    return editor + QLatin1Char(' ') + QString::number(node) + QStringLiteral(".txt");
}

} // namespace

QString EditorLauncher::commandLine(const QString &editor, int node, const QStringList &moreFiles)
{
    QString line = noteCommandLine(editor, node);
    for (const QString &file : moreFiles)
        line += QStringLiteral(" \"") + file + QLatin1Char('"');
    return line;
}

EditorLauncher::Result EditorLauncher::runAndWait(const QString &editor, int node, const QStringList &moreFiles)
{
    Result result;
    result.commandLine = commandLine(editor, node, moreFiles);

    Wait wait;
    // Stays valid after abandonAll(), which releases the object without deleting it.
    QProcess *process = wait.process.get();

    // Started directly, never through a shell: nothing in the setting or the file
    // name may be interpreted. An empty program is reported by QProcess itself.
    QStringList arguments = QProcess::splitCommand(noteCommandLine(editor, node)) + moreFiles;
    process->setProgram(arguments.isEmpty() ? QString() : arguments.takeFirst());
    process->setArguments(arguments);
    process->setWorkingDirectory(m_workingDirectory);
    // No pipes to the editor: if this program ends first, the editor must not die
    // of a broken pipe.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);

    connect(process, &QProcess::finished, &wait.loop, [&wait] { wait.end(); });
    connect(process, &QProcess::errorOccurred, &wait.loop, [&wait](QProcess::ProcessError error) {
        // A crash is followed by finished(); only a failed start ends the wait here.
        if (error == QProcess::FailedToStart)
            wait.end();
    });

    wait.node = node;
    m_waits.append(&wait);
    process->start();
    if (!wait.ended)
        wait.loop.exec();
    // Still running here only when QCoreApplication::exit() quit every loop of the
    // thread: the program is ending, which is what abandonAll() is for.
    if (!wait.ended)
        abandonAll();
    m_waits.removeOne(&wait);

    result.started = process->error() != QProcess::FailedToStart;
    if (!result.started)
        result.reason = process->errorString();
    return result;
}

void EditorLauncher::abandonAll()
{
    m_abandoned = true;
    for (Wait *wait : std::as_const(m_waits)) {
        // Deliberately leaked: ~QProcess kills its child, and the editor must keep
        // running (with the user's unsaved text) after this program has ended.
        QProcess *leftRunning = wait->process.release();
        QObject::disconnect(leftRunning, nullptr, &wait->loop, nullptr);
        wait->end();
    }
    m_waits.clear();
}

QList<int> EditorLauncher::openNotes() const
{
    QList<int> notes;
    for (const Wait *wait : m_waits)
        notes << wait->node;
    return notes;
}

} // namespace talvorw
