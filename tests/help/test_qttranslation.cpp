/*
 * Compares captions of real Qt widgets before and after installQtJapanese. The first test points
 * it at an empty folder and expects failure and English; the later ones install the translation
 * through japaneseInstalled() and then build a message box or a cell's menu, whose captions are
 * read without access keys.
 */
#include <cell.h>
#include <qttranslation.h>

#include <QtTest>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

using namespace talvorw;

namespace {

// A caption as read, without its access key: "はい(&Y)" -> "はい", "&Yes" -> "Yes".
QString withoutAccessKey(QString caption)
{
    static const QRegularExpression accessKey(QStringLiteral("\\(&.\\)|&"));
    return caption.remove(accessKey);
}

QString buttonText(QMessageBox::StandardButton which)
{
    // The box is built anew on each call, so it takes the translation installed by then, and is
    // never shown. button() returns null for a button not listed here, so a new row needs its
    // button added.
    QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("本文"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    return withoutAccessKey(box.button(which)->text());
}

} // namespace

// Qt's own texts, as the program's message boxes and cells show them. The translation
// is installed once per process, so the case without it runs first.
class TestQtTranslation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingFileLeavesQtEnglish()
    {
        QTemporaryDir empty;
        QVERIFY(!installQtJapanese(*qApp, empty.path()));
        QCOMPARE(buttonText(QMessageBox::Yes), QStringLiteral("Yes"));
    }

    void standardButtons_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("yes") << QMessageBox::Yes << QStringLiteral("はい");
        QTest::newRow("no") << QMessageBox::No << QStringLiteral("いいえ");
        QTest::newRow("cancel") << QMessageBox::Cancel << QStringLiteral("キャンセル");
        QTest::newRow("ok") << QMessageBox::Ok << QStringLiteral("OK");
    }

    void standardButtons()
    {
        QFETCH(QMessageBox::StandardButton, button);
        QFETCH(QString, text);
        QVERIFY(japaneseInstalled());
        QCOMPARE(buttonText(button), text);
    }

    void cellContextMenu_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("undo") << QStringLiteral("元に戻す");
        QTest::newRow("paste") << QStringLiteral("貼り付け");
        QTest::newRow("select all") << QStringLiteral("すべてを選択");
    }

    void cellContextMenu()
    {
        QFETCH(QString, text);
        QVERIFY(japaneseInstalled());
        // Declared before the cell so that it is destroyed after it; the other way round, the page
        // would delete a child that lives on the stack.
        QWidget page;
        Cell cell(2, &page);
        const std::unique_ptr<QMenu> menu(cell.createStandardContextMenu());
        QStringList captions;
        for (const QAction *action : menu->actions()) {
            // A caption may carry its shortcut after a tab: "元に戻す(&U)\tCtrl+Z" becomes "元に戻す".
            if (!action->isSeparator())
                captions << withoutAccessKey(action->text()).section(u'\t', 0, 0);
        }
        QVERIFY2(captions.contains(text), qPrintable(captions.join(QStringLiteral(" / "))));
    }

private:
    static bool japaneseInstalled()
    {
        // Installs at the first call and repeats that result afterwards, so each test can also run
        // alone.
        static const bool installed = installQtJapanese(*qApp);
        return installed;
    }
};

QTEST_MAIN(TestQtTranslation)
#include "test_qttranslation.moc"
