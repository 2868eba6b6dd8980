#include "notebook.h"

#include "cell.h"
#include "firstpaint.h"
#include "historywindow.h"
#include "importpreviewdialog.h"
#include "pagewindow.h"
#include "prompts.h"
#include "removednoteswindow.h"
#include "searchwindow.h"

#include <phoneservice.h>
#include <phonewindow.h>
#include <editordialog.h>
#include <exportformat.h>
#include <editorlauncher.h>
#include <editorsuggestion.h>
#include <helptexts.h>
#include <importwriter.h>
#include <notebookimport.h>
#include <pageprinter.h>
#include <searchrunner.h>
#include <textcodec.h>
#include <textfile.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

namespace talvorw {

namespace {

QString unreadableNotes(const QList<FileError> &unreadable)
{
    QStringList notes;
    for (const FileError &error : unreadable)
        notes << QString::number(error.node);
    return notes.join(QStringLiteral(", "));
}

} // namespace

Notebook::Notebook(std::unique_ptr<Prompts> prompts, std::unique_ptr<PrinterTarget> printer,
                   const QString &directory)
    : m_prompts(prompts ? std::move(prompts) : std::make_unique<Prompts>())
    , m_printer(printer ? std::move(printer) : std::make_unique<DefaultPrinterTarget>())
    , m_store(directory)
    , m_watcher(m_store.directory(), nullptr, NotebookWatcher::FirstListing::Beside)
    , m_history(std::make_unique<NoteHistory>(directory))
    , m_pruner(std::make_unique<HistoryPruner>(*m_history))
    , m_launcher(std::make_unique<EditorLauncher>(QFileInfo(directory).absoluteFilePath()))
    , m_outputFiles(*m_prompts, m_store.directory())
    , m_windowPlaces(directory)
    , m_mover(QFileInfo(directory).absoluteFilePath())
    , m_rescued(QFileInfo(directory).absoluteFilePath())
{
    m_mover.setHistory(m_history.get());
    buildPage(1);
    connect(page(1), &PageWindow::reloadRequested, this, &Notebook::reload);
    connect(page(1), &PageWindow::closeRequestedByWindowManager, this, &Notebook::exit);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &Notebook::saveEverything);
    connect(&m_watcher, &NotebookWatcher::changed, this, &Notebook::refreshFromDisk);
    // The history is pruned once level 1 is on the screen and then every hour, off this
    // thread: reading every list beside the start would slow the first page of a notebook
    // with a long history.
    constexpr int kPruneIntervalMs = 60 * 60 * 1000;
    m_pruneTimer.setInterval(kPruneIntervalMs);
    connect(&m_pruneTimer, &QTimer::timeout, m_pruner.get(), &HistoryPruner::schedule);
    m_pruneTimer.start();
    afterFirstPaint(page(1), [pruner = m_pruner.get()] { pruner->schedule(); });
}

Notebook::~Notebook()
{
    m_retriesHeld = true;
    // No phone's request may reach a notebook on its way out.
    m_phoneWindow.reset();
    m_phoneServing.reset();
    // Saved while the notebook is whole, then the pages go before the rest: a page taken
    // down saves nothing itself. No one is left to tell a failure but the log.
    if (!m_ended)
        for (const FileError &failure : saveForTheEnd())
            qWarning("%s", qPrintable(failure.describe()));
    for (auto page = m_pages.rbegin(); page != m_pages.rend(); ++page)
        page->reset();
}

EditorDialog *Notebook::editorDialog()
{
    // Made when first wanted: few runs set the editor, and its widgets would slow every start.
    if (!m_editorDialog) {
        m_editorDialog = std::make_unique<EditorDialog>();
        connect(m_editorDialog.get(), &EditorDialog::committed, this, &Notebook::commitEditor);
    }
    return m_editorDialog.get();
}

PageWindow *Notebook::page(int level)
{
    if (!builtPage(level))
        buildPage(level);
    return builtPage(level);
}

void Notebook::buildPage(int level)
{
    auto built = std::make_unique<PageWindow>(pageSpec(level), m_store, *m_prompts, *this);
    PageWindow *pw = built.get();
    m_pages[size_t(level - 1)] = std::move(built);
    m_windowPlaces.place(*pw);
    connect(pw, &PageWindow::commandChosen, this, [this, pw](PageCommand command) { runCommand(pw, command); });
    connect(pw, &PageWindow::noteSaved, this, [this](int note) {
        // The user's own text replaces whatever another program left.
        m_cutNotes.remove(note);
        if (m_searchRunner)
            m_searchRunner->noteSaved(note);
        retryFailedSaves();
        reportHistoryFailure();
    });
    connect(pw, &PageWindow::historyRequested, this, &Notebook::openHistory);
    connect(pw, &PageWindow::cellsFilled, this, &Notebook::watchShownNotes);
    connect(pw, &PageWindow::importRequested, this, [this, pw](int note) { importInto(pw, note); });
    if (level > 1 && !m_title.isEmpty())
        pw->applyTitle(m_title);
    attachMoveGestures(pw);
}

void Notebook::load()
{
    // Level 1 is shown again below; taking it off the screen in between would only make
    // it flicker, and the platform may never give it back its place as the active window.
    for (int level = kPageLevels; level >= 2; --level)
        if (PageWindow *p = builtPage(level))
            p->hide();

    if (std::optional<FileError> failure = m_store.loadSettings(m_settings))
        m_prompts->inform(nullptr, failure->describe());
    if (m_unsavedEditor)
        m_settings.editorCommand = *m_unsavedEditor;

    PageWindow *top = page(1);
    top->showAsActive();

    QList<FileError> failures;
    if (m_store.exists(1)) {
        const TitleRead title = m_store.readTitle();
        if (title.error)
            failures << *title.error;
        else
            applyTitle(title.title);
    }
    for (int k = 1; k <= kCells; ++k)
        top->fillCell(k, k, failures);
    watchShownNotes();
    top->reportFailures(failures);
    tellMoveNotice();
}

void Notebook::refreshFromDisk(const NotebookChanges &changes)
{
    if (m_ended)
        return;
    keepOutsideVersions(changes);
    refreshPages(changes);
    reportHistoryFailure();
    if (m_phoneServing)
        m_phoneServing->notesChanged(changes.notes + changes.conflicts);
}

void Notebook::refreshPages(const NotebookChanges &changes)
{
    QList<FileError> failures;
    if (changes.notes.contains(1)) {
        const TitleRead title = m_store.readTitle();
        if (title.error)
            failures << *title.error;
        else if (m_store.exists(1))
            applyTitle(title.title);
    }
    PageWindow *top = nullptr;
    for (const auto &p : m_pages) {
        if (p && p->isVisible()) {
            p->refreshFromDisk(changes, failures);
            top = p.get();
        }
    }
    if (top)
        top->reportFailures(failures);
}

void Notebook::watchShownNotes()
{
    QSet<int> shown;
    for (const auto &p : m_pages)
        if (p)
            for (int note : p->shownNotes())
                shown.insert(note);
    m_watcher.setShownNotes(shown);
}

void Notebook::bringToFront()
{
    if (m_ended)
        return;
    PageWindow *top = page(1);
    top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    top->showAsActive();
}

void Notebook::reload()
{
    // The load refills level 1 and hides the lower pages: nothing unsaved may be in them.
    if (page(1)->saveCellsHereAndBelow())
        load();
}

void Notebook::exit()
{
    if (m_ended)
        return;
    const QList<FileError> failures = saveForTheEnd();
    if (!failures.isEmpty()) {
        page(1)->reportFailures(failures);
        if (!m_prompts->confirm(page(1),
                                QStringLiteral("保存できなかったノートがあります。"
                                               "このまま終了すると、その入力内容は失われます。\n終了しますか？")))
            return;
    }
    end();
}

void Notebook::endWithoutAsking()
{
    if (m_ended)
        return;
    saveEverything();
    end();
}

void Notebook::end()
{
    m_ended = true;
    rememberWindowPlaces();
    m_launcher->abandonAll();
    if (m_editorDialog)
        m_editorDialog->hide();
    if (m_searchWindow)
        m_searchWindow->hide();
    for (const auto &p : m_pages)
        if (p)
            p->hide();
    Q_EMIT ended();
}

void Notebook::retryFailedSaves()
{
    // A retry that works is a save too: it must not start another round.
    if (m_retriesHeld)
        return;
    m_retriesHeld = true;
    for (const auto &p : m_pages)
        if (p)
            p->retryFailedSaves();
    m_retriesHeld = false;
}

QList<FileError> Notebook::saveForTheEnd()
{
    QList<FileError> failures;
    for (int level = 2; level <= kPageLevels; ++level)
        if (PageWindow *p = builtPage(level))
            p->saveUnsavedCells(failures);
    for (int k = 1; k <= kCells; ++k)
        if (std::optional<FileError> failure = page(1)->leaveCellQuietly(k))
            failures << *failure;
    return failures;
}

void Notebook::applyTitle(const QString &title)
{
    if (!title.isEmpty())
        m_title = title;
    for (const auto &p : m_pages)
        if (p)
            p->applyTitle(title);
}

void Notebook::saveEverything()
{
    rescueUnsavedText(saveForTheEnd());
    rememberWindowPlaces();
}

void Notebook::rememberWindowPlaces()
{
    for (const auto &p : m_pages)
        if (p)
            m_windowPlaces.remember(*p);
    if (m_searchWindow)
        m_windowPlaces.rememberSideWindow(*m_searchWindow);
}

void Notebook::runCommand(PageWindow *pw, PageCommand command)
{
    if (const auto *output = std::get_if<OutputCommand>(&command)) {
        runOutput(pw, *output);
        return;
    }
    switch (std::get<NotebookCommand>(command)) {
    case NotebookCommand::Exit:
        exit();
        return;
    case NotebookCommand::Help:
        // The first box as it always was, then a page of what came after it.
        m_prompts->inform(pw, helpText());
        m_prompts->inform(pw, addedFeaturesText());
        return;
    case NotebookCommand::About:
        m_prompts->inform(pw, aboutText());
        return;
    case NotebookCommand::SetEditor:
        m_editorWaitingPage.clear();
        editorDialog()->open(m_settings.editorCommand);
        return;
    case NotebookCommand::Editor:
        runEditor(pw);
        return;
    case NotebookCommand::ExportNotebook:
        exportNotebook(pw);
        return;
    case NotebookCommand::Chart:
        runChart(pw);
        return;
    case NotebookCommand::Search:
        openSearch(pw);
        return;
    case NotebookCommand::History:
        openHistory(pw->focusedNote() > 0 ? pw->focusedNote() : centerOf(pw));
        return;
    case NotebookCommand::RemovedNotes:
        openRemovedNotes();
        return;
    case NotebookCommand::Phones:
        openPhoneWindow();
        return;
    case NotebookCommand::MoveNote:
        chooseOrMove(pw);
        return;
    case NotebookCommand::CancelMove:
        cancelMoveChoice();
        return;
    case NotebookCommand::UndoMove:
    case NotebookCommand::RedoMove:
        replayMove(pw, std::get<NotebookCommand>(command) == NotebookCommand::RedoMove);
        return;
    }
}

void Notebook::runEditor(PageWindow *pw)
{
    const int node = pw->focusedNote();
    PageWindow *above = pw->level() > 1 ? page(pw->level() - 1) : nullptr;
    if (above && node <= 0)
        return;
    if (m_settings.editorCommand.isEmpty()) {
        // Without an editor the note file itself would be started. The user sets one
        // first, offered the system's; the command goes on once it is committed.
        m_editorWaitingPage = pw;
        editorDialog()->open(suggestedEditor(),
                             QStringLiteral("ノートを開く編集プログラムを指定して Enter を押してください。"
                                            "プログラムはノートを閉じるまで終わらないものにしてください"
                                            "（例: gedit --wait）。"));
        return;
    }

    // The editor should open what the user sees, whatever the toolkit does with the focus.
    // A lower page is hidden for the wait, so nothing unsaved may stay in it either.
    if (!(above ? pw->saveCellsHereAndBelow() : pw->leaveFocusedCell()))
        return;
    if (above) {
        pw->hideWithPagesBelow();
        above->showAsActive();
    }

    // Conflict copies open with the note, in the same editor, so the user can merge them.
    const EditorLauncher::Result result =
        m_launcher->runAndWait(m_settings.editorCommand, node, m_watcher.conflictCopies(node));
    if (m_ended || m_launcher->abandoned())
        return;
    if (!result.started)
        m_prompts->inform(above ? above : pw,
                          QStringLiteral("エディタを起動できませんでした。\nコマンド: %1\n理由: %2")
                              .arg(result.commandLine, result.reason));
    if (above)
        above->openPageBelow(above->centerNote());
    else
        reload();
}

void Notebook::exportNotebook(PageWindow *pw)
{
    if (!pw->leaveFocusedCell())
        return;
    QStringList filters;
    for (const ExportFormatInfo &info : exportFormats())
        filters << info.filter;
    const std::optional<SaveFileChoice> choice =
        m_outputFiles.choose(pw, QStringLiteral("全体を書き出す"), exportFormats()[0].suffix, filters);
    if (!choice)
        return;

    // The suffix of the name wins; a name without a known one takes the selected filter's format.
    const ExportFormatInfo &selected = exportFormats().at(size_t(qBound(0, choice->filterIndex, int(filters.size()) - 1)));
    const QString path = OutputFiles::withSuffix(choice->path, selected.suffix);
    const ExportFormat format = exportFormatOfFile(path).value_or(selected.format);

    const NotebookExport result = talvorw::exportNotebook(m_store, format);
    if (std::optional<FileError> failure = writeFileAtomically(path, result.bytes)) {
        m_prompts->inform(pw, failure->describe());
        return;
    }
    QString done = QStringLiteral("ノート全体を「%1」に書き出しました。").arg(QDir::toNativeSeparators(path));
    if (!result.unreadable.isEmpty())
        done += QStringLiteral("\n読み込めなかったノート %1 は空の項目にしました。").arg(unreadableNotes(result.unreadable));
    m_prompts->inform(pw, done);
}

int Notebook::centerOf(const PageWindow *pw)
{
    return pw->level() == 1 ? 1 : page(pw->level() - 1)->centerNote();
}

void Notebook::commitEditor(const QString &editor)
{
    m_settings.editorCommand = editor;
    m_unsavedEditor.reset();
    if (std::optional<FileError> failure = m_store.saveSettings(m_settings)) {
        m_unsavedEditor = editor;
        m_prompts->inform(page(1), failure->describe()
                                       + QStringLiteral("\n\n新しいエディタの設定はこの実行中だけ使われます。"));
    }
    // After the dialog's key press is done: the editor's wait runs an event loop of its own.
    if (QPointer<PageWindow> waiting = std::exchange(m_editorWaitingPage, nullptr))
        QTimer::singleShot(0, this, [this, waiting] {
            if (waiting && !m_ended)
                runEditor(waiting);
        });
}

} // namespace talvorw

namespace talvorw {

void Notebook::openSearch(PageWindow *pw)
{
    if (!m_searchWindow) {
        m_searchRunner = std::make_unique<SearchRunner>(m_store.directory());
        m_searchWindow = std::make_unique<SearchWindow>(*m_searchRunner);
        connect(m_searchWindow.get(), &SearchWindow::openRequested, this, &Notebook::openNote);
    }
    // Placed at its first opening in a run; closed and opened again, it stays where it was.
    if (!m_searchWindow->windowHandle()) {
        QList<const PageWindow *> open;
        for (const auto &p : m_pages)
            if (p && p->isVisible())
                open << p.get();
        m_windowPlaces.placeSideWindow(*m_searchWindow, open, *pw);
    }
    m_searchWindow->openFor(pw->level() == 1 ? 1 : page(pw->level() - 1)->centerNote());
}

void Notebook::openNote(int note, const TextRange &match)
{
    // Opening pages refills them: nothing typed may be left unsaved in them, also not a
    // cell whose save failed earlier.
    if (!page(1)->saveCellsHereAndBelow())
        return;

    QList<int> path; // note 1 down to `note`
    for (int n = note; n > 0; n = NoteStore::parent(n))
        path.prepend(n);
    const auto cellOf = [](int child) { return child - NoteStore::firstChild(NoteStore::parent(child)) + 2; };

    // The note shows on the page of its depth (note 1 in the level-1 center); each page
    // above it opens the ancestor in its cells, as a double-click there would.
    const int level = qMax(1, int(path.size()) - 1);
    for (int above = 1; above < level; ++above)
        page(above)->openChild(cellOf(path.at(above)));
    if (level < kPageLevels)
        if (PageWindow *below = builtPage(level + 1))
            below->hideWithPagesBelow();

    PageWindow *target = page(level);
    Cell *cell = target->cell(note == 1 ? 1 : cellOf(note));
    target->showAsActive();
    cell->setFocus(Qt::OtherFocusReason);
    cell->selectNoteRange(match.start, match.length);
}

void Notebook::importInto(PageWindow *pw, int note)
{
    // The pages show the imported notes afterwards: nothing typed may be left unsaved.
    if (!page(1)->saveCellsHereAndBelow())
        return;
    // Every readable file first; a format's own filter decides for a file whose suffix does not.
    QStringList filters{QStringLiteral("取り込める形式 (*.md *.markdown *.html *.htm *.opml *.txt)")};
    for (const ExportFormatInfo &info : exportFormats())
        filters << info.filter;
    const std::optional<SaveFileChoice> choice =
        m_prompts->chooseOpenFile(pw, QStringLiteral("取り込むファイル"), QDir::homePath(), filters);
    if (!choice)
        return;
    std::optional<ExportFormat> format = exportFormatOfFile(choice->path);
    if (!format && choice->filterIndex >= 1 && choice->filterIndex <= int(exportFormats().size()))
        format = exportFormats().at(size_t(choice->filterIndex - 1)).format;
    if (!format) {
        m_prompts->inform(pw, QStringLiteral("「%1」の形式がわかりません。ファイルの種類で形式を選んでください。")
                                  .arg(QFileInfo(choice->path).fileName()));
        return;
    }
    const PreparedImport prepared = prepareImport(m_store, choice->path, *format, note);
    if (prepared.failure) {
        m_prompts->inform(pw, ImportPreviewDialog::failureText(*prepared.failure, m_names));
        return;
    }
    if (!m_prompts->confirmImport(pw, choice->path, prepared, m_names))
        return;
    if (std::optional<FileError> failure = writeImported(prepared.plan))
        m_prompts->inform(pw, failure->describe() + QStringLiteral("\n何も取り込んでいません。"));
}

std::optional<FileError> Notebook::writeImported(const ImportPlan &plan)
{
    const ImportWrite write = writeImport(m_store, plan, m_mover);
    if (write.error)
        return write.error;
    NotebookChanges changes;
    for (int note : write.written) {
        changes.notes.insert(note);
        if (m_searchRunner)
            m_searchRunner->noteSaved(note);
    }
    followOwnChanges(changes);
    updateMoveActions();
    return std::nullopt;
}

QByteArray Notebook::answerImport(const QByteArray &command)
{
    // The path is the rest after the third tab, whatever it holds: its bytes are the file's name.
    const qsizetype formatStart = command.indexOf('\t') + 1;
    const qsizetype placeStart = command.indexOf('\t', formatStart) + 1;
    const qsizetype pathStart = placeStart > 0 ? command.indexOf('\t', placeStart) + 1 : 0;
    if (formatStart == 0 || placeStart == 0 || pathStart == 0)
        return "unknown";
    const std::optional<ExportFormat> format
        = exportFormatNamed(QString::fromUtf8(command.sliced(formatStart, placeStart - 1 - formatStart)));
    bool isNumber = false;
    const int place = command.sliced(placeStart, pathStart - 1 - placeStart).toInt(&isNumber);
    const QString file = QFile::decodeName(command.sliced(pathStart));
    if (!format || !isNumber || file.isEmpty())
        return "unknown";
    if (!page(1)->saveCellsHereAndBelow())
        return "refused a note typed in the running program could not be saved first";
    const PreparedImport prepared = prepareImport(m_store, file, *format, place);
    if (prepared.failure)
        return "refused " + prepared.failure->describe().toUtf8();
    if (std::optional<FileError> failure = writeImported(prepared.plan))
        return "refused " + QStringLiteral("nothing was imported: %1: %2").arg(failure->path, failure->reason).toUtf8();
    return "ok";
}

} // namespace talvorw
