#include <gridlayout.h>
#include <pageplacement.h>
#include <pagespec.h>
#include <twips.h>
#include <windowmemory.h>
#include <windowplaces.h>

#include <QTemporaryDir>
#include <QtTest>
#include <plainfiles.h>

using namespace talvorw;
using plainfiles::modeOf;
using plainfiles::readFile;

namespace {

constexpr int kMenuBar = 22;
const QMargins kFrame = WindowPlaces::kFrameGuess;

// The arrangement as the program builds it, at 96 logical dots per inch: a screen of
// scale 2 shows the same logical pixels as one of half its size.
PageArrangement arrangementFor(const QRect &available)
{
    const Twips twips(96.0);
    PageArrangement a;
    for (int level = 1; level <= kPlacedPages; ++level) {
        const QRect r = pageSpec(level).clientTwips;
        a.designClients[size_t(level - 1)] = twips.toPixels(r.left(), r.top(), r.width(), r.height());
    }
    a.menuBarHeight = kMenuBar;
    a.frame = kFrame;
    a.available = available;
    return a;
}

// The cells of a page whose client area stands at `client`, in screen coordinates.
QList<QRect> cellsOf(const QRect &client)
{
    const Twips twips(96.0);
    const GridGeometry g = layoutGrid(qRound64(twips.fromPixels(client.height())), qRound64(twips.fromPixels(client.width())));
    QList<QRect> cells;
    for (const TwipsRect &r : g.cells)
        cells << twips.toPixels(r.left, r.top, r.width, r.height).translated(client.topLeft());
    return cells;
}

QRect frameOf(const QRect &window)
{
    return QRect(window.topLeft(), window.size().grownBy(kFrame));
}

} // namespace

class TestPagePlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStart_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("room");       // whether the pages fit without covering each other
        QTest::addColumn<double>("leastScale");
        // Logical pixels; a panel takes the top or bottom edge.
        QTest::newRow("1024x768") << QRect(0, 0, 1024, 768) << true << 1.0;
        QTest::newRow("1366x768, panel below") << QRect(0, 0, 1366, 740) << true << 1.2;
        QTest::newRow("1920x1080, panel above") << QRect(0, 32, 1920, 1048) << true << 1.7;
        QTest::newRow("3840x2160 at scale 2") << QRect(0, 0, 1920, 1080) << true << 1.7;
        QTest::newRow("second screen right of the first") << QRect(1920, 0, 1366, 768) << true << 1.2;
        QTest::newRow("800x600: too small to keep them apart") << QRect(0, 0, 800, 600) << false << 1.0;
    }

    // Every cell of every level on the screen, and (where the screen has room) no page
    // covering a cell of another, with the arrangement of the design kept: level 2 right
    // of level 1, levels 3 and 4 below them.
    void firstStart()
    {
        QFETCH(QRect, available);
        QFETCH(bool, room);
        QFETCH(double, leastScale);

        const PagePlaces places = firstStartPlaces(arrangementFor(available));
        QVERIFY2(places.scale >= leastScale, qPrintable(QString::number(places.scale)));

        for (int i = 0; i < kPlacedPages; ++i) {
            QCOMPARE(places.clients[size_t(i)].width(), places.windows[size_t(i)].width());
            QCOMPARE(places.clients[size_t(i)].height() + kMenuBar, places.windows[size_t(i)].height());
            for (const QRect &cell : cellsOf(places.clients[size_t(i)]))
                QVERIFY2(available.contains(cell), qPrintable(QStringLiteral("level %1").arg(i + 1)));
        }

        // Scaled by one factor: the client areas keep the designed proportions.
        const PageArrangement design = arrangementFor(available);
        for (int i = 0; i < kPlacedPages; ++i)
            QVERIFY(qAbs(places.clients[size_t(i)].width() - design.designClients[size_t(i)].width() * places.scale) <= 1);

        if (!room)
            return;
        for (int i = 0; i < kPlacedPages; ++i)
            for (int j = 0; j < kPlacedPages; ++j)
                if (i != j)
                    for (const QRect &cell : cellsOf(places.clients[size_t(j)]))
                        QVERIFY2(!frameOf(places.windows[size_t(i)]).intersects(cell),
                                 qPrintable(QStringLiteral("level %1 covers a cell of level %2").arg(i + 1).arg(j + 1)));
        const auto &c = places.clients;
        QVERIFY(c[1].left() > c[0].right() && c[3].left() > c[2].right());
        QVERIFY(c[2].top() > c[0].bottom() && c[3].top() > c[1].bottom());
        QVERIFY(c[1].top() < c[0].top()); // level 2 starts higher than level 1, as designed
    }

    void visiblePlace_data()
    {
        QTest::addColumn<QRect>("remembered");
        QTest::addColumn<QRect>("expected");
        const QRect w(100, 80, 600, 400);
        QTest::newRow("on the first screen") << w << w;
        QTest::newRow("on the second screen") << w.translated(2000, 0) << w.translated(2000, 0);
        QTest::newRow("partly off the right edge, title bar still seen") << w.translated(3000, 0) << w.translated(3000, 0);
        QTest::newRow("screen no longer attached") << w.translated(5000, 0) << QRect(1366 - 604, 80, 600, 400);
        QTest::newRow("above every screen") << w.translated(0, -500) << QRect(100, 0, 600, 400);
        QTest::newRow("title bar under the second screen's bottom") << QRect(2100, 1070, 600, 400) << QRect(762, 338, 600, 400);
        QTest::newRow("larger than the first screen") << QRect(-4000, 0, 3000, 2000) << QRect(0, 0, 1362, 738);
    }

    // The first screen is 1366x768; the second, 1920x1080, stands right of it.
    void visiblePlace()
    {
        QFETCH(QRect, remembered);
        QFETCH(QRect, expected);
        const QList<QRect> screens{QRect(0, 0, 1366, 768), QRect(1366, 0, 1920, 1080)};
        QCOMPARE(talvorw::visiblePlace(remembered, kFrame, screens), expected);
    }

    // Kept per notebook, in the configuration directory of the user.
    // The search window opens where its frame covers no cell, nearest the page it came
    // from, made narrower or lower where only that fits; on a full screen, where it covers
    // the least of them.
    void freePlace_data()
    {
        QTest::addColumn<QList<QRect>>("cells");
        QTest::addColumn<QRect>("near");
        QTest::addColumn<QSize>("smallest");
        QTest::addColumn<QRect>("expected"); // frame corner and own size
        const QRect leftHalf(0, 0, 960, 1040);
        const QSize full(560, 420);
        QTest::newRow("right of the pages") << QList<QRect>{leftHalf} << leftHalf << full << QRect(960, 0, 560, 420);
        QTest::newRow("below them, nearest the page")
            << QList<QRect>{QRect(0, 0, 1920, 500)} << QRect(1500, 0, 400, 500) << full << QRect(1920 - 564, 500, 560, 420);
        QTest::newRow("between two pages")
            << QList<QRect>{QRect(0, 0, 600, 1040), QRect(1300, 0, 620, 1040)} << QRect(0, 0, 600, 1040) << full
            << QRect(600, 0, 560, 420);
        QTest::newRow("narrower beside the pages")
            << QList<QRect>{QRect(330, 0, 1240, 1040)} << QRect(330, 0, 1240, 1040) << QSize(320, 300)
            << QRect(1570, 0, 320, 420);
        QTest::newRow("no room: the least covered")
            << QList<QRect>{QRect(0, 0, 1920, 900), QRect(0, 900, 1000, 140)} << QRect(0, 0, 1920, 900) << QSize(320, 300)
            << QRect(1920 - 564, 1040 - 450, 560, 420);
    }
    void freePlace()
    {
        QFETCH(QList<QRect>, cells);
        QFETCH(QRect, near);
        QFETCH(QSize, smallest);
        QFETCH(QRect, expected);
        const QMargins frame(2, 28, 2, 2);
        const QRect available(0, 0, 1920, 1040);
        const QRect place = talvorw::freePlace(QSize(560, 420), smallest, frame, available, cells, near);
        QCOMPARE(place, expected);
        const QRect framed = QRect(place.topLeft(), place.size().grownBy(frame));
        QVERIFY(available.contains(framed));
    }

    void windowMemory()
    {
        QTemporaryDir config;
        QTemporaryDir one;
        QTemporaryDir other;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

        QVERIFY(!WindowMemory(one.path()).place(QStringLiteral("Form1")));
        QVERIFY(WindowMemory(one.path()).remember(QStringLiteral("Form1"), QRect(10, 20, 300, 200)));
        QVERIFY(WindowMemory(one.path() + QStringLiteral("/.")).remember(QStringLiteral("Form2"), QRect(1, 2, 3, 4)));
        QVERIFY(WindowMemory(other.path()).remember(QStringLiteral("Form1"), QRect(50, 60, 700, 500)));

        QCOMPARE(WindowMemory(one.path()).place(QStringLiteral("Form1")), QRect(10, 20, 300, 200));
        QCOMPARE(WindowMemory(one.path()).place(QStringLiteral("Form2")), QRect(1, 2, 3, 4));
        QCOMPARE(WindowMemory(other.path()).place(QStringLiteral("Form1")), QRect(50, 60, 700, 500));
        QVERIFY(!WindowMemory(other.path()).place(QStringLiteral("Form2")));
        QVERIFY(WindowMemory::filePath().startsWith(config.path() + QLatin1Char('/')));
        QVERIFY(QFileInfo::exists(WindowMemory::filePath()));
        QVERIFY(QDir(one.path()).isEmpty());
    }

    // The file names the notebooks' folders: with the umask 022 it is still the owner's
    // alone; and one that someone made a link is neither read nor written through.
    void windowMemoryIsPrivate()
    {
        QTemporaryDir config;
        QTemporaryDir notebook;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const mode_t oldMask = ::umask(022);
        const bool remembered = WindowMemory(notebook.path()).remember(QStringLiteral("Form1"), QRect(1, 2, 3, 4));
        ::umask(oldMask);
        QVERIFY(remembered);
        QCOMPARE(modeOf(config.filePath(QStringLiteral("talvorw"))), 0700u);
        QCOMPARE(modeOf(WindowMemory::filePath()), 0600u);

        const QString elsewhere = config.filePath(QStringLiteral("elsewhere.conf"));
        QVERIFY(QFile::rename(WindowMemory::filePath(), elsewhere));
        QVERIFY(QFile::link(elsewhere, WindowMemory::filePath()));
        const QByteArray before = readFile(elsewhere);
        QVERIFY(!WindowMemory(notebook.path()).place(QStringLiteral("Form1")));
        QVERIFY(!WindowMemory(notebook.path()).remember(QStringLiteral("Form1"), QRect(5, 6, 7, 8)));
        QVERIFY(QFileInfo(WindowMemory::filePath()).isSymLink());
        QCOMPARE(readFile(elsewhere), before);
    }
};

QTEST_GUILESS_MAIN(TestPagePlacement)
#include "test_pageplacement.moc"
