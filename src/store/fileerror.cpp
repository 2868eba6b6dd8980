#include "fileerror.h"

namespace talvorw {

QString FileError::describe() const
{
    QString verb;
    switch (operation) {
    case Operation::Read:
        verb = QStringLiteral("読み込めませんでした");
        break;
    case Operation::Write:
        verb = QStringLiteral("保存できませんでした");
        break;
    case Operation::Delete:
        verb = QStringLiteral("削除できませんでした");
        break;
    }
    // A note is named by its number, which is what the user sees; the settings file and
    // print.txt have no number, so their path is the subject and is not repeated below.
    QString text = node > 0
        ? QStringLiteral("ノート %1 を%2。\nファイル: %3").arg(QString::number(node), verb, path)
        : QStringLiteral("ファイル %1 を%2。").arg(path, verb);
    return text + QStringLiteral("\n理由: ") + reason;
}

} // namespace talvorw
