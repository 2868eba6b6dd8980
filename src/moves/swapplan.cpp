/*
 * Plans the swap of two subtrees as a list of file renames, without renaming anything itself, and
 * words the refusals for the user. planSwap() checks the two notes, then planRenames() lists the
 * folder, maps each travelling name to its new place, checks that the targets are free, reads the
 * files and pairs those that trade names. addHistoryListsToSwap() sends the folder of version
 * lists through the same steps and appends the result to a journal that already holds the notes. A
 * refusal carries a detail whose meaning depends on its kind, and the two message functions at the
 * end rely on that.
 */
#include "swapplan.h"

#include "durablefiles.h"
#include "journalrunner.h"
#include "subtree.h"

#include <directoryentries.h>
#include <notefilenames.h>
#include <notestore.h>
#include <parallelruns.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>

#include <cstring>

namespace talvorw::moves {

namespace {

// The note number a name starts with ("17" of "17.txt" and of "17.sync-conflict-...").
int leadingNote(const char *name, int &digits)
{
    int n = 0;
    digits = 0;
    // Six digits cannot overflow an int and are enough to reject longer numbers: 1234567 is read
    // as 123456, which is already past the last note.
    while (name[digits] >= '0' && name[digits] <= '9' && digits < 6)
        n = n * 10 + (name[digits++] - '0');
    // Returns 0 for "no note". A leading zero is refused, so 017.txt is not taken for a file of
    // note 17.
    if (digits == 0 || name[0] == '0' || n > kLastNote)
        return 0;
    return n;
}

bool travelsWithItsNote(const QString &name)
{
    return notefilenames::noteOfFile(name) || notefilenames::noteOfConflictCopy(name);
}

// A list of versions is named by its note's number alone.
bool isListOfVersions(const QString &name)
{
    // The digits must make up the whole name: 17 is a list, 17.txt is not.
    int digits = 0;
    return leadingNote(QFile::encodeName(name).constData(), digits) != 0 && digits == name.size();
}

struct Listing {
    std::vector<QString> sources; // the files of the two subtrees that travel
    bool readable = true;
};

// `travels` decides by the full name which files go along, so the same pass serves the notebook
// and the folder of lists.
Listing listSubtrees(const QString &directory, int first, int second, bool (*travels)(const QString &))
{
    Listing listing;
    // One pass over the names as bytes: only names that start with a number of either
    // subtree are looked at closer, so a full notebook costs little more than its listing.
    listing.readable = forEachDirectoryEntry(directory, [&](const char *entryName, quint64) {
        int digits = 0;
        const int note = leadingNote(entryName, digits);
        if (note == 0 || !(isInSubtree(note, first) || isInSubtree(note, second)))
            return true;
        QString name = QFile::decodeName(entryName);
        if (travels(name))
            listing.sources.push_back(std::move(name));
        return true;
    });
    return listing;
}

QString nameAtPlace(const QString &name, int place)
{
    // Only the number changes and the rest of the name is kept: 17.txt sent to place 28 becomes
    // 28.txt. The digits are ASCII, so their count in bytes is also their count in the QString.
    int digits = 0;
    leadingNote(QFile::encodeName(name).constData(), digits);
    return QString::number(place) + name.mid(digits);
}

// What a swap does to the files of one folder.
struct Renames {
    Refusal refusal = Refusal::None;
    QString detail;
    std::vector<JournalEntry> entries;
    std::vector<QByteArray> bytes; // what each entry's file holds, in the entries' order
};

// What to do with a file whose new place would lie below the deepest level: refuse the whole swap,
// or leave that file under its old name and swap the others.
enum class Misfit { Refuses, Stays };

Renames planRenames(const QString &directory, int first, int second, bool (*travels)(const QString &),
                    JournalArea area, Misfit misfit, PlanReading reading)
{
    Renames renames;
    auto refuse = [&renames](Refusal refusal, const QString &detail = {}) {
        renames.refusal = refusal;
        renames.detail = detail;
        return renames;
    };
    Listing listing = listSubtrees(directory, first, second, travels);
    if (!listing.readable)
        return refuse(Refusal::Unreadable, directory);

    // sources[i] is to be renamed to targets[i]; both are filled together so that the indexes
    // agree.
    std::vector<QString> targets;
    std::vector<QString> sources;
    for (const QString &name : listing.sources) {
        int digits = 0;
        const int note = leadingNote(QFile::encodeName(name).constData(), digits);
        // Gives 0 when the file would end up too deep. Swapping 3 with 13 sends a file of note
        // 2796, three levels below 3, to depth 2 + 3 = 5, past the limit of 4. Only files that
        // exist are tested, so a deep but empty part of a subtree does not prevent the swap.
        const int place = placeAfterSwap(note, first, second);
        if (place == 0 && misfit == Misfit::Refuses)
            return refuse(Refusal::DoesNotFit, QString::number(note));
        if (place != 0) {
            sources.push_back(name);
            targets.push_back(nameAtPlace(name, place));
        }
    }
    // Answers two questions by name: whether the file standing at a target is itself about to
    // leave, and, further down, which source a rename crosses with.
    QHash<QString, int> sourceIndex;
    for (int i = 0; i < int(sources.size()); ++i)
        sourceIndex.insert(sources[size_t(i)], i);
    const QDir folder(directory);
    for (const QString &target : targets) {
        // A free name must be free: whatever stands there and does not travel stays.
        if (!sourceIndex.contains(target) && QFileInfo::exists(folder.filePath(target)))
            return refuse(Refusal::FileInTheWay, target);
    }

    // Here the refusals that names can reveal are settled. The result has no entries even when
    // there are files to move, so it tells whether the swap is possible but cannot be run.
    if (reading == PlanReading::NamesOnly)
        return renames;
    // Sized beforehand, so that each index fills its own element whatever order the runs take.
    std::vector<WholeFile> files(sources.size());
    forEachInRuns(files.size(), [&](size_t i) { files[i] = readWholeFile(folder.filePath(sources[i])); });
    for (size_t i = 0; i < files.size(); ++i) {
        // A file in the notebook is reported by its bare name. A list gets its full path, because
        // a bare number would not say which folder it is in.
        if (files[i].presence != Presence::Present)
            return refuse(Refusal::Unreadable, area == JournalArea::Notebook ? sources[i] : folder.filePath(sources[i]));
    }

    const QString token = newToken();
    std::vector<bool> placed(sources.size(), false);
    auto entryOf = [&](size_t i) {
        // The temporary name starts out empty and is filled in below only for files that trade
        // names.
        return JournalEntry{sources[i], targets[i], {}, files[i].bytes.size(), hashOf(files[i].bytes), area};
    };
    // Turns the sources into entries, keeping two files that trade names next to each other.
    // Swapping 2 and 3 with both 2.txt and 3.txt present gives 2.txt to 3.txt with a temporary
    // name, directly followed by 3.txt to 2.txt. If 3.txt does not exist, there is just the one
    // plain rename.
    for (size_t i = 0; i < sources.size(); ++i) {
        if (placed[i])
            continue;
        placed[i] = true;
        renames.entries.push_back(entryOf(i));
        renames.bytes.push_back(files[i].bytes);
        // The mapping of places is symmetric, so the file standing at the target has this file's
        // name as its own target. Crossings therefore come in pairs, never in longer rings.
        const int crossing = sourceIndex.value(targets[i], -1);
        if (crossing < 0)
            continue;
        // Numbered after the push, so the count is at least 1 and differs for each pair under this
        // token.
        renames.entries.back().temp = exchangeTemporaryName(token, int(renames.entries.size()));
        placed[size_t(crossing)] = true;
        renames.entries.push_back(entryOf(size_t(crossing)));
        renames.bytes.push_back(files[size_t(crossing)].bytes);
    }
    return renames;
}

} // namespace

SwapPlan planSwap(const QString &notebookDirectory, int first, int second, PlanReading reading)
{
    SwapPlan plan;
    plan.first = first;
    plan.second = second;
    plan.journal.notebook = canonicalNotebookPath(notebookDirectory);
    auto refuse = [&plan](Refusal refusal, const QString &detail = {}) {
        plan.refusal = refusal;
        plan.detail = detail;
        return plan;
    };
    // When both numbers are outside the tree, the first is the one reported.
    if (depthOf(first) < 0 || depthOf(second) < 0)
        return refuse(Refusal::NoSuchNote, QString::number(depthOf(first) < 0 ? first : second));
    // This test and the next must come before the one for nesting: a note counts as inside its own
    // subtree, and the other notes lie below note 1, so both cases would otherwise be refused with
    // the less fitting InsideOther.
    if (first == second)
        return refuse(Refusal::SameNote);
    if (first == 1 || second == 1)
        return refuse(Refusal::FirstNote);
    if (isInSubtree(first, second) || isInSubtree(second, first))
        return refuse(Refusal::InsideOther);

    Renames renames = planRenames(notebookDirectory, first, second, travelsWithItsNote, JournalArea::Notebook,
                                  Misfit::Refuses, reading);
    if (renames.refusal != Refusal::None)
        return refuse(renames.refusal, renames.detail);
    plan.journal.entries = std::move(renames.entries);
    plan.bytes = std::move(renames.bytes);
    return plan;
}

Verdict addHistoryListsToSwap(Journal &journal, int first, int second, const QString &listsDirectory)
{
    Verdict verdict;
    if (listsDirectory.isEmpty() || !QFileInfo(listsDirectory).isDir())
        return verdict; // nothing kept yet
    Renames renames = planRenames(listsDirectory, first, second, isListOfVersions, JournalArea::HistoryLists,
                                  Misfit::Stays, PlanReading::NamesAndBytes);
    // On a refusal the journal is left untouched, and the caller gets the reason in place of a
    // half-extended journal.
    verdict.refusal = renames.refusal;
    verdict.detail = renames.detail;
    if (renames.refusal != Refusal::None || renames.entries.empty())
        return verdict;
    // Set only when there are lists to move, so a journal without them names no folder.
    journal.historyLists = QDir(listsDirectory).absolutePath();
    for (JournalEntry &entry : renames.entries)
        journal.entries.push_back(std::move(entry));
    return verdict;
}

namespace {

// A refusal's detail as the user reads it: a note by its name when names are at hand,
// else by its number ("ノート 5", "note 5"); a file of a note the same way.
struct NamedDetail {
    // Holds a reference to the caller's string, so it must not outlive the call that builds it.
    const QString &detail;
    const NoteNames *names;
    NamingLanguage language;

    QString note() const
    {
        // Expects the detail to be a bare note number, as planRenames() gives it for DoesNotFit.
        // For a refusal that carries a file name, file() is the one to use.
        if (names)
            return names->nameOf(detail.toInt(), language);
        return (language == NamingLanguage::Japanese ? QStringLiteral("ノート %1") : QStringLiteral("note %1")).arg(detail);
    }
    QString file() const { return names ? names->nameOfFile(detail, language) : detail; }
};

} // namespace

QString refusalMessage(Refusal refusal, const QString &detail, const NoteNames *names)
{
    const NamedDetail named{detail, names, NamingLanguage::Japanese};
    switch (refusal) {
    case Refusal::None: return {};
    case Refusal::NoSuchNote: return QStringLiteral("ノート %1 はありません。ノートの番号は 1 から 16105 までです。").arg(detail);
    case Refusal::SameNote: return QStringLiteral("同じノートどうしは入れ替えられません。");
    case Refusal::FirstNote: return QStringLiteral("ノート 1 はノートブックの一番上なので移動できません。");
    case Refusal::InsideOther: return QStringLiteral("一方のノートがもう一方の下にあるため、入れ替えられません。");
    case Refusal::DoesNotFit:
        return QStringLiteral("%1 が 4 階層より深くなるため、移動先に収まりません。").arg(named.note());
    case Refusal::FileInTheWay:
        return QStringLiteral("移動先にノートではないファイル %1 があるため、移動できません。").arg(detail);
    case Refusal::Unreadable: return QStringLiteral("%1 を読めないため、移動できません。").arg(detail);
    // The detail is a complete sentence here, not a name to be put into one.
    case Refusal::UnsavedNote: return QStringLiteral("移動を中止しました。%1").arg(detail);
    case Refusal::EditorOpen:
        return QStringLiteral("外部エディタで%1を編集中のため、移動できません。").arg(named.note());
    case Refusal::ChangedSince:
        return QStringLiteral("その後で %1 が変更されたため、元に戻す・やり直しはできません。").arg(named.file());
    case Refusal::NothingToUndo: return QStringLiteral("元に戻す操作はありません。");
    case Refusal::Pending:
        return QStringLiteral("前回の移動が完了していないため、移動できません（記録: %1）。").arg(detail);
    case Refusal::Failed: return QStringLiteral("移動できませんでした。何も変わっていません。\r\n%1").arg(detail);
    }
    return {};
}

// The English counterpart of refusalMessage(), worded as fragments without a capital or full stop
// so that they can follow other text. A new Refusal needs a case in both functions, or its text
// comes out empty.
QString refusalReason(Refusal refusal, const QString &detail, const NoteNames *names)
{
    const NamedDetail named{detail, names, NamingLanguage::English};
    switch (refusal) {
    case Refusal::None: return {};
    case Refusal::NoSuchNote: return QStringLiteral("there is no note %1 (notes are 1 to 16105)").arg(detail);
    case Refusal::SameNote: return QStringLiteral("a note cannot trade places with itself");
    case Refusal::FirstNote: return QStringLiteral("note 1 is the top of the notebook and stays");
    case Refusal::InsideOther: return QStringLiteral("one note lies below the other");
    case Refusal::DoesNotFit: return QStringLiteral("%1 would fall below the fourth level").arg(named.note());
    case Refusal::FileInTheWay: return QStringLiteral("%1, which is no note, stands where a note must go").arg(detail);
    case Refusal::Unreadable: return QStringLiteral("%1 cannot be read").arg(detail);
    case Refusal::UnsavedNote: return detail;
    case Refusal::EditorOpen: return QStringLiteral("the external editor has %1 open").arg(named.note());
    case Refusal::ChangedSince:
        return QStringLiteral("%1 was changed since, so the step cannot be undone or redone").arg(named.file());
    case Refusal::NothingToUndo: return QStringLiteral("there is nothing to undo");
    case Refusal::Pending: return QStringLiteral("an earlier move was left unfinished (journal %1)").arg(detail);
    case Refusal::Failed: return QStringLiteral("nothing was changed: %1").arg(detail);
    }
    return {};
}

} // namespace talvorw::moves
