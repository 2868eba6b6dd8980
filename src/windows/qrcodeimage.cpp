#include "qrcodeimage.h"

#include <qrencode.h>

#include <memory>
#include <optional>
#include <vector>

namespace talvorw {

namespace {

// Light modules around the code on every side, as the standard asks of readers' margin.
constexpr int kQrQuietZone = 4;

// The code's modules with the quiet zone around them, row by row.
class QrModules {
public:
    static std::optional<QrModules> of(const QByteArray &text)
    {
        // libqrencode reads a C string: a NUL would end the text early.
        if (text.isEmpty() || text.contains('\0'))
            return std::nullopt;
        const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
            QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
        if (!code)
            return std::nullopt;
        QrModules modules(code->width + 2 * kQrQuietZone);
        for (int y = 0; y < code->width; ++y) {
            for (int x = 0; x < code->width; ++x) {
                // The lowest bit of each byte is the module's colour; the others say what it is part of.
                modules.m_dark[size_t((y + kQrQuietZone) * modules.m_side + x + kQrQuietZone)] =
                    code->data[y * code->width + x] & 1;
            }
        }
        return modules;
    }

    int side() const { return m_side; }
    // False for every module beyond the drawing, so a last half-filled text line stays light.
    bool isDark(int x, int y) const { return y < m_side && m_dark[size_t(y * m_side + x)]; }

private:
    explicit QrModules(int side)
        : m_side(side)
        , m_dark(size_t(side * side), false)
    {
    }

    int m_side = 0;
    std::vector<bool> m_dark;
};

} // namespace

QImage qrCodeImage(const QByteArray &text, int moduleSize)
{
    const std::optional<QrModules> modules = QrModules::of(text);
    if (!modules || moduleSize < 1)
        return {};
    const int side = modules->side() * moduleSize;
    QImage image(side, side, QImage::Format_Grayscale8);
    for (int py = 0; py < side; ++py) {
        uchar *line = image.scanLine(py);
        for (int px = 0; px < side; ++px)
            line[px] = modules->isDark(px / moduleSize, py / moduleSize) ? 0 : 255;
    }
    return image;
}

QString qrCodeAsText(const QByteArray &text)
{
    const std::optional<QrModules> modules = QrModules::of(text);
    if (!modules)
        return {};
    QString drawing;
    for (int y = 0; y < modules->side(); y += 2) {
        for (int x = 0; x < modules->side(); ++x) {
            const bool top = modules->isDark(x, y);
            const bool bottom = modules->isDark(x, y + 1);
            drawing += top && bottom ? u'\u2588' : top ? u'\u2580' : bottom ? u'\u2584' : u' ';
        }
        drawing += u'\n';
    }
    return drawing;
}

} // namespace talvorw
