#pragma once

// A notebook directory as a map from file name to bytes, for writing fixtures and for
// comparing what a directory holds with what it should.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <memory>

using NotebookFiles = QMap<QString, QByteArray>;

inline bool writeNotebookFiles(const QString &directory, const NotebookFiles &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(QDir(directory).filePath(it.key()));
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

// Every file of the directory, hidden ones too.
inline NotebookFiles notebookFilesIn(const QString &directory)
{
    NotebookFiles files;
    for (const QString &name : QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(QDir(directory).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

// Notes 2 and 3 with a few of their descendants, a conflict copy, a spelling of the
// extension in capitals, and a file that is no note.
inline NotebookFiles smallPlan()
{
    return {
        {"1.txt", "title\r\n"},
        {"2.txt", "two\r\n"},
        {"13.txt", "two/one\r\n"},
        {"134.txt", "two/one/one\r\n"},
        {"14.TXT", "two/two\r\n"},
        {"2.sync-conflict-20261213-213000-ABCDEF1.txt", "two, their version\r\n"},
        {"3.txt", "three\r\n"},
        {"24.txt", "three/one\r\n"},
        {"3.txt.bak", "not a note\r\n"},
    };
}

// The same plan with the subtrees of 2 and 3 traded.
inline NotebookFiles smallPlanSwapped()
{
    return {
        {"1.txt", "title\r\n"},
        {"3.txt", "two\r\n"},
        {"24.txt", "two/one\r\n"},
        {"255.txt", "two/one/one\r\n"},
        {"25.TXT", "two/two\r\n"},
        {"3.sync-conflict-20261213-213000-ABCDEF1.txt", "two, their version\r\n"},
        {"2.txt", "three\r\n"},
        {"13.txt", "three/one\r\n"},
        {"3.txt.bak", "not a note\r\n"},
    };
}


// A notebook directory and a state directory for its journal, fresh at each reset().
struct ScratchNotebook {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QTemporaryDir> state;

    bool reset()
    {
        dir = std::make_unique<QTemporaryDir>();
        state = std::make_unique<QTemporaryDir>();
        return dir->isValid() && state->isValid();
    }
    QString path() const { return dir->path(); }
    QString journal() const { return QDir(state->path()).filePath("journal.json"); }
};
