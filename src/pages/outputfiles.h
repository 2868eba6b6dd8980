#pragma once

#include "prompts.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace talvorw {

// Where the notebook's output files go (the whole notebook, the chart, a page as PDF):
// the standard save dialog, proposing a file named after the notebook in the folder the
// user last saved one in during this run, beside the notebook folder at first.
class OutputFiles {
public:
    OutputFiles(Prompts &prompts, const QDir &notebook);

    // The user's choice among `filters`; nullopt when cancelled. `suffix` names the proposed file.
    std::optional<SaveFileChoice> choose(QWidget *parent, const QString &caption, const QString &suffix,
                                         const QStringList &filters);
    // A name typed without a suffix gets `suffix`.
    static QString withSuffix(const QString &path, const QString &suffix);

private:
    Prompts &m_prompts;
    QString m_notebookName;
    QString m_folder;
};

} // namespace talvorw
