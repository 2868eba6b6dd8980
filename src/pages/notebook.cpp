#include "notebook.h"

#include "cell.h"
#include "pagewindow.h"
#include "prompts.h"

#include <editordialog.h>
#include <editorlauncher.h>
#include <helptexts.h>
#include <outputmessages.h>
#include <pageexport.h>
#include <pageprinter.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

namespace talvorw {

Notebook::Notebook(std::unique_ptr<Prompts> prompts, std::unique_ptr<PrinterTarget> printer,
                   const QString &directory)
    : m_prompts(prompts ? std::move(prompts) : std::make_unique<Prompts>())
    , m_printer(printer ? std::move(printer) : std::make_unique<DefaultPrinterTarget>())
    , m_store(directory)
    , m_launcher(std::make_unique<EditorLauncher>(QFileInfo(directory).absoluteFilePath()))
    , m_editorDialog(std::make_unique<EditorDialog>())
{
    buildPage(1);
    connect(page(1), &PageWindow::reloadRequested, this, &Notebook::reload);
    connect(page(1), &PageWindow::closeRequestedByWindowManager, this, &Notebook::exit);
    connect(m_editorDialog.get(), &EditorDialog::committed, this, &Notebook::commitEditor);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &Notebook::saveEverything);
}

Notebook::~Notebook() = default;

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
    connect(pw, &PageWindow::commandChosen, this, [this, pw](PageCommand command) { runCommand(pw, command); });
    if (level > 1 && !m_title.isEmpty())
        pw->applyTitle(m_title);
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
    top->reportFailures(failures);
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
    m_ended = true;
    m_launcher->abandonAll();
    m_editorDialog->hide();
    for (const auto &p : m_pages)
        if (p)
            p->hide();
    Q_EMIT ended();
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
    saveForTheEnd();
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
        m_prompts->inform(pw, helpText());
        return;
    case NotebookCommand::About:
        m_prompts->inform(pw, aboutText());
        return;
    case NotebookCommand::SetEditor:
        m_editorDialog->open(m_settings.editorCommand);
        return;
    case NotebookCommand::Editor:
        runEditor(pw);
        return;
    }
}

void Notebook::runEditor(PageWindow *pw)
{
    const int node = pw->focusedNote();
    PageWindow *above = pw->level() > 1 ? page(pw->level() - 1) : nullptr;
    if (above && node <= 0)
        return;

    // The editor should open what the user sees, whatever the toolkit does with the focus.
    // A lower page is hidden for the wait, so nothing unsaved may stay in it either.
    if (!(above ? pw->saveCellsHereAndBelow() : pw->leaveFocusedCell()))
        return;
    if (above) {
        pw->hideWithPagesBelow();
        above->showAsActive();
    }

    const EditorLauncher::Result result = m_launcher->runAndWait(m_settings.editorCommand, node);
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

void Notebook::runOutput(PageWindow *pw, OutputCommand output)
{
    if (!m_prompts->confirm(pw, confirmationText(output, pw->level())))
        return;

    const PageContent content = pw->content();
    switch (output) {
    case OutputCommand::TextExport:
        if (std::optional<FileError> failure = writeExport(content, m_store.directory()))
            m_prompts->inform(pw, failure->describe());
        else
            m_prompts->inform(pw, exportDoneText());
        return;
    case OutputCommand::TextPrint:
        if (std::optional<QString> failure = printPageText(content, *m_printer))
            m_prompts->inform(pw, *failure);
        return;
    case OutputCommand::ScreenPrint:
        if (std::optional<QString> failure = printPageImage(pw->grab().toImage(), *m_printer))
            m_prompts->inform(pw, *failure);
        return;
    }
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
}

} // namespace talvorw
