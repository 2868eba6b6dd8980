/*
 * Parses and runs the two history options. run checks the note and the positional arguments, then
 * goes to runHistory, which reads the versions from disk, or to runRestore, which first offers the
 * job to a program that has the notebook open and writes the note itself only when there is none.
 * The parser must have parsed the command line between the constructor, which registers the
 * options, and run, which reads them.
 */
#include "historycommands.h"
#include "historyrequests.h"

#include "clitext.h"
#include "commandfailure.h"
#include "wholenotebook.h"

#include <notebookinstance.h>
#include <notehistory.h>
#include <notenames.h>
#include <notestore.h>
#include <textcodec.h>

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

namespace {

// Accepts 1 up to kLastNote. Text that is no number and a number out of range both give nullopt,
// so the caller has one message for both.
std::optional<int> noteNumber(const QString &text)
{
    bool ok = false;
    const int note = text.toInt(&ok);
    if (!ok || note < 1 || note > talvorw::kLastNote)
        return std::nullopt;
    return note;
}

// Prints the reason itself when the answer is false, so a caller only has to return 2.
bool isNotebookDirectory(const QString &directory)
{
    const QFileInfo info(directory);
    if (info.isDir())
        return true;
    failCommand(directory + QStringLiteral(": ")
                + (info.exists() ? cliText("not a directory", "フォルダではありません")
                                 : cliText("no such directory", "そのフォルダはありません")));
    return false;
}

// The lists on disk keep their own words; the console names a cause in its user's language.
QString causeInUsersLanguage(talvorw::ChangeCause cause)
{
    return japaneseMessages() ? talvorw::causeLabel(cause) : talvorw::causeLabelInEnglish(cause);
}

// Cuts at the first CR LF; a text without one is taken whole. consoleField then turns remaining
// control characters into spaces, since a TAB here would look like a further column.
QString firstLine(const QByteArray &bytes)
{
    return consoleField(talvorw::noteTextOf(talvorw::decodeText(bytes).text).section(QStringLiteral("\r\n"), 0, 0));
}

// Prints through failCommand but returns 1 in place of its 2, because a missing version has an
// exit status of its own.
int noSuchVersion(const QString &directory, int note, int version)
{
    const talvorw::NoteStore store(directory);
    const QString name = talvorw::NoteNames(store).nameOf(
        note, japaneseMessages() ? talvorw::NamingLanguage::Japanese : talvorw::NamingLanguage::English);
    failCommand(cliText("%1 has no version %2", "%1 に版 %2 はありません").arg(name).arg(version));
    return 1;
}

// Turns the result of a restore done in this process into an exit status: 0 restored, 1 no such
// version, 2 failed. The failed case leaves the switch to choose its message below.
int restoreStatus(const talvorw::RestoreResult &result, const QString &directory, int note, int version)
{
    switch (result.status) {
    case talvorw::RestoreStatus::Restored:
        return 0;
    case talvorw::RestoreStatus::NoSuchVersion:
        return noSuchVersion(directory, note, version);
    case talvorw::RestoreStatus::Failed:
        break;
    }
    if (!result.error)
        return failCommand(cliText("the restore failed", "戻せませんでした"));
    // The result may name the note the failure concerns; when its number is not above 0, the note
    // asked for is named.
    return failCommand(cliText("note %1 was not restored: %2", "ノート %1 を戻せませんでした: %2")
                           .arg(result.note > 0 ? result.note : note)
                           .arg(describeForConsole(*result.error)));
}

} // namespace

// Keeps a reference to the parser, which must therefore outlive this object. The options are built
// before they are added, and their help texts take the user's language at that moment.
HistoryCommandLine::HistoryCommandLine(QCommandLineParser &parser)
    : m_parser(parser)
    , m_history(QStringLiteral("history"),
                cliText("Print the kept versions of NOTE, newest first, one a line: version, time, cause, "
                        "size in bytes, first line (TAB-separated). Exit status 1 when there are none.",
                        "NOTE の残っている版を新しい順に一行ずつ書き出します（版、時刻、理由、バイト数、最初の行をタブ区切りで）。"
                        "版がないときの終了状態は 1 です。"),
                QStringLiteral("NOTE"))
    , m_restore(QStringLiteral("restore"),
                cliText("Write version VERSION (the argument after NOTE) back into NOTE; what the note holds "
                        "now is kept as a version first. Goes through the running program when it has the "
                        "notebook open. Exit status 1 when there is no such version.",
                        "版 VERSION（NOTE の次の引数）を NOTE に書き戻します。いまの内容は先に版として残します。"
                        "ノートブックを開いているプログラムがあれば、そのプログラムが行います。"
                        "その版がないときの終了状態は 1 です。"),
                QStringLiteral("NOTE"))
{
    parser.addOption(m_history);
    parser.addOption(m_restore);
}

// The note is the value of the option itself, and the rest is positional: "--restore 12 3 plans"
// gives note 12, version 3 and directory "plans". nullopt means that neither option was given and
// the caller may go on to other modes.
std::optional<int> HistoryCommandLine::run(const QStringList &positional) const
{
    const bool history = m_parser.isSet(m_history);
    const bool restore = m_parser.isSet(m_restore);
    if (!history && !restore)
        return std::nullopt;
    if (history && restore) {
        return failCommand(cliText("give either --history or --restore", "--history と --restore はどちらか一つです"));
    }
    // Exactly one of the two is set by now, so the option that is not history must be restore.
    const QString noteText = m_parser.value(history ? m_history : m_restore);
    const std::optional<int> note = noteNumber(noteText);
    if (!note) {
        return failCommand(cliText("NOTE must be a note number 1..%1, not \"%2\"",
                                   "NOTE はノートの番号 1〜%1 です（「%2」ではなく）")
                               .arg(talvorw::kLastNote)
                               .arg(noteText));
    }
    if (history) {
        if (positional.size() > 1) {
            return failCommand(cliText("give at most one notebook directory", "ノートブックのフォルダは一つまでです"));
        }
        return runHistory(*note, positional.value(0, QStringLiteral(".")));
    }
    // At least the version is needed, so an empty list is refused here; this also keeps the
    // first() below valid.
    if (positional.isEmpty() || positional.size() > 2) {
        return failCommand(cliText("--restore NOTE takes a VERSION and at most one notebook directory",
                                   "--restore NOTE には VERSION と、多くても一つのノートブックのフォルダを続けます"));
    }
    bool ok = false;
    const int version = positional.first().toInt(&ok);
    if (!ok || version < 1) {
        return failCommand(cliText("VERSION must be a version number, not \"%1\"", "VERSION は版の番号です（「%1」ではなく）")
                               .arg(positional.first()));
    }
    return runRestore(*note, version, positional.value(1, QStringLiteral(".")));
}

// Collects the whole table before writing it, while complaints about damaged versions go to
// standard error as they are met. A non-empty answer from settleBeforeReading ends the command
// before the history is opened.
int HistoryCommandLine::runHistory(int note, const QString &directory) const
{
    if (!isNotebookDirectory(directory))
        return 2;
    if (const std::optional<int> status = settleBeforeReading(directory))
        return *status;
    const talvorw::NoteHistory history(directory);
    const std::vector<talvorw::NoteVersion> versions = history.versions(note);
    QString out;
    bool damaged = false;
    for (const talvorw::NoteVersion &v : versions) {
        std::optional<talvorw::FileError> error;
        // A version whose bytes cannot be read keeps its line with an empty last column, so the
        // list stays complete. The message relies on error being set whenever no bytes come back.
        const std::optional<QByteArray> bytes = history.bytesOf(v, &error);
        if (!bytes) {
            damaged = true;
            failCommand(cliText("version %1: %2", "版 %1: %2").arg(v.id).arg(error->reasonIn(japaneseMessages())));
        }
        // The note's own text is filled in last, so a "%1" in it is not replaced by a later arg.
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                   .arg(v.id)
                   .arg(v.time().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), causeInUsersLanguage(v.cause))
                   .arg(v.size)
                   .arg(bytes ? firstLine(*bytes) : QString());
    }
    const QByteArray bytes = out.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Damage outranks the other results: one unreadable version gives 2 even when the rest were
    // printed.
    if (damaged)
        return 2;
    return versions.empty() ? 1 : 0;
}

// Writes into the notebook only when no other program holds it; otherwise the status is worked out
// from that program's answer.
int HistoryCommandLine::runRestore(int note, int version, const QString &directory) const
{
    if (!isNotebookDirectory(directory))
        return 2;
    QByteArray answer;
    // Must live until the function returns: destroying a QLockFile releases its lock, and the
    // direct restore below needs the notebook held.
    std::unique_ptr<QLockFile> held;
    using Delivery = talvorw::NotebookInstance::Delivery;
    // For note 12 and version 3 the request is "restore 12 3", three words separated by single
    // spaces, as answerHistoryRequest expects.
    const Delivery delivery = talvorw::NotebookInstance::sendCommand(
        directory, kRestoreRequest + ' ' + QByteArray::number(note) + ' ' + QByteArray::number(version), &answer,
        &held);
    if (delivery == Delivery::NotAnswering) {
        return failCommand(cliText("the program that has this notebook open does not answer",
                                   "このノートブックを開いているプログラムが応答しません"));
    }
    if (delivery == Delivery::NoProgram) {
        // This process holds the notebook now: the note it writes is where the arrangement says.
        if (const std::optional<QString> failure = finishInterruptedMove(directory))
            return failCommand(*failure);
        // Built only after the interrupted move is finished, so the restore works on notes in
        // their final places.
        talvorw::NoteHistory history(directory);
        return restoreStatus(history.restore(note, version), directory, note, version);
    }
    // Compared by its beginning because a note number follows, as in "restored 12".
    if (answer.startsWith("restored"))
        return 0;
    if (answer == "no-such-version") {
        return noSuchVersion(directory, note, version);
    }
    // Drops the six characters of "error ", so "error no such note" is shown as "no such note". An
    // answer of another form, such as "unknown", gets the general message.
    return failCommand(answer.startsWith("error ")
                           ? QString::fromUtf8(answer.mid(6))
                           : cliText("the running program cannot restore", "開いているプログラムは戻せませんでした"));
}
