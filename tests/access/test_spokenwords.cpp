/*
 * Checks the exact Japanese wording that cellName(), cellDescription() and pageName() build for
 * cells and pages. The first two run over tables of inputs with the expected sentence, the last
 * over two direct comparisons. The functions are called with plain values, so no window or
 * notebook is needed.
 */
#include <spokenwords.h>

#include <QtTest>

using namespace talvorw;

// Lets the list of marks travel through a QVariant, which test table columns and QFETCH need.
Q_DECLARE_METATYPE(QList<talvorw::CellMark>)

class TestSpokenWords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Cell 1 is the center and the children are counted from cell 2, so cell 4 is called the third
    // child and cell 12 the eleventh. Note number 0 means there is no note, and the name then ends
    // before that part.
    void cellNames_data()
    {
        QTest::addColumn<QString>("pageWord");
        QTest::addColumn<int>("cellNumber");
        QTest::addColumn<int>("note");
        QTest::addColumn<QString>("name");
        QTest::newRow("center") << QStringLiteral("第２面") << 1 << 5 << QStringLiteral("第２面 中央 ノート 5");
        QTest::newRow("a child") << QStringLiteral("第２面") << 4 << 27 << QStringLiteral("第２面 3番目の子 ノート 27");
        QTest::newRow("the last child") << QStringLiteral("第１面") << 12 << 12
                                        << QStringLiteral("第１面 11番目の子 ノート 12");
        QTest::newRow("no note yet") << QStringLiteral("第３面") << 2 << 0 << QStringLiteral("第３面 1番目の子");
    }

    void cellNames()
    {
        QFETCH(QString, pageWord);
        QFETCH(int, cellNumber);
        QFETCH(int, note);
        QFETCH(QString, name);
        QCOMPARE(cellName(pageWord, cellNumber, note), name);
    }

    void cellDescriptions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<CellMark>>("marks");
        QTest::addColumn<QString>("description");
        const QList<CellMark> none;
        QTest::newRow("first line") << QStringLiteral("予定\nあした") << none << QStringLiteral("予定");
        QTest::newRow("CR LF") << QStringLiteral("予定\r\nあした") << none << QStringLiteral("予定");
        // Lines of blanks are passed over and the chosen line is trimmed, the full-width space
        // included.
        QTest::newRow("blank lines before") << QStringLiteral("\n  \n　本文 ") << none << QStringLiteral("本文");
        QTest::newRow("empty") << QString() << none << QStringLiteral("空");
        QTest::newRow("only blanks") << QStringLiteral(" \n\t") << none << QStringLiteral("空");
        QTest::newRow("other versions") << QStringLiteral("a") << QList<CellMark>{CellMark::OtherVersions}
                                        << QStringLiteral("a、別の版があります");
        QTest::newRow("cut short by another program")
            << QString() << QList<CellMark>{CellMark::CutShort}
            << QStringLiteral("空、ほかのプログラムが短くしました、前の版は履歴にあります");
        QTest::newRow("overflowing") << QStringLiteral("長い\n本文") << QList<CellMark>{CellMark::Overflow}
                                     << QStringLiteral("長い、続きがあります");
        // The marks follow the text in the order of the list, and an empty text is still spoken as
        // 空 before them.
        QTest::newRow("empty and two marks")
            << QString() << QList<CellMark>{CellMark::Opened, CellMark::OtherVersions}
            << QStringLiteral("空、最後に開いた子、別の版があります");
    }

    void cellDescriptions()
    {
        QFETCH(QString, text);
        QFETCH(QList<CellMark>, marks);
        QFETCH(QString, description);
        QCOMPARE(cellDescription(text, marks), description);
    }

    // A page is named by the first line of the text alone; without a text the word for empty takes
    // its place.
    void pageNames()
    {
        QCOMPARE(pageName(QStringLiteral("第２面"), QStringLiteral("保存\n離れると")), QStringLiteral("第２面 保存"));
        QCOMPARE(pageName(QStringLiteral("第１面"), QString()), QStringLiteral("第１面 空"));
    }
};

QTEST_APPLESS_MAIN(TestSpokenWords)
#include "test_spokenwords.moc"
