#include <exportformat.h>
#include <historypruner.h>
#include <linediff.h>
#include <notebookkey.h>
#include <notebookwatcher.h>
#include <notefilenames.h>
#include <notehistory.h>
#include <retention.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace talvorw;

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;
// 2026-12-01 00:00 UTC: hours and days start at round times.
constexpr qint64 kStartMs = 1'796'083'200'000;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

} // namespace

// Each test gets its own notebook folder and history root; the clock is set by hand.
class TestHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_notebook = std::make_unique<QTemporaryDir>();
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_notebook->isValid() && m_root->isValid());
        m_now = kStartMs;
        m_history = makeHistory(m_notebook->path());
    }

    // A version comes back byte for byte, whatever its encoding, and the restore can be
    // undone by restoring the version it kept.
    void restoreIsByteExact_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("Shift_JIS") << QByteArray::fromHex("8a94836d815b83678da1939682cc975c92e80d0a");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf夢ノート\r\n二行目\r\n");
        QTest::newRow("odd bytes") << QByteArray("a\nb\r\x00\xff\xfe\x81\r\n", 10);
        QTest::newRow("one line end") << QByteArray("\r\n");
    }
    void restoreIsByteExact()
    {
        QFETCH(QByteArray, before);
        const QString path = m_notebook->filePath(QStringLiteral("5.txt"));
        writeFile(path, before);
        QVERIFY(!m_history->keepBeforeChange(5, ChangeCause::OwnSave).error);
        writeFile(path, "later text\r\n");
        m_now += kMinuteMs;

        const std::vector<NoteVersion> versions = m_history->versions(5);
        QCOMPARE(versions.size(), size_t(1));
        QCOMPARE(versions[0].size, before.size());
        const RestoreResult restored = m_history->restore(5, versions[0].id);
        QCOMPARE(restored.status, RestoreStatus::Restored);
        QCOMPARE(readFile(path), before);

        // The text replaced by the restore is now the newest version, and restoring it undoes.
        const std::vector<NoteVersion> after = m_history->versions(5);
        QCOMPARE(after.size(), size_t(2));
        QCOMPARE(after[0].cause, ChangeCause::Restore);
        QCOMPARE(m_history->restore(5, after[0].id).status, RestoreStatus::Restored);
        QCOMPARE(readFile(path), QByteArray("later text\r\n"));
    }

    void restoreOfUnknownVersion()
    {
        writeFile(m_notebook->filePath(QStringLiteral("5.txt")), "x\r\n");
        QVERIFY(!m_history->keepBeforeChange(5, ChangeCause::OwnSave).error);
        QCOMPARE(m_history->restore(5, 99).status, RestoreStatus::NoSuchVersion);
        QCOMPARE(m_history->restore(6, 1).status, RestoreStatus::NoSuchVersion);
    }

    // Damaged bytes are never written back into a note.
    void damagedVersionIsNotRestored()
    {
        const QString path = m_notebook->filePath(QStringLiteral("5.txt"));
        writeFile(path, "original\r\n");
        QVERIFY(!m_history->keepBeforeChange(5, ChangeCause::OwnSave).error);
        writeFile(path, "now\r\n");
        const NoteVersion v = m_history->versions(5).at(0);
        const QString object = m_history->historyDirectory() + QStringLiteral("/objects/")
            + QString::fromLatin1(v.hash.left(2)) + u'/' + QString::fromLatin1(v.hash.mid(2));
        writeFile(object, qCompress(QByteArray("something else")));
        const RestoreResult restored = m_history->restore(5, v.id);
        QCOMPARE(restored.status, RestoreStatus::Failed);
        QVERIFY(restored.error);
        QCOMPARE(readFile(path), QByteArray("now\r\n"));
    }

    // The size an object's header claims is checked before anything makes room for it:
    // a damaged header must not reserve gigabytes, even when the bytes after it are sound.
    void lyingSizeHeaderIsDamage_data()
    {
        QTest::addColumn<bool>("listSaysSoToo");
        QTest::newRow("the header alone") << false;
        QTest::newRow("the header and the list") << true;
    }
    void lyingSizeHeaderIsDamage()
    {
        QFETCH(bool, listSaysSoToo);
        const QByteArray original("original\r\n");
        const QString path = m_notebook->filePath(QStringLiteral("5.txt"));
        writeFile(path, original);
        QVERIFY(!m_history->keepBeforeChange(5, ChangeCause::OwnSave).error);
        writeFile(path, "now\r\n");
        const NoteVersion v = m_history->versions(5).at(0);
        const QString object = m_history->historyDirectory() + QStringLiteral("/objects/")
            + QString::fromLatin1(v.hash.left(2)) + u'/' + QString::fromLatin1(v.hash.mid(2));
        const QByteArray claimed = QByteArray::fromHex("90000000"); // 2.4 GB
        writeFile(object, claimed + qCompress(original).mid(4));
        if (listSaysSoToo) {
            const QString list = m_history->historyDirectory() + QStringLiteral("/notes/5");
            writeFile(list, readFile(list).replace("\t" + QByteArray::number(original.size()) + '\t',
                                                   "\t" + QByteArray::number(0x90000000u) + '\t'));
        }

        NoteHistory fresh(m_notebook->path(), m_root->path());
        const std::vector<NoteVersion> versions = fresh.versions(5);
        QCOMPARE(versions.size(), size_t(1));
        QCOMPARE(versions[0].size, listSaysSoToo ? qint64(0x90000000u) : original.size());
        const RestoreResult restored = fresh.restore(5, versions[0].id);
        QCOMPARE(restored.status, RestoreStatus::Failed);
        QVERIFY(restored.error);
        QCOMPARE(restored.error->reason, QStringLiteral("the kept version is damaged"));
        QCOMPARE(readFile(path), QByteArray("now\r\n"));
    }

    // The same bytes are stored once; keeping the newest version again adds nothing.
    void sameBytesAreKeptOnce()
    {
        QVERIFY(!m_history->keep(2, "same\r\n", ChangeCause::OwnSave).error);
        QVERIFY(!m_history->keep(2, "same\r\n", ChangeCause::OutsideChange).error);
        QVERIFY(!m_history->keep(3, "same\r\n", ChangeCause::OwnSave).error);
        QCOMPARE(m_history->versions(2).size(), size_t(1));
        QCOMPARE(m_history->versions(3).size(), size_t(1));
        QDir objects(m_history->historyDirectory() + QStringLiteral("/objects"));
        QCOMPARE(objects.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    // Many notes kept at once (a move of a subtree) follow the rules of one: equal bytes are
    // stored once, the newest version again adds nothing for a save but is recorded for a
    // move, and a removal lists every note.
    void keepsManyAtOnce()
    {
        const std::vector<NoteHistory::NoteBytes> notes{{2, "same\r\n"}, {13, "same\r\n"}, {14, "other\r\n"}};
        QVERIFY(!m_history->keepAll(notes, ChangeCause::OwnSave).error);
        QVERIFY(!m_history->keepAll(notes, ChangeCause::OwnSave).error);
        for (int note : {2, 13, 14})
            QCOMPARE(m_history->versions(note).size(), size_t(1));
        QDir objects(m_history->historyDirectory() + QStringLiteral("/objects"));
        QCOMPARE(objects.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

        QVERIFY(!m_history->keepAll(notes, ChangeCause::Move).error);
        const std::vector<NoteVersion> moved = m_history->versions(14);
        QCOMPARE(moved.size(), size_t(2));
        QCOMPARE(moved.front().cause, ChangeCause::Move);
        QCOMPARE(m_history->bytesOf(moved.front()).value_or(QByteArray()), QByteArray("other\r\n"));

        QVERIFY(!m_history->keepAll({notes[0], notes[1]}, ChangeCause::Deleted, true).error);
        const std::vector<RemovedNote> removed = m_history->removedNotes();
        QCOMPARE(removed.size(), size_t(2));
        QCOMPARE(removed[0].version.cause, ChangeCause::Deleted);
    }

    // A list line a kill cut short is passed over, and the next version starts a line of
    // its own.
    // A version's cause is read back from the list on disk as it was kept, with its words.
    void causeIsKeptOnDisk_data()
    {
        QTest::addColumn<ChangeCause>("cause");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("english");
        QTest::newRow("outside change") << ChangeCause::OutsideChange << QStringLiteral("外部の変更")
                                        << QStringLiteral("outside change");
        QTest::newRow("other device") << ChangeCause::OtherDevice << QStringLiteral("別の端末")
                                      << QStringLiteral("other device");
    }

    void causeIsKeptOnDisk()
    {
        QFETCH(ChangeCause, cause);
        QFETCH(QString, label);
        QFETCH(QString, english);
        QVERIFY(!m_history->keep(2, "before\r\n", cause).error);
        const NoteHistory fresh(m_notebook->path(), m_root->path());
        const std::vector<NoteVersion> versions = fresh.versions(2);
        QCOMPARE(versions.size(), size_t(1));
        QCOMPARE(versions.front().cause, cause);
        QCOMPARE(causeLabel(cause), label);
        QCOMPARE(causeLabelInEnglish(cause), english);
    }

    void lineCutShortIsPassedOver()
    {
        QVERIFY(!m_history->keep(2, "first\r\n", ChangeCause::OwnSave).error);
        QFile list(m_history->historyDirectory() + QStringLiteral("/notes/2"));
        QVERIFY(list.open(QIODevice::Append));
        list.write("2\t17960832");
        list.close();
        QCOMPARE(m_history->versions(2).size(), size_t(1));
        m_now += kHourMs;
        NoteHistory fresh(m_notebook->path(), m_root->path());
        fresh.setClock([this] { return m_now; });
        QVERIFY(!fresh.keep(2, "second\r\n", ChangeCause::OwnSave).error);
        const std::vector<NoteVersion> versions = fresh.versions(2);
        QCOMPARE(versions.size(), size_t(2));
        QCOMPARE(fresh.bytesOf(versions.front()).value_or(QByteArray()), QByteArray("second\r\n"));
        QCOMPARE(fresh.bytesOf(versions.back()).value_or(QByteArray()), QByteArray("first\r\n"));
    }

    // A list line whose numbers no program of ours writes is passed over like a damaged
    // one: counting on from its id, or taking an age from its time, would overflow.
    void impossibleNumbersArePassedOver_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<QByteArray>("size");
        const QByteArray time = QByteArray::number(kStartMs);
        QTest::newRow("the highest id") << QByteArray("2147483647") << time << QByteArray("6");
        QTest::newRow("id 0") << QByteArray("0") << time << QByteArray("6");
        QTest::newRow("negative id") << QByteArray("-3") << time << QByteArray("6");
        QTest::newRow("the lowest time") << QByteArray("2") << QByteArray("-9223372036854775808") << QByteArray("6");
        QTest::newRow("the highest time") << QByteArray("2") << QByteArray("9223372036854775807") << QByteArray("6");
        QTest::newRow("negative size") << QByteArray("2") << time << QByteArray("-6");
    }
    void impossibleNumbersArePassedOver()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, time);
        QFETCH(QByteArray, size);
        QVERIFY(!m_history->keep(2, "first\r\n", ChangeCause::OwnSave).error);
        const QByteArray hash = m_history->versions(2).at(0).hash;
        QFile list(m_history->historyDirectory() + QStringLiteral("/notes/2"));
        QVERIFY(list.open(QIODevice::Append));
        list.write(id + '\t' + time + "\town-save\t" + hash + '\t' + size + "\t-\n");
        list.close();

        NoteHistory fresh(m_notebook->path(), m_root->path());
        m_now += 30 * kDayMs;
        fresh.setClock([this] { return m_now; });
        QCOMPARE(fresh.versions(2).size(), size_t(1));
        QVERIFY(!fresh.keep(2, "second\r\n", ChangeCause::OwnSave).error);
        fresh.prune();
        const std::vector<NoteVersion> versions = fresh.versions(2);
        QCOMPARE(versions.size(), size_t(2));
        QCOMPARE(versions.front().id, 2);
        QCOMPARE(fresh.bytesOf(versions.front()).value_or(QByteArray()), QByteArray("second\r\n"));
    }

    void ownSaveIsDueEveryFiveMinutes()
    {
        QVERIFY(m_history->ownSaveDue(2));
        QVERIFY(!m_history->keep(2, "one\r\n", ChangeCause::OwnSave).error);
        QVERIFY(!m_history->ownSaveDue(2));
        m_now += 5 * kMinuteMs - 1;
        QVERIFY(!m_history->ownSaveDue(2));
        m_now += 1;
        QVERIFY(m_history->ownSaveDue(2));
        // A program started later reads the time from the history itself.
        QVERIFY(makeHistory(m_notebook->path())->ownSaveDue(2));
        m_now -= kMinuteMs;
        QVERIFY(!makeHistory(m_notebook->path())->ownSaveDue(2));
    }

    // Ages in hours, newest first, and which versions stay. Twenty versions of the last
    // minutes come first in every row, so the rules for older versions show.
    void retention_data()
    {
        QTest::addColumn<QList<double>>("olderHours");
        QTest::addColumn<QList<bool>>("kept");
        QTest::newRow("the last day all") << QList<double>{1, 2, 23.9} << QList<bool>{true, true, true};
        QTest::newRow("one per hour after a day")
            << QList<double>{24.2, 24.5, 25.5, 30.1} << QList<bool>{true, false, true, true};
        QTest::newRow("one per day after a week")
            << QList<double>{8 * 24 + 1, 8 * 24 + 5, 9 * 24 + 1} << QList<bool>{true, false, true};
        QTest::newRow("none after 90 days") << QList<double>{89 * 24 + 1, 91 * 24} << QList<bool>{true, false};
        QTest::newRow("an hour kept in the last day fills it")
            << QList<double>{23.9, 24.2} << QList<bool>{true, false};
        QTest::newRow("a future time counts as new") << QList<double>{-5} << QList<bool>{true};
    }
    void retention()
    {
        QFETCH(QList<double>, olderHours);
        QFETCH(QList<bool>, kept);
        // `now` on the half hour, so that ages of whole and half hours fall inside one UTC hour.
        const qint64 now = kStartMs + 30 * kMinuteMs;
        std::vector<qint64> times;
        for (int i = 0; i < 20; ++i)
            times.push_back(now - i * kMinuteMs);
        for (double hours : olderHours)
            times.push_back(now - qint64(hours * kHourMs));
        const std::vector<bool> keep = retainedVersions(times, now);
        for (int i = 0; i < 20; ++i)
            QVERIFY(keep[size_t(i)]);
        for (int i = 0; i < olderHours.size(); ++i)
            QVERIFY2(keep[size_t(20 + i)] == kept[i], qPrintable(QString::number(olderHours[i])));
    }

    // A note's newest twenty stay, however old.
    void retentionKeepsNewestTwenty()
    {
        std::vector<qint64> times;
        for (int i = 0; i < 25; ++i)
            times.push_back(kStartMs - (200 + i) * kDayMs);
        const std::vector<bool> keep = retainedVersions(times, kStartMs);
        QCOMPARE(std::count(keep.begin(), keep.end(), true), 20);
        QVERIFY(keep[19] && !keep[20]);
    }

    // Pruning on disk: versions the rules drop go, with the objects only they named.
    void pruneAppliesRetention()
    {
        // A version every two hours for ten days.
        for (int i = 0; i < 120; ++i) {
            QVERIFY(!m_history->keep(2, "version " + QByteArray::number(i), ChangeCause::OwnSave).error);
            m_now += 2 * kHourMs;
        }
        QVERIFY(!m_history->keep(3, "shared", ChangeCause::OwnSave).error);
        const PruneReport report = m_history->prune();
        // Last day: 12; the six days before: one per two hours, 72; the rest: one a day, 3.
        const std::vector<NoteVersion> left = m_history->versions(2);
        QCOMPARE(int(left.size()), 12 + 72 + 3);
        QCOMPARE(report.versionsRemoved, 120 - int(left.size()));
        QCOMPARE(report.objectsRemoved, report.versionsRemoved);
        QCOMPARE(left.front().id, 120);
        for (const NoteVersion &v : left)
            QVERIFY(m_history->bytesOf(v));
        QCOMPARE(m_history->versions(3).size(), size_t(1));
        QVERIFY(report.bytesAfter < report.bytesBefore);
    }

    // The pruner does the same off the calling thread, and a request while it runs is
    // carried out after it.
    void prunerRunsOnAWorkerThread()
    {
        for (int i = 0; i < 30; ++i) {
            QVERIFY(!m_history->keep(2, "version " + QByteArray::number(i), ChangeCause::OwnSave).error);
            m_now += 10 * kDayMs; // the oldest ten end up past 90 days and beyond the newest 20
        }
        HistoryPruner pruner(*m_history);
        QSignalSpy finished(&pruner, &HistoryPruner::finished);
        pruner.schedule();
        pruner.schedule();
        QVERIFY(pruner.isRunning());
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(finished.at(0).at(0).value<PruneReport>().versionsRemoved, 10);
        QCOMPARE(finished.at(1).at(0).value<PruneReport>().versionsRemoved, 0);
        QCOMPARE(m_history->versions(2).size(), size_t(20));
    }

    // Over the cap the oldest versions go first, never a note's newest.
    void sizeCapTakesOldestFirst()
    {
        constexpr int kSize = 10'000; // random: compresses to about the same
        for (int round = 0; round < 3; ++round) {
            for (int note = 2; note <= 5; ++note) {
                QVERIFY(!m_history->keep(note, randomBytes(kSize, quint32(round * 10 + note)), ChangeCause::OwnSave).error);
                m_now += kMinuteMs;
            }
        }
        // Room for about six objects: the four newest and the two youngest of the rest.
        const PruneReport report = m_history->prune(6 * kSize + 1000);
        QCOMPARE(report.versionsRemoved, 6);
        for (int note = 2; note <= 5; ++note) {
            const std::vector<NoteVersion> left = m_history->versions(note);
            QCOMPARE(left.front().id, 3);
            QCOMPARE(int(left.size()), note >= 4 ? 2 : 1);
        }
        // A cap smaller than the newest versions still keeps every note's newest.
        m_history->prune(1);
        for (int note = 2; note <= 5; ++note)
            QCOMPARE(m_history->versions(note).size(), size_t(1));
    }

    // A program killed while it writes a version leaves only whole versions: every
    // version listed reads back, and every stored object matches its name.
    void killDuringWriteLeavesNoPartialVersion_data()
    {
        QTest::addColumn<int>("killAfterMs");
        for (int ms : {0, 15, 40, 90})
            QTest::addRow("%d ms", ms) << ms;
    }
    void killDuringWriteLeavesNoPartialVersion()
    {
        QFETCH(int, killAfterMs);
        QProcess writer;
        writer.start(QStringLiteral(WRITER_PROGRAM), {m_notebook->path(), m_root->path()});
        QVERIFY(writer.waitForStarted());
        QVERIFY(writer.waitForReadyRead(30000)); // one version is whole
        QTest::qWait(killAfterMs);
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());

        const auto history = makeHistory(m_notebook->path());
        const std::vector<NoteVersion> versions = history->versions(2);
        QVERIFY(!versions.empty());
        for (const NoteVersion &v : versions) {
            std::optional<FileError> error;
            QVERIFY2(history->bytesOf(v, &error), error ? qPrintable(error->reason) : "");
        }
        QDirIterator it(history->historyDirectory() + QStringLiteral("/objects"), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QString name = it.fileInfo().dir().dirName() + it.fileName();
            if (name.size() != 64)
                continue; // a temporary file, never named by a version
            const QByteArray bytes = qUncompress(readFile(it.filePath()));
            QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), name.toLatin1());
        }
    }

    // The id file travels with the folder: moved or reached through a link, the notebook
    // finds its history.
    void movedNotebookKeepsHistory()
    {
        QTemporaryDir place;
        const QString first = place.filePath(QStringLiteral("notes"));
        QVERIFY(QDir().mkpath(first));
        writeFile(first + QStringLiteral("/7.txt"), "kept\r\n");
        QVERIFY(!makeHistory(first)->keepBeforeChange(7, ChangeCause::OwnSave).error);

        const QString moved = place.filePath(QStringLiteral("renamed"));
        QVERIFY(QDir().rename(first, moved));
        QCOMPARE(makeHistory(moved)->versions(7).size(), size_t(1));
        const QString link = place.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(moved, link));
        QCOMPARE(makeHistory(link)->versions(7).size(), size_t(1));
        // Another notebook has a history of its own.
        QVERIFY(makeHistory(m_notebook->path())->versions(7).empty());
    }

    // A history kept under the folder's path (when no id could be written) is carried
    // over to the id once there is one.
    void historyByPathMovesToTheId()
    {
        const QDir root(m_root->path());
        const QString byPath = NotebookKey::pathKey(QDir(m_notebook->path()));
        QVERIFY(root.mkpath(byPath));
        writeFile(root.filePath(byPath + QStringLiteral("/marker")), "x");
        const QString key = NotebookKey::findOrCreate(QDir(m_notebook->path()), root);
        QVERIFY(key.startsWith(QStringLiteral("id-")));
        QVERIFY(QFile::exists(root.filePath(key + QStringLiteral("/marker"))));
        QCOMPARE(NotebookKey::findOrCreate(QDir(m_notebook->path()), root), key);
    }

    // The id file is no note anywhere: not in the store's listing (which search and
    // export walk), not in an export, not a change for the watcher.
    void idFileIsNoNote()
    {
        writeFile(m_notebook->filePath(QStringLiteral("1.txt")), "title\r\n");
        NotebookWatcher watcher{QDir(m_notebook->path())};
        QSignalSpy changes(&watcher, &NotebookWatcher::changed);
        QVERIFY(!m_history->keepBeforeChange(1, ChangeCause::OwnSave).error);
        QVERIFY(QFile::exists(m_notebook->filePath(notefilenames::kNotebookIdFile)));

        const NoteStore store(m_notebook->path());
        const std::vector<NoteStore::StoredNote> notes = store.storedNotes();
        QCOMPARE(notes.size(), size_t(1));
        QCOMPARE(notes[0].id, 1);
        const QByteArray text = exportNotebook(store, ExportFormat::Text).bytes;
        QVERIFY(text.startsWith("title"));
        QVERIFY(!changes.wait(500));
    }

    // Emptied and deleted notes are listed until they are back, and go back to their
    // place or, when that holds a text again, to the first empty place beside it.
    void removedNotesGoBack()
    {
        const QString path = m_notebook->filePath(QStringLiteral("13.txt"));
        writeFile(path, "deleted note\r\n");
        QVERIFY(!m_history->keepBeforeChange(13, ChangeCause::Deleted, true).error);
        QFile::remove(path);
        m_now += kMinuteMs;
        writeFile(m_notebook->filePath(QStringLiteral("14.txt")), "emptied\r\n");
        QVERIFY(!m_history->keepBeforeChange(14, ChangeCause::OutsideChange, true).error);
        writeFile(m_notebook->filePath(QStringLiteral("14.txt")), "");

        std::vector<RemovedNote> removed = m_history->removedNotes();
        QCOMPARE(removed.size(), size_t(2));
        QCOMPARE(removed[0].note, 14); // most recent first
        QVERIFY(!removed[0].placeTaken);

        QCOMPARE(m_history->putBack(13, removed[1].version.id).note, 13);
        QCOMPARE(readFile(path), QByteArray("deleted note\r\n"));
        QCOMPARE(m_history->removedNotes().size(), size_t(1));

        // 14's place now holds another text: it goes to the first empty sibling, 15.
        writeFile(m_notebook->filePath(QStringLiteral("14.txt")), "new text\r\n");
        removed = m_history->removedNotes();
        QVERIFY(removed[0].placeTaken);
        const RestoreResult back = m_history->putBack(14, removed[0].version.id);
        QCOMPARE(back.status, RestoreStatus::Restored);
        QCOMPARE(back.note, 15);
        QCOMPARE(readFile(m_notebook->filePath(QStringLiteral("15.txt"))), QByteArray("emptied\r\n"));
        QCOMPARE(readFile(m_notebook->filePath(QStringLiteral("14.txt"))), QByteArray("new text\r\n"));
    }

    void diff_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("expected"); // one char per line: = - +
        QTest::newRow("same") << QStringList{"a", "b"} << QStringList{"a", "b"} << "==";
        QTest::newRow("line changed") << QStringList{"a", "b", "c"} << QStringList{"a", "B", "c"} << "=-+=";
        QTest::newRow("added at end") << QStringList{"a"} << QStringList{"a", "b"} << "=+";
        QTest::newRow("removed at start") << QStringList{"a", "b"} << QStringList{"b"} << "-=";
        QTest::newRow("emptied") << QStringList{"a", "b"} << QStringList{} << "--";
        QTest::newRow("moved line") << QStringList{"a", "b", "c"} << QStringList{"b", "c", "a"} << "-==+";
    }
    void diff()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, expected);
        QString kinds;
        QStringList rebuiltBefore;
        QStringList rebuiltAfter;
        for (const DiffLine &line : diffLines(before, after)) {
            kinds += line.kind == DiffLine::Kind::Same ? u'=' : line.kind == DiffLine::Kind::Removed ? u'-' : u'+';
            if (line.kind != DiffLine::Kind::Added)
                rebuiltBefore << line.text;
            if (line.kind != DiffLine::Kind::Removed)
                rebuiltAfter << line.text;
        }
        QCOMPARE(kinds, expected);
        QCOMPARE(rebuiltBefore, before);
        QCOMPARE(rebuiltAfter, after);
    }

private:
    std::unique_ptr<NoteHistory> makeHistory(const QString &notebook)
    {
        auto history = std::make_unique<NoteHistory>(notebook, m_root->path());
        history->setClock([this] { return m_now; });
        return history;
    }

    std::unique_ptr<QTemporaryDir> m_notebook;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<NoteHistory> m_history;
    qint64 m_now = kStartMs;
};

QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"
