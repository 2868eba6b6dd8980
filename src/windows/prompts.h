#pragma once

#include <chartoutput.h>

#include <QString>
#include <QStringList>
#include <optional>

class QPrinter;
class QWidget;

namespace talvorw {

struct PreparedImport;
class NoteNames;

struct SaveFileChoice {
    QString path;
    int filterIndex = 0; // which of the offered filters was selected
};

enum class ChartAction { Print, SavePdf, SavePng };

// What becomes of text a shutdown could not save, offered at the next start.
enum class RescueChoice {
    IntoNote,  // the note takes the text; what it held is kept as a version first
    AsVersion, // the note stays; the text is kept as a version of it
    Later,     // nothing changes; the next start asks again
};

struct ChartChoice {
    ChartAction action = ChartAction::Print;
    ChartPaper paper = ChartPaper::A3; // for the PDF
};

// The program's one way to talk to the user in a box: a text with OK, a question with
// Yes, No and Cancel, or a choice of file or of output. Tests put their own answers in its place.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void inform(QWidget *parent, const QString &text);
    // True only when the user chose Yes.
    virtual bool confirm(QWidget *parent, const QString &text);
    // The standard save dialog, offering `filters` ("Name (*.ext)"); nullopt when cancelled.
    virtual std::optional<SaveFileChoice> chooseSaveFile(QWidget *parent, const QString &caption,
                                                         const QString &proposedPath, const QStringList &filters);
    // The standard open dialog, offering `filters`; nullopt when cancelled.
    virtual std::optional<SaveFileChoice> chooseOpenFile(QWidget *parent, const QString &caption,
                                                         const QString &directory, const QStringList &filters);
    // The preview of an import (ImportPreviewDialog); true when the user goes ahead.
    virtual bool confirmImport(QWidget *parent, const QString &fileName, const PreparedImport &prepared,
                               const NoteNames &names);
    // Qt's print dialog for `printer`, which also offers a PDF file; true when the user prints.
    virtual bool choosePrinter(QWidget *parent, QPrinter &printer);
    // The offer of text a shutdown could not save: `text` says what it is and the three ways.
    virtual RescueChoice chooseRescue(QWidget *parent, const QString &text);
    // The chart's small dialog: print, or save as PDF (on which paper) or PNG; nullopt when cancelled.
    virtual std::optional<ChartChoice> chooseChartOutput(QWidget *parent);
};

} // namespace talvorw
