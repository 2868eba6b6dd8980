#pragma once

// What makes the four page levels differ, as one table row per level. The page
// window reads its row; nothing else in the program asks which level it is on.

#include <chartcontent.h>
#include <outputmessages.h>

#include <QColor>
#include <QKeySequence>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <variant>
#include <vector>

namespace talvorw {

// Commands that span the notebook's pages.
enum class NotebookCommand {
    Exit,
    Help,
    About,
    Editor,
    SetEditor,
    ExportNotebook, // the whole notebook to a file
    Chart,          // the overview chart of the page
    Search,
    History,      // the versions of the focused note
    RemovedNotes, // notes emptied or deleted, to put back
    Phones,       // serving the notebook to phones' browsers, and pairing them
    MoveNote,   // choose the focused note to move, or move the chosen one to the focused cell
    CancelMove, // forget the note chosen to move
    UndoMove,
    RedoMove,
};

// What a menu entry runs: a notebook command, or one of the output library's own.
using PageCommand = std::variant<NotebookCommand, OutputCommand>;

struct MenuEntrySpec {
    QString objectName;
    QString caption;
    PageCommand command;
    bool separatorBefore = false;
    QKeySequence shortcut = {};
};

// A menu of the menu bar; one without entries is itself the command.
struct MenuSpec {
    QString objectName;
    QString caption;
    std::vector<MenuEntrySpec> entries;
    PageCommand command = NotebookCommand::Editor; // used only when entries is empty
    QKeySequence shortcut = {};                    // the same, where the command has a key
};

struct PageSpec {
    int level = 1;
    QString objectName;             // "Form1" .. "Form4"
    QString startCaption;
    QString pageWord;               // the page's name in speech: "第１面" .. "第４面"
    QString keyHint;                // the page window's spoken description: its keys
    QString titlePrefix;            // caption = prefix + title, when a title is known
    QString emptyTitleCaption;      // caption for an empty title; empty: keep the caption
    QColor background;
    QRect clientTwips;              // place on the screen and size of the client area
    QStringList cellFontFamilies;   // empty: the platform's default font
    double cellFontPoints = 0;      // 0: the platform's default size
    bool centerEditable = true;     // the level-1 center is a note; lower centers only show
    QColor centerBackground;
    std::array<int, 3> columnWidthsTwips{};
    QString startText;              // text of every cell at start; empty: the cell's own name
    std::array<int, 12> tabOrder{}; // cell numbers in Tab order, followed by "↓" and "↑"
    bool childrenOpenNextLevel = true;
    std::vector<MenuSpec> menus;
    std::vector<MenuEntrySpec> keyCommands; // reached by their key alone, in no menu
};

const PageSpec &pageSpec(int level);

// The colours of the chart of a page of `level` (1..3): its own level's in the middle,
// the level below's around it.
ChartColours chartColours(int level);

constexpr int kPageLevels = 4;

// Cell numbers: Text1 is the center, Text2 .. Text12 the children in reading order.
constexpr int kCells = 12;

} // namespace talvorw
