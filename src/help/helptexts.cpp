#include "helptexts.h"

#include <QStringList>

namespace talvorw {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

QString helpText()
{
    const QStringList lines = {
        QStringLiteral("■操作方法"),
        QStringLiteral("  ・ﾃｷｽﾄﾎﾞｯｸｽをﾀﾞﾌﾞﾙｸﾘｯｸ→下層窓が開く。"),
        QStringLiteral("   ｾﾝﾀｰ窓の場合は下層の窓をすべて閉じて"),
        QStringLiteral("   上層に戻る。"),
        QStringLiteral("     (ctrl+Enterキーも同じ。)"),
        QStringLiteral("  ・↑ﾎﾞﾀﾝ↓ﾎﾞﾀﾝ→表示ﾌｫﾝﾄｻｲｽﾞ変更"),
        QStringLiteral("  ・Tabキー →窓を移動"),
        QStringLiteral("  ・終了は 機能メニューから終了を選択。"),
        QString(),
        QStringLiteral("■サポート体制"),
        QStringLiteral("■課題(^^;) 印刷機能・外部プログラムとの連携"),
        QStringLiteral("         改善が必要と認識しています。"),
        QStringLiteral("          Talvorw Ver1.1"),
    };
    return lines.join(kCrLf) + kCrLf;
}

QString aboutText()
{
    const QStringList lines = {
        QStringLiteral(" TALVORW 電子ノートブックVer1.1"),
        QString(),
        QString(),
        QString(),
        QStringLiteral("Tips: 1.txtの1行目がタイトルに表示されます。"),
    };
    return lines.join(kCrLf);
}

} // namespace talvorw
