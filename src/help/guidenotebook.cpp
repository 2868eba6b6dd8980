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
    // Level-1 cells are small at the start (about seven characters a line, three lines):
    // a heading and a hint each. Level 2, under notes 2, 4, 6, 7 and 8, says more.
    static const std::vector<GuideNote> notes = {
        note(1, {QStringLiteral("TALVORWの使い方"), QStringLiteral("中央の1行目が題名")}),
        note(2, {QStringLiteral("下の面へ"), QStringLiteral("ダブルクリック"), QStringLiteral("かCtrl+Enter")}),
        note(3, {QStringLiteral("上の面へ"), QStringLiteral("中央のセルを"), QStringLiteral("ダブルクリック")}),
        note(4, {QStringLiteral("保存"), QStringLiteral("セルを離れると"), QStringLiteral("自動で保存")}),
        note(5, {QStringLiteral("文字の大きさ"), QStringLiteral("↑で大きく"), QStringLiteral("↓で小さく")}),
        note(6, {QStringLiteral("エディタ"), QStringLiteral("外部ｴﾃﾞｨﾀ"), QStringLiteral("メニュー")}),
        note(7, {QStringLiteral("印刷"), QStringLiteral("機能メニュー"), QStringLiteral("(下の面は印刷)")}),
        note(8, {QStringLiteral("検索"), QStringLiteral("Ctrl+F")}),
        note(9, {QStringLiteral("Tabキー"), QStringLiteral("次のセルへ")}),
        note(10, {QStringLiteral("終了"), QStringLiteral("機能メニュー"), QStringLiteral("の終了")}),
        note(11, {QStringLiteral("ヘルプ"), QStringLiteral("操作方法")}),
        note(12, {QStringLiteral("このガイドは"), QStringLiteral("自由に書き換え"), QStringLiteral("て使えます")}),

        // Below "下の面へ" (note 2): its page on level 2.
        note(13, {QStringLiteral("ここは第2面"), QStringLiteral("中央は開いた"), QStringLiteral("ノート")}),
        note(14, {QStringLiteral("周りの11個は"), QStringLiteral("その子ノート")}),
        note(15, {QStringLiteral("子からさらに"), QStringLiteral("第3面、第4面へ")}),
        note(16, {QStringLiteral("戻るときは"), QStringLiteral("中央をダブル"), QStringLiteral("クリック")}),

        // Below "保存" (note 4).
        note(35, {QStringLiteral("Tabや別の"), QStringLiteral("セルへ移ると"), QStringLiteral("保存")}),
        note(36, {QStringLiteral("セルを空に"), QStringLiteral("するとノート"), QStringLiteral("を削除")}),
        note(37, {QStringLiteral("ノートは"), QStringLiteral("1.txt, 2.txt…"), QStringLiteral("のファイル")}),

        // Below "エディタ" (note 6).
        note(57, {QStringLiteral("ｴﾃﾞｨﾀ設定で"), QStringLiteral("コマンドを"), QStringLiteral("指定")}),
        note(58, {QStringLiteral("ｴﾃﾞｨﾀ起動で"), QStringLiteral("このノートを"), QStringLiteral("編集")}),
        note(59, {QStringLiteral("閉じると面を"), QStringLiteral("読み直す")}),

        // Below "印刷" (note 7).
        note(68, {QStringLiteral("テキスト印刷"), QStringLiteral("12個の文字を"), QStringLiteral("印刷")}),
        note(69, {QStringLiteral("画面印刷"), QStringLiteral("窓の絵を印刷")}),
        note(70, {QStringLiteral("テキスト出力"), QStringLiteral("print.txtに"), QStringLiteral("書き出す")}),

        // Below "検索" (note 8).
        note(79, {QStringLiteral("Ctrl+Fで"), QStringLiteral("検索の窓")}),
        note(80, {QStringLiteral("結果を開くと"), QStringLiteral("その面へ移動")}),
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
