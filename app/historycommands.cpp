#include "historycommands.h"

#include <notebook.h>
#include <notebookinstance.h>
#include <notehistory.h>
#include <textcodec.h>

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

namespace {

// "restore NOTE VERSION"; answered "restored NOTE", "no-such-version" or "error REASON".
const QByteArray kRestoreRequest("restore");

std::optional<int> noteNumber(const QString &text)
{
    bool ok = false;
    const int note = text.toInt(&ok);
    if (!ok || note < 1 || note > talvorw::kLastNote)
        return std::nullopt;
    return note;
}

bool isNotebookDirectory(const QString &directory)
{
    const QFileInfo info(directory);
    if (info.isDir())
        return true;
    std::fprintf(stderr, "talvorw: %s: %s\n", qPrintable(directory), info.exists() ? "not a directory" : "no such directory");
    return false;
}

QString firstLine(const QByteArray &bytes)
{
    QString line = talvorw::noteTextOf(talvorw::decodeText(bytes).text).section(QStringLiteral("\r\n"), 0, 0);
    for (QChar &c : line)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return line;
}

int restoreStatus(const talvorw::RestoreResult &result, int note, int version)
{
    switch (result.status) {
    case talvorw::RestoreStatus::Restored:
        return 0;
    case talvorw::RestoreStatus::NoSuchVersion:
        std::fprintf(stderr, "talvorw: note %d has no version %d\n", note, version);
        return 1;
    case talvorw::RestoreStatus::Failed:
        break;
    }
    std::fprintf(stderr, "talvorw: %s\n", result.error ? qPrintable(result.error->describe()) : "the restore failed");
    return 2;
}

} // namespace

HistoryCommandLine::HistoryCommandLine(QCommandLineParser &parser)
    : m_parser(parser)
    , m_history(QStringLiteral("history"),
                QStringLiteral("Print the kept versions of NOTE, newest first, one a line: version, time, cause, "
                               "size in bytes, first line (TAB-separated). Exit status 1 when there are none."),
                QStringLiteral("NOTE"))
    , m_restore(QStringLiteral("restore"),
                QStringLiteral("Write version VERSION (the argument after NOTE) back into NOTE; what the note holds "
                               "now is kept as a version first. Goes through the running program when it has the "
                               "notebook open. Exit status 1 when there is no such version."),
                QStringLiteral("NOTE"))
{
    parser.addOption(m_history);
    parser.addOption(m_restore);
}

std::optional<int> HistoryCommandLine::run(const QStringList &positional) const
{
    const bool history = m_parser.isSet(m_history);
    const bool restore = m_parser.isSet(m_restore);
    if (!history && !restore)
        return std::nullopt;
    if (history && restore) {
        std::fprintf(stderr, "talvorw: give either --history or --restore\n");
        return 2;
    }
    const QString noteText = m_parser.value(history ? m_history : m_restore);
    const std::optional<int> note = noteNumber(noteText);
    if (!note) {
        std::fprintf(stderr, "talvorw: NOTE must be a note number 1..%d, not \"%s\"\n", talvorw::kLastNote,
                     qPrintable(noteText));
        return 2;
    }
    if (history) {
        if (positional.size() > 1) {
            std::fprintf(stderr, "talvorw: give at most one notebook directory\n");
            return 2;
        }
        return runHistory(*note, positional.value(0, QStringLiteral(".")));
    }
    if (positional.isEmpty() || positional.size() > 2) {
        std::fprintf(stderr, "talvorw: --restore NOTE takes a VERSION and at most one notebook directory\n");
        return 2;
    }
    bool ok = false;
    const int version = positional.first().toInt(&ok);
    if (!ok || version < 1) {
        std::fprintf(stderr, "talvorw: VERSION must be a version number, not \"%s\"\n", qPrintable(positional.first()));
        return 2;
    }
    return runRestore(*note, version, positional.value(1, QStringLiteral(".")));
}

int HistoryCommandLine::runHistory(int note, const QString &directory) const
{
    if (!isNotebookDirectory(directory))
        return 2;
    const talvorw::NoteHistory history(directory);
    const std::vector<talvorw::NoteVersion> versions = history.versions(note);
    QString out;
    bool damaged = false;
    for (const talvorw::NoteVersion &v : versions) {
        std::optional<talvorw::FileError> error;
        const std::optional<QByteArray> bytes = history.bytesOf(v, &error);
        if (!bytes) {
            damaged = true;
            std::fprintf(stderr, "talvorw: version %d: %s\n", v.id, qPrintable(error->reason));
        }
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                   .arg(v.id)
                   .arg(v.time().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), talvorw::causeLabel(v.cause))
                   .arg(v.size)
                   .arg(bytes ? firstLine(*bytes) : QString());
    }
    const QByteArray bytes = out.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    if (damaged)
        return 2;
    return versions.empty() ? 1 : 0;
}

int HistoryCommandLine::runRestore(int note, int version, const QString &directory) const
{
    if (!isNotebookDirectory(directory))
        return 2;
    QByteArray answer;
    using Delivery = talvorw::NotebookInstance::Delivery;
    const Delivery delivery = talvorw::NotebookInstance::sendCommand(
        directory, kRestoreRequest + ' ' + QByteArray::number(note) + ' ' + QByteArray::number(version), &answer);
    if (delivery == Delivery::NotAnswering) {
        std::fprintf(stderr, "talvorw: the program that has this notebook open does not answer\n");
        return 2;
    }
    if (delivery == Delivery::NoProgram) {
        talvorw::NoteHistory history(directory);
        return restoreStatus(history.restore(note, version), note, version);
    }
    if (answer.startsWith("restored"))
        return 0;
    if (answer == "no-such-version") {
        std::fprintf(stderr, "talvorw: note %d has no version %d\n", note, version);
        return 1;
    }
    std::fprintf(stderr, "talvorw: %s\n", answer.startsWith("error ") ? answer.mid(6).constData()
                                                                          : "the running program cannot restore");
    return 2;
}

bool isHistoryRequest(const QByteArray &request)
{
    return request.startsWith(kRestoreRequest + ' ');
}

QByteArray answerHistoryRequest(talvorw::Notebook &notebook, const QByteArray &request)
{
    const QList<QByteArray> words = request.split(' ');
    if (words.size() != 3 || words[0] != kRestoreRequest)
        return "unknown";
    const int note = words[1].toInt();
    const int version = words[2].toInt();
    if (note < 1 || note > talvorw::kLastNote)
        return "error no such note";
    const talvorw::RestoreResult result = notebook.restoreVersion(note, version);
    switch (result.status) {
    case talvorw::RestoreStatus::Restored:
        return "restored " + QByteArray::number(result.note);
    case talvorw::RestoreStatus::NoSuchVersion:
        return "no-such-version";
    case talvorw::RestoreStatus::Failed:
        break;
    }
    return "error " + (result.error ? result.error->describe() : QStringLiteral("the restore failed")).toUtf8().replace('\n', ' ');
}
