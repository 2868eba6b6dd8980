#pragma once

// Serving the notebook to phones from the command line: the serving command's own loop
// (no windows), and the answer a program that has the notebook open gives to it.

#include "windowentry.h"

#include <QByteArray>

namespace talvorw {
class PhoneService;
}

// Serves the notebook in the current directory until SIGTERM, SIGINT or SIGHUP.
int runServeCommand(int &argc, char **argv, const TalvorwWindowRequest &request);

// Whether `command` came from a serving command ("serve\t...").
bool isServeRequest(const QByteArray &command);
// Switches serving on with the options the request gives (the remembered ones where it
// gives none) and answers "ok\n" and what the command prints, or "refused " and why
// (`serving` is null when the serving part of the program could not be loaded).
QByteArray answerServeRequest(talvorw::PhoneService *serving, const QByteArray &command);
