#pragma once

// The command line speaks the user's language: Japanese when the messages locale
// (LC_ALL, LC_MESSAGES, LANG) is Japanese, English otherwise. Windows are always Japanese.

#include <QString>

class QCommandLineParser;

// True when the user's messages locale is Japanese.
bool cliSpeaksJapanese();

// `english` or `japanese`, by the user's messages locale.
QString cliText(const char *english, const char *japanese);

// The parser's help, with the texts Qt adds itself (headings, --help, --version) in the
// user's language too.
QString cliHelpText(const QCommandLineParser &parser);
// The parser's complaint about the command line, the same way.
QString cliParseError(const QCommandLineParser &parser);
