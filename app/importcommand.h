#pragma once

#include <QCommandLineOption>
#include <QDir>
#include <QStringList>

class QCommandLineParser;

// The command-line mode that brings a plan in:
//   --import FORMAT FILE --into NOTE [--dry-run] [NOTEBOOK_DIR]
// When the program has the notebook open, it is the one that writes (it is asked through
// the one-program-per-notebook socket), so that its pages show the new notes.
class ImportCommandLine {
public:
    explicit ImportCommandLine(QCommandLineParser &parser);

    bool isRequested() const;
    // FILE and NOTEBOOK_DIR are the positional arguments. Returns the exit status.
    int run(const QStringList &positional) const;

private:
    QCommandLineParser &m_parser;
    QDir m_startDirectory = QDir::current();
    QCommandLineOption m_import;
    QCommandLineOption m_into;
    QCommandLineOption m_dryRun;
};
