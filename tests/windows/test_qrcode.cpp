#include <qrcodeimage.h>

#include <qrencode.h>

#include <QtTest>

#include <memory>

using namespace talvorw;

namespace {

// The light margin the QR standard asks for on every side, in modules.
constexpr int kQuietZone = 4;

// The modules libqrencode itself makes of `text`, each true when dark, with no quiet zone.
class EncodedModules {
public:
    explicit EncodedModules(const QByteArray &text)
        : m_code(QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free)
    {
    }
    bool valid() const { return m_code != nullptr; }
    int width() const { return m_code->width; }
    // Dark or light at module (x, y) of the drawing, whose quiet zone lies around the code.
    bool darkInDrawing(int x, int y) const
    {
        const int codeX = x - kQuietZone;
        const int codeY = y - kQuietZone;
        if (codeX < 0 || codeY < 0 || codeX >= width() || codeY >= width())
            return false;
        return m_code->data[codeY * width() + codeX] & 1;
    }
    int drawingSide() const { return width() + 2 * kQuietZone; }

private:
    std::unique_ptr<QRcode, decltype(&QRcode_free)> m_code;
};

void addCodedTexts()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("pairing address") << QByteArray("https://192.168.1.5:8466/pair#3f9c2a61d0b84e7f");
    QTest::addRow("IPv6 host") << QByteArray("https://[fe80::1c2b:3aff:fe4d:5e6f]:8466/pair#A1B2C3D4E5F60718293A4B5C");
    QTest::addRow("Japanese") << QStringLiteral("スマートフォンで開く").toUtf8();
    QTest::addRow("one byte") << QByteArray("x");
    // Near the most an M-level code holds in bytes: the largest versions, with their many alignment patterns.
    QTest::addRow("near the limit") << QByteArray(2300, 'q');
}

} // namespace

class TestQrCode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void imageDrawsEachModuleAsASquare_data()
    {
        addCodedTexts();
    }
    // Every pixel: a module's square is all black or all white as libqrencode says, and the
    // quiet zone is white, at one pixel a module and at several.
    void imageDrawsEachModuleAsASquare()
    {
        QFETCH(QByteArray, text);
        const EncodedModules modules(text);
        QVERIFY(modules.valid());
        for (int moduleSize : {1, 3, 5}) {
            const QImage image = qrCodeImage(text, moduleSize);
            QCOMPARE(image.size(), QSize(modules.drawingSide(), modules.drawingSide()) * moduleSize);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb expected = modules.darkInDrawing(x / moduleSize, y / moduleSize) ? qRgb(0, 0, 0)
                                                                                                 : qRgb(255, 255, 255);
                    if (image.pixel(x, y) != expected)
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 at module size %3").arg(x).arg(y).arg(moduleSize)));
                }
            }
        }
    }

    void textDrawsTwoModuleRowsALine_data()
    {
        addCodedTexts();
    }
    // Each character is a column of two modules: upper half block, lower half block, full
    // block or space; the last line of the odd number of rows has only its upper halves.
    void textDrawsTwoModuleRowsALine()
    {
        QFETCH(QByteArray, text);
        const EncodedModules modules(text);
        const QString drawing = qrCodeAsText(text);
        QVERIFY(drawing.endsWith(u'\n'));
        const QStringList lines = drawing.chopped(1).split(u'\n');
        QCOMPARE(lines.size(), (modules.drawingSide() + 1) / 2);
        for (int line = 0; line < lines.size(); ++line) {
            QCOMPARE(lines[line].size(), modules.drawingSide());
            for (int x = 0; x < modules.drawingSide(); ++x) {
                const bool top = modules.darkInDrawing(x, 2 * line);
                const bool bottom = 2 * line + 1 < modules.drawingSide() && modules.darkInDrawing(x, 2 * line + 1);
                const QChar expected = top && bottom ? u'█' : top ? u'▀' : bottom ? u'▄' : u' ';
                QCOMPARE(lines[line][x], expected);
            }
        }
        // The quiet zone: two blank lines above the code.
        QCOMPARE(lines[0], QString(modules.drawingSide(), u' '));
        QCOMPARE(lines[1], QString(modules.drawingSide(), u' '));
    }

    void noCodeOfWhatAQrCodeCannotHold_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("a NUL inside") << QByteArray("https://host/\0pair", 18);
        QTest::addRow("longer than any code") << QByteArray(3000, 'q');
    }
    void noCodeOfWhatAQrCodeCannotHold()
    {
        QFETCH(QByteArray, text);
        QVERIFY(qrCodeImage(text, 4).isNull());
        QVERIFY(qrCodeAsText(text).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestQrCode)
#include "test_qrcode.moc"
