#pragma once

// 削除したノート: the notes that were emptied or deleted, by the user or by another
// program, the most recent first, each with the text it had; one can be put back into
// its place, or into the first empty place beside it when its own holds a text again.

#include <notehistory.h>
#include <notenames.h>

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace talvorw {

class RemovedNotesWindow : public QWidget {
    Q_OBJECT
public:
    explicit RemovedNotesWindow(const NoteHistory &history, QWidget *parent = nullptr);

    // Reads the list anew.
    void refresh();

    QTreeWidget *list() const { return m_list; }
    QPushButton *putBackButton() const { return m_putBack; }

Q_SIGNALS:
    void putBackRequested(int note, int versionId);

private:
    const NoteHistory &m_history;
    const NoteNames m_names{m_history.store()};
    std::vector<RemovedNote> m_removed;
    QLabel *m_heading = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_putBack = nullptr;
};

} // namespace talvorw
