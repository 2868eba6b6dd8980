/*
 * Pins the numbers that layoutGrid() gives for a client area in twips, together with the font zoom
 * steps and the twips to pixel conversion. Data flows one way: an area goes in, the cells, the two
 * arrow buttons and their font size come out, and Twips turns such rectangles into whole pixels.
 * The expected values are literals, so a change in rounding shows up as a wrong twip. A test
 * function with a _data partner runs once per row of it, and no state passes between tests.
 */
#include <gridlayout.h>
#include <twips.h>

#include <QtTest>

using namespace talvorw;

Q_DECLARE_METATYPE(TwipsRect)

class TestGridLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void workedExample()
    {
        // The height comes first, then the width. 2580 / 5 = 516 is the cell height, and 4575 /
        // 3.5 = 1307.14 is cut to 1307. A tenth of each, rounded, is the gap: 52 and 131. The next
        // row starts one cell and one gap further on: 52 + 516 + 52 = 620.
        const GridGeometry g = layoutGrid(2580, 4575);
        // Row tops 52, 620, 1188, 1756; column lefts 131, 1569, 3007; cells 516 x 1307.
        const std::array<TwipsRect, 12> expected = {{
            {1569, 620, 1307, 516},                                                 // Text1, the center
            {131, 52, 1307, 516}, {1569, 52, 1307, 516}, {3007, 52, 1307, 516},     // Text2 .. Text4
            {131, 620, 1307, 516}, {3007, 620, 1307, 516},                          // Text5, Text6
            {131, 1188, 1307, 516}, {1569, 1188, 1307, 516}, {3007, 1188, 1307, 516}, // Text7 .. Text9
            {131, 1756, 1307, 516}, {1569, 1756, 1307, 516}, {3007, 1756, 1307, 516}, // Text10 .. Text12
        }};
        for (size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(g.cells[i] == expected[i], qPrintable(QStringLiteral("Text%1").arg(i + 1)));
        // The buttons start one gap below the last row, 1756 + 516 + 52 = 2324, and are four gaps
        // high. Their width is 0.4 of a cell, 522.8, and "↓" starts half a cell after "↑": 3007 +
        // 653.5 = 3660.5.
        QCOMPARE(g.up, (TwipsRect{3007, 2324, 522.8f, 208}));
        QCOMPARE(g.down, (TwipsRect{3660.5f, 2324, 522.8f, 208}));
        QCOMPARE(g.buttonFontPoints, 52.0f / 7.0f);
    }

    void gaps_data()
    {
        QTest::addColumn<qint64>("height");
        QTest::addColumn<qint64>("width");
        QTest::addColumn<float>("rowGap");     // the top of row 1
        QTest::addColumn<float>("columnGap");  // the left of column 1
        // A tenth that ends in .5 goes to the even neighbour: 51.5 and 52.5 both give 52, while
        // 53.5 gives 54. The casts are needed because QtTest matches a value to its column by
        // exact type.
        QTest::newRow("cell height 515 -> 52") << qint64(2575) << qint64(0) << 52.0f << 0.0f;
        QTest::newRow("cell height 525 -> 52") << qint64(2625) << qint64(0) << 52.0f << 0.0f;
        QTest::newRow("cell height 535 -> 54") << qint64(2675) << qint64(0) << 54.0f << 0.0f;
        QTest::newRow("cell width 1315 -> 132") << qint64(0) << qint64(4603) << 0.0f << 132.0f;
        QTest::newRow("cell width 1325 -> 132") << qint64(0) << qint64(4638) << 0.0f << 132.0f;
        QTest::newRow("cell height 5 -> 0") << qint64(29) << qint64(0) << 0.0f << 0.0f;
        QTest::newRow("empty client area") << qint64(0) << qint64(0) << 0.0f << 0.0f;
        QTest::newRow("negative sizes count as empty") << qint64(-40) << qint64(-70) << 0.0f << 0.0f;
    }

    void gaps()
    {
        QFETCH(qint64, height);
        QFETCH(qint64, width);
        QFETCH(float, rowGap);
        QFETCH(float, columnGap);
        const GridGeometry g = layoutGrid(height, width);
        QCOMPARE(g.cells[1].top, rowGap);
        QCOMPARE(g.cells[1].left, columnGap);
        // The button height comes from the rounded gap: a cell height of 515 gives 4 * 52 = 208,
        // not 4 * 51.5 = 206.
        QCOMPARE(g.up.height, 4 * rowGap);
    }

    void emptyAreaPutsEverythingAtZero()
    {
        const GridGeometry g = layoutGrid(0, 0);
        for (const TwipsRect &r : g.cells)
            QCOMPARE(r, TwipsRect{});
        QCOMPARE(g.up, TwipsRect{});
        QCOMPARE(g.down, TwipsRect{});
        QCOMPARE(g.buttonFontPoints, 0.0f);
    }

    void largeWindows_data()
    {
        QTest::addColumn<qint64>("height");
        QTest::addColumn<qint64>("width");
        QTest::addColumn<float>("buttonTop");
        QTest::addColumn<float>("columnThreeLeft");
        // Above the buttons lie five gaps and four cells: 5 * 728 + 4 * 7281 = 32764. Left of the
        // third column lie three gaps and two cells: 3 * 1425 + 2 * 14246 = 32767, the largest
        // signed 16-bit value.
        QTest::newRow("largest 16-bit height") << qint64(36409) << qint64(0) << 32764.0f << 0.0f;
        QTest::newRow("largest 16-bit width") << qint64(0) << qint64(49864) << 0.0f << 32767.0f;
        // Beyond the 16-bit bound the same formulas go on.
        QTest::newRow("twice the bound") << qint64(72818) << qint64(99728) << 65532.0f << 65533.0f;
    }

    void largeWindows()
    {
        QFETCH(qint64, height);
        QFETCH(qint64, width);
        QFETCH(float, buttonTop);
        QFETCH(float, columnThreeLeft);
        const GridGeometry g = layoutGrid(height, width);
        QCOMPARE(g.up.top, buttonTop);
        QCOMPARE(g.cells[3].left, columnThreeLeft); // Text4, row 1 right
    }

    void zoom_data()
    {
        QTest::addColumn<bool>("enlarge");
        QTest::addColumn<double>("points");
        QTest::addColumn<double>("cellHeightTwips");
        QTest::addColumn<double>("expected");
        QTest::newRow("up 9 -> 10") << true << 9.0 << 500.0 << 10.0;
        // The cap compares the plain numbers: 9 + 1 = 10 is over 9, so the size stays at 9.
        QTest::newRow("up capped by a 9-twip cell") << true << 9.0 << 9.0 << 9.0;
        QTest::newRow("up capped by a 20-twip cell") << true << 20.0 << 20.0 << 20.0;
        QTest::newRow("up on a cell of no height stays usable") << true << 9.0 << 0.0 << kSmallestFontPoints;
        QTest::newRow("up keeps four places") << true << 7.428571 << 500.0 << 8.4286;
        QTest::newRow("down 9 -> 8") << false << 9.0 << 0.0 << 8.0;
        QTest::newRow("down at 7 -> 6") << false << 7.0 << 0.0 << 6.0;
        // 6.5 - 1 = 5.5 is raised to 6. zoomedOut() takes no cell height, so the 0.0 in these rows
        // only fills the column.
        QTest::newRow("down at 6.5 -> 6") << false << 6.5 << 0.0 << 6.0;
        QTest::newRow("down at the floor stays") << false << 6.0 << 0.0 << 6.0;
        QTest::newRow("down below the floor is raised") << false << 3.0 << 0.0 << 6.0;
        QTest::newRow("down from 1 point") << false << 1.0 << 0.0 << 6.0;
    }

    void zoom()
    {
        QFETCH(bool, enlarge);
        QFETCH(double, points);
        QFETCH(double, cellHeightTwips);
        QFETCH(double, expected);
        QCOMPARE(enlarge ? zoomedIn(points, cellHeightTwips) : zoomedOut(points), expected);
    }

    void twipsConversion_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("twips");
        QTest::addColumn<int>("pixels");
        QTest::newRow("96 dpi: 15 twips a pixel") << 96.0 << 4695.0 << 313;
        // 522.8 / 15 = 34.85, which rounds up to 35.
        QTest::newRow("96 dpi: fraction rounds") << 96.0 << 522.8 << 35;
        QTest::newRow("120 dpi: 12 twips a pixel") << 120.0 << 1440.0 << 120;
        QTest::newRow("192 dpi") << 192.0 << 4695.0 << 626;
    }

    void twipsConversion()
    {
        QFETCH(double, dpi);
        QFETCH(double, twips);
        QFETCH(int, pixels);
        QCOMPARE(Twips(dpi).toPixels(twips), pixels);
    }

    void neighbouringRectanglesKeepTheirGap()
    {
        // "↑" ends at 3007 + 522.8 twips; "↓" starts at 3660.5: both edges round on their own.
        const Twips t(96);
        const GridGeometry g = layoutGrid(2580, 4575);
        const QRect up = t.toPixels(g.up.left, g.up.top, g.up.width, g.up.height);
        const QRect down = t.toPixels(g.down.left, g.down.top, g.down.width, g.down.height);
        // QRect::right() is the last pixel inside, left + width - 1. With "↑" 35 pixels wide that
        // is 200 + 35 - 1 = 234, well short of 244.
        QVERIFY(up.right() < down.left());
        QCOMPARE(up.left(), 200);
        QCOMPARE(down.left(), 244);
    }
};

QTEST_APPLESS_MAIN(TestGridLayout)
#include "test_gridlayout.moc"
