/*
 * Lists the removed notes that a NoteHistory reports and turns the chosen row into a request to
 * put that note back. The constructor builds only the widgets and their connections, so the list
 * stays empty until refresh() is called. refresh() fills m_removed and the tree in the same order,
 * and the button relies on this: a row's number is also its index in m_removed. Nothing is
 * restored here; putBackRequested carries the note and the version id to whoever is connected.
 */
#include "removednoteswindow.h"

#include "historywindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace talvorw {

// The history is kept by reference, so it must outlive the window.
RemovedNotesWindow::RemovedNotesWindow(const NoteHistory &history, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_history(history)
{
    setObjectName(QStringLiteral("removedNotesWindow"));
    setWindowTitle(QStringLiteral("削除したノート"));
    m_heading = new QLabel(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("removedList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("場所"), QStringLiteral("削除した時刻"), QStringLiteral("最初の行"),
                             QStringLiteral("元の場所")});
    // The first line takes the spare width; the last column would share it if its own stretching
    // stayed on.
    m_list->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_list->header()->setStretchLastSection(false);
    m_putBack = new QPushButton(QStringLiteral("元に戻す(&B)"), this);
    m_putBack->setObjectName(QStringLiteral("putBackButton"));
    auto *close = new QPushButton(QStringLiteral("閉じる(&C)"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_putBack);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(680, 360);

    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this] { m_putBack->setEnabled(m_list->currentItem() != nullptr); });
    connect(m_putBack, &QPushButton::clicked, this, [this] {
        // With no current item the index is -1, which the check below turns away.
        const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
        if (row >= 0 && size_t(row) < m_removed.size())
            Q_EMIT putBackRequested(m_removed[size_t(row)].note, m_removed[size_t(row)].version.id);
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);
}

void RemovedNotesWindow::refresh()
{
    m_removed = m_history.removedNotes();
    m_heading->setText(m_removed.empty() ? QStringLiteral("空にしたノートや削除されたノートはありません。")
                                         : QStringLiteral("空にしたノートや削除されたノート（新しい順）:"));
    m_list->clear();
    for (const RemovedNote &removed : m_removed) {
        // A version whose bytes can't be had still gets a row, with an empty first line; skipping
        // it would shift the later rows against m_removed.
        const std::optional<QByteArray> bytes = m_history.bytesOf(removed.version);
        const QString firstLine = bytes ? noteTextOfBytes(*bytes).section(QStringLiteral("\r\n"), 0, 0) : QString();
        new QTreeWidgetItem(
            m_list, {m_names.nameOfPlace(removed.note),
                     removed.version.time().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), firstLine,
                     removed.placeTaken ? QStringLiteral("使用中（空いた場所へ戻す）") : QStringLiteral("空き")});
    }
    // Column 2 is left out because it stretches.
    for (int column : {0, 1, 3})
        m_list->resizeColumnToContents(column);
    if (!m_removed.empty())
        m_list->setCurrentItem(m_list->topLevelItem(0));
    m_putBack->setEnabled(!m_removed.empty());
}

} // namespace talvorw
