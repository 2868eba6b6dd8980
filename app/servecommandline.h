#pragma once

#include "windowentry.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QStringList>
#include <optional>

class QCommandLineParser;

// The command-line mode that serves the notebook to phones without windows:
//   --serve [--listen ADDRESS] [--port N] [--cert FILE --key FILE] [NOTEBOOK_DIR]
// When the program has the notebook open, it is asked to serve instead (through the
// one-program-per-notebook socket), so that only one program ever writes the notebook;
// otherwise this process serves it (in the window module, which carries the server)
// until it is stopped.
class ServeCommandLine {
public:
    explicit ServeCommandLine(QCommandLineParser &parser);

    bool isRequested() const;
    // Asks a running program to serve; nullopt when none has the notebook open, and the
    // request for the window module is filled in. The exit status otherwise.
    std::optional<int> askRunningProgram(TalvorwWindowRequest &request);

    // The request to a program serving the notebook: "serve", then the listen address,
    // the port, the certificate, the key and "plain" for plain HTTP, each field after a
    // TAB, empty when not given.
    static QByteArray requestLine(const QStringList &fields);

private:
    QCommandLineParser &m_parser;
    QCommandLineOption m_serve;
    QCommandLineOption m_listen;
    QCommandLineOption m_port;
    QCommandLineOption m_certificate;
    QCommandLineOption m_key;
    QCommandLineOption m_plainHttp;
    // Kept for the module's request, which points into them.
    QList<QByteArray> m_requestFields;
};
