#include "pagespec.h"

namespace talvorw {

namespace {

// The cell font of level 1; on systems without it, the nearest Japanese Gothic faces.
const QStringList kLevelOneFonts = {
    QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
    QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
    QStringLiteral("TakaoPGothic"),
};

// Quits from every page: on level 1 through 終了, whose entry shows it, on the lower
// pages, which have no 終了, by the key alone.
const QKeySequence kQuitKey(Qt::CTRL | Qt::Key_Q);

const QString kChartCaption = QStringLiteral("全体図(&V)");

// Said by a screen reader for each page window: the keys that page answers to.
const QString kMoveKeys = QStringLiteral("Tabで次のセル、Ctrl+矢印で隣のセルへ");
const QString kOpenKeys = QStringLiteral("Alt+↓かCtrl+Enterで子を開く");
const QString kUpKeys = QStringLiteral("Alt+↑で上の面へ");

constexpr std::array<int, 12> kTabOrder = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
constexpr std::array<int, 12> kTabOrderLevelThree = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11};

// Last in every page's menu bar.
MenuSpec searchMenu()
{
    return {QStringLiteral("mnuSearch"), QStringLiteral("検索(&S)"), {}, NotebookCommand::Search,
            QKeySequence(Qt::CTRL | Qt::Key_F)};
}

// The history's entries: in 機能 on level 1, whose menu bar has no room for one more menu
// at its designed width, and as a menu of their own before 検索 on the lower pages.
const MenuEntrySpec kHistoryEntry{QStringLiteral("mnuHistory"), QStringLiteral("このノートの履歴(&R)"),
                                  NotebookCommand::History};
const MenuEntrySpec kRemovedNotesEntry{QStringLiteral("mnuRemovedNotes"), QStringLiteral("削除したノート(&D)"),
                                       NotebookCommand::RemovedNotes};

MenuSpec historyMenu()
{
    return {QStringLiteral("mnuHistoryMenu"), QStringLiteral("履歴(&R)"), {kHistoryEntry, kRemovedNotesEntry}};
}

// Reshaping the plan, on every page, before the search. The keys leave the cells'
// own Ctrl+Z / Ctrl+Y (undo of typing) and the arrow keys alone.
MenuSpec moveMenu()
{
    return {QStringLiteral("mnuMove"), QStringLiteral("編集(&M)"),
            {{QStringLiteral("mnuUndoMove"), QStringLiteral("元に戻す(移動)(&U)"), NotebookCommand::UndoMove, false,
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z)},
             {QStringLiteral("mnuRedoMove"), QStringLiteral("やり直し(移動)(&R)"), NotebookCommand::RedoMove, false,
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Y)},
             {QStringLiteral("mnuMoveNote"), QStringLiteral("ノートを移動(&M)"), NotebookCommand::MoveNote, true,
              QKeySequence(Qt::CTRL | Qt::Key_M)},
             {QStringLiteral("mnuCancelMove"), QStringLiteral("移動をやめる(&C)"), NotebookCommand::CancelMove, false,
              QKeySequence(Qt::Key_Escape)}}};
}

std::vector<MenuSpec> levelOneMenus()
{
    return {
        {QStringLiteral("mnuFile1"), QStringLiteral("機能(&F)"),
         {{QStringLiteral("mnuPrnt"), QStringLiteral("テキスト印刷(&T)"), OutputCommand::TextPrint},
          {QStringLiteral("mnutext"), QStringLiteral("テキスト出力(&P)"), OutputCommand::TextExport},
          {QStringLiteral("mnuPrn"), QStringLiteral("画面印刷(&G)"), OutputCommand::ScreenPrint},
          {QStringLiteral("mnuExportAll"), QStringLiteral("全体を書き出す(&W)"), NotebookCommand::ExportNotebook},
          {QStringLiteral("mnuChart"), kChartCaption, NotebookCommand::Chart},
          kHistoryEntry,
          kRemovedNotesEntry,
          {QStringLiteral("mnuPhone"), QStringLiteral("スマートフォンで開く…(&O)"), NotebookCommand::Phones},
          // Exit stays last, apart from the rest, as in every program's file menu.
          {QStringLiteral("mnuEnd"), QStringLiteral("終了(&X)"), NotebookCommand::Exit, true, kQuitKey}}},
        {QStringLiteral("mnuFile2"), QStringLiteral("ヘルプ(&H)"),
         {{QStringLiteral("mnuhelp"), QStringLiteral("操作方法(&H)"), NotebookCommand::Help},
          {QStringLiteral("mnuabout"), QStringLiteral("TALVORWについて(&A)"), NotebookCommand::About}}},
        {QStringLiteral("mnuFile3"), QStringLiteral("外部ｴﾃﾞｨﾀ(&E)"),
         {{QStringLiteral("mnuEdit"), QStringLiteral("ｴﾃﾞｨﾀ起動(&E)"), NotebookCommand::Editor},
          {QStringLiteral("mnusetEd"), QStringLiteral("ｴﾃﾞｨﾀ設定(&S)"), NotebookCommand::SetEditor}}},
        moveMenu(),
        searchMenu(),
    };
}

// Levels 2 and 3 show children that have children of their own, so their pages have a chart.
std::vector<MenuSpec> lowerMenus(bool withChart)
{
    std::vector<MenuEntrySpec> printEntries = {
        {QStringLiteral("mnuPrnt"), QStringLiteral("テキスト印刷(&T)"), OutputCommand::TextPrint},
        {QStringLiteral("mnutext"), QStringLiteral("テキスト出力(&P)"), OutputCommand::TextExport},
        {QStringLiteral("mnuPrn"), QStringLiteral("画面印刷(&C)"), OutputCommand::ScreenPrint}};
    if (withChart)
        printEntries.push_back({QStringLiteral("mnuChart"), kChartCaption, NotebookCommand::Chart});
    return {
        {QStringLiteral("mnuFile"), QStringLiteral("印刷(&P)"), printEntries},
        {QStringLiteral("mnuEdit"), QStringLiteral("外部ｴﾃﾞｨﾀ(&E)"), {}, NotebookCommand::Editor},
        moveMenu(),
        historyMenu(),
        searchMenu(),
    };
}

PageSpec lowerPage(int level, const QString &digit, QColor background, QRect client,
                   QColor centerBackground, std::array<int, 3> columns, std::array<int, 12> tabOrder,
                   bool childrenOpen)
{
    PageSpec s;
    s.level = level;
    s.objectName = QStringLiteral("Form%1").arg(level);
    s.startCaption = QStringLiteral("TALVOR第%1面").arg(level);
    s.pageWord = QStringLiteral("第%1面").arg(digit);
    s.keyHint = (childrenOpen ? QStringList{kMoveKeys, kOpenKeys, kUpKeys} : QStringList{kMoveKeys, kUpKeys})
                    .join(u'、');
    s.titlePrefix = QStringLiteral("第%1面:").arg(digit);
    s.background = background;
    s.clientTwips = client;
    s.centerEditable = false;
    s.centerBackground = centerBackground;
    s.columnWidthsTwips = columns;
    s.tabOrder = tabOrder;
    s.childrenOpenNextLevel = childrenOpen;
    s.menus = lowerMenus(childrenOpen);
    s.keyCommands = {{QStringLiteral("actQuit"), QStringLiteral("終了"), NotebookCommand::Exit, false, kQuitKey}};
    return s;
}

std::array<PageSpec, kPageLevels> makeSpecs()
{
    PageSpec one;
    one.level = 1;
    one.objectName = QStringLiteral("Form1");
    one.startCaption = QStringLiteral("TALVOR");
    one.pageWord = QStringLiteral("第１面");
    one.keyHint = kMoveKeys + u'、' + kOpenKeys;
    one.emptyTitleCaption = QStringLiteral("Talvor");
    one.background = QColor(224, 224, 224);
    one.clientTwips = QRect(765, 1560, 4695, 3300);
    one.cellFontFamilies = kLevelOneFonts;
    one.cellFontPoints = 9;
    one.centerEditable = true;
    one.centerBackground = QColor(224, 224, 224);
    one.columnWidthsTwips = {1335, 1335, 1455};
    one.startText = QStringLiteral("TALVORW");
    one.tabOrder = kTabOrder;
    one.childrenOpenNextLevel = true;
    one.menus = levelOneMenus();

    return {
        one,
        lowerPage(2, QStringLiteral("２"), QColor(255, 255, 128), QRect(4755, 540, 4725, 3210),
                  QColor(255, 255, 0), {1335, 1335, 1455}, kTabOrder, true),
        lowerPage(3, QStringLiteral("３"), QColor(128, 255, 255), QRect(255, 4050, 4725, 3210),
                  QColor(128, 255, 255), {1335, 1335, 1455}, kTabOrderLevelThree, true),
        lowerPage(4, QStringLiteral("４"), QColor(128, 255, 128), QRect(4950, 4140, 4725, 3210),
                  QColor(128, 255, 128), {1455, 1455, 1455}, kTabOrder, false),
    };
}

} // namespace

const PageSpec &pageSpec(int level)
{
    static const std::array<PageSpec, kPageLevels> specs = makeSpecs();
    return specs.at(size_t(level - 1));
}

ChartColours chartColours(int level)
{
    const PageSpec &own = pageSpec(level);
    const PageSpec &below = pageSpec(level + 1);
    return {own.background, own.centerBackground, below.background, below.centerBackground};
}

} // namespace talvorw
