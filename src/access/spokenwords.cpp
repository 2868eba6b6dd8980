/*
 * Composes the spoken strings from plain values and keeps no state between calls. Position and
 * note number go into cellName, while cellDescription and pageName both take their text through
 * firstLine, so a blank note is said as 空 in either.
 */
#include "spokenwords.h"

#include <QStringList>

namespace talvorw {

namespace {

const QString kEmpty = QStringLiteral("空");

QString firstLine(const QString &text)
{
    const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n');
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    return kEmpty;
}

QString markWords(CellMark mark)
{
    // Without a default, compilers can warn when a new CellMark has no words here. The return
    // after the switch covers values outside the enum.
    switch (mark) {
    case CellMark::OtherVersions:
        return QStringLiteral("別の版があります");
    case CellMark::Opened:
        return QStringLiteral("最後に開いた子");
    case CellMark::Overflow:
        return QStringLiteral("続きがあります");
    case CellMark::CutShort:
        return QStringLiteral("ほかのプログラムが短くしました、前の版は履歴にあります");
    }
    return {};
}

} // namespace

QString cellName(const QString &pageWord, int cellNumber, int note)
{
    // Children are counted from 1 although their cells start at 2: cell 4 is 3番目の子.
    const QString place = cellNumber == 1 ? QStringLiteral("中央") : QStringLiteral("%1番目の子").arg(cellNumber - 1);
    QString name = pageWord + u' ' + place;
    if (note > 0)
        name += QStringLiteral(" ノート %1").arg(note);
    return name;
}

QString cellDescription(const QString &text, const QList<CellMark> &marks)
{
    QStringList parts{firstLine(text)};
    for (CellMark mark : marks)
        parts << markWords(mark);
    return parts.join(QStringLiteral("、"));
}

QString pageName(const QString &pageWord, const QString &centerText)
{
    return pageWord + u' ' + firstLine(centerText);
}

} // namespace talvorw
