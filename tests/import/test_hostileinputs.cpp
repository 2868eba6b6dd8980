// Files no one writes by hand but anyone can be sent: they must be read in one pass and
// nested to any depth without running out of stack or memory. A reader that goes back
// over its input shows here as a hang, which the test's time-out ends; nothing is timed.

#include "hostileinputs.h"

#include <treefitting.h>

#include <QtTest>

using namespace talvorw;

Q_DECLARE_METATYPE(talvorw::ImportFormat)

class TestHostileInputs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void longInputsAreReadInOnePass_data()
    {
        QTest::addColumn<ImportFormat>("format");
        QTest::addColumn<QByteArray>("bytes");
        for (const hostileinputs::HostileInput &input : hostileinputs::longInputs(1500 * 1000))
            QTest::newRow(input.shape) << input.format << input.bytes;
    }

    void longInputsAreReadInOnePass()
    {
        QFETCH(ImportFormat, format);
        QFETCH(QByteArray, bytes);
        const OutlineRead read = readOutlineFile(bytes, format);
        QVERIFY2(!read.failure, read.failure ? qPrintable(read.failure->describe()) : "");
        QVERIFY(!read.outline.items.empty());
        QVERIFY(!fitOutline(read.outline, 1).notes.empty());
    }

    void deepNesting_data()
    {
        QTest::addColumn<ImportFormat>("format");
        QTest::addColumn<int>("levels");
        QTest::newRow("opml 10000") << ImportFormat::Opml << 10000;
        QTest::newRow("opml 100000") << ImportFormat::Opml << 100000;
        QTest::newRow("html 10000") << ImportFormat::Html << 10000;
        QTest::newRow("html 100000") << ImportFormat::Html << 100000;
        // Indented formats grow with the square of the depth: 3000 levels are 4.5 MB.
        QTest::newRow("markdown 3000") << ImportFormat::Markdown << 3000;
        QTest::newRow("text 3000") << ImportFormat::Text << 3000;
    }

    // The place takes the first level and the tree four more; every deeper item is folded
    // into the note at the tree's last level, indented by its level up to a limit.
    void deepNesting()
    {
        QFETCH(ImportFormat, format);
        QFETCH(int, levels);
        const QByteArray bytes = hostileinputs::deeplyNested(format, levels);
        const OutlineRead read = readOutlineFile(bytes, format);
        QVERIFY2(!read.failure, read.failure ? qPrintable(read.failure->describe()) : "");
        QCOMPARE(int(read.outline.items.size()), levels);

        const ImportPlan plan = fitOutline(read.outline, 1);
        QCOMPARE(int(plan.notes.size()), 5);
        const PlannedNote &deepest = plan.notes.back();
        QCOMPARE(deepest.note, 1465); // below 1: 2, 13, 134, 1465
        QCOMPARE(plan.foldedItems(), levels - 5);
        QCOMPARE(plan.itemsIndentedAtDeepest, qMax(0, levels - 5 - kDeepestFoldIndent));

        const QStringList lines = deepest.text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), levels - 4);
        QCOMPARE(lines.at(1), QStringLiteral("  n5"));
        const QString indentAtDeepest(2 * kDeepestFoldIndent, u' ');
        QCOMPARE(lines.last(), indentAtDeepest + QStringLiteral("n%1").arg(levels - 1));
        for (const QString &line : lines)
            QVERIFY(line.size() <= indentAtDeepest.size() + 7);
    }
};

QTEST_GUILESS_MAIN(TestHostileInputs)
#include "test_hostileinputs.moc"
