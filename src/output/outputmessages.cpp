#include "outputmessages.h"

#include <QChar>

namespace talvorw {

QString confirmationText(OutputCommand command, int level)
{
    Q_ASSERT(level >= 1 && level <= 4);
    // The level is written with a full-width digit, as the rest of the sentence is full width.
    const QChar digit(0xFF10 + level);
    switch (command) {
    case OutputCommand::TextPrint:
        return QStringLiteral("第%1面の全部のテキストを印刷します。").arg(digit);
    case OutputCommand::TextExport:
        return QStringLiteral("第%1面の全テキストをprint.txtに出力します。").arg(digit);
    case OutputCommand::ScreenPrint:
        return QStringLiteral("第%1面の画面の状態をそのまま印刷します。").arg(digit);
    }
    Q_UNREACHABLE();
}

QString exportDoneText()
{
    return QStringLiteral("カレントディレクトリにprint.txtを出力しました。");
}

} // namespace talvorw
