#include "chartpainter.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace talvorw {

namespace {

// Places of Text1 .. Text12 in a grid as (row, column): the center in the middle of the
// second row, the children in reading order around it. The blocks follow the same order.
constexpr std::array<std::array<int, 2>, kChartCells> kPlace = {{
    {1, 1}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 1}, {3, 2},
}};
constexpr int kRows = 4;
constexpr int kColumns = 3;

// Measures of an A3 sheet, in millimetres; smaller sheets get them in proportion.
constexpr double kReferenceWidthMm = 420.0;
constexpr double kMarginMm = 9.0;
constexpr double kHeaderMm = 11.0;
constexpr double kBlockGapMm = 5.0;
constexpr double kBlockPaddingMm = 1.8;
constexpr double kCellGapMm = 1.0;
constexpr double kCellPaddingMm = 0.9;

// Cell text starts at this size on A3 and shrinks to fit, never below the smallest size.
constexpr double kTextPoints = 10.0;
constexpr double kSmallestPoints = 6.0;
constexpr double kPointStep = 0.5;
constexpr double kTitlePoints = 15.0;
constexpr double kSubtitlePoints = 10.0;

const QChar kEllipsis(0x2026);

// The grid of `cells` filling `area`, cells in the places of Text1..Text12.
std::array<QRectF, kChartCells> gridOf(const QRectF &area, double gap)
{
    const double width = (area.width() - gap * (kColumns - 1)) / kColumns;
    const double height = (area.height() - gap * (kRows - 1)) / kRows;
    std::array<QRectF, kChartCells> rects;
    for (size_t k = 0; k < rects.size(); ++k) {
        const auto [row, column] = kPlace[k];
        rects[k] = QRectF(area.left() + column * (width + gap), area.top() + row * (height + gap), width, height);
    }
    return rects;
}

QFont chartFont(double points, bool bold = false)
{
    // IPAGothic covers Japanese and embeds in a PDF, so the chart opens the same anywhere.
    QFont font;
    font.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("Noto Sans CJK JP")});
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting); // same line breaks on paper and on screen
    return font;
}

// A block's background: the level's page colour, paler, so that the cells stand out.
QColor paler(const QColor &colour)
{
    constexpr double kShare = 0.55;
    return QColor::fromRgbF(float(colour.redF() * kShare + (1 - kShare)),
                            float(colour.greenF() * kShare + (1 - kShare)),
                            float(colour.blueF() * kShare + (1 - kShare)));
}

struct WrappedLines {
    std::vector<QTextLine> lines;
    double lineHeight = 0;
};

// `text` in `font`, broken into lines of `width` at word boundaries or, for Japanese,
// between any two characters.
WrappedLines wrap(QTextLayout &layout, double width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    WrappedLines wrapped;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        wrapped.lines.push_back(line);
    }
    layout.endLayout();
    return wrapped;
}

// The cell's text at the largest size from `startPoints` down to the smallest at which
// it fits; at the smallest size, the lines that fit, the last of them ending in "…".
void drawCellText(QPainter &painter, const QString &noteText, const QRectF &box, double startPoints, bool bold)
{
    if (noteText.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return;
    QString text = noteText;
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\r', QChar::LineSeparator);
    text.replace(u'\n', QChar::LineSeparator);
    QPaintDevice *device = painter.device();

    for (double points = startPoints;; points -= kPointStep) {
        const bool smallest = points - kPointStep < kSmallestPoints - 1e-6;
        const QFont font = chartFont(qMax(points, kSmallestPoints), bold);
        QTextLayout layout(text, font, device);
        const WrappedLines wrapped = wrap(layout, box.width());
        const QFontMetricsF metrics(font, device);
        const double lineHeight = metrics.lineSpacing();
        const auto fitting = qsizetype(std::floor((box.height() + 1e-6) / lineHeight));
        const auto count = qsizetype(wrapped.lines.size());
        if (count > fitting && !smallest)
            continue;

        painter.setFont(font);
        const qsizetype shown = qMin(count, fitting);
        for (qsizetype k = 0; k < shown; ++k) {
            const QTextLine &line = wrapped.lines[size_t(k)];
            QString part = text.mid(line.textStart(),
                                    k + 1 == shown && count > shown ? text.size() : line.textLength());
            part.replace(QChar::LineSeparator, u' ');
            if (k + 1 == shown && count > shown)
                part = metrics.elidedText(part.trimmed() + kEllipsis, Qt::ElideRight, box.width());
            painter.drawText(QPointF(box.left(), box.top() + k * lineHeight + metrics.ascent()), part);
        }
        return;
    }
}

} // namespace

ChartGeometry chartGeometry(const QRectF &page)
{
    // The sheet's width against A3 sets every measure, so the chart looks the same on any paper.
    const double mm = page.width() / kReferenceWidthMm;
    ChartGeometry geometry;
    const QRectF inner = page.adjusted(kMarginMm * mm, kMarginMm * mm, -kMarginMm * mm, -kMarginMm * mm);
    geometry.header = QRectF(inner.topLeft(), QSizeF(inner.width(), kHeaderMm * mm));
    const QRectF body = inner.adjusted(0, kHeaderMm * mm, 0, 0);
    geometry.blocks = gridOf(body, kBlockGapMm * mm);
    for (size_t b = 0; b < geometry.blocks.size(); ++b) {
        const double pad = kBlockPaddingMm * mm;
        geometry.cells[b] = gridOf(geometry.blocks[b].adjusted(pad, pad, -pad, -pad), kCellGapMm * mm);
    }
    return geometry;
}

void paintChart(QPainter &painter, const QRectF &page, const ChartContent &chart, const ChartColours &colours)
{
    const ChartGeometry geometry = chartGeometry(page);
    const double mm = page.width() / kReferenceWidthMm;
    // Real sizes: how much of an A3 sheet this page is, as paper (PDF, printer) or as pixels (PNG).
    const double inches = page.width() / painter.device()->logicalDpiX();
    const double sheetScale = inches * 25.4 / kReferenceWidthMm;
    const double textPoints = qMax(kSmallestPoints, kTextPoints * sheetScale);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(page, Qt::white);

    // The header: the notebook's title on the left, what the chart shows on the right.
    const QString name = chart.title.isEmpty() ? QStringLiteral("TALVORW") : chart.title;
    painter.setPen(Qt::black);
    painter.setFont(chartFont(qMax(kSmallestPoints, kTitlePoints * sheetScale), true));
    const QRectF titleBox = geometry.header.adjusted(0, 0, -geometry.header.width() / 3, 0);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop,
                     QFontMetricsF(painter.font(), painter.device()).elidedText(name, Qt::ElideRight, titleBox.width()));
    painter.setFont(chartFont(qMax(kSmallestPoints, kSubtitlePoints * sheetScale)));
    painter.drawText(geometry.header, Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("全体図　第%1面　ノート %2").arg(QChar(0xFF10 + chart.level)).arg(chart.centerNote));

    const double hairline = 0.25 * mm;
    for (size_t b = 0; b < geometry.blocks.size(); ++b) {
        const bool middle = b == 0;
        const QColor background = middle ? colours.middleBackground : colours.outerBackground;
        const QColor center = middle ? colours.middleCenter : colours.outerCenter;

        QPainterPath outline;
        outline.addRoundedRect(geometry.blocks[b], 1.5 * mm, 1.5 * mm);
        painter.setPen(QPen(background.darker(middle ? 220 : 160), (middle ? 0.9 : 0.45) * mm));
        painter.setBrush(paler(background));
        painter.drawPath(outline);

        for (size_t c = 0; c < geometry.cells[b].size(); ++c) {
            const QRectF cell = geometry.cells[b][c];
            const bool isCenter = c == 0;
            painter.setPen(QPen(isCenter ? center.darker(250) : QColor(150, 150, 150),
                                isCenter ? 2 * hairline : hairline));
            painter.setBrush(isCenter ? center : QColor(Qt::white));
            painter.drawRect(cell);
            painter.setPen(Qt::black);
            const double pad = kCellPaddingMm * mm;
            drawCellText(painter, chart.blocks[b].texts[c], cell.adjusted(pad, pad * 0.6, -pad, -pad * 0.6),
                         textPoints, isCenter);
        }
    }
    painter.restore();
}

} // namespace talvorw
