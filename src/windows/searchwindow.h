#pragma once

#include <notesearch.h>

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace talvorw {

class SearchRunner;

// The one search window of the notebook: results follow the typing, each shows the
// note's path of titles, the line that matched with the match marked, and the note's
// number; Enter or a double-click asks to open the note there.
class SearchWindow : public QWidget {
    Q_OBJECT
public:
    explicit SearchWindow(SearchRunner &runner, QWidget *parent = nullptr);

    // Shows the window for a search started from a page whose center is `centerNote`,
    // the root of the search when "この面の下だけ" is checked.
    void openFor(int centerNote);

    QLineEdit *queryEdit() const { return m_query; }
    QCheckBox *scopeBox() const { return m_scope; }
    QListWidget *resultList() const { return m_results; }
    QLabel *statusLabel() const { return m_status; }

    // A query is searched once typing pauses this long.
    static constexpr int kTypingPauseMs = 40;

Q_SIGNALS:
    void openRequested(int note, talvorw::TextRange match);
    // A search has been answered (or the query emptied); the list shows it.
    void resultsShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void startSearch();
    void showOutcome(const SearchOutcome &outcome);
    void showIndexing(bool busy);
    void showStatus(const QString &status);
    void openRow(int row);

    SearchRunner &m_runner;
    QLineEdit *m_query = nullptr;
    QCheckBox *m_scope = nullptr;
    QLabel *m_status = nullptr;
    QListWidget *m_results = nullptr;
    QTimer m_typingPause;
    int m_centerNote = 1;
};

} // namespace talvorw
