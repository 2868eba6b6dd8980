#include "pagewindow.h"

#include "cell.h"
#include "gridlayout.h"
#include "prompts.h"
#include <spokenwords.h>
#include <twips.h>

#include <notestore.h>
#include <treefitting.h>

#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

namespace talvorw {

namespace {

// Design places of Text1 .. Text12 as (row, column); the first layout replaces them.
constexpr std::array<std::array<int, 2>, kCells> kDesignPlace = {{
    {1, 1}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 1}, {3, 2},
}};

QString joinFailures(const QList<FileError> &failures)
{
    constexpr int kShown = 5;
    QStringList parts;
    for (int i = 0; i < failures.size() && i < kShown; ++i)
        parts << failures.at(i).describe();
    if (failures.size() > kShown)
        parts << QStringLiteral("ほかに %1 件のファイルでも失敗しました。").arg(failures.size() - kShown);
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace

PageWindow::PageWindow(const PageSpec &spec, const NoteStore &store, Prompts &prompts, PageLinks &links)
    : m_spec(spec)
    , m_store(store)
    , m_prompts(prompts)
    , m_links(links)
{
    setObjectName(spec.objectName);
    setWindowTitle(spec.startCaption);
    // No close, minimize or maximize button: the notebook is left through its exit command.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, spec.background);
    setPalette(windowPalette);
    // The page's own Japanese (menus, buttons) in the face its notes are written in, its
    // Latin text as the desktop has it: one Japanese font to load at the start, not two.
    if (!spec.cellFontFamilies.isEmpty()) {
        QFont pageFont = font();
        pageFont.setFamilies(QStringList{pageFont.family()} + spec.cellFontFamilies);
        setFont(pageFont);
    }

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("clientArea"));
    m_area->setAutoFillBackground(true);
    setCentralWidget(m_area);
    m_area->installEventFilter(this);

    buildCells(m_area);
    buildButtons(m_area);
    buildTabOrder();
    buildMenus();
    placeCellsAtDesignGeometry();
    m_cells[0]->setFocus(); // the first in Tab order has the focus when the page first shows
}

PageWindow::~PageWindow()
{
    // QWidget's destructor closes the window and moves the focus, while this object is
    // a PageWindow no more: nothing of it may run then.
    m_area->removeEventFilter(this);
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

PageWindow *PageWindow::above() const
{
    return level() > 1 ? m_links.page(level() - 1) : nullptr;
}

PageWindow *PageWindow::below() const
{
    return level() < kPageLevels ? m_links.page(level() + 1) : nullptr;
}

void PageWindow::buildCells(QWidget *area)
{
    QFont cellFont = font();
    if (!m_spec.cellFontFamilies.isEmpty())
        cellFont.setFamilies(m_spec.cellFontFamilies);
    if (m_spec.cellFontPoints > 0)
        cellFont.setPointSizeF(m_spec.cellFontPoints);

    for (int number = 1; number <= kCells; ++number) {
        auto *c = new Cell(number, area);
        c->setFont(cellFont);
        c->fill(m_spec.startText.isEmpty() ? c->objectName() : m_spec.startText, {});
        m_cells[size_t(number - 1)] = c;
        connect(c, &Cell::focusReceived, this, &PageWindow::onFocusReceived);
        connect(c, &Cell::focusLeft, this, &PageWindow::onFocusLeft);
        connect(c, &Cell::activated, this, &PageWindow::onActivated);
        connect(c, &Cell::historyRequested, this, [this](int cellNumber) {
            if (const int note = shownNote(cellNumber); note > 0)
                Q_EMIT historyRequested(note);
        });
        connect(c, &Cell::contextMenuOpening, this, &PageWindow::addCellActions);
        connect(c, &Cell::neighbourRequested, this, &PageWindow::focusNeighbour);
        connect(c, &Cell::childRequested, this, &PageWindow::openChildByKey);
        connect(c, &Cell::upRequested, this, &PageWindow::goUpByKey);
        c->setPlaceName(cellName(m_spec.pageWord, number, 0));
    }

    Cell *center = m_cells[0];
    center->setBackground(m_spec.centerBackground);
    // The window is named after what its center holds, as the user reads the page.
    connect(center, &QPlainTextEdit::textChanged, this, &PageWindow::nameAfterCenter);
    nameAfterCenter();
    setAccessibleDescription(m_spec.keyHint);
    if (!m_spec.centerEditable) {
        center->setReadOnly(true);
        center->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        center->setFocusPolicy(Qt::StrongFocus);
    } else {
        QPalette p = center->palette();
        p.setColor(QPalette::Text, Qt::black);
        center->setPalette(p);
    }
}

void PageWindow::buildButtons(QWidget *area)
{
    m_up = new QPushButton(QStringLiteral("↑"), area);
    m_up->setObjectName(QStringLiteral("Command1"));
    m_down = new QPushButton(QStringLiteral("↓"), area);
    m_down->setObjectName(QStringLiteral("Command2"));
    m_up->setAccessibleName(QStringLiteral("文字を大きく"));
    m_up->setAccessibleDescription(QStringLiteral("セルの文字を1ポイント大きくします"));
    m_down->setAccessibleName(QStringLiteral("文字を小さく"));
    // An arrow alone reads as "a level up / down"; the tooltip says what the button does.
    m_up->setToolTip(m_up->accessibleName());
    m_down->setToolTip(m_down->accessibleName());
    m_down->setAccessibleDescription(QStringLiteral("セルの文字を1ポイント小さくします"));
    if (!m_spec.cellFontFamilies.isEmpty()) {
        m_up->setFont(m_cells[0]->font());
        m_down->setFont(m_cells[0]->font());
    }
    connect(m_up, &QPushButton::clicked, this, &PageWindow::zoomIn);
    connect(m_down, &QPushButton::clicked, this, &PageWindow::zoomOut);
}

void PageWindow::buildTabOrder()
{
    QWidget *previous = nullptr;
    for (int number : m_spec.tabOrder) {
        QWidget *next = cell(number);
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    }
    setTabOrder(previous, m_down);
    setTabOrder(m_down, m_up);
}

void PageWindow::buildMenus()
{
    for (const MenuSpec &menuSpec : m_spec.menus) {
        if (menuSpec.entries.empty()) {
            addCommand(menuBar(), {menuSpec.objectName, menuSpec.caption, menuSpec.command, false, menuSpec.shortcut});
            continue;
        }
        QMenu *menu = menuBar()->addMenu(menuSpec.caption);
        menu->setObjectName(menuSpec.objectName);
        for (const MenuEntrySpec &entry : menuSpec.entries) {
            if (entry.separatorBefore)
                menu->addSeparator();
            addCommand(menu, entry);
        }
    }
    for (const MenuEntrySpec &entry : m_spec.keyCommands)
        addCommand(this, entry);
}

void PageWindow::addCommand(QWidget *holder, const MenuEntrySpec &entry)
{
    auto *action = new QAction(entry.caption, holder);
    holder->addAction(action);
    action->setObjectName(entry.objectName);
    action->setShortcut(entry.shortcut);
    const PageCommand command = entry.command;
    connect(action, &QAction::triggered, this, [this, command] { Q_EMIT commandChosen(command); });
}

void PageWindow::placeCellsAtDesignGeometry()
{
    const Twips twips = Twips::forWidget(this);
    constexpr std::array<int, 4> kRowTops = {120, 840, 1560, 2280};
    constexpr std::array<int, 3> kColumnLefts = {0, 1560, 3120};
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const auto [row, column] = kDesignPlace[i];
        m_cells[i]->setGeometry(twips.toPixels(kColumnLefts[size_t(column)], kRowTops[size_t(row)],
                                               m_spec.columnWidthsTwips[size_t(column)], 615));
    }
    m_up->setGeometry(twips.toPixels(3240, 3000, 735, 300));
    m_down->setGeometry(twips.toPixels(3960, 3000, 735, 300));
    // The window's own place and size depend on the screen and on earlier runs: the
    // notebook gives them (WindowPlaces).
}

bool PageWindow::savesCell(int cellNumber) const
{
    return cellNumber != 1 || m_spec.centerEditable;
}

void PageWindow::addCellActions(int cellNumber, QMenu *menu)
{
    // Only a cell that holds no text, typed or stored, for a note with nothing below it
    // can take a plan: an import never replaces a note.
    const int note = noteAt(cellNumber);
    const Cell *c = cell(cellNumber);
    const bool holdsNoText =
        c->noteText().isEmpty() || (c->source().state == CellSource::State::Missing && !c->editedSinceFill());
    if (note <= 0 || !savesCell(cellNumber) || !holdsNoText || whyNotAnEmptyPlace(m_store, note))
        return;
    menu->addSeparator();
    QAction *action = menu->addAction(QStringLiteral("ここに取り込む…"));
    action->setObjectName(QStringLiteral("mnuImportHere"));
    connect(action, &QAction::triggered, this, [this, cellNumber, note] {
        // A level-1 cell shows a start text for a missing note and writes it when left;
        // the place is about to take the plan, so its cell is emptied and writes nothing.
        Cell *placeCell = cell(cellNumber);
        if (!placeCell->editedSinceFill())
            placeCell->fill(QString(), placeCell->source());
        Q_EMIT importRequested(note);
    });
}

void PageWindow::onFocusReceived(int cellNumber)
{
    m_focusedNote = noteAt(cellNumber);
}

void PageWindow::onFocusLeft(int cellNumber)
{
    if (savesCell(cellNumber))
        leaveCell(cellNumber);
}

void PageWindow::nameAfterCenter()
{
    setAccessibleName(pageName(m_spec.pageWord, m_cells[0]->toPlainText()));
}

void PageWindow::focusNeighbour(int cellNumber, GridDirection direction)
{
    // An ordinary focus change: the cell left is saved as on Tab.
    if (const int next = cellInDirection(cellNumber, direction))
        cell(next)->setFocus(Qt::OtherFocusReason);
}

void PageWindow::openChildByKey(int cellNumber)
{
    if (cellNumber != 1 && m_spec.childrenOpenNextLevel)
        openChild(cellNumber);
}

void PageWindow::goUpByKey()
{
    if (above())
        goUp();
}

void PageWindow::onActivated(int cellNumber)
{
    if (cellNumber == 1) {
        if (m_spec.centerEditable)
            Q_EMIT reloadRequested();
        else
            goUp();
        return;
    }
    if (m_spec.childrenOpenNextLevel)
        openChild(cellNumber);
}

std::optional<FileError> PageWindow::leaveCellQuietly(int cellNumber)
{
    const int node = noteAt(cellNumber);
    std::optional<FileError> failure = node > 0 ? saveCellText(cellNumber, node) : std::nullopt;
    // After a failed save the caret stays where the user was typing.
    if (!failure)
        cell(cellNumber)->moveCaretToStart();
    return failure;
}

std::optional<FileError> PageWindow::saveCellText(int cellNumber, int node)
{
    Cell *c = cell(cellNumber);
    if (!c->editedSinceFill()) {
        const CellSource &source = c->source();
        if (source.state == CellSource::State::Unreadable)
            return std::nullopt; // never replace a file we could not show
        const std::optional<QByteArray> now = m_store.currentBytes(node);
        // Untouched and the file unchanged: writing the shown text back could only lose
        // bytes the text box does not keep (lone LFs, no-break spaces, a byte-order mark).
        if (source.state == CellSource::State::Read && now == source.bytes)
            return std::nullopt;
        if (now) {
            // Written by another program while the cell sat untouched: show that instead.
            QList<FileError> failures;
            fillCell(cellNumber, node, failures);
            return failures.isEmpty() ? std::nullopt : std::optional<FileError>(failures.first());
        }
        // No file now: the start text of a missing note, or a note deleted from outside
        // while shown, is written (again).
    }

    const std::optional<ConflictCopy> kept = c->editedSinceFill() ? keepOutsideVersion(cellNumber, node) : std::nullopt;
    if (kept && kept->error)
        return kept->error;
    const QString text = c->noteText();
    m_links.beforeSave(node, text.isEmpty());
    NoteSave save = m_store.saveNote(node, text);
    if (save.error)
        return save.error;
    c->markSaved(save.bytes ? CellSource{CellSource::State::Read, std::move(*save.bytes)}
                            : CellSource{CellSource::State::Missing, {}});
    Q_EMIT noteSaved(node);
    c->setCutMark(m_links.cutByOtherProgram(node));
    if (kept) {
        const QString text = QStringLiteral("ノート %1 は、入力中にほかのプログラムでも書き換えられました。\n"
                                            "入力した内容は %2 に保存し、ほかのプログラムの内容は %3 に残しました。")
                                 .arg(QString::number(node), QFileInfo(m_store.filePath(node)).fileName(),
                                      kept->fileName);
        QTimer::singleShot(0, this, [this, text] { m_prompts.inform(this, text); });
    }
    return std::nullopt;
}

std::optional<ConflictCopy> PageWindow::keepOutsideVersion(int cellNumber, int node)
{
    Cell *c = cell(cellNumber);
    const CellSource &source = c->source();
    const bool hadFile = source.state == CellSource::State::Read;
    if (!hadFile && source.state != CellSource::State::Missing)
        return std::nullopt;
    const std::optional<QByteArray> now = m_store.currentBytes(node);
    if (!now || (hadFile && *now == source.bytes))
        return std::nullopt;
    m_links.beforeConflictCopy(node, *now);
    ConflictCopy copy = m_store.keepConflictCopy(node, *now, QDateTime::currentDateTime());
    // Kept once: should the save of the user's text fail, leaving again must not copy it anew.
    if (!copy.error)
        c->setSource({CellSource::State::Read, *now});
    return copy;
}

int PageWindow::shownNote(int cellNumber) const
{
    if (cellNumber == 1 && level() > 1)
        return above()->centerNote();
    return noteAt(cellNumber);
}

std::optional<QString> PageWindow::savedCellText(int note) const
{
    for (int number = 1; number <= kCells; ++number)
        if (savesCell(number) && noteAt(number) == note && cell(number)->editedSinceFill())
            return cell(number)->noteText();
    return std::nullopt;
}

QList<int> PageWindow::shownNotes() const
{
    QList<int> notes;
    for (int number = 1; number <= kCells; ++number)
        if (const int note = shownNote(number); note > 0)
            notes << note;
    return notes;
}

void PageWindow::refreshFromDisk(const NotebookChanges &changes, QList<FileError> &failures)
{
    for (int number = 1; number <= kCells; ++number) {
        const int note = shownNote(number);
        if (note <= 0)
            continue;
        if (changes.notes.contains(note)) {
            refreshCell(number, note, failures);
            cell(number)->setCutMark(m_links.cutByOtherProgram(note));
        }
        if (changes.conflicts.contains(note))
            cell(number)->setConflictCopies(m_links.conflictCopies(note));
    }
}

void PageWindow::refreshCell(int cellNumber, int node, QList<FileError> &failures)
{
    Cell *c = cell(cellNumber);
    // What the user is typing is never replaced; leaving the cell settles the conflict.
    if (c->editedSinceFill())
        return;
    const CellSource &source = c->source();
    const std::optional<QByteArray> now = m_store.currentBytes(node);
    const std::optional<QByteArray> shown =
        source.state == CellSource::State::Read ? std::optional<QByteArray>(source.bytes) : std::nullopt;
    if (now == shown)
        return; // this program's own save, or nothing this cell shows
    if (!now) {
        if (source.state == CellSource::State::Read)
            c->fill(QString(), {CellSource::State::Missing, {}});
        return;
    }
    showNoteInCell(cellNumber, node, failures);
}

bool PageWindow::leaveCell(int cellNumber)
{
    const std::optional<FileError> failure = leaveCellQuietly(cellNumber);
    if (!failure)
        return true;
    // Told after the focus change has settled, not from inside it.
    const QList<FileError> failures{*failure};
    QTimer::singleShot(0, this, [this, failures] { reportFailures(failures); });
    return false;
}

Cell *PageWindow::focusedCell() const
{
    auto *focused = qobject_cast<Cell *>(focusWidget());
    if (!focused || focused->parentWidget() != m_area || !savesCell(focused->number()))
        return nullptr;
    return focused;
}

bool PageWindow::leaveCellTellingAtOnce(int cellNumber)
{
    const std::optional<FileError> failure = leaveCellQuietly(cellNumber);
    if (failure)
        reportFailures({*failure});
    return !failure;
}

bool PageWindow::leaveFocusedCell()
{
    const Cell *focused = focusedCell();
    return !focused || leaveCellTellingAtOnce(focused->number());
}

void PageWindow::saveUnsavedCells(QList<FileError> &failures)
{
    // A hidden page's focused cell was left when the page went; only edits can remain.
    const Cell *focused = isVisible() ? focusedCell() : nullptr;
    for (Cell *c : m_cells)
        if (savesCell(c->number()) && (c == focused || c->editedSinceFill()))
            if (std::optional<FileError> failure = leaveCellQuietly(c->number()))
                failures << *failure;
}

void PageWindow::retryFailedSaves()
{
    const Cell *typing = isVisible() ? focusedCell() : nullptr;
    for (Cell *c : m_cells)
        if (c != typing && savesCell(c->number()) && c->editedSinceFill())
            leaveCellQuietly(c->number());
}

bool PageWindow::saveCellsHereAndBelow()
{
    QList<FileError> failures;
    for (int deeper = level(); deeper <= kPageLevels; ++deeper)
        if (PageWindow *p = m_links.builtPage(deeper))
            p->saveUnsavedCells(failures);
    reportFailures(failures);
    return failures.isEmpty();
}

void PageWindow::fillCell(int cellNumber, int node, QList<FileError> &failures)
{
    m_cellNotes[size_t(cellNumber - 1)] = node;
    showNoteInCell(cellNumber, node, failures);
}

void PageWindow::showNoteInCell(int cellNumber, int node, QList<FileError> &failures)
{
    Cell *c = cell(cellNumber);
    c->setPlaceName(cellName(m_spec.pageWord, cellNumber, node));
    c->setConflictCopies(m_links.conflictCopies(node));
    c->setCutMark(m_links.cutByOtherProgram(node));
    const NoteRead read = m_store.readNote(node);
    if (!read.found) {
        c->setSource({CellSource::State::Missing, {}});
        return;
    }
    if (read.error) {
        failures << *read.error;
        if (read.error->refusal != FileError::Refusal::None)
            c->showRefusal(read.error->reasonIn(true));
        else
            c->fill(QString(), {CellSource::State::Unreadable, {}});
        return;
    }
    c->fill(read.text, {CellSource::State::Read, read.bytes});
}

void PageWindow::clearCells()
{
    for (Cell *c : m_cells)
        c->fill(QString(), {});
}

void PageWindow::applyTitle(const QString &title)
{
    if (!title.isEmpty())
        m_caption = m_spec.titlePrefix + title;
    else if (!m_spec.emptyTitleCaption.isEmpty())
        m_caption = m_spec.emptyTitleCaption;
    else
        return;
    setWindowTitle(m_notice.isEmpty() ? m_caption : m_caption + QStringLiteral(" — ") + m_notice);
}

void PageWindow::setNotice(const QString &notice)
{
    if (m_notice.isEmpty())
        m_caption = windowTitle();
    m_notice = notice;
    setWindowTitle(m_notice.isEmpty() ? m_caption : m_caption + QStringLiteral(" — ") + m_notice);
}

bool PageWindow::openPageBelow(int id)
{
    if (PageWindow *shown = m_links.builtPage(level() + 1); shown && !shown->saveCellsHereAndBelow())
        return false;
    // A mark left from a visit under another center would point at a cell never opened
    // from what the page shows now; under the same center it is the way back down.
    const bool anotherCenter = id != m_centerNote;
    m_centerNote = id;
    PageWindow *next = below();
    if (anotherCenter)
        next->clearHighlights();
    for (int deeper = level() + 2; deeper <= kPageLevels; ++deeper)
        if (PageWindow *p = m_links.builtPage(deeper))
            p->hide();
    next->clearCells();

    QList<FileError> failures;
    next->showNoteInCell(1, id, failures); // the center's id stays 0 there: it is never saved
    const int first = NoteStore::firstChild(id);
    for (int k = 1; k <= kCells - 1; ++k)
        next->fillCell(k + 1, first + k - 1, failures);

    Q_EMIT next->cellsFilled();
    next->showAsActive();
    next->reportFailures(failures);
    return true;
}

void PageWindow::clearHighlights()
{
    for (int number = 2; number <= kCells; ++number)
        cell(number)->setOpenedMark(false);
}

void PageWindow::openChild(int cellNumber)
{
    if (!leaveCellTellingAtOnce(cellNumber) || !openPageBelow(noteAt(cellNumber)))
        return;
    clearHighlights();
    cell(cellNumber)->setOpenedMark(true);
    // The user goes on from the note just opened, in the center of the page below.
    below()->cell(1)->setFocus(Qt::OtherFocusReason);
}

void PageWindow::goUp()
{
    if (!saveCellsHereAndBelow())
        return;
    hideWithPagesBelow();
    if (m_spec.childrenOpenNextLevel)
        clearHighlights();
    if (PageWindow *up = above()) {
        up->showAsActive();
        // Back to the cell this page was opened from, wherever the user clicked above since.
        up->focusCellOfNote(up->centerNote());
    }
}

void PageWindow::focusCellOfNote(int note)
{
    for (Cell *c : m_cells)
        if (note > 0 && noteAt(c->number()) == note)
            c->setFocus(Qt::OtherFocusReason);
}

void PageWindow::hideWithPagesBelow()
{
    for (int deeper = kPageLevels; deeper > level(); --deeper)
        if (PageWindow *p = m_links.builtPage(deeper))
            p->hide();
    hide();
}

void PageWindow::showAsActive()
{
    show();
    raise();
    activateWindow();
}

PageContent PageWindow::content() const
{
    PageContent page;
    page.level = level();
    for (size_t i = 0; i < m_cells.size(); ++i) {
        page.texts[i] = m_cells[i]->noteText();
        page.ids[i] = m_cellNotes[i];
    }
    return page;
}

void PageWindow::zoomIn()
{
    const Twips twips = Twips::forWidget(this);
    for (Cell *c : m_cells)
        c->setFontPoints(zoomedIn(c->fontPoints(), twips.fromPixels(c->height())));
}

void PageWindow::zoomOut()
{
    for (Cell *c : m_cells)
        c->setFontPoints(zoomedOut(c->fontPoints()));
}

void PageWindow::layoutCells()
{
    const Twips twips = Twips::forWidget(this);
    const GridGeometry g = layoutGrid(qRound64(twips.fromPixels(m_area->height())),
                                      qRound64(twips.fromPixels(m_area->width())));
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const TwipsRect &r = g.cells[i];
        m_cells[i]->setGeometry(twips.toPixels(r.left, r.top, r.width, r.height));
    }
    const double buttonPoints = qMax<double>(g.buttonFontPoints, kSmallestFontPoints);
    for (auto [button, r] : {std::pair{m_up, g.up}, std::pair{m_down, g.down}}) {
        button->setGeometry(twips.toPixels(r.left, r.top, r.width, r.height));
        QFont f = button->font();
        f.setPointSizeF(buttonPoints);
        button->setFont(f);
    }
}

void PageWindow::reportFailures(const QList<FileError> &failures)
{
    if (!failures.isEmpty())
        m_prompts.inform(this, joinFailures(failures));
}

bool PageWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        layoutCells();
    return QMainWindow::eventFilter(watched, event);
}

void PageWindow::closeEvent(QCloseEvent *event)
{
    // The window manager can close a page even without a close button (Alt+F4). Treat
    // it as the page's own way out, so nothing typed is lost.
    event->ignore();
    if (level() > 1) {
        goUp();
    } else {
        Q_EMIT closeRequestedByWindowManager();
    }
}

} // namespace talvorw
