// Text typed but not saved when the program had to end without asking anyone, and its
// offer at the next start.

#include "notebook.h"

#include <textcodec.h>

#include <QDateTime>

namespace talvorw {

namespace {

// A text without CRLF is one line and comes back whole. A blank first line gives an empty string,
// which settleRescue() takes as no title.
QString firstLineOf(const QString &noteText)
{
    return noteText.section(QStringLiteral("\r\n"), 0, 0).trimmed();
}

// A few lines of the rescued text, enough to recognise it.
QString excerptOf(const QString &noteText)
{
    constexpr int kShownLines = 6;
    const QStringList lines = noteText.split(QStringLiteral("\r\n"));
    QString excerpt = lines.mid(0, kShownLines).join(u'\n');
    // Six lines are shown complete; of seven, the first six and a line with the ellipsis.
    if (lines.size() > kShownLines)
        excerpt += QStringLiteral("\n…");
    return excerpt;
}

} // namespace

// Takes the text from the cells, so it must run while the pages still exist. It asks nothing and
// reports only to the log.
void Notebook::rescueUnsavedText(const QList<FileError> &failures)
{
    for (const FileError &failure : failures) {
        std::optional<QString> text;
        // Goes from level 4 up to 1 and stops at the first page that yields a text, even an empty
        // one.
        for (int level = kPageLevels; level >= 1 && !text; --level)
            if (const PageWindow *p = builtPage(level))
                text = p->savedCellText(failure.node);
        // An emptied cell whose note could not go to the trash leaves nothing to keep.
        if (!text || text->isEmpty())
            continue;
        // A text that cannot be kept is logged and the loop goes on, so the other notes still get
        // their turn.
        if (const std::optional<FileError> lost = m_rescued.keep(failure.node, *text, QDateTime::currentMSecsSinceEpoch()))
            qWarning("talvorw: the unsaved text of note %d is lost: %s", failure.node, qPrintable(lost->describe()));
    }
}

void Notebook::offerRescuedTexts()
{
    for (const RescuedText &entry : m_rescued.pending()) {
        // bytesOf() has to fill this whenever it returns nothing, since the message dereferences
        // it.
        std::optional<FileError> error;
        const std::optional<QByteArray> bytes = m_rescued.bytesOf(entry, &error);
        if (!bytes) {
            m_prompts->inform(nullptr, QStringLiteral("前回の終了のときに残したノート %1 の入力を読めません。\n%2")
                                           .arg(entry.note)
                                           .arg(error->describe()));
            continue;
        }
        settleRescue(entry, *bytes);
    }
}

// Forgets the rescued text only after the chosen step has succeeded; "later" and every failure
// return before that, leaving it for another start.
void Notebook::settleRescue(const RescuedText &rescued, const QByteArray &bytes)
{
    const QString text = noteTextOf(decodeText(bytes).text);
    // The note may no longer exist. The title then comes from the rescued text, and if that has
    // none either, the note goes by its number alone.
    const QString current = m_store.exists(rescued.note) ? m_store.readNote(rescued.note).text : QString();
    QString title = firstLineOf(current);
    if (title.isEmpty())
        title = firstLineOf(text);
    const QString name = title.isEmpty() ? QStringLiteral("ノート %1").arg(rescued.note)
                                         : QStringLiteral("ノート「%1」（%2 番）").arg(title).arg(rescued.note);
    // The three texts go into one arg() call, which fills the markers in a single pass, so a %1
    // typed in the excerpt is shown as it stands.
    const RescueChoice choice = m_prompts->chooseRescue(
        nullptr,
        QStringLiteral("%2 に入力した文章は、%1 にプログラムが終了したとき保存できませんでした。"
                       "その文章を残してあります:\n\n%3\n\n"
                       "「ノートに戻す」: ノートをこの文章にします。いまの内容は履歴に版として残ります。\n"
                       "「版として残す」: ノートはそのままで、この文章を履歴の版にします。\n"
                       "「あとで」: 次の起動のときにまた尋ねます。")
            .arg(QDateTime::fromMSecsSinceEpoch(rescued.timeMs).toString(QStringLiteral("yyyy-MM-dd HH:mm")), name,
                 excerptOf(text)));
    if (choice == RescueChoice::Later)
        return;
    std::optional<FileError> failure;
    // Either choice needs the history to hold one of the two texts. Without it, a made-up write
    // failure takes the common failure path below.
    if (!m_history) {
        failure = FileError{FileError::Operation::Write, rescued.note, m_store.filePath(rescued.note),
                            QStringLiteral("履歴を使っていないため、どちらの文章も失わずに置くことができません")};
    } else if (choice == RescueChoice::AsVersion) {
        // The raw bytes go into the history, not the decoded text, and the note itself is not
        // touched.
        failure = m_history->keep(rescued.note, bytes, ChangeCause::OwnSave).error;
    } else if (!(failure = m_history->keepBeforeChange(rescued.note, ChangeCause::Restore).error)) {
        // Reached only when keepBeforeChange() reported no error, so the present content is in the
        // history before it is replaced. The condition itself assigns failure, which carries an
        // error past this branch.
        failure = m_store.saveNote(rescued.note, text).error;
    }
    if (failure) {
        m_prompts->inform(nullptr, QStringLiteral("%1\n\n残した文章はそのままです。次の起動のときにまた尋ねます。")
                                       .arg(failure->describe()));
        return;
    }
    if (const std::optional<FileError> stays = m_rescued.forget(rescued))
        m_prompts->inform(nullptr, stays->describe());
}

} // namespace talvorw
