#include "journalrunner.h"

#include "durablefiles.h"

#include <directoryentries.h>
#include <notefilenames.h>
#include <notestore.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace talvorw::moves {

namespace {

const QLatin1String kExchangePrefix(".talvorw-swap-");
const QLatin1String kStagedPrefix(".talvorw-new-");
const QLatin1String kTemporarySuffix(".tmp");

constexpr int kPairDone = 3;
constexpr int kSingleDone = 1;

// The bytes found under one name, compared with what an entry expects there.
struct Found {
    WholeFile file;
    QByteArray hash;

    explicit Found(const QString &path)
        : file(readWholeFile(path))
    {
        if (file.presence == Presence::Present)
            hash = hashOf(file.bytes);
    }
    bool isMissing() const { return file.presence == Presence::Missing; }
    bool holds(const JournalEntry &entry) const
    {
        return file.presence == Presence::Present && file.bytes.size() == entry.size && hash == entry.hash;
    }
};

// The note a name travels with ("5.txt", "5.sync-conflict-….txt"), or 0.
int noteOfName(const QString &name)
{
    return notefilenames::noteOfFile(name).value_or(notefilenames::noteOfConflictCopy(name).value_or(0));
}

// Whether an entry is a step some reshaping of this program takes: a file that travels
// with a note renamed to the same name under another note below the top (note 1 never
// moves), through a temporary name that is no note's; a staged file made a note; or a
// note set aside under a staged name (an import taken back, which may have made note 1).
// A journal that is not the program's own (edited, or planted in the state folder)
// matches its files as easily as a true one.
bool followsTheMoveRules(const JournalEntry &entry)
{
    if (entry.area == JournalArea::HistoryLists) {
        // A note's list of versions, named by the note's number alone, travels with it.
        const auto listOf = [](const QString &name) {
            bool number = false;
            const int note = name.toInt(&number);
            return number && name == QString::number(note) ? note : 0;
        };
        const int from = listOf(entry.from);
        const int to = listOf(entry.to);
        return from >= 2 && to >= 2 && from <= kLastNote && to <= kLastNote && from != to
            && listOf(entry.temp) == 0 && !isStagedFileName(entry.temp);
    }
    if (isStagedFileName(entry.from))
        return entry.temp.isEmpty() && notefilenames::noteOfFile(entry.to).has_value();
    if (isStagedFileName(entry.to))
        return entry.temp.isEmpty() && notefilenames::noteOfFile(entry.from).has_value();
    const int from = noteOfName(entry.from);
    const int to = noteOfName(entry.to);
    return from >= 2 && to >= 2 && from != to
        && entry.from.mid(QString::number(from).size()) == entry.to.mid(QString::number(to).size())
        && noteOfName(entry.temp) == 0 && !isStagedFileName(entry.temp);
}

} // namespace

QString exchangeTemporaryName(const QString &token, int index)
{
    return kExchangePrefix + token + u'-' + QString::number(index) + kTemporarySuffix;
}

QString stagedFileName(const QString &token, int index)
{
    return kStagedPrefix + token + u'-' + QString::number(index) + kTemporarySuffix;
}

bool isStagedFileName(const QString &name)
{
    return name.startsWith(kStagedPrefix) && name.endsWith(kTemporarySuffix);
}

QString newToken()
{
    return QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 16);
}

struct JournalRunner::Operation {
    int first = 0;
    int second = -1; // the crossing entry of an exchange; -1 for a rename into a free name

    bool isExchange() const { return second >= 0; }
    int doneState() const { return isExchange() ? kPairDone : kSingleDone; }
};

JournalRunner::JournalRunner(const QString &notebookDirectory, const QString &journalPath)
    : m_directory(notebookDirectory)
    , m_journalPath(journalPath)
{
}

bool JournalRunner::hasPendingJournal() const
{
    return QFileInfo::exists(m_journalPath);
}

QString JournalRunner::pathOf(const QString &name) const
{
    return QDir(m_directory).filePath(name);
}

QString JournalRunner::pathOf(const Journal &journal, const JournalEntry &entry, const QString &name) const
{
    return entry.area == JournalArea::HistoryLists ? QDir(journal.historyLists).filePath(name) : pathOf(name);
}

std::optional<FileError> JournalRunner::syncAreas(const Journal &journal) const
{
    QStringList directories{m_directory};
    if (std::any_of(journal.entries.begin(), journal.entries.end(),
                    [](const JournalEntry &entry) { return entry.area == JournalArea::HistoryLists; }))
        directories << journal.historyLists;
    for (const QString &directory : std::as_const(directories))
        if (const int error = fsyncDirectory(directory))
            return FileError{FileError::Operation::Write, 0, directory, systemReason(error)};
    return std::nullopt;
}

void JournalRunner::reached()
{
    ++m_step;
    if (m_observer)
        m_observer(m_step);
}

std::vector<JournalRunner::Operation> JournalRunner::operationsOf(const Journal &journal) const
{
    // A note and its list of versions share a number, never a name: the area is part of it.
    const auto place = [](JournalArea area, const QString &name) {
        return (area == JournalArea::HistoryLists ? QLatin1String("history/") : QLatin1String("notebook/")) + name;
    };
    QHash<QString, int> bySource;
    for (int i = 0; i < int(journal.entries.size()); ++i)
        bySource.insert(place(journal.entries[size_t(i)].area, journal.entries[size_t(i)].from), i);
    std::vector<Operation> operations;
    for (int i = 0; i < int(journal.entries.size()); ++i) {
        const JournalEntry &entry = journal.entries[size_t(i)];
        const int crossing = bySource.value(place(entry.area, entry.to), -1);
        if (crossing >= 0 && journal.entries[size_t(crossing)].to == entry.from) {
            if (crossing > i)
                operations.push_back(Operation{i, crossing});
        } else {
            operations.push_back(Operation{i, -1});
        }
    }
    return operations;
}

int JournalRunner::stateOf(const Journal &journal, const Operation &operation) const
{
    const JournalEntry &a = journal.entries[size_t(operation.first)];
    const Found p(pathOf(journal, a, a.from));
    const Found q(pathOf(journal, a, a.to));
    if (!operation.isExchange()) {
        if (p.isMissing() && q.holds(a))
            return 1;
        if (p.holds(a) && q.isMissing())
            return 0;
        return -1;
    }
    const JournalEntry &b = journal.entries[size_t(operation.second)];
    const Found t(pathOf(journal, a, a.temp));
    // Done first: an exchange of two equal files is done whichever way they stand.
    if (p.holds(b) && q.holds(a) && t.isMissing())
        return 3;
    if (p.holds(a) && q.holds(b) && t.isMissing())
        return 0;
    if (p.isMissing() && q.holds(b) && t.holds(a))
        return 1;
    if (p.holds(b) && q.isMissing() && t.holds(a))
        return 2;
    return -1;
}

int JournalRunner::stepForward(const Journal &journal, const Operation &operation, int state)
{
    const JournalEntry &a = journal.entries[size_t(operation.first)];
    const QString p = pathOf(journal, a, a.from);
    const QString q = pathOf(journal, a, a.to);
    if (!operation.isExchange())
        return renameNoReplace(p, q);
    const QString t = pathOf(journal, a, a.temp);
    switch (state) {
    case 0: return renameNoReplace(p, t);
    case 1: return renameNoReplace(q, p);
    default: return renameNoReplace(t, q);
    }
}

int JournalRunner::stepBack(const Journal &journal, const Operation &operation, int state)
{
    const JournalEntry &a = journal.entries[size_t(operation.first)];
    const QString p = pathOf(journal, a, a.from);
    const QString q = pathOf(journal, a, a.to);
    if (!operation.isExchange())
        return renameNoReplace(q, p);
    const QString t = pathOf(journal, a, a.temp);
    switch (state) {
    case 3: return renameNoReplace(q, t);
    case 2: return renameNoReplace(p, q);
    default: return renameNoReplace(t, p);
    }
}

int JournalRunner::walk(const Journal &journal, const Operation &operation, int &state, int targetState)
{
    if (operation.isExchange() && ((state == 0 && targetState == kPairDone) || (state == kPairDone && targetState == 0))) {
        const JournalEntry &a = journal.entries[size_t(operation.first)];
        const int error = exchangeNames(pathOf(journal, a, a.from), pathOf(journal, a, a.to));
        if (error == 0) {
            state = targetState;
            reached();
            return 0;
        }
        if (!isUnsupported(error))
            return error;
    }
    while (state != targetState) {
        const bool forward = targetState > state;
        const int error = forward ? stepForward(journal, operation, state) : stepBack(journal, operation, state);
        if (error != 0)
            return error;
        state += forward ? 1 : -1;
        reached();
    }
    return 0;
}

std::optional<FileError> JournalRunner::run(const Journal &journal)
{
    m_step = 0;
    const std::vector<Operation> operations = operationsOf(journal);
    if (std::optional<FileError> error = writeJournal(m_journalPath, journal))
        return error;
    reached();
    std::vector<int> states(operations.size(), 0);
    for (size_t i = 0; i < operations.size(); ++i) {
        const int error = walk(journal, operations[i], states[i], operations[i].doneState());
        if (error == 0)
            continue;
        const JournalEntry &failed = journal.entries[size_t(operations[i].first)];
        FileError fault{FileError::Operation::Write, 0, pathOf(journal, failed, failed.from), systemReason(error)};
        for (size_t j = i + 1; j-- > 0;) {
            if (walk(journal, operations[j], states[j], 0) != 0) {
                fault.reason += QStringLiteral(" (the journal %1 is kept for the next start)").arg(m_journalPath);
                return fault;
            }
        }
        syncAreas(journal);
        removeJournal(m_journalPath);
        return fault;
    }
    markArrivalsModified(journal);
    if (std::optional<FileError> error = syncAreas(journal))
        return error;
    reached();
    // The renames are durable; a journal that outlives a crash here is found done at the next start.
    std::optional<FileError> removal = removeJournal(m_journalPath);
    reached();
    return removal;
}

Recovery JournalRunner::recover(StrayStagedFiles strays)
{
    Recovery recovery;
    const JournalRead read = readJournal(m_journalPath);
    if (read.error) {
        recovery.outcome = Recovery::Outcome::Failed;
        recovery.error = read.error;
        return recovery;
    }
    if (!read.journal) {
        if (strays == StrayStagedFiles::Remove)
            removeStrayStagedFiles();
        return recovery;
    }
    const Journal &journal = *read.journal;
    for (const JournalEntry &entry : journal.entries) {
        if (followsTheMoveRules(entry))
            continue;
        recovery.outcome = Recovery::Outcome::Failed;
        recovery.error = FileError{FileError::Operation::Read, 0, m_journalPath,
                                   QStringLiteral("the journal renames %1 to %2, which no move of this program does; "
                                                  "nothing was changed")
                                       .arg(entry.from, entry.to)};
        return recovery;
    }
    const std::vector<Operation> operations = operationsOf(journal);
    std::vector<int> states;
    for (const Operation &operation : operations) {
        states.push_back(stateOf(journal, operation));
        const JournalEntry &a = journal.entries[size_t(operation.first)];
        // A list of versions changed or removed from outside (the user cleared the history)
        // is left as it stands: the notes must not stay half moved for it.
        if (states.back() >= 0 || a.area == JournalArea::HistoryLists)
            continue;
        recovery.foreignFiles << a.from << a.to;
    }
    if (!recovery.foreignFiles.isEmpty()) {
        recovery.foreignFiles.removeDuplicates();
        recovery.outcome = Recovery::Outcome::Foreign;
        return recovery;
    }
    m_step = 0;
    for (size_t i = 0; i < operations.size(); ++i) {
        if (states[i] < 0)
            continue;
        if (const int error = walk(journal, operations[i], states[i], operations[i].doneState())) {
            const JournalEntry &failed = journal.entries[size_t(operations[i].first)];
            recovery.outcome = Recovery::Outcome::Failed;
            recovery.error = FileError{FileError::Operation::Write, 0, pathOf(journal, failed, failed.from),
                                       systemReason(error)};
            return recovery;
        }
    }
    markArrivalsModified(journal);
    if (std::optional<FileError> error = syncAreas(journal)) {
        recovery.outcome = Recovery::Outcome::Failed;
        recovery.error = error;
        return recovery;
    }
    if (std::optional<FileError> error = removeJournal(m_journalPath)) {
        recovery.outcome = Recovery::Outcome::Failed;
        recovery.error = error;
        return recovery;
    }
    removeStrayStagedFiles();
    recovery.outcome = Recovery::Outcome::Finished;
    recovery.movedHistoryLists = !journal.historyLists.isEmpty();
    std::copy_if(journal.entries.begin(), journal.entries.end(), std::back_inserter(recovery.finished),
                 [](const JournalEntry &entry) { return entry.area == JournalArea::Notebook; });
    return recovery;
}

void JournalRunner::markArrivalsModified(const Journal &journal) const
{
    // Best effort: a file whose time cannot be set has still arrived. A new note's file
    // was written just now and has its time already.
    for (const JournalEntry &entry : journal.entries)
        if (entry.area == JournalArea::Notebook && !isStagedFileName(entry.from))
            markModifiedNow(pathOf(entry.to));
}

void JournalRunner::removeStrayStagedFiles() const
{
    // Every start looks, so the names are looked at as bytes: a listing through Qt's file
    // information costs a full notebook's start more than its first page.
    QStringList stray;
    const QByteArray prefix = QByteArray(kStagedPrefix.data(), kStagedPrefix.size());
    forEachDirectoryEntry(m_directory, [&](const char *entryName, quint64) {
        if (std::strncmp(entryName, prefix.constData(), size_t(prefix.size())) != 0)
            return true;
        const QString name = QFile::decodeName(entryName);
        if (isStagedFileName(name))
            stray << name;
        return true;
    });
    for (const QString &name : std::as_const(stray))
        QFile::remove(pathOf(name));
}

} // namespace talvorw::moves
