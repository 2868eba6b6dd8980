/*
 * Checks how RescuedTexts keeps, lists, reads back and forgets texts for a notebook. Each test
 * goes through the real file system, with XDG_STATE_HOME pointed at a temporary directory. Both
 * temporary directories belong to the single object Qt Test runs the slots on, so texts kept by
 * one test are still there for the next. The second test can count exactly three pending texts
 * because the first forgets its own.
 */
#include <rescuedtexts.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using talvorw::RescuedText;
using talvorw::RescuedTexts;

// Text a shutdown could not save, kept in a private folder of the state directory until
// the next start settles it.
class TestRescuedTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_state.isValid() && m_notebook.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    }

    void keptForTheUserAloneOutsideTheNotebook()
    {
        const RescuedTexts rescued(m_notebook.path());
        QVERIFY(!rescued.keep(38, QStringLiteral("買い物\r\n牛乳"), 1000));
        QVERIFY(rescued.directory().startsWith(m_state.path() + QStringLiteral("/talvorw/rescued/")));
        QVERIFY(QDir(m_notebook.path()).isEmpty());
        const std::vector<RescuedText> pending = rescued.pending();
        QCOMPARE(pending.size(), size_t(1));
        QCOMPARE(pending[0].note, 38);
        QCOMPARE(pending[0].timeMs, qint64(1000));
        QCOMPARE(modeOf(pending[0].path), 0600);
        QCOMPARE(modeOf(rescued.directory()), 0700);
        QCOMPARE(modeOf(QFileInfo(rescued.directory()).path()), 0700);
        std::optional<talvorw::FileError> error;
        // The text was kept without a final line end and comes back with CR LF added.
        QCOMPARE(rescued.bytesOf(pending[0], &error), std::optional<QByteArray>(QByteArray("買い物\r\n牛乳\r\n")));
        QVERIFY(!rescued.forget(pending[0]));
        QVERIFY(rescued.pending().empty());
    }

    void aLaterRescueNeverReplacesAnEarlierOne()
    {
        const RescuedTexts rescued(m_notebook.path());
        QVERIFY(!rescued.keep(2, QStringLiteral("first"), 5000));
        QVERIFY(!rescued.keep(2, QStringLiteral("second"), 5000));
        QVERIFY(!rescued.keep(3, QStringLiteral("other"), 4000));
        const std::vector<RescuedText> pending = rescued.pending();
        QCOMPARE(pending.size(), size_t(3));
        // Pending texts come oldest first: note 3 was kept last, but its time 4000 precedes 5000.
        // The two with equal times stay in the order they were kept.
        QCOMPARE(pending[0].note, 3);
        std::optional<talvorw::FileError> error;
        QCOMPARE(*rescued.bytesOf(pending[1], &error), QByteArray("first\r\n"));
        QCOMPARE(*rescued.bytesOf(pending[2], &error), QByteArray("second\r\n"));
    }

    void eachNotebookHasItsOwn()
    {
        QTemporaryDir other;
        QVERIFY(!RescuedTexts(m_notebook.path()).keep(2, QStringLiteral("mine"), 1));
        QVERIFY(RescuedTexts(other.path()).pending().empty());
    }

    void anUnwritableStateDirectoryIsAnError()
    {
        QVERIFY(QFile::setPermissions(m_state.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const std::optional<talvorw::FileError> error = RescuedTexts(m_notebook.path()).keep(2, QStringLiteral("x"), 1);
        // Restored before the skip and the check, since both can leave the function early.
        QFile::setPermissions(m_state.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        QVERIFY(error);
    }

private:
    static int modeOf(const QString &path)
    {
        struct stat info {};
        // The mask keeps the special bits too, so 0600 means exactly that. A failed stat gives -1,
        // which equals no mode.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    }

    QTemporaryDir m_state;
    QTemporaryDir m_notebook;
};

QTEST_GUILESS_MAIN(TestRescuedTexts)
#include "test_rescuedtexts.moc"
