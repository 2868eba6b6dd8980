#pragma once

#include <QString>

namespace talvorw {

// errno-style codes of the store for what stands at a file's name and is not a file it
// reads or writes: a symbolic link (what O_NOFOLLOW answers) and anything else that is no
// regular file and no directory (a FIFO, a socket, a device).
inline constexpr int kIsSymbolicLink = 40;     // ELOOP
inline constexpr int kIsNotRegularFile = -1;

// What went wrong with one file, carried up to the window that tells the user.
struct FileError {
    enum class Operation { Read, Write, Delete };
    // A file refused for what it is rather than failed by the system. A notebook folder
    // is shared through sync engines that carry links, so its contents are treated as
    // written by someone else: a note is a regular file, and nothing is read or written
    // through a link.
    enum class Refusal { None, SymbolicLink, NotRegularFile };

    Operation operation = Operation::Read;
    int node = 0;     // the note concerned; 0 for the settings file or print.txt
    QString path;
    QString reason;   // the system's own words; for a refusal, its Japanese text
    Refusal refusal = Refusal::None;

    // The error an errno-style code (or kIsSymbolicLink, kIsNotRegularFile) stands for.
    static FileError fromCode(Operation operation, int node, const QString &path, int code);

    // The reason in Japanese or in English. Only a refusal has both; the system's words
    // come in the language the system speaks.
    QString reasonIn(bool japanese) const;

    // A complete sentence for a message box, naming the note (or file), the path and the reason.
    QString describe() const;
};

// The system's words for an errno-style code, or a refusal's Japanese text for the store's own.
QString reasonForCode(int code);

} // namespace talvorw
