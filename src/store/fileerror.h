#pragma once

#include <QString>

namespace talvorw {

// What went wrong with one file, carried up to the window that tells the user.
struct FileError {
    enum class Operation { Read, Write, Delete };

    Operation operation = Operation::Read;
    int node = 0;     // the note concerned; 0 for the settings file or print.txt
    QString path;
    QString reason;   // the system's own words

    // A complete sentence for a message box, naming the note (or file), the path and the reason.
    QString describe() const;
};

} // namespace talvorw
