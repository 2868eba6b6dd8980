#include "notehistory.h"

#include "notebookkey.h"

#include <parallelruns.h>

#include <textcodec.h>
#include <textfile.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <privatefolders.h>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <limits>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <map>

namespace talvorw {

namespace {

const QString kObjects = QStringLiteral("objects");
const QString kNotes = QStringLiteral("notes");
const QString kRemoved = QStringLiteral("removed");
constexpr int kHashHexLength = 64;
// A file left half-written by a killed program is removed once it is this old; a younger
// one may be a write still going on.
constexpr qint64 kLeftoverAgeMs = qint64(10) * 60 * 1000;
// The numbers of a list line come from a file anyone may have written: an id must leave
// room for the next one, and a time must be one a clock gives (1970 up to the year 9999),
// so that counting on from them and the ages taken from them cannot overflow.
constexpr int kHighestVersionId = std::numeric_limits<int>::max() - 1;
constexpr qint64 kLatestTimeMs = 253'402'300'799'999; // 9999-12-31 23:59:59.999 UTC
// zlib packs at most about 1032 bytes into one; a size header that claims more than that
// for the bytes that follow is damaged, and must not make room for what it claims.
constexpr qint64 kMostInflation = 1032;

struct CauseName {
    ChangeCause cause;
    QLatin1String keyword; // in the lists on disk
    const char16_t *label;
    QLatin1String englishLabel; // for the command line outside a Japanese locale
};

constexpr CauseName kCauseNames[] = {
    {ChangeCause::OwnSave, QLatin1String("own-save"), u"自分の保存", QLatin1String("own save")},
    {ChangeCause::OutsideChange, QLatin1String("outside-change"), u"外部の変更", QLatin1String("outside change")},
    {ChangeCause::SyncConflict, QLatin1String("sync-conflict"), u"同期の競合", QLatin1String("sync conflict")},
    {ChangeCause::Move, QLatin1String("move"), u"移動", QLatin1String("move")},
    {ChangeCause::Deleted, QLatin1String("deleted"), u"削除", QLatin1String("deleted")},
    {ChangeCause::Import, QLatin1String("import"), u"取り込み", QLatin1String("import")},
    {ChangeCause::Restore, QLatin1String("restore"), u"復元", QLatin1String("restore")},
    {ChangeCause::OtherDevice, QLatin1String("other-device"), u"別の端末", QLatin1String("other device")},
};

QLatin1String causeKeyword(ChangeCause cause)
{
    for (const CauseName &name : kCauseNames)
        if (name.cause == cause)
            return name.keyword;
    return QLatin1String("own-save");
}

std::optional<ChangeCause> causeOfKeyword(QByteArrayView keyword)
{
    for (const CauseName &name : kCauseNames)
        if (keyword == QByteArrayView(name.keyword.data(), name.keyword.size()))
            return name.cause;
    return std::nullopt;
}

QByteArray hashOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool isHash(QByteArrayView text)
{
    return text.size() == kHashHexLength
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Old enough that no write of this program can still be filling it.
bool isLeftover(const QFileInfo &info, qint64 nowMs)
{
    return nowMs - info.lastModified().toMSecsSinceEpoch() > kLeftoverAgeMs;
}

} // namespace

QString causeLabel(ChangeCause cause)
{
    for (const CauseName &name : kCauseNames)
        if (name.cause == cause)
            return QString::fromUtf16(name.label);
    return {};
}

QString causeLabelInEnglish(ChangeCause cause)
{
    for (const CauseName &name : kCauseNames)
        if (name.cause == cause)
            return name.englishLabel;
    return {};
}

NoteHistory::NoteHistory(const QString &notebookDirectory, const QString &historyRoot)
    : m_store(notebookDirectory)
    , m_notebook(notebookDirectory)
    , m_root(historyRoot)
    , m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

QString NoteHistory::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/talvorw/history");
}

QString NoteHistory::keyDirectory(bool create) const
{
    if (!m_keyDir.isEmpty())
        return m_keyDir;
    if (create) {
        makePrivateFolder(m_root.path());
        m_keyDir = m_root.filePath(NotebookKey::findOrCreate(m_notebook, m_root));
        return m_keyDir;
    }
    const QString dir = m_root.filePath(NotebookKey::find(m_notebook));
    if (QFileInfo(dir).isDir())
        m_keyDir = dir;
    return dir;
}

QString NoteHistory::historyDirectory() const
{
    const QMutexLocker lock(&m_mutex);
    return keyDirectory(false);
}

QString NoteHistory::objectPath(const QString &keyDir, const QByteArray &hash) const
{
    return keyDir + u'/' + kObjects + u'/' + QString::fromLatin1(hash.left(2)) + u'/' + QString::fromLatin1(hash.mid(2));
}

NoteHistory::NoteLog NoteHistory::readLog(const QString &keyDir, int note) const
{
    NoteLog log;
    QByteArray content;
    if (readFileBytes(logPath(keyDir, note), content) != 0)
        return log;
    log.endsWithLineEnd = content.isEmpty() || content.endsWith('\n');
    for (const QByteArray &line : content.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 6)
            continue;
        NoteVersion v;
        bool idOk = false;
        bool timeOk = false;
        bool sizeOk = false;
        v.id = fields[0].toInt(&idOk);
        v.timeMs = fields[1].toLongLong(&timeOk);
        const std::optional<ChangeCause> cause = causeOfKeyword(fields[2]);
        v.size = fields[4].toLongLong(&sizeOk);
        // A line that does not read (a newer program's, a damaged one) is passed over.
        if (!idOk || !timeOk || !sizeOk || !cause || !isHash(fields[3]))
            continue;
        if (v.id < 1 || v.id > kHighestVersionId || v.timeMs < 0 || v.timeMs > kLatestTimeMs || v.size < 0)
            continue;
        v.cause = *cause;
        v.hash = fields[3];
        v.removal = fields[5] == "removal";
        log.versions.push_back(std::move(v));
    }
    return log;
}

namespace {

QByteArray logLine(const NoteVersion &v)
{
    return QByteArray::number(v.id) + '\t' + QByteArray::number(v.timeMs) + '\t'
        + QByteArray(causeKeyword(v.cause).data(), causeKeyword(v.cause).size()) + '\t' + v.hash + '\t'
        + QByteArray::number(v.size) + '\t' + (v.removal ? "removal" : "-") + '\n';
}

} // namespace

QString NoteHistory::logPath(const QString &keyDir, int note) const
{
    return keyDir + u'/' + kNotes + u'/' + QString::number(note);
}

std::optional<FileError> NoteHistory::writeLog(const QString &keyDir, int note, const NoteLog &log) const
{
    QByteArray content;
    for (const NoteVersion &v : log.versions)
        content += logLine(v);
    makePrivateFolder(keyDir + u'/' + kNotes);
    return writeFileAtomically(logPath(keyDir, note), content, note, Durability::Synced, FileAccess::Private);
}

std::optional<FileError> NoteHistory::appendToLog(const QString &keyDir, int note, const LogTail &tail,
                                                  const NoteVersion &version, Durability durability) const
{
    // A new version is one more line: appending it leaves every earlier line in place,
    // where rewriting the list would make and free a file for each version kept. A line
    // a kill cut short is ended first; the reading passes it over.
    QByteArray line = logLine(version);
    if (!tail.endsWithLineEnd)
        line.prepend('\n');
    if (const int error = appendToPrivateFile(logPath(keyDir, note), line, durability))
        return FileError::fromCode(FileError::Operation::Write, note, logPath(keyDir, note), error);
    return std::nullopt;
}

NoteHistory::LogTail NoteHistory::tailOf(const QString &keyDir, int note) const
{
    if (const auto cached = m_tails.constFind(note); cached != m_tails.cend())
        return *cached;
    const NoteLog log = readLog(keyDir, note);
    LogTail tail;
    tail.endsWithLineEnd = log.endsWithLineEnd;
    if (!log.versions.empty()) {
        tail.newestId = log.versions.back().id;
        tail.newestTimeMs = log.versions.back().timeMs;
        tail.newestHash = log.versions.back().hash;
    }
    m_tails.insert(note, tail);
    return tail;
}

QSet<int> NoteHistory::readRemovedList(const QString &keyDir) const
{
    QSet<int> notes;
    QByteArray content;
    if (readFileBytes(keyDir + u'/' + kRemoved, content) == 0)
        for (const QByteArray &line : content.split('\n'))
            if (const int note = line.toInt(); note >= 1 && note <= kLastNote)
                notes.insert(note);
    return notes;
}

std::optional<FileError> NoteHistory::writeRemovedList(const QString &keyDir, const QSet<int> &notes,
                                                       Durability durability) const
{
    QList<int> sorted(notes.begin(), notes.end());
    std::sort(sorted.begin(), sorted.end());
    QByteArray content;
    for (int note : sorted)
        content += QByteArray::number(note) + '\n';
    return writeFileAtomically(keyDir + u'/' + kRemoved, content, 0, durability, FileAccess::Private);
}

std::optional<FileError> NoteHistory::writeObject(const QString &keyDir, const QByteArray &hash,
                                                  const QByteArray &bytes, Durability durability) const
{
    const QString path = objectPath(keyDir, hash);
    if (QFileInfo::exists(path))
        return std::nullopt; // the same bytes were kept before
    makePrivateFolder(keyDir + u'/' + kObjects + u'/' + QString::fromLatin1(hash.left(2)));
    return writeFileAtomically(path, qCompress(bytes), 0, durability, FileAccess::Private);
}

HistoryResult NoteHistory::keep(int note, const QByteArray &bytes, ChangeCause cause, bool removal)
{
    return keepAll({NoteBytes{note, bytes}}, cause, removal);
}

HistoryResult NoteHistory::keepAll(const std::vector<NoteBytes> &notes, ChangeCause cause, bool removal)
{
    const QMutexLocker lock(&m_mutex);
    HistoryResult result;
    if (notes.empty())
        return result;
    const QString keyDir = keyDirectory(true);
    const qint64 now = m_nowMs();
    // One version is synced file by file; many are flushed together, twice: the bytes, then
    // the lists that name them, so that no list ever names bytes that are not on disk.
    const Durability durability = notes.size() == 1 ? Durability::Synced : Durability::Deferred;
    // The newest version again adds nothing, unless the keeping itself means something:
    // a removal to list, a restore or move to undo.
    const bool meaningful = removal || cause == ChangeCause::Restore || cause == ChangeCause::Move
        || cause == ChangeCause::Import;
    struct Added {
        int note;
        LogTail tail; // before this version
        NoteVersion version;
    };
    std::vector<Added> added;
    std::vector<std::pair<QByteArray, const QByteArray *>> objects; // hash and bytes, one per new hash
    QSet<QByteArray> named;
    for (const NoteBytes &kept : notes) {
        const QByteArray hash = hashOf(kept.bytes);
        const LogTail tail = tailOf(keyDir, kept.note);
        if (tail.newestId != 0 && tail.newestHash == hash && !meaningful)
            continue;
        if (!named.contains(hash)) {
            named.insert(hash);
            objects.emplace_back(hash, &kept.bytes);
        }
        if (m_pruning)
            m_keptDuringPrune.insert(hash);
        NoteVersion v;
        v.id = tail.newestId + 1;
        v.timeMs = now;
        v.cause = cause;
        v.hash = hash;
        v.size = kept.bytes.size();
        v.removal = removal;
        added.push_back({kept.note, tail, std::move(v)});
    }
    if (added.empty())
        return result;
    // The files of a batch are written on every core: a move of a large subtree keeps
    // thousands of versions while the user waits.
    const auto firstFailure = [](const std::vector<std::optional<FileError>> &errors) {
        const auto failed = std::find_if(errors.begin(), errors.end(), [](const auto &e) { return e.has_value(); });
        return failed == errors.end() ? std::nullopt : *failed;
    };
    std::vector<std::optional<FileError>> errors(objects.size());
    forEachInRuns(objects.size(), [&](size_t i) {
        errors[i] = writeObject(keyDir, objects[i].first, *objects[i].second, durability);
    });
    if ((result.error = firstFailure(errors)))
        return result;
    if (durability == Durability::Deferred && (result.error = syncFileSystemOf(keyDir)))
        return result;
    if (std::any_of(added.begin(), added.end(), [](const Added &kept) { return kept.tail.newestId == 0; }))
        makePrivateFolder(keyDir + u'/' + kNotes);
    errors.assign(added.size(), std::nullopt);
    forEachInRuns(added.size(), [&](size_t i) {
        errors[i] = appendToLog(keyDir, added[i].note, added[i].tail, added[i].version, durability);
    });
    for (size_t i = 0; i < added.size(); ++i) {
        if (errors[i])
            m_tails.remove(added[i].note); // what the failed write left is read again next time
        else
            m_tails.insert(added[i].note, LogTail{added[i].version.id, added[i].version.timeMs, added[i].version.hash, true});
    }
    if ((result.error = firstFailure(errors)))
        return result;
    if (removal) {
        QSet<int> removed = readRemovedList(keyDir);
        const qsizetype before = removed.size();
        for (const Added &kept : added)
            removed.insert(kept.note);
        if (removed.size() != before && (result.error = writeRemovedList(keyDir, removed, durability)))
            return result;
    }
    if (durability == Durability::Deferred)
        result.error = syncFileSystemOf(keyDir);
    return result;
}

HistoryResult NoteHistory::keepBeforeChange(int note, ChangeCause cause, bool removal)
{
    const std::optional<QByteArray> bytes = m_store.currentBytes(note);
    if (!bytes)
        return {};
    return keep(note, *bytes, cause, removal);
}

bool NoteHistory::ownSaveDue(int note) const
{
    const QMutexLocker lock(&m_mutex);
    const LogTail tail = tailOf(keyDirectory(false), note);
    return tail.newestId == 0 || m_nowMs() - tail.newestTimeMs >= kOwnSaveIntervalMs;
}

std::vector<NoteVersion> NoteHistory::versions(int note) const
{
    const QMutexLocker lock(&m_mutex);
    std::vector<NoteVersion> all = readLog(keyDirectory(false), note).versions;
    std::reverse(all.begin(), all.end());
    return all;
}

std::optional<NoteVersion> NoteHistory::version(int note, int versionId) const
{
    for (const NoteVersion &v : versions(note))
        if (v.id == versionId)
            return v;
    return std::nullopt;
}

std::optional<QByteArray> NoteHistory::bytesOf(const NoteVersion &version, std::optional<FileError> *error) const
{
    const QString path = objectPath(historyDirectory(), version.hash);
    const auto fail = [&](const QString &reason) -> std::optional<QByteArray> {
        if (error)
            *error = FileError{FileError::Operation::Read, 0, path, reason};
        return std::nullopt;
    };
    QByteArray packed;
    if (const int code = readFileBytes(path, packed)) {
        if (error)
            *error = FileError::fromCode(FileError::Operation::Read, 0, path, code);
        return std::nullopt;
    }
    const QString damaged = QStringLiteral("the kept version is damaged");
    // The size header is checked first, before the unpacking makes room for that many bytes.
    if (packed.size() < 4 || qFromBigEndian<quint32>(packed.constData()) != quint64(version.size)
        || version.size > kMostInflation * packed.size())
        return fail(damaged);
    const QByteArray bytes = qUncompress(packed);
    if (hashOf(bytes) != version.hash)
        return fail(damaged);
    return bytes;
}

RestoreResult NoteHistory::writeVersionInto(int target, const NoteVersion &version)
{
    RestoreResult result;
    result.note = target;
    const std::optional<QByteArray> bytes = bytesOf(version, &result.error);
    if (!bytes)
        return result;
    // What the note holds now becomes a version first, so the restore can be undone.
    if (HistoryResult kept = keepBeforeChange(target, ChangeCause::Restore); kept.error) {
        result.error = kept.error;
        return result;
    }
    if ((result.error = writeFileAtomically(m_store.filePath(target), *bytes, target)))
        return result;
    result.status = RestoreStatus::Restored;
    result.bytes = *bytes;
    return result;
}

RestoreResult NoteHistory::restore(int note, int versionId)
{
    const std::optional<NoteVersion> v = version(note, versionId);
    if (!v) {
        RestoreResult result;
        result.status = RestoreStatus::NoSuchVersion;
        result.note = note;
        return result;
    }
    return writeVersionInto(note, *v);
}

bool NoteHistory::holdsText(int note) const
{
    const std::optional<QByteArray> bytes = m_store.currentBytes(note);
    return bytes && !noteTextOf(decodeText(*bytes).text).isEmpty();
}

int NoteHistory::freePlaceFor(int note) const
{
    const int parent = NoteStore::parent(note);
    if (parent == 0)
        return 0;
    const int first = NoteStore::firstChild(parent);
    for (int child = first; child < first + 11; ++child)
        if (!holdsText(child))
            return child;
    // The notes of the same depth run from the first child of the parent level's first note.
    int depthFirst = 2;
    int depthLast = 12;
    while (note > depthLast) {
        depthFirst = NoteStore::firstChild(depthFirst);
        depthLast = NoteStore::firstChild(depthLast) + 10;
    }
    for (int other = depthFirst; other <= depthLast; ++other)
        if (!holdsText(other))
            return other;
    return 0;
}

std::vector<RemovedNote> NoteHistory::removedNotes() const
{
    std::vector<RemovedNote> removed;
    QSet<int> notes;
    QString keyDir;
    {
        const QMutexLocker lock(&m_mutex);
        keyDir = keyDirectory(false);
        notes = readRemovedList(keyDir);
    }
    for (int note : std::as_const(notes)) {
        std::vector<NoteVersion> all = versions(note);
        const auto last = std::find_if(all.begin(), all.end(), [](const NoteVersion &v) { return v.removal; });
        if (last == all.end())
            continue;
        const std::optional<QByteArray> now = m_store.currentBytes(note);
        if (now && hashOf(*now) == last->hash)
            continue; // it is back
        removed.push_back({note, *last, holdsText(note)});
    }
    std::sort(removed.begin(), removed.end(),
              [](const RemovedNote &a, const RemovedNote &b) { return a.version.timeMs > b.version.timeMs; });
    return removed;
}

RestoreResult NoteHistory::putBack(int note, int versionId)
{
    RestoreResult result;
    result.note = note;
    const std::optional<NoteVersion> v = version(note, versionId);
    if (!v) {
        result.status = RestoreStatus::NoSuchVersion;
        return result;
    }
    const int target = holdsText(note) ? freePlaceFor(note) : note;
    if (target == 0) {
        result.error = FileError{FileError::Operation::Write, note, m_store.filePath(note),
                                 QStringLiteral("同じ段に空いたノートがありません")};
        return result;
    }
    return writeVersionInto(target, *v);
}

PruneReport NoteHistory::prune(qint64 sizeCap)
{
    PruneReport report;
    QString keyDir;
    quint64 listMovesAtStart = 0;
    {
        const QMutexLocker lock(&m_mutex);
        if (m_pruning)
            return report;
        keyDir = keyDirectory(false);
        if (!QFileInfo(keyDir).isDir())
            return report;
        m_pruning = true;
        m_keptDuringPrune.clear();
        listMovesAtStart = m_listMoves;
    }
    const qint64 now = m_nowMs();
    // A move renamed the lists since they were read: what was read no longer says whose
    // versions a list holds. Nothing more is changed; the next pruning reads them afresh.
    const auto listsMoved = [&] { return m_listMoves != listMovesAtStart; };

    // The objects and their sizes; files a killed write left behind go.
    QHash<QByteArray, qint64> objectSizes;
    for (QDirIterator it(keyDir + u'/' + kObjects, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QByteArray hash = (info.dir().dirName() + info.fileName()).toLatin1();
        if (isHash(hash))
            objectSizes.insert(hash, info.size());
        else if (isLeftover(info, now))
            QFile::remove(info.filePath());
        report.bytesBefore += info.size();
    }

    // Every note's log (read without the lock: a log is replaced whole, never half written).
    struct Candidate {
        int note;
        int id;
        qint64 timeMs;
        QByteArray hash;
    };
    std::map<int, QSet<int>> dropped; // note -> version ids
    std::vector<Candidate> byAge;     // kept versions that the size cap may still take
    QHash<QByteArray, int> references;
    for (QDirIterator it(keyDir + u'/' + kNotes, QDir::Files); it.hasNext();) {
        it.next();
        const QFileInfo info = it.fileInfo();
        bool isNote = false;
        const int note = info.fileName().toInt(&isNote);
        if (!isNote) {
            // A name starting with '.' is a list in the middle of a move, which the move's
            // journal accounts for.
            if (isLeftover(info, now) && !info.fileName().startsWith(u'.'))
                QFile::remove(info.filePath());
            continue;
        }
        report.bytesBefore += info.size();
        const NoteLog log = readLog(keyDir, note);
        // The retention rules take the versions newest first.
        std::vector<qint64> times;
        for (auto v = log.versions.rbegin(); v != log.versions.rend(); ++v)
            times.push_back(v->timeMs);
        const std::vector<bool> keep = retainedVersions(times, now);
        for (size_t i = 0; i < log.versions.size(); ++i) {
            const NoteVersion &v = log.versions[log.versions.size() - 1 - i];
            if (!keep[i]) {
                dropped[note].insert(v.id);
                continue;
            }
            ++references[v.hash];
            if (i > 0) // a note's newest version is never taken by the size cap
                byAge.push_back({note, v.id, v.timeMs, v.hash});
        }
    }

    qint64 total = 0;
    for (auto it = references.cbegin(); it != references.cend(); ++it)
        total += objectSizes.value(it.key());
    std::sort(byAge.begin(), byAge.end(), [](const Candidate &a, const Candidate &b) { return a.timeMs < b.timeMs; });
    for (const Candidate &c : byAge) {
        if (total <= sizeCap)
            break;
        dropped[c.note].insert(c.id);
        if (--references[c.hash] == 0)
            total -= objectSizes.value(c.hash);
    }

    // The logs are written again under the lock, from a fresh reading: a version kept
    // meanwhile stays.
    QSet<int> stillRemoved;
    bool stopped = false;
    for (const auto &[note, ids] : dropped) {
        const QMutexLocker lock(&m_mutex);
        if ((stopped = listsMoved()))
            break;
        NoteLog log = readLog(keyDir, note);
        const auto before = log.versions.size();
        log.versions.erase(std::remove_if(log.versions.begin(), log.versions.end(),
                                          [&ids = ids](const NoteVersion &v) { return ids.contains(v.id); }),
                           log.versions.end());
        report.versionsRemoved += int(before - log.versions.size());
        writeLog(keyDir, note, log);
        m_tails.remove(note);
    }
    if (!stopped) {
        const QMutexLocker lock(&m_mutex);
        stopped = listsMoved();
        const QSet<int> removed = stopped ? QSet<int>{} : readRemovedList(keyDir);
        for (int note : removed) {
            const NoteLog log = readLog(keyDir, note);
            if (std::any_of(log.versions.begin(), log.versions.end(), [](const NoteVersion &v) { return v.removal; }))
                stillRemoved.insert(note);
        }
        if (!stopped && stillRemoved != removed)
            writeRemovedList(keyDir, stillRemoved);
    }

    for (auto it = objectSizes.cbegin(); it != objectSizes.cend() && !stopped; ++it) {
        if (references.value(it.key()) > 0)
            continue;
        const QMutexLocker lock(&m_mutex);
        // A version dropped above may still be named by a list the move stopped us from rewriting.
        if ((stopped = listsMoved()))
            break;
        if (!m_keptDuringPrune.contains(it.key()) && QFile::remove(objectPath(keyDir, it.key())))
            ++report.objectsRemoved;
    }
    {
        const QMutexLocker lock(&m_mutex);
        m_pruning = false;
        m_keptDuringPrune.clear();
    }
    report.bytesAfter = sizeOnDisk();
    return report;
}

HistoryResult NoteHistory::carryListsThrough(const std::function<int(int)> &placeAfter,
                                             const std::function<bool(const QString &listsDirectory)> &move)
{
    const QMutexLocker lock(&m_mutex);
    HistoryResult result;
    const QString keyDir = keyDirectory(false);
    const QString lists = keyDir + u'/' + kNotes;
    const bool kept = QFileInfo(lists).isDir();
    // The list of removed notes names places. Until the move is done it names both places
    // of each such note that moves, so that a crash at any step leaves every one found.
    const QSet<int> removed = kept ? readRemovedList(keyDir) : QSet<int>{};
    QSet<int> after;
    for (int note : removed)
        after.insert(placeAfter(note));
    const QSet<int> during = removed | after;
    if (during != removed)
        result.error = writeRemovedList(keyDir, during);
    const bool moved = move(kept ? lists : QString());
    // Whether it moved or went back half way, the lists were renamed under any reading.
    ++m_listMoves;
    // What was read of a list holds at its new place; after a move that went back, where
    // each list stands is not known for sure, and every list is read again.
    QHash<int, LogTail> carried;
    if (moved)
        for (auto it = m_tails.cbegin(); it != m_tails.cend(); ++it)
            carried.insert(placeAfter(it.key()), it.value());
    m_tails = std::move(carried);
    if (moved && after != during)
        if (std::optional<FileError> error = writeRemovedList(keyDir, after); error && !result.error)
            result.error = error;
    return result;
}

void NoteHistory::forgetListsRead()
{
    const QMutexLocker lock(&m_mutex);
    ++m_listMoves;
    m_tails.clear();
}

qint64 NoteHistory::sizeOnDisk() const
{
    qint64 size = 0;
    const QString keyDir = historyDirectory();
    for (QDirIterator it(keyDir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        size += it.fileInfo().size();
    }
    return size;
}

} // namespace talvorw
