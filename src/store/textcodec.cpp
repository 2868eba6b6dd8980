#include "textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <optional>

namespace talvorw {

namespace {

// ICU resolves this name to its Windows table (ibm-943_P15A-2003), the same one that
// "windows-31j" and "cp932" name: "～" is 81 60, the NEC and IBM extensions are there.
constexpr char kShiftJisName[] = "Shift_JIS";

QByteArrayView utf8Bom()
{
    return QByteArrayView("\xEF\xBB\xBF", 3);
}

// Characters that Unicode-based input methods and tools type as one code point and
// Windows input as another, its twin, which alone has a Shift_JIS code. Written as the
// twin's code, a note typed on Linux stays Shift_JIS, as the same text typed on Windows
// would. Read back, such a code gives the twin.
struct ShiftJisTwin {
    char16_t typed;
    char16_t windows;
};
constexpr std::array<ShiftJisTwin, 7> kShiftJisTwins = {{
    {u'\u301C', u'\uFF5E'}, // wave dash, 81 60
    {u'\u2016', u'\u2225'}, // double vertical line, 81 61
    {u'\u2212', u'\uFF0D'}, // minus sign, 81 7C
    {u'\u00A2', u'\uFFE0'}, // cent sign, 81 91
    {u'\u00A3', u'\uFFE1'}, // pound sign, 81 92
    {u'\u00AC', u'\uFFE2'}, // not sign, 81 CA
    {u'\u2014', u'\u2015'}, // em dash, 81 5C
}};

QString withWindowsTwins(QString text)
{
    for (const ShiftJisTwin &twin : kShiftJisTwins)
        text.replace(QChar(twin.typed), QChar(twin.windows));
    return text;
}

enum class ByteShape { Ascii, Utf8Shaped, NotUtf8 };

// One pass over the bytes that tells ASCII from what may be UTF-8 and from what cannot
// be. It looks only at the lead and continuation bits, so it lets through all that Qt's
// decoder accepts (and some it does not, which that decoder still settles); a Shift_JIS
// note fails here at its first Japanese character instead of in a whole failed decode.
ByteShape shapeOf(QByteArrayView bytes)
{
    const auto *byte = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = byte + bytes.size();
    bool ascii = true;
    while (byte < end) {
        const unsigned char lead = *byte++;
        if (lead < 0x80)
            continue;
        ascii = false;
        int continuations = 0;
        if ((lead & 0xE0) == 0xC0)
            continuations = 1;
        else if ((lead & 0xF0) == 0xE0)
            continuations = 2;
        else if ((lead & 0xF8) == 0xF0)
            continuations = 3;
        else
            return ByteShape::NotUtf8;
        if (end - byte < continuations)
            return ByteShape::NotUtf8;
        for (; continuations > 0; --continuations)
            if ((*byte++ & 0xC0) != 0x80)
                return ByteShape::NotUtf8;
    }
    return ascii ? ByteShape::Ascii : ByteShape::Utf8Shaped;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Stateless, so that a lead byte cut off at the end of the file counts as an error
// instead of waiting for a continuation that never comes.
constexpr auto kStateless = QStringConverter::Flag::Stateless;

DecodedText decodeUtf8(QByteArrayView bytes, TextEncoding encoding)
{
    // The byte-order mark is ours to take off; a second one is text (U+FEFF) and stays.
    QStringDecoder decoder(QStringConverter::Utf8, kStateless | QStringConverter::Flag::ConvertInitialBom);
    DecodedText result;
    result.text = decoder.decode(bytes);
    result.encoding = encoding;
    result.exact = !decoder.hasError();
    return result;
}

} // namespace

DecodedText decodeText(const QByteArray &bytes)
{
    if (bytes.startsWith(utf8Bom()))
        return decodeUtf8(QByteArrayView(bytes).sliced(utf8Bom().size()), TextEncoding::Utf8WithBom);

    const ByteShape shape = shapeOf(bytes);
    // ASCII reads the same in both encodings; it counts as Shift_JIS so that a note
    // written in ASCII today gets Japanese text in Shift_JIS tomorrow.
    if (shape == ByteShape::Ascii)
        return DecodedText{QString::fromLatin1(bytes), TextEncoding::ShiftJis, true};

    if (shape == ByteShape::Utf8Shaped) {
        DecodedText asUtf8 = decodeUtf8(bytes, TextEncoding::Utf8);
        if (asUtf8.exact)
            return asUtf8;
    }

    // Opening a Shift_JIS decoder costs more than decoding a short note, so each thread
    // keeps one. Its error flag outlives resetState(), so after an error it is replaced.
    thread_local std::optional<QStringDecoder> shiftJis;
    if (!shiftJis)
        shiftJis.emplace(kShiftJisName, kStateless);
    shiftJis->resetState();
    DecodedText result;
    result.text = shiftJis->decode(bytes);
    result.encoding = TextEncoding::ShiftJis;
    result.exact = !shiftJis->hasError();
    if (!result.exact)
        shiftJis.reset();
    return result;
}

QByteArray encodeText(const QString &text, TextEncoding preferred, TextEncoding *used)
{
    TextEncoding encoding = preferred;
    QByteArray bytes;
    if (preferred == TextEncoding::ShiftJis) {
        if (isAscii(text)) {
            bytes = text.toLatin1();
        } else {
            QStringEncoder encoder(kShiftJisName, kStateless);
            bytes = encoder.encode(withWindowsTwins(text));
            // A character without a Shift_JIS code would be lost. Shift_JIS bytes that
            // happen to form valid UTF-8 (half-width "ﾃｽ" is C3 BD, that is "ý") would be
            // read back as something else. Both go to UTF-8, which keeps every character.
            if (encoder.hasError() || decodeText(bytes).encoding != TextEncoding::ShiftJis)
                encoding = TextEncoding::Utf8;
        }
    }
    if (encoding != TextEncoding::ShiftJis) {
        bytes = text.toUtf8();
        if (encoding == TextEncoding::Utf8WithBom)
            bytes.prepend(utf8Bom().data(), utf8Bom().size());
    }
    if (used)
        *used = encoding;
    return bytes;
}

} // namespace talvorw
