// What shows where a cell is: the frame every cell has, and the focus frame that shows
// which cell the keys go to, against every page colour and every colour a cell takes.
#include "notebookfixture.h"

#include <QApplication>
#include <QImage>
#include <QtTest>
#include <cmath>

using namespace talvorw;

namespace {

// WCAG 2 relative luminance of an sRGB colour.
double luminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    return (qMax(first, second) + 0.05) / (qMin(first, second) + 0.05);
}

// The page as the screen shows it, and where `cell` lies in that picture.
struct Shot {
    QImage image;
    QRect cell;
    QColor at(int x, int y) const { return image.pixelColor(cell.left() + x, cell.top() + y); }
};

Shot shoot(PageWindow *page, Cell *cell)
{
    QImage image = page->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect cellRect(cell->mapTo(page, QPoint(0, 0)), cell->size());
    return {image, QRect((cellRect.topLeft() * ratio), cellRect.size() * ratio)};
}

QList<Cell *> framedCells(NotebookFixture &f)
{
    QList<Cell *> framed;
    for (int level = 1; level <= kPageLevels; ++level)
        if (PageWindow *p = f.notebook().builtPage(level))
            for (int number = 1; number <= kCells; ++number)
                if (p->cell(number)->focusFrame()->isVisible())
                    framed << p->cell(number);
    return framed;
}

// Opens the pages from level 1 down to `level` through the cells `2` of each.
bool openDownTo(NotebookFixture &f, int level)
{
    for (int above = 1; above < level; ++above) {
        f.open(above, 2);
        if (!QTest::qWaitForWindowActive(f.page(above + 1)))
            return false;
    }
    return true;
}

} // namespace

class TestCellFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The colour of the focus frame against every colour the table gives a page or a cell.
    void focusColourStandsOutOfEveryColour_data()
    {
        QTest::addColumn<QColor>("colour");
        for (int level = 1; level <= kPageLevels; ++level) {
            QTest::addRow("page of level %d", level) << pageSpec(level).background;
            QTest::addRow("center of level %d", level) << pageSpec(level).centerBackground;
        }
        QTest::newRow("child cell") << QColor(Qt::white);
        QTest::newRow("last opened child") << QColor(0, 255, 255);
    }

    void focusColourStandsOutOfEveryColour()
    {
        QFETCH(QColor, colour);
        QVERIFY2(contrast(Cell::kFocusFrameColour, colour) >= 3.0,
                 qPrintable(QString::number(contrast(Cell::kFocusFrameColour, colour))));
    }

    // The frame as drawn: at least two pixels wide on each side of the focused cell, with
    // at least 3:1 against the page around it and against the cell's own colour.
    void focusFrameAsDrawn_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("opened"); // the light-cyan mark of the child opened last
        for (int level = 1; level <= kPageLevels; ++level) {
            QTest::addRow("level %d center", level) << level << 1 << false;
            QTest::addRow("level %d child", level) << level << 7 << false;
            if (level < kPageLevels)
                QTest::addRow("level %d opened child", level) << level << 2 << true;
        }
    }

    void focusFrameAsDrawn()
    {
        QFETCH(int, level);
        QFETCH(int, number);
        QFETCH(bool, opened);
        NotebookFixture f;
        f.start();
        QVERIFY(openDownTo(f, opened ? level + 1 : level));
        QCOMPARE(f.cell(level, number)->hasOpenedMark(), opened);
        QVERIFY(f.focus(level, number));
        const Shot shot = shoot(f.page(level), f.cell(level, number));
        const int width = shot.cell.width();
        const int height = shot.cell.height();
        const QColor page = shot.at(-3, height / 2);
        const QColor inside = shot.at(width - 12, height / 2);
        const QColor frame = shot.at(0, height / 2);
        for (const QPoint &p : {QPoint(0, height / 2), QPoint(1, height / 2), QPoint(width - 1, height / 2),
                                QPoint(width - 2, height / 2), QPoint(width / 2, 0), QPoint(width / 2, 1),
                                QPoint(width / 2, height - 1), QPoint(width / 2, height - 2)})
            QCOMPARE(shot.at(p.x(), p.y()), frame);
        QVERIFY2(contrast(frame, page) >= 3.0, qPrintable(QStringLiteral("against the page %1: %2")
                                                              .arg(page.name()).arg(contrast(frame, page))));
        QVERIFY2(contrast(frame, inside) >= 3.0, qPrintable(QStringLiteral("against the cell %1: %2")
                                                                .arg(inside.name()).arg(contrast(frame, inside))));
    }

    // One frame at a time, on the cell the keys go to, however the focus got there.
    void focusFrameFollowsTheFocus_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Tab") << QStringLiteral("tab");
        QTest::newRow("Shift+Tab") << QStringLiteral("backtab");
        QTest::newRow("Ctrl+arrow") << QStringLiteral("ctrl+down");
        QTest::newRow("click") << QStringLiteral("click");
        QTest::newRow("Alt+Down, then Alt+Up") << QStringLiteral("alt+down alt+up");
    }

    void focusFrameFollowsTheFocus()
    {
        QFETCH(QString, how);
        NotebookFixture f;
        f.start();
        QVERIFY(f.focus(1, 4));
        QCOMPARE(framedCells(f), QList<Cell *>{f.cell(1, 4)});
        if (how == QLatin1String("tab")) {
            QTest::keyClick(f.cell(1, 4), Qt::Key_Tab);
            QTRY_COMPARE(framedCells(f), QList<Cell *>{f.cell(1, 5)});
        } else if (how == QLatin1String("backtab")) {
            QTest::keyClick(f.cell(1, 4), Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_COMPARE(framedCells(f), QList<Cell *>{f.cell(1, 3)});
        } else if (how == QLatin1String("ctrl+down")) {
            QTest::keyClick(f.cell(1, 4), Qt::Key_Down, Qt::ControlModifier);
            QTRY_COMPARE(framedCells(f), QList<Cell *>{f.cell(1, 6)});
        } else if (how == QLatin1String("click")) {
            QTest::mouseClick(f.cell(1, 9)->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            QTRY_COMPARE(framedCells(f), QList<Cell *>{f.cell(1, 9)});
        } else {
            QTest::keyClick(f.cell(1, 4), Qt::Key_Down, Qt::AltModifier);
            QVERIFY(QTest::qWaitForWindowActive(f.page(2)));
            QTRY_COMPARE(framedCells(f), QList<Cell *>{f.cell(2, 1)});
            QTest::keyClick(f.cell(2, 1), Qt::Key_Up, Qt::AltModifier);
            QVERIFY(QTest::qWaitForWindowActive(f.page(1)));
            QTRY_COMPARE(framedCells(f), QList<Cell *>{f.cell(1, 4)});
        }
    }

    // Every cell has the same frame, also a center in the page's own colour (levels 3
    // and 4), which without one vanishes into the page.
    void everyCellHasTheSameFrame_data()
    {
        QTest::addColumn<int>("level");
        for (int level = 1; level <= kPageLevels; ++level)
            QTest::addRow("level %d", level) << level;
    }

    void everyCellHasTheSameFrame()
    {
        QFETCH(int, level);
        NotebookFixture f;
        f.start();
        QVERIFY(openDownTo(f, level));
        QVERIFY(f.focus(level, 7)); // the focus frame away from the cells compared
        const Cell *child = f.cell(level, 2);
        QVERIFY(child->frameWidth() > 0);
        for (int number = 1; number <= kCells; ++number) {
            const Cell *c = f.cell(level, number);
            QCOMPARE(c->frameShape(), child->frameShape());
            QCOMPARE(c->frameShadow(), child->frameShadow());
        }
        // The center's edge, drawn, is not the page's colour.
        const Shot shot = shoot(f.page(level), f.cell(level, 1));
        QVERIFY(shot.at(0, shot.cell.height() / 2) != shot.at(-3, shot.cell.height() / 2));
    }
};

QTEST_MAIN(TestCellFrames)
#include "test_cellframes.moc"
