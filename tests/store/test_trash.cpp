#include <trash.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw;

// What a desktop's trash reads back to put a note where it was: the info file exactly as
// the freedesktop.org Trash layout has it, the original path percent-encoded as UTF-8.
class TestTrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    }

    void infoFileNamesTheOriginalPathEncoded()
    {
        QTemporaryDir top;
        QVERIFY(top.isValid());
        // The temporary folder's own name needs no escaping: the line below can be spelled out.
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9/._~-]+$")).match(top.path()).hasMatch(),
                 qPrintable(top.path()));
        const QString notebook = top.filePath(QStringLiteral("ノート 100%"));
        QVERIFY(QDir().mkpath(notebook));
        QFile note(notebook + QStringLiteral("/5.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("kept\r\n");
        note.close();

        const TrashResult result = moveToTrash(note.fileName(), QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        QVERIFY2(!result.failure, qPrintable(result.failure.value_or(QString())));
        QFile info(result.infoPath);
        QVERIFY(info.open(QIODevice::ReadOnly));
        QCOMPARE(info.readAll(), "[Trash Info]\nPath=" + QFile::encodeName(top.path())
                                     + "/%E3%83%8E%E3%83%BC%E3%83%88%20100%25/5.txt\n"
                                       "DeletionDate=2026-12-14T09:30:00\n");
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestTrash)
#include "test_trash.moc"
