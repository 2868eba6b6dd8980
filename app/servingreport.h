#pragma once

#include <QByteArray>

// Prints what a serving command reports (its lines, then the pairing QR code drawn in
// half blocks) on standard output. On a terminal the code goes black on white whatever
// the terminal's colours, since a phone's camera reads dark modules on a light ground only.
void printServingReport(const QByteArray &report);
