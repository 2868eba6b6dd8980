/*
 * Brings a plan file into an empty place of a notebook, or only shows what that would do. The file
 * is always prepared in this process first, so a bad file or place is refused before anyone is
 * asked to write. The import then goes to the program that has the notebook open or, if there is
 * none, is written here under the lock. The same preview text serves the dry run and both ways of
 * writing.
 */
#include "importcommand.h"

#include "clitext.h"
#include "commandfailure.h"
#include "wholenotebook.h"

#include <importwriter.h>
#include <notebookimport.h>
#include <notebookinstance.h>
#include <notebookmover.h>
#include <notestore.h>

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace talvorw;

namespace {

// Two folds of 3 and 2 items give "3 into note 40, 2 into note 41"; an empty list gives an empty
// text.
QString notesList(const std::vector<FoldedInto> &folds)
{
    QStringList parts;
    for (const FoldedInto &fold : folds)
        parts << QStringLiteral("%1 into note %2").arg(fold.items).arg(fold.note);
    return parts.join(QStringLiteral(", "));
}

// Builds the report from the prepared plan alone and does not look at the disk, so it reads the
// same before and after the writing. Lines about deep folds and about what was not kept appear
// only when there is something to tell.
QString previewText(const QString &file, const PreparedImport &prepared)
{
    const ImportPlan &plan = prepared.plan;
    QString text = QStringLiteral("%1: %2 item(s) into note %3\n").arg(file).arg(prepared.items).arg(plan.place);
    text += QStringLiteral("notes written: %1 (%2 .. %3)\n")
                .arg(plan.notes.size())
                .arg(plan.noteRange().first)
                .arg(plan.noteRange().second);
    text += plan.folds.empty() ? QStringLiteral("items folded: 0\n")
                               : QStringLiteral("items folded: %1 (%2)\n").arg(plan.foldedItems()).arg(notesList(plan.folds));
    if (plan.itemsIndentedAtDeepest > 0)
        text += QStringLiteral("items folded more than %1 levels below their note: %2, indented as %1 levels\n")
                    .arg(kDeepestFoldIndent)
                    .arg(plan.itemsIndentedAtDeepest);
    if (!prepared.notKept.isEmpty()) {
        QStringList parts;
        for (auto kept = prepared.notKept.cbegin(); kept != prepared.notKept.cend(); ++kept)
            parts << QStringLiteral("%1 (%2)").arg(kept.key()).arg(kept.value());
        text += QStringLiteral("not kept: %1\n").arg(parts.join(QStringLiteral(", ")));
    }
    // The tree the notes make, as the window's preview shows it.
    for (const PreviewRow &row : previewRows(plan)) {
        // The number is right-aligned in 5 columns and each level adds two spaces: note 7 at level
        // 2 is four spaces, "7", the two fixed spaces, four of indent and then the first line.
        text += QStringLiteral("%1  %2%3").arg(row.note, 5).arg(QString(2 * row.level, u' '), row.firstLine);
        if (row.foldedItems > 0)
            text += QStringLiteral("  (+%1 folded)").arg(row.foldedItems);
        text += u'\n';
    }
    return text;
}

} // namespace

// Registers the three options, so it has to run before the command line is parsed. The parser is
// kept by reference and must outlive this object.
ImportCommandLine::ImportCommandLine(QCommandLineParser &parser)
    : m_parser(parser)
    , m_import(QStringLiteral("import"),
               cliText("Bring the plan in FILE (the first argument after the options), written in FORMAT "
                       "(%1), into the empty place --into NOTE, and exit. Exit status 2 on an error.",
                       "FORMAT（%1）で書かれた FILE（オプションの後の最初の引数）の計画を、空の場所 --into NOTE に"
                       "取り込んで終了します。エラーのときの終了コードは 2 です。")
                   .arg(formatNameList()),
               QStringLiteral("FORMAT"))
    , m_into(QStringLiteral("into"),
             cliText("The note --import fills: one without a file and without notes below it.",
                     "--import が埋めるノート。ファイルがなく、下にもノートのない場所です。"),
             QStringLiteral("NOTE"))
    , m_dryRun(QStringLiteral("dry-run"),
               cliText("With --import: print what would be written and folded, and write nothing.",
                       "--import と一緒に: 書き込むノートと折り込む項目を表示するだけで、何も書きません。"))
{
    parser.addOption(m_import);
    parser.addOption(m_into);
    parser.addOption(m_dryRun);
}

// True for any one of the three options, so that --into or --dry-run given alone reaches run and
// is refused there, not silently ignored.
bool ImportCommandLine::isRequested() const
{
    return m_parser.isSet(m_import) || m_parser.isSet(m_into) || m_parser.isSet(m_dryRun);
}

// Checks the arguments from the cheapest on and touches the notebook only once they all hold. Each
// refusal returns 2.
int ImportCommandLine::run(const QStringList &positional) const
{
    if (!m_parser.isSet(m_import))
        return failCommand(cliText("--into and --dry-run go with --import", "--into と --dry-run は --import と一緒に使います"));
    const std::optional<ImportFormat> format = exportFormatNamed(m_parser.value(m_import));
    if (!format)
        return failCommand(cliText("unknown import format \"%1\"; use one of: %2",
                                   "取り込み形式 \"%1\" はありません。次のどれかを指定してください: %2")
                        .arg(m_parser.value(m_import), formatNameList()));
    if (positional.isEmpty() || positional.size() > 2)
        return failCommand(cliText("--import needs the FILE to read, then at most one notebook directory",
                                   "--import には読むファイルと、多くとも 1 つのノートブックのフォルダを指定します"));
    if (!m_parser.isSet(m_into))
        return failCommand(cliText("--import needs --into NOTE, the empty place to fill",
                                   "--import には埋める空の場所 --into NOTE が必要です"));
    bool isNumber = false;
    // Only being a number is checked here; the value goes to prepareImport as it stands.
    const int place = m_parser.value(m_into).toInt(&isNumber);
    if (!isNumber)
        return failCommand(cliText("--into needs a note number, not \"%1\"", "--into にはノートの番号を指定してください（\"%1\" ではなく）").arg(m_parser.value(m_into)));

    // Paths are made absolute against the directory that was current when this object was built.
    // The file's path may be sent to another process, whose own working directory would give a
    // relative path another meaning.
    const QString file = m_startDirectory.absoluteFilePath(positional.first());
    const QString directory = m_startDirectory.absoluteFilePath(positional.value(1, QStringLiteral(".")));
    if (!QFileInfo(directory).isDir())
        return failCommand(cliText("%1: no such directory", "%1: そのフォルダはありません").arg(directory));

    // A status returned here ends the command before the plan is made.
    if (const std::optional<int> status = settleBeforeReading(directory))
        return *status;
    const NoteStore store(directory);
    PreparedImport prepared = prepareImport(store, file, *format, place);
    if (prepared.failure)
        return failCommand(prepared.failure->describe());
    // Leaves before the command is sent and before anything is written by the import, so a dry run
    // ends with the preview.
    if (m_parser.isSet(m_dryRun)) {
        std::fputs(qPrintable(previewText(positional.first(), prepared)), stdout);
        return 0;
    }

    // The program that has the notebook open writes it, so that the two never write at once.
    const QLatin1String formatName = exportFormatInfo(*format).name;
    // The fields are separated by TABs, so spaces in the path need no quoting: "import", the
    // format name, the place, then the path in the file system's encoding.
    const QByteArray command = "import\t" + QByteArray(formatName.data(), formatName.size()) + '\t'
        + QByteArray::number(place) + '\t' + QFile::encodeName(file);
    QByteArray answer;
    // Declared outside the switch so that the lock is still held while the import is written
    // below.
    std::unique_ptr<QLockFile> held;
    switch (NotebookInstance::sendCommand(directory, command, &answer, &held)) {
    case NotebookInstance::Delivery::NoProgram:
        break;
    case NotebookInstance::Delivery::NotAnswering:
        return failCommand(QStringLiteral("the notebook is open in a program that does not answer"));
    case NotebookInstance::Delivery::Answered:
        // Only the exact answer "ok" counts as done. From others the eight characters of "refused
        // " are cut when present, and the rest is shown as the reason.
        if (answer != "ok")
            return failCommand(QString::fromUtf8(answer.startsWith("refused ") ? answer.mid(8) : answer));
        // This preview comes from the plan prepared in this process; the answer itself carries no
        // details.
        std::fputs(qPrintable(previewText(positional.first(), prepared)), stdout);
        return 0;
    }
    // Nobody has the notebook open and this process holds it now. A move or import a crash
    // cut short is finished first, so the plan sees the notebook whole.
    if (movePending(directory)) {
        if (const std::optional<QString> failure = finishInterruptedMove(directory))
            return failCommand(*failure);
        // The first plan was made before the interrupted work was finished, which may have changed
        // the notes, so it is made again and can now be refused.
        prepared = prepareImport(store, file, *format, place);
        if (prepared.failure)
            return failCommand(prepared.failure->describe());
    }
    moves::NotebookMover mover(directory);
    const ImportWrite write = writeImport(store, prepared.plan, mover);
    // The preview is printed only after this check, so its "notes written" line is not shown for a
    // failed import.
    if (write.error)
        return failCommand(QStringLiteral("nothing was imported: %1").arg(describeForConsole(*write.error)));
    std::fputs(qPrintable(previewText(positional.first(), prepared)), stdout);
    return 0;
}
