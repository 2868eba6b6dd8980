#include <guidenotebook.h>
#include <helptexts.h>

#include <QtTest>

using namespace talvorw;

// The texts are shown verbatim; what breaks easily when they are edited is the
// shape: line count, leading blanks, the line ends.
class TestHelpTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("leadingBlanks"); // per line; -1 marks an empty line
        QTest::addColumn<bool>("endsWithCrLf");
        QTest::newRow("help") << helpText()
                              << QList<int>{0, 2, 3, 3, 5, 2, 2, 2, -1, 0, 0, 9, 10} << true;
        QTest::newRow("about") << aboutText() << QList<int>{1, -1, -1, -1, 0} << false;
    }

    void shape()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, leadingBlanks);
        QFETCH(bool, endsWithCrLf);

        QCOMPARE(text.endsWith(QLatin1String("\r\n")), endsWithCrLf);
        QString body = text;
        if (endsWithCrLf)
            body.chop(2);
        QVERIFY(!body.contains(QLatin1Char('\n')) || body.count(QLatin1Char('\n')) == body.count(QLatin1String("\r\n")));
        const QStringList lines = body.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), leadingBlanks.size());
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            if (leadingBlanks.at(i) < 0) {
                QVERIFY2(line.isEmpty(), qPrintable(QStringLiteral("line %1").arg(i + 1)));
                continue;
            }
            QVERIFY2(!line.trimmed().isEmpty(), qPrintable(QStringLiteral("line %1").arg(i + 1)));
            const int blanks = int(line.size() - QString(line).remove(QRegularExpression(QStringLiteral("^ +"))).size());
            QCOMPARE(blanks, leadingBlanks.at(i));
        }
    }

    // What came after the how-to is on a page of its own, so the how-to stays as it was;
    // that page and the guide notebook each name every feature a newcomer has to find.
    void everyFeatureIsTold_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("moving notes") << QStringLiteral("移動");
        QTest::newRow("moving by key") << QStringLiteral("Ctrl+M");
        QTest::newRow("the history") << QStringLiteral("履歴");
        QTest::newRow("deleted notes") << QStringLiteral("削除したノート");
        QTest::newRow("import") << QStringLiteral("取り込");
        QTest::newRow("export") << QStringLiteral("全体を書き出す");
        QTest::newRow("overview chart") << QStringLiteral("全体図");
        QTest::newRow("search from a terminal") << QStringLiteral("--find");
        QTest::newRow("a PDF without a printer") << QStringLiteral("PDF");
        QTest::newRow("quit key") << QStringLiteral("Ctrl+Q");
        QTest::newRow("the phone view") << QStringLiteral("スマートフォン");
    }

    void everyFeatureIsTold()
    {
        QFETCH(QString, word);
        QVERIFY2(addedFeaturesText().contains(word), "not on the help's added page");
        QString guide;
        for (const GuideNote &note : guideNotes())
            guide += note.text + QStringLiteral("\r\n");
        QVERIFY2(guide.contains(word), "not in the guide notebook");
    }

    void halfWidthKatakanaKept()
    {
        // A conversion to full width would still read fine but is not the text we ship.
        QVERIFY(helpText().contains(QStringLiteral("ﾃｷｽﾄﾎﾞｯｸｽ")));
        QVERIFY(helpText().contains(QStringLiteral("Talvorw Ver1.1\r\n")));
        QVERIFY(aboutText().startsWith(QStringLiteral(" TALVORW 電子ノートブックVer1.1\r\n")));
    }
};

QTEST_APPLESS_MAIN(TestHelpTexts)
#include "test_helptexts.moc"
