#pragma once

// 履歴: the kept versions of one note, newest first with their time and cause; the
// selected version's text and its differences with the note's text now; and
// "この版に戻す", which the notebook carries out (it saves what is typed first).

#include <notehistory.h>
#include <notenames.h>

#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace talvorw {

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(const NoteHistory &history, QWidget *parent = nullptr);

    // Shows the versions of `note` (read anew: call it again after a change).
    void showNote(int note);
    int note() const { return m_note; }

    QListWidget *versionList() const { return m_list; }
    QPlainTextEdit *versionText() const { return m_text; }
    QTextEdit *differences() const { return m_diff; }
    QPushButton *restoreButton() const { return m_restore; }

Q_SIGNALS:
    void restoreRequested(int note, int versionId);

private:
    void showSelected();

    const NoteHistory &m_history;
    const NoteNames m_names{m_history.store()};
    int m_note = 0;
    std::vector<NoteVersion> m_versions;
    QLabel *m_heading = nullptr;
    QListWidget *m_list = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QTextEdit *m_diff = nullptr;
    QPushButton *m_restore = nullptr;
};

// A note file's bytes as the note's text (decoded, by the line rule).
QString noteTextOfBytes(const QByteArray &bytes);

} // namespace talvorw
