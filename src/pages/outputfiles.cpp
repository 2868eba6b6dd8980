/*
 * Proposes where to save an output file and remembers the folder of the last choice; choose()
 * returns the path as picked, so callers complete it with withSuffix().
 */
#include "outputfiles.h"

#include <QFileInfo>

namespace talvorw {

OutputFiles::OutputFiles(Prompts &prompts, const QDir &notebook)
    : m_prompts(prompts)
{
    // For a notebook in /data/plan the name is plan and the folder /data.
    const QFileInfo folder(notebook.absolutePath());
    m_notebookName = folder.fileName();
    m_folder = folder.dir().absolutePath();
}

std::optional<SaveFileChoice> OutputFiles::choose(QWidget *parent, const QString &caption, const QString &suffix,
                                                  const QStringList &filters)
{
    const QString proposed = QDir(m_folder).filePath(m_notebookName + QLatin1Char('.') + suffix);
    std::optional<SaveFileChoice> choice = m_prompts.chooseSaveFile(parent, caption, proposed, filters);
    // Cancelling leaves the remembered folder as it was.
    if (choice)
        m_folder = QFileInfo(choice->path).absolutePath();
    return choice;
}

QString OutputFiles::withSuffix(const QString &path, const QString &suffix)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}

} // namespace talvorw
