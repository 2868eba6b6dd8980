/*
 * Runs the notebook's search window, from the typed query to the request to open a note. Typing
 * starts a short timer, and its timeout, the scope box or openFor() leads to startSearch(), which
 * hands the query to the SearchRunner. The answer comes back through the runner's finished signal
 * to showOutcome(), which stores the note, the match and ready-made HTML in each list item.
 * ResultDelegate paints that HTML, and openRow() reads the note and match back from the item to
 * emit openRequested.
 */
#include "searchwindow.h"

#include <searchrunner.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>

namespace talvorw {

namespace {

// What a list item carries besides its plain text: the first three are read by openRow(), the HTML
// by the delegate.
enum ResultRole {
    NoteRole = Qt::UserRole,
    MatchStartRole,
    MatchLengthRole,
    HtmlRole,
};

// How much of a long line a result shows: some context before the first match, and
// not much more than a window's width in all.
constexpr int kContextBefore = 24;
constexpr int kShownLine = 120;

const QString kMarkStart = QStringLiteral("<span style=\"background-color:#ffd54a;font-weight:bold\">");
const QString kMarkEnd = QStringLiteral("</span>");

// Cuts the line to a window that starts shortly before the first mark, with an ellipsis at each
// end where text is left out. With a first mark at 100 in a line of 300 characters, characters 76
// to 195 are shown. The marks have to come in order of their start, since the loop only moves
// forward.
QString markedLine(const SearchHit &hit)
{
    const int from = hit.marks.isEmpty() ? 0 : qMax(0, hit.marks.first().start - kContextBefore);
    const int to = qMin(int(hit.line.size()), from + kShownLine);
    QString html = from > 0 ? QStringLiteral("…") : QString();
    int at = from;
    for (const TextRange &mark : hit.marks) {
        // A mark that overlaps the one before is cut to its new part: after 10–15, a mark 12–18
        // adds only 15–18. A mark wholly covered already, or beyond the shown end, has nothing
        // left and is skipped.
        const int start = qMax(mark.start, at);
        const int end = qMin(mark.start + mark.length, to);
        if (end <= start)
            continue;
        // Each piece is escaped only after it is cut out, because the marks count characters of
        // the plain line and escaping changes its length.
        html += hit.line.mid(at, start - at).toHtmlEscaped() + kMarkStart
            + hit.line.mid(start, end - start).toHtmlEscaped() + kMarkEnd;
        at = end;
    }
    html += hit.line.mid(at, to - at).toHtmlEscaped();
    if (to < hit.line.size())
        html += QStringLiteral("…");
    return html;
}

// The titles run from the outermost note down to the hit's own, which is set in bold. There must
// be at least one, as takeLast() needs an entry to take.
QString resultHtml(const SearchHit &hit)
{
    QStringList ancestors = hit.titles;
    const QString own = ancestors.takeLast();
    QString path;
    for (const QString &title : ancestors)
        path += title.toHtmlEscaped() + QStringLiteral(" › ");
    // All four values go into a single arg() call, so a "%1" inside a title or a line is not taken
    // for a placeholder.
    return QStringLiteral("<div style=\"color:#555555\">%1<b style=\"color:#000000\">%2</b>"
                          "&nbsp;&nbsp;<span style=\"color:#1a5fb4\">No.%3</span></div><div>%4</div>")
        .arg(path, own.toHtmlEscaped(), QString::number(hit.note), markedLine(hit));
}

// Draws a result's rich text; every result is two lines high.
class ResultDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints in two layers: the style draws the row with its selection colour, then the rich text
    // goes on top.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        // Without this the style would draw the item's plain text beneath the rich text.
        item.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

        QTextDocument document;
        document.setDefaultFont(option.font);
        document.setDocumentMargin(3);
        document.setHtml(index.data(HtmlRole).toString());
        painter->save();
        // The document draws from its own origin, so the painter is moved to the row first and the
        // clip is given in the moved coordinates. The clip keeps a line wider than the row from
        // running outside it.
        painter->translate(option.rect.topLeft());
        painter->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
        document.drawContents(painter);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height depends on the font alone: a line spacing of 17 gives 44 pixels, which
        // includes the document's margins. The list's uniform item sizes rely on rows being
        // equally high.
        return QSize(option.rect.width(), 2 * option.fontMetrics.lineSpacing() + 10);
    }
};

} // namespace

// The runner is kept by reference and must outlive the window.
SearchWindow::SearchWindow(SearchRunner &runner, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_runner(runner)
{
    setObjectName(QStringLiteral("searchWindow"));
    setWindowTitle(QStringLiteral("検索"));

    m_query = new QLineEdit(this);
    m_query->setObjectName(QStringLiteral("searchQuery"));
    m_query->setClearButtonEnabled(true);
    m_scope = new QCheckBox(QStringLiteral("この面の下だけ"), this);
    m_scope->setObjectName(QStringLiteral("searchScope"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("searchStatus"));
    m_results = new QListWidget(this);
    m_results->setObjectName(QStringLiteral("searchResults"));
    m_results->setUniformItemSizes(true);
    m_results->setItemDelegate(new ResultDelegate(m_results));
    // A light row colour keeps the grey path and the marks readable on the chosen row.
    QPalette rows = m_results->palette();
    rows.setColor(QPalette::Highlight, QColor(204, 226, 255));
    rows.setColor(QPalette::HighlightedText, Qt::black);
    m_results->setPalette(rows);
    m_query->installEventFilter(this);

    setAccessibleDescription(QStringLiteral("ノートの本文を探します"));
    m_query->setAccessibleName(QStringLiteral("検索する言葉"));
    m_query->setAccessibleDescription(
        QStringLiteral("入力すると結果が一覧に出ます。↓と↑で結果を選び、Enterでそのノートを開きます"));
    m_scope->setAccessibleDescription(QStringLiteral("検索を始めた面の中央のノートとその下だけを探します"));
    m_results->setAccessibleName(QStringLiteral("検索結果"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_query);
    layout->addWidget(m_scope);
    layout->addWidget(m_status);
    layout->addWidget(m_results, 1);
    resize(560, 420);

    // Each edit starts the timer afresh, so a search waits until no key has come for the whole
    // interval.
    m_typingPause.setSingleShot(true);
    m_typingPause.setInterval(kTypingPauseMs);
    connect(&m_typingPause, &QTimer::timeout, this, &SearchWindow::startSearch);
    // textEdited comes only from the user's editing; a setText() from code does not start a
    // search.
    connect(m_query, &QLineEdit::textEdited, this, [this] { m_typingPause.start(); });
    connect(m_scope, &QCheckBox::toggled, this, &SearchWindow::startSearch);
    // Enter without a current row tries the first one; in an empty list openRow() finds no item
    // and does nothing.
    connect(m_query, &QLineEdit::returnPressed, this, [this] { openRow(qMax(0, m_results->currentRow())); });
    connect(m_results, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { openRow(m_results->row(item)); });
    connect(&m_runner, &SearchRunner::finished, this, &SearchWindow::showOutcome);
    connect(&m_runner, &SearchRunner::indexing, this, &SearchWindow::showIndexing);
    // Escape closes the window, as it closes a dialog.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void SearchWindow::openFor(int centerNote)
{
    const bool scopeMoved = centerNote != m_centerNote;
    m_centerNote = centerNote;
    m_runner.recheckAtNextSearch();
    show();
    raise();
    activateWindow();
    m_query->setFocus();
    // With the old query selected, typing replaces it at once, while Enter can still use its
    // results.
    m_query->selectAll();
    // The same query again: the files may have changed meanwhile, and the scope may be another.
    if (!m_query->text().trimmed().isEmpty() || scopeMoved)
        startSearch();
    else
        m_runner.prepare();
}

void SearchWindow::startSearch()
{
    // A search started by the box or by openFor() already covers the pending edit, so the timer
    // must not start it a second time.
    m_typingPause.stop();
    // A query without any words cancels the search under way and empties the list. resultsShown is
    // emitted here too, because no outcome will follow to do it.
    if (foldedQueryWords(m_query->text()).isEmpty()) {
        m_runner.cancel();
        m_results->clear();
        showStatus({});
        Q_EMIT resultsShown();
        return;
    }
    // With the box unchecked, the search starts from note 1.
    m_runner.search(m_query->text(), m_scope->isChecked() ? m_centerNote : 1);
}

void SearchWindow::showStatus(const QString &status)
{
    m_status->setText(status);
    // Said with the list as well, so that moving into it tells how many were found.
    m_results->setAccessibleDescription(status);
}

// With a query present, the end of the reading leaves the message in place for showOutcome() to
// replace. With no query words the message is cleared here, since no outcome is awaited.
void SearchWindow::showIndexing(bool busy)
{
    if (busy)
        showStatus(QStringLiteral("ノートを読み込んでいます…"));
    else if (foldedQueryWords(m_query->text()).isEmpty())
        showStatus({});
    setCursor(busy ? Qt::BusyCursor : Qt::ArrowCursor);
}

void SearchWindow::showOutcome(const SearchOutcome &outcome)
{
    m_results->clear();
    for (const SearchHit &hit : outcome.hits) {
        auto *item = new QListWidgetItem(m_results);
        item->setData(NoteRole, hit.note);
        item->setData(MatchStartRole, hit.match.start);
        item->setData(MatchLengthRole, hit.match.length);
        item->setData(HtmlRole, resultHtml(hit));
        // Plain words for screen readers and for finding an entry by typing.
        item->setText(joinTitles(hit.titles) + QLatin1Char('\n') + hit.line);
    }
    // Gives Enter and the arrow keys a row to start from.
    if (m_results->count() > 0)
        m_results->setCurrentRow(0);

    // The outcome can count more matches than it brings hits for: 250 matches with 200 hits are
    // reported as 250, the first 200 shown and 50 more.
    const int total = int(outcome.matches.size());
    const int shown = int(outcome.hits.size());
    QString status = total > shown
        ? QStringLiteral("%1 件（最初の %2 件を表示、ほかに %3 件）").arg(total).arg(shown).arg(total - shown)
        : QStringLiteral("%1 件").arg(total);
    if (!outcome.unreadable.empty())
        status += QStringLiteral("　%1 件のノートを読めませんでした").arg(outcome.unreadable.size());
    showStatus(status);
    Q_EMIT resultsShown();
}

bool SearchWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The arrow keys choose a result while the caret stays in the query.
    if (watched == m_query && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && m_results->count() > 0) {
            const int step = key == Qt::Key_Down ? 1 : -1;
            // The bounds stop the choice at either end instead of wrapping round.
            m_results->setCurrentRow(qBound(0, m_results->currentRow() + step, m_results->count() - 1));
            // The key is used up here and does not reach the line edit; with an empty list it
            // passes on as usual.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchWindow::changeEvent(QEvent *event)
{
    // Coming back to the window, maybe from an editor: the next search looks at the files.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_runner.recheckAtNextSearch();
    QWidget::changeEvent(event);
}

// Any row outside the list, -1 included, has no item and is ignored.
void SearchWindow::openRow(int row)
{
    const QListWidgetItem *item = m_results->item(row);
    if (!item)
        return;
    Q_EMIT openRequested(item->data(NoteRole).toInt(),
                         TextRange{item->data(MatchStartRole).toInt(), item->data(MatchLengthRole).toInt()});
}

} // namespace talvorw
