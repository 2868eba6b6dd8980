#pragma once

#include <QByteArray>
#include <QString>

namespace talvorw {

// Note files come from older notebooks in Shift_JIS (the Windows form, CP932) and from
// newer tools in UTF-8. A file is written back in the form it was found in, and a text
// that Shift_JIS cannot hold goes to UTF-8 rather than losing characters.
enum class TextEncoding { ShiftJis, Utf8, Utf8WithBom };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::ShiftJis;
    bool exact = true; // false when some bytes were valid in neither encoding
};

DecodedText decodeText(const QByteArray &bytes);

// Encodes in `preferred`; when that is Shift_JIS and the text holds a character
// Shift_JIS has no code for, encodes as UTF-8 (without BOM) instead. `used` tells which.
// In Shift_JIS, seven characters that Linux and Windows input type differently ("〜" and
// "～", "−" and "－", ...) are written as the Windows form's code; in UTF-8 every
// character is written as typed.
QByteArray encodeText(const QString &text, TextEncoding preferred, TextEncoding *used = nullptr);

} // namespace talvorw
