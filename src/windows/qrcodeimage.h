#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace talvorw {

// A QR code (error correction level M) of `text`, drawn for a screen or for a terminal.
// Both drawings keep the four modules of light margin readers need around the code. Neither has a code for
// an empty text, a text holding a NUL byte, or a text too long for any QR code.

// Black modules on white, each `moduleSize` pixels square, so the code stays crisp at
// any size a whole number of pixels a module gives; a null image when there is no code.
QImage qrCodeImage(const QByteArray &text, int moduleSize);

// The code in lines of Unicode half blocks, two module rows a line, dark modules drawn as
// ink and light ones as spaces; empty when there is no code. A terminal with a dark
// background shows it inverted: write it in black on white (ESC[30;107m … ESC[0m).
QString qrCodeAsText(const QByteArray &text);

} // namespace talvorw
