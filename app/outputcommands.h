#pragma once

#include <QCommandLineOption>
#include <QDir>
#include <optional>

class QCommandLineParser;

// The command-line modes that take the notebook out instead of opening it:
//   --export FORMAT [--output FILE]   the whole notebook as markdown, html, opml or text
//   --chart NOTE --output FILE        the overview chart of a page as PDF or PNG (drawn by
//                                     the window module)
class OutputCommandLine {
public:
    // Adds the options to `parser`. Made before the program enters the notebook directory,
    // so that a relative --output names a file where the user stands.
    explicit OutputCommandLine(QCommandLineParser &parser);

    // Runs the mode the command line asks for, in the notebook directory (the current one
    // by then), and returns its exit status; nullopt when no such mode was asked for.
    std::optional<int> run(int &argc, char **argv) const;

private:
    int runExport() const;
    int runChart(int &argc, char **argv) const;
    QString outputPath() const;

    QCommandLineParser &m_parser;
    QDir m_startDirectory = QDir::current();
    QCommandLineOption m_export;
    QCommandLineOption m_chart;
    QCommandLineOption m_output;
    QCommandLineOption m_paper;
};
