#pragma once

#include <QByteArray>
#include <QCommandLineOption>
#include <QStringList>
#include <optional>

class QCommandLineParser;

// The history from a terminal:
//   --history NOTE [DIR]           the kept versions of a note, newest first, one a line:
//                                  version, time, cause, size in bytes, first line (TAB-separated)
//   --restore NOTE VERSION [DIR]   writes a version back, through the running program when it
//                                  has the notebook open
// Exit status 0, 1 when there is no such version (or none at all), 2 on an error.
class HistoryCommandLine {
public:
    explicit HistoryCommandLine(QCommandLineParser &parser);

    // Runs the command asked for with the positional arguments after it; nullopt when none was.
    std::optional<int> run(const QStringList &positional) const;

private:
    int runHistory(int note, const QString &directory) const;
    int runRestore(int note, int version, const QString &directory) const;

    QCommandLineParser &m_parser;
    QCommandLineOption m_history;
    QCommandLineOption m_restore;
};
