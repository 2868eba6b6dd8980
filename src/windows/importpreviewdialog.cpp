/*
 * Turns a prepared import into a confirmation the user can accept or cancel, and a failed one into
 * a message. The constructor puts summary() above a list with one row for each planned note;
 * accepting only closes the dialog with that result, and no note is written here. summary() and
 * failureText() need no dialog, only the data and a NoteNames to word the places.
 */
#include "importpreviewdialog.h"


#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvorw {

namespace {

// One line a note: its number, its first line indented by its level below the place, and
// what was folded into it.
QString noteList(const ImportPlan &plan)
{
    QStringList lines;
    for (const PreviewRow &row : previewRows(plan)) {
        // The number is padded to five places and each level adds two spaces: note 12 at level 2
        // gives three spaces, "12", a tab, four spaces and the first line.
        QString line = QStringLiteral("%1\t%2%3").arg(row.note, 5).arg(QString(2 * row.level, u' '), row.firstLine);
        if (row.foldedItems > 0)
            line += QStringLiteral("　（＋折り込み %1 項目）").arg(row.foldedItems);
        lines << line;
    }
    return lines.join(u'\n');
}

} // namespace

// Builds the text in a fixed order: source and place, notes to be written, folded items, items
// whose indent is capped, and content left out. The last two appear only when they apply, and each
// starts with its own line break, since the fold sentence before them ends without one.
QString ImportPreviewDialog::summary(const QString &fileName, const PreparedImport &prepared, const NoteNames &names)
{
    const ImportPlan &plan = prepared.plan;
    QString text = QStringLiteral("「%1」の %2 項目を%3の場所に取り込みます。\n")
                       .arg(QFileInfo(fileName).fileName())
                       .arg(prepared.items)
                       .arg(names.nameOfPlace(plan.place));
    text += QStringLiteral("書き込むノート: %1 件（%2〜%3 番）\n")
                .arg(plan.notes.size())
                .arg(plan.noteRange().first)
                .arg(plan.noteRange().second);
    if (plan.folds.empty()) {
        text += QStringLiteral("すべての項目がそれぞれのノートに入ります。");
    } else {
        // The notes folded into are yet to be written: named by the first lines they will have.
        QHash<int, QString> plannedFirstLines;
        // Takes the text before the first CR LF, or the whole text when there is none.
        for (const PlannedNote &note : plan.notes)
            plannedFirstLines.insert(note.note, note.text.section(QStringLiteral("\r\n"), 0, 0));
        // The lookup refers to the local hash, so `planned` must not outlive this block. A note
        // missing from the hash gets an empty first line.
        const NoteNames planned([&](int note) { return plannedFirstLines.value(note); });
        QStringList targets;
        for (const FoldedInto &fold : plan.folds)
            targets << QStringLiteral("%1に %2 項目").arg(planned.nameOf(fold.note)).arg(fold.items);
        text += QStringLiteral("子が 11 を超える項目と 4 段目より深い項目 %1 件は、上のノートに字下げした行として書き込みます: %2")
                    .arg(plan.foldedItems())
                    .arg(targets.join(QStringLiteral("、")));
    }
    if (plan.itemsIndentedAtDeepest > 0)
        text += QStringLiteral("\n折り込む項目のうち、ノートより %1 段を超えて深い %2 項目は %1 段の字下げで書き込みます。")
                    .arg(kDeepestFoldIndent)
                    .arg(plan.itemsIndentedAtDeepest);
    if (!prepared.notKept.isEmpty()) {
        QStringList parts;
        // Explicit iterators, because a range-based for over this container would give the counts
        // without their keys.
        for (auto kept = prepared.notKept.cbegin(); kept != prepared.notKept.cend(); ++kept)
            parts << QStringLiteral("%1（%2 件）").arg(kept.key()).arg(kept.value());
        text += QStringLiteral("\nノートに入らないため取り込まないもの: %1").arg(parts.join(QStringLiteral("、")));
    }
    return text;
}

// Each reason handled here returns its own message. A new enumerator in either switch needs a case
// that returns, or control reaches Q_UNREACHABLE(), where behaviour is undefined.
QString ImportPreviewDialog::failureText(const ImportFailure &failure, const NoteNames &names)
{
    const QString file = QFileInfo(failure.file).fileName();
    switch (failure.reason) {
    case ImportFailure::Reason::Place:
        switch (failure.place.reason) {
        case PlaceRefusal::Reason::NoSuchNote:
            return QStringLiteral("%1 番のノートはありません。").arg(failure.place.place);
        case PlaceRefusal::Reason::HasFile:
            return QStringLiteral("%1には文章があります。取り込めるのは空の場所だけです。")
                .arg(names.nameOf(failure.place.place));
        case PlaceRefusal::Reason::HasNoteBelow:
            return QStringLiteral("%1の下に%2があります。取り込めるのは空の場所だけです。")
                .arg(names.nameOf(failure.place.place), names.nameOf(failure.place.noteBelow));
        }
        break;
    case ImportFailure::Reason::FileUnread:
        return QStringLiteral("「%1」を読み込めませんでした。\n理由: %2").arg(file, failure.detail);
    case ImportFailure::Reason::NotFormat:
        return QStringLiteral("「%1」はこの形式として読めませんでした。\n理由: %2").arg(file, failure.detail);
    case ImportFailure::Reason::NoText:
        return QStringLiteral("「%1」には取り込む文章がありません。").arg(file);
    }
    Q_UNREACHABLE();
}

ImportPreviewDialog::ImportPreviewDialog(const QString &fileName, const PreparedImport &prepared,
                                         const NoteNames &names, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("importPreview"));
    setWindowTitle(QStringLiteral("取り込みの確認"));

    auto *intro = new QLabel(summary(fileName, prepared, names), this);
    intro->setObjectName(QStringLiteral("importSummary"));
    intro->setWordWrap(true);
    // The summary contains file names and note names. Left to detect the format itself, the label
    // could take a name such as "<b>x</b>" for markup and hide part of it.
    intro->setTextFormat(Qt::PlainText);

    auto *list = new QPlainTextEdit(noteList(prepared.plan), this);
    list->setObjectName(QStringLiteral("importNotes"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The stop lies six digits in, past the five-place number, so first lines begin at the same
    // column even where the font's spaces are narrower than its digits.
    list->setTabStopDistance(list->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    list->setAccessibleName(QStringLiteral("書き込むノート"));

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *go = buttons->addButton(QStringLiteral("取り込む(&I)"), QDialogButtonBox::AcceptRole);
    go->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    resize(560, 420);
}

} // namespace talvorw
