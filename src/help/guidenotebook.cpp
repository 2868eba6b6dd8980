#include "guidenotebook.h"

#include <notestore.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace talvorw {

namespace {

GuideNote note(int id, const QStringList &lines)
{
    return {id, lines.join(QStringLiteral("\r\n"))};
}

} // namespace

const std::vector<GuideNote> &guideNotes()
{
    // The cells are small at the start: on level 1 three lines of about six characters
    // (five in the right column), on level 2 three lines of six. A heading and a hint each;
    // each feature where a newcomer looks for it: the history under 保存, the chart and the
    // export under 印刷, search from a terminal under 検索, moving and importing together.
    static const std::vector<GuideNote> notes = {
        note(1, {QStringLiteral("TALVORWの使い方")}),
        note(2, {QStringLiteral("下の面へ"), QStringLiteral("ダブルクリック"), QStringLiteral("かCtrl+Enter")}),
        note(3, {QStringLiteral("上の面へ"), QStringLiteral("中央のセルを"), QStringLiteral("ダブルクリック")}),
        note(4, {QStringLiteral("保存と履歴"), QStringLiteral("離れると"), QStringLiteral("自動で保存")}),
        note(5, {QStringLiteral("文字の大きさ"), QStringLiteral("↑で大きく"), QStringLiteral("↓で小さく")}),
        note(6, {QStringLiteral("エディタ"), QStringLiteral("外部ｴﾃﾞｨﾀ"), QStringLiteral("メニュー")}),
        note(7, {QStringLiteral("印刷・出力"), QStringLiteral("機能メニュー"), QStringLiteral("(下の面は印刷)")}),
        note(8, {QStringLiteral("検索"), QStringLiteral("Ctrl+F")}),
        note(9, {QStringLiteral("キー操作"), QStringLiteral("下の面に"), QStringLiteral("一覧")}),
        note(10, {QStringLiteral("終了"), QStringLiteral("機能メニュー"), QStringLiteral("かCtrl+Q")}),
        note(11, {QStringLiteral("ヘルプ"), QStringLiteral("操作方法")}),
        note(12, {QStringLiteral("並べ替え"), QStringLiteral("移動と"), QStringLiteral("取り込み")}),

        // Below "下の面へ" (note 2): its page on level 2.
        note(13, {QStringLiteral("ここは第2面"), QStringLiteral("中央が親です")}),
        note(14, {QStringLiteral("周りの11個は"), QStringLiteral("その子ノート")}),
        note(15, {QStringLiteral("子からさらに"), QStringLiteral("第3・4面へ")}),
        note(16, {QStringLiteral("中央ﾀﾞﾌﾞﾙｸﾘｯｸ"), QStringLiteral("で上の面へ")}),

        // Below "保存と履歴" (note 4).
        note(35, {QStringLiteral("別のセルへ"), QStringLiteral("移ると保存")}),
        note(36, {QStringLiteral("空にすると"), QStringLiteral("ノートを削除")}),
        note(37, {QStringLiteral("ファイルは"), QStringLiteral("1.txt など")}),
        note(38, {QStringLiteral("履歴"), QStringLiteral("前の版を見て"), QStringLiteral("戻せる")}),
        note(39, {QStringLiteral("履歴は右ｸﾘｯｸ"), QStringLiteral("か履歴ﾒﾆｭｰ")}),
        note(40, {QStringLiteral("削除したノート"), QStringLiteral("元の場所へ"), QStringLiteral("戻せる")}),

        // Below "エディタ" (note 6).
        note(57, {QStringLiteral("ｴﾃﾞｨﾀ設定で"), QStringLiteral("ｺﾏﾝﾄﾞを指定")}),
        note(58, {QStringLiteral("ｴﾃﾞｨﾀ起動で"), QStringLiteral("ノートを編集")}),
        note(59, {QStringLiteral("閉じると面を"), QStringLiteral("読み直す")}),

        // Below "印刷・出力" (note 7).
        note(68, {QStringLiteral("テキスト印刷"), QStringLiteral("文字を印刷")}),
        note(69, {QStringLiteral("画面印刷"), QStringLiteral("窓の絵を印刷")}),
        note(70, {QStringLiteral("テキスト出力"), QStringLiteral("print.txtへ")}),
        note(71, {QStringLiteral("プリンタが"), QStringLiteral("なければPDF")}),
        note(72, {QStringLiteral("全体図"), QStringLiteral("面と子の面を"), QStringLiteral("1枚の図に")}),
        note(73, {QStringLiteral("全体を書き出す"), QStringLiteral("ノート全部を"), QStringLiteral("1ファイルに")}),
        note(74, {QStringLiteral("スマートフォン"), QStringLiteral("で開く: QRを"), QStringLiteral("読み取る")}),
        note(75, {QStringLiteral("つないだ端末"), QStringLiteral("だけが"), QStringLiteral("読み書きできる")}),
        note(76, {QStringLiteral("端末から"), QStringLiteral("talvorw"), QStringLiteral("--serve")}),

        // Below "検索" (note 8).
        note(79, {QStringLiteral("Ctrl+Fで"), QStringLiteral("検索の窓")}),
        note(80, {QStringLiteral("結果を開くと"), QStringLiteral("その面へ移動")}),
        note(81, {QStringLiteral("端末から"), QStringLiteral("talvorw"), QStringLiteral("--find 語")}),

        // Below "キー操作" (note 9): every page by keyboard alone.
        note(90, {QStringLiteral("Tab"), QStringLiteral("次のセル")}),
        note(91, {QStringLiteral("Ctrl+矢印"), QStringLiteral("隣のセル")}),
        note(92, {QStringLiteral("Alt+↓"), QStringLiteral("子を開く")}),
        note(93, {QStringLiteral("Alt+↑"), QStringLiteral("上の面へ")}),
        note(94, {QStringLiteral("Ctrl+F"), QStringLiteral("検索")}),
        note(95, {QStringLiteral("Alt+F など"), QStringLiteral("メニュー")}),
        note(96, {QStringLiteral("Enter"), QStringLiteral("決める")}),
        note(97, {QStringLiteral("Esc"), QStringLiteral("窓を閉じる")}),
        note(98, {QStringLiteral("Ctrl+M"), QStringLiteral("ノートを移動")}),
        note(99, {QStringLiteral("Ctrl+Alt+Z"), QStringLiteral("移動を戻す")}),
        note(100, {QStringLiteral("Ctrl+Q"), QStringLiteral("終了")}),

        // Below "並べ替え" (note 12): moving notes, and a plan from a file.
        note(123, {QStringLiteral("ノートを移動"), QStringLiteral("Ctrl+Shift"), QStringLiteral("+ドラッグ")}),
        note(124, {QStringLiteral("キーでは"), QStringLiteral("Ctrl+Mで選び"), QStringLiteral("先でCtrl+M")}),
        note(125, {QStringLiteral("移動を戻す"), QStringLiteral("Ctrl+Alt+Z")}),
        note(126, {QStringLiteral("取り込み"), QStringLiteral("空のセルを"), QStringLiteral("右クリック")}),
        note(127, {QStringLiteral("OPML・MD"), QStringLiteral("HTMLなど")}),
        note(128, {QStringLiteral("ガイドは"), QStringLiteral("自由に"), QStringLiteral("書き換えて")}),
    };
    return notes;
}

DesktopNotebook prepareDesktopNotebook(const QString &documents)
{
    static const QString kFolder = QStringLiteral("TALVORW");
    QDir documentsDir(documents);
    DesktopNotebook notebook;
    notebook.path = documentsDir.filePath(kFolder);
    // mkdir fails on a folder that exists, so `created` cannot be true for a folder that
    // was already there, whoever made it.
    notebook.created = documentsDir.mkpath(QStringLiteral(".")) && documentsDir.mkdir(kFolder);
    notebook.exists = notebook.created || QFileInfo::exists(notebook.path);
    if (!notebook.created)
        return notebook;

    const NoteStore store(notebook.path);
    for (const GuideNote &guide : guideNotes()) {
        notebook.guideError = store.saveNote(guide.note, guide.text).error;
        if (notebook.guideError)
            break;
    }
    return notebook;
}

} // namespace talvorw
