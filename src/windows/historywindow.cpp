/*
 * Shows the stored versions of one note beside a comparison with its present content. showNote()
 * loads the versions and fills the list, and showSelected() then fetches the bytes of the current
 * row, decodes them and fills both text panes. List rows and m_versions share their indexes, so
 * the two must be refilled together. Restoring is only requested by a signal; nothing here writes
 * a note, and the window shows a change only after another showNote().
 */
#include "historywindow.h"

#include <linediff.h>
#include <textcodec.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

namespace talvorw {

QString noteTextOfBytes(const QByteArray &bytes)
{
    return noteTextOf(decodeText(bytes).text);
}

namespace {

// Splitting an empty string would give one empty line, which the comparison would show as a blank
// line removed or added. An empty note therefore has no lines at all, while "a\r\nb" has two. A
// lone CR or LF does not split here.
QStringList linesOf(const QString &noteText)
{
    return noteText.isEmpty() ? QStringList() : noteText.split(QStringLiteral("\r\n"));
}

// The differences as coloured lines: removed lines (in the version, not now) red with
// "−", added lines (now, not in the version) green with "+".
QString differencesHtml(const std::vector<DiffLine> &lines)
{
    QString html = QStringLiteral("<pre style=\"margin:0\">");
    for (const DiffLine &line : lines) {
        // The text goes into HTML, so a note line such as "<b>" has to be escaped to appear as
        // typed.
        const QString text = line.text.toHtmlEscaped();
        switch (line.kind) {
        case DiffLine::Kind::Same:
            // Two spaces take the place of the sign and its space, so unchanged lines start in
            // step with the marked ones.
            html += QStringLiteral("  ") + text;
            break;
        case DiffLine::Kind::Removed:
            html += QStringLiteral("<span style=\"background:#ffd8d8;color:#900\">− %1</span>").arg(text);
            break;
        case DiffLine::Kind::Added:
            html += QStringLiteral("<span style=\"background:#d8f5d8;color:#060\">+ %1</span>").arg(text);
            break;
        }
        html += u'\n';
    }
    return html + QStringLiteral("</pre>");
}

} // namespace

// Keeps a reference to `history`, which must outlive the window. The list starts empty, and
// showNote() has to be called before there is anything to select or restore.
HistoryWindow::HistoryWindow(const NoteHistory &history, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_history(history)
{
    setObjectName(QStringLiteral("historyWindow"));
    m_heading = new QLabel(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("versionList"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("versionText"));
    m_text->setReadOnly(true);
    m_diff = new QTextEdit(this);
    m_diff->setObjectName(QStringLiteral("versionDiff"));
    m_diff->setReadOnly(true);
    m_restore = new QPushButton(QStringLiteral("この版に戻す(&B)"), this);
    m_restore->setObjectName(QStringLiteral("restoreButton"));
    auto *close = new QPushButton(QStringLiteral("閉じる(&C)"), this);

    auto *textLabel = new QLabel(QStringLiteral("この版の内容(&T):"), this);
    textLabel->setBuddy(m_text);
    auto *diffLabel = new QLabel(QStringLiteral("今の内容との違い(&D)　− この版だけ　+ 今だけ:"), this);
    diffLabel->setBuddy(m_diff);
    auto *listLabel = new QLabel(QStringLiteral("版(&V):"), this);
    listLabel->setBuddy(m_list);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(textLabel);
    rightLayout->addWidget(m_text, 1);
    rightLayout->addWidget(diffLabel);
    rightLayout->addWidget(m_diff, 1);
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(listLabel);
    leftLayout->addWidget(m_list);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({320, 420}); // a version's line whole, the texts beside it

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_restore);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(760, 480);

    connect(m_list, &QListWidget::currentRowChanged, this, &HistoryWindow::showSelected);
    connect(m_restore, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        // m_versions[row] is valid only for a row inside the vector; with no selection
        // currentRow() is -1 and the click does nothing.
        if (row >= 0 && size_t(row) < m_versions.size())
            Q_EMIT restoreRequested(m_note, m_versions[size_t(row)].id);
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);
}

void HistoryWindow::showNote(int note)
{
    m_note = note;
    m_versions = m_history.versions(note);
    const QString name = m_names.nameOf(note);
    setWindowTitle(QStringLiteral("履歴 - %1").arg(name));
    m_heading->setText(m_versions.empty() ? QStringLiteral("%1 にはまだ残された版がありません。").arg(name)
                                          : QStringLiteral("%1 の残された版（新しい順）:").arg(name));
    // Clearing and refilling the list changes the current row, and each change would run
    // showSelected() on a half-filled list. With the signals blocked, the setCurrentRow() below is
    // silent too, hence the direct call at the end.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const NoteVersion &v : m_versions) {
        m_list->addItem(QStringLiteral("%1　%2　%3 バイト")
                            .arg(v.time().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), causeLabel(v.cause))
                            .arg(v.size));
    }
    m_list->setCurrentRow(m_versions.empty() ? -1 : 0);
    showSelected();
}

void HistoryWindow::showSelected()
{
    const int row = m_list->currentRow();
    m_restore->setEnabled(row >= 0);
    if (row < 0 || size_t(row) >= m_versions.size()) {
        m_text->clear();
        m_diff->clear();
        return;
    }
    std::optional<FileError> error;
    const std::optional<QByteArray> bytes = m_history.bytesOf(m_versions[size_t(row)], &error);
    if (!bytes) {
        // Undoes the enabling above: a row is selected, but its bytes could not be read, so there
        // is nothing to offer for restoring.
        m_restore->setEnabled(false);
        m_text->setPlainText(QStringLiteral("この版は読み込めません: %1").arg(error ? error->reason : QString()));
        m_diff->clear();
        return;
    }
    const QString text = noteTextOfBytes(*bytes);
    m_text->setPlainText(text);
    const std::optional<QByteArray> now = m_history.store().currentBytes(m_note);
    // When the store gives no bytes for the note, it is compared as empty, and every line of the
    // version appears as removed.
    const QString current = now ? noteTextOfBytes(*now) : QString();
    // The version goes first and the present text second; swapping them would turn the removed and
    // added marks around.
    m_diff->setHtml(differencesHtml(diffLines(linesOf(text), linesOf(current))));
}

} // namespace talvorw
