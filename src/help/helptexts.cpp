/*
 * Builds the help texts from lists of lines, anew at each call. The functions share only the line
 * separator, so they may be called in any order.
 */
#include "helptexts.h"

#include <QStringList>

namespace talvorw {

namespace {
// Constructed during static initialisation, so another file's static initialiser must not call
// these functions: it could run before this string exists.
const QString kCrLf = QStringLiteral("\r\n");
}

QString helpText()
{
    // An empty QString() gives a blank line; leading blanks keep wrapped lines under their item.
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
    // join() puts a separator only between lines: these 13 lines get 12, and the one added here
    // ends the last line, so that addedFeaturesText() can follow directly.
    return lines.join(kCrLf) + kCrLf;
}

QString addedFeaturesText()
{
    // Long items are wrapped by hand: the rest goes into an entry of its own that starts with
    // blanks and has no bullet.
    const QStringList lines = {
        QStringLiteral("■その後に加わったキー"),
        QStringLiteral("  ・Tab / Shift+Tab → 次 / 前のセル（黒い枠がいまのセル）"),
        QStringLiteral("  ・Ctrl+矢印 → 隣のセル"),
        QStringLiteral("  ・Alt+↓ → 子の面を開く（Ctrl+Enterと同じ）"),
        QStringLiteral("  ・Alt+↑ → 上の面へ。開いたセルに戻る"),
        QStringLiteral("  ・Ctrl+F → 検索。↓↑で選び Enter で開く"),
        QStringLiteral("  ・Ctrl+M → ノートを移動。移す先でもう一度 Ctrl+M、Esc でやめる"),
        QStringLiteral("  ・Ctrl+Alt+Z / Ctrl+Alt+Y → 移動・取り込みを元に戻す / やり直し"),
        QStringLiteral("  ・Ctrl+Q → 終了（どの面からでも）"),
        QString(),
        QStringLiteral("■その後に加わった機能"),
        QStringLiteral("  ・ノートの移動: Ctrl+Shiftを押したまま、セルをほかのセルへドラッグ。"),
        QStringLiteral("   下のノートもいっしょに移る。編集メニューからも。"),
        QStringLiteral("  ・履歴: ノートの前の版を見て、この版に戻す。"),
        QStringLiteral("   機能メニュー(第１面)・履歴メニュー・セルの右クリックから。"),
        QStringLiteral("  ・削除したノート: 空にしたノートを元の場所に戻す。"),
        QStringLiteral("  ・取り込み: 空のセルを右クリックして「ここに取り込む…」。"),
        QStringLiteral("   OPML・Markdown・HTML・字下げしたテキスト。"),
        QStringLiteral("  ・全体を書き出す: ノート全体を1つのファイルに(機能メニュー)。"),
        QStringLiteral("  ・全体図: 面と子の面を1枚の図に。印刷・PDF・PNG。"),
        QStringLiteral("  ・プリンタがないときは、印刷の代わりにPDFに保存できる。"),
        QStringLiteral("  ・スマートフォンで開く: 機能メニュー(第１面)。QRコードで"),
        QStringLiteral("   つないだ端末のブラウザで面を見て書ける。"),
        QStringLiteral("  ・端末から: talvorw --find 語 でノートを検索。"),
        QStringLiteral("   --export, --chart, --import, --history, --swap もある。"),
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
    // Unlike the other two texts, this one ends without a line break.
    return lines.join(kCrLf);
}

} // namespace talvorw
