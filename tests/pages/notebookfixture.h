#pragma once

#include <cell.h>
#include <notebook.h>
#include <pagewindow.h>
#include <prompts.h>

#include <QTemporaryDir>
#include <memory>

class QAction;

// Answers the program's questions from a script and remembers what it was told.
class RecordingPrompts : public talvorw::Prompts {
public:
    QStringList informed;
    QStringList asked;
    QList<bool> answers; // taken in order; an empty list answers No
    QList<std::optional<talvorw::SaveFileChoice>> saveAnswers; // taken in order; none left: cancelled
    QList<QStringList> offeredFilters;                          // of each save dialog shown
    QStringList proposedPaths;                                  // where each save dialog started
    int printDialogsShown = 0;
    bool printsFromDialog = true; // the print dialog's answer
    QList<std::optional<talvorw::ChartChoice>> chartAnswers;    // taken in order; none left: cancelled
    int chartDialogsShown = 0;
    QList<std::optional<talvorw::SaveFileChoice>> openAnswers; // taken in order; none left: cancelled
    QStringList importPreviews;                                 // the summary of each preview shown
    QList<bool> importAnswers;                                  // taken in order; none left: cancelled
    // Shows each message in the program's real box as well, which takes the focus the way
    // it does for the user and is closed as soon as it has it.
    bool showsBoxes = false;

    void inform(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *, const QString &text) override
    {
        asked << text;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    std::optional<talvorw::SaveFileChoice> chooseSaveFile(QWidget *, const QString &, const QString &proposedPath,
                                                          const QStringList &filters) override
    {
        offeredFilters << filters;
        proposedPaths << proposedPath;
        return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.takeFirst();
    }
    std::optional<talvorw::SaveFileChoice> chooseOpenFile(QWidget *, const QString &, const QString &,
                                                          const QStringList &filters) override
    {
        offeredFilters << filters;
        return openAnswers.isEmpty() ? std::nullopt : openAnswers.takeFirst();
    }
    bool confirmImport(QWidget *, const QString &fileName, const talvorw::PreparedImport &prepared,
                       const talvorw::NoteNames &names) override;
    bool choosePrinter(QWidget *, QPrinter &) override
    {
        ++printDialogsShown;
        return printsFromDialog;
    }
    std::optional<talvorw::ChartChoice> chooseChartOutput(QWidget *) override
    {
        ++chartDialogsShown;
        return chartAnswers.isEmpty() ? std::nullopt : chartAnswers.takeFirst();
    }
};

// A notebook on a fresh directory, with its windows on the offscreen platform.
class NotebookFixture {
public:
    NotebookFixture();

    QString path(const QString &name) const { return m_dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;
    bool exists(const QString &name) const;

    // Builds the notebook, runs its load and waits until level 1 is active. Print jobs
    // go to `printer`, or to the system's default printer when none is given.
    void start(std::unique_ptr<talvorw::PrinterTarget> printer = nullptr);

    talvorw::Notebook &notebook() { return *m_notebook; }
    // Takes the notebook down, as the end of the program does after its exit command.
    void takeDown() { m_notebook.reset(); }
    talvorw::PageWindow *page(int level) const { return m_notebook->page(level); }
    talvorw::Cell *cell(int level, int number) const { return page(level)->cell(number); }
    RecordingPrompts &prompts() { return *m_prompts; }
    // The menu command `name` ("mnuEdit", "mnuPrnt", ...) of the page of `level`.
    QAction *action(int level, const QString &name) const;

    // Gives the keyboard focus to a cell the way a click would, and waits for it.
    bool focus(int level, int number);
    // Opens child cell `number` on `level` as a double-click does.
    void open(int level, int number);
    // Replaces the text of a cell as the user would: select all, then type (an empty text
    // deletes the selection), so that the cell counts as edited. ASCII and line breaks only.
    static void typeOver(talvorw::Cell *cell, const QString &text);

private:
    QTemporaryDir m_dir;
    RecordingPrompts *m_prompts = nullptr;
    std::unique_ptr<talvorw::Notebook> m_notebook;
};
