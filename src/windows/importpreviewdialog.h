#pragma once

#include <notebookimport.h>
#include <notenames.h>

#include <QDialog>

namespace talvorw {

// What an import will write, shown before anything is written: how many notes, where the
// plan starts, which items the tree cannot hold and into which notes they are folded, and
// the first line of every note to be written. 取り込む goes ahead, キャンセル writes nothing.
class ImportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    ImportPreviewDialog(const QString &fileName, const PreparedImport &prepared, const NoteNames &names,
                        QWidget *parent = nullptr);

    // The summary above the list, as the dialog shows it.
    static QString summary(const QString &fileName, const PreparedImport &prepared, const NoteNames &names);
    // Why nothing could be imported, for a message box.
    static QString failureText(const ImportFailure &failure, const NoteNames &names);
};

} // namespace talvorw
