/*
 * Runs a real notebook on a temporary directory for the page tests, with scripted answers in place
 * of the user's and synthetic key and mouse events in place of the user's input. start() creates
 * the notebook, so it must come before any call that reaches a page, a cell or the prompts; files
 * the notebook is to find at its start are written before it. The prompts object is handed to the
 * notebook and the fixture keeps only a plain pointer to it, which is no longer valid after
 * takeDown().
 */
#include "notebookfixture.h"

#include <importpreviewdialog.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QDialog>
#include <QTimer>
#include <QtTest>

void RecordingPrompts::inform(QWidget *parent, const QString &text)
{
    informed << text;
    // A few boxes show whether a box causes another; a fault must not chain them forever.
    constexpr int kRealBoxes = 3;
    // The text is already in the list here, so the first three messages open a box and the fourth
    // is only recorded.
    if (!showsBoxes || informed.size() > kRealBoxes)
        return;
    QTimer closer;
    // Closes the box on top once it has the focus (or after a second without it, as a
    // box shown while another closes may never get it), until this one has returned.
    int ticks = 0;
    QObject::connect(&closer, &QTimer::timeout, &closer, [&ticks] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (box && (box->isActiveWindow() || ++ticks > 100)) {
            ticks = 0;
            box->accept();
        }
    });
    // Must run before the box opens: the call below returns only once the box is closed, and the
    // ticks arrive through the event loop that runs meanwhile.
    closer.start(10);
    Prompts::inform(parent, text);
}

bool RecordingPrompts::confirmImport(QWidget *, const QString &fileName, const talvorw::PreparedImport &prepared,
                                     const talvorw::NoteNames &names)
{
    importPreviews << talvorw::ImportPreviewDialog::summary(fileName, prepared, names);
    return importAnswers.isEmpty() ? false : importAnswers.takeFirst();
}

NotebookFixture::NotebookFixture()
{
    Q_ASSERT(m_dir.isValid());
}

void NotebookFixture::write(const QString &name, const QByteArray &bytes) const
{
    QFile f(path(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot prepare %s", qPrintable(path(name)));
}

// A file that is missing gives the same empty result as an empty one; exists() tells them apart.
QByteArray NotebookFixture::read(const QString &name) const
{
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool NotebookFixture::exists(const QString &name) const
{
    return QFileInfo::exists(path(name));
}

void NotebookFixture::start(std::unique_ptr<talvorw::PrinterTarget> printer)
{
    auto prompts = std::make_unique<RecordingPrompts>();
    m_prompts = prompts.get();
    m_notebook = std::make_unique<talvorw::Notebook>(std::move(prompts), std::move(printer),
                                                     m_dir.path() + QLatin1Char('/'));
    // As the program starts.
    m_notebook->finishInterruptedMoves();
    m_notebook->load();
    page(1)->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page(1)));
}

QAction *NotebookFixture::action(int level, const QString &name) const
{
    return page(level)->findChild<QAction *>(name);
}

bool NotebookFixture::focus(int level, int number)
{
    talvorw::PageWindow *p = page(level);
    if (!p->isActiveWindow()) {
        p->showAsActive();
        QApplication::setActiveWindow(p);
        if (!QTest::qWaitFor([p] { return p->isActiveWindow(); }))
            return false;
    }
    cell(level, number)->setFocus(Qt::MouseFocusReason);
    return QApplication::focusWidget() == cell(level, number);
}

void NotebookFixture::open(int level, int number)
{
    QTest::mouseDClick(cell(level, number)->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
}

void NotebookFixture::typeOver(talvorw::Cell *cell, const QString &text)
{
    QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(cell, Qt::Key_Delete);
        return;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Return goes between the pieces only: "ends\n" splits into "ends" and an empty piece, so
        // it types the word, then Return, then nothing.
        if (i > 0)
            QTest::keyClick(cell, Qt::Key_Return);
        QTest::keyClicks(cell, lines.at(i));
    }
}
