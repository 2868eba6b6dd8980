/*
 * Drives the editor dialog with simulated keys and checks when it commits an editor path. open()
 * fills the text box, keys go straight to that box, and a signal spy counts what the dialog
 * announces. Enter, alone or with Shift, hides the dialog and then commits once; closing it
 * commits nothing. The dialog is built anew for each data row, so no text or visibility carries
 * over.
 */
#include "editordialog.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using talvorw::EditorDialog;

class TestEditorDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void controlsSitAtTheirTwipsPlaces();
    void enterCommits_data();
    void enterCommits();
    void otherKeysOnlyEdit_data();
    void otherKeysOnlyEdit();
    void closeCommitsNothingAndReopenShowsEditor_data();
    void closeCommitsNothingAndReopenShowsEditor();
    void openDiscardsUncommittedTyping();
    void enterFinishingConversionDoesNotCommit();

private:
    // The box is looked up by its object name, so renaming it in the dialog gives null here;
    // init() checks for that before a test uses it.
    QLineEdit *text() const { return m_dialog->findChild<QLineEdit *>(QStringLiteral("Text1")); }

    std::unique_ptr<EditorDialog> m_dialog;
};

void TestEditorDialog::init()
{
    m_dialog = std::make_unique<EditorDialog>();
    QVERIFY(text());
}

void TestEditorDialog::cleanup()
{
    m_dialog.reset();
}

void TestEditorDialog::controlsSitAtTheirTwipsPlaces()
{
    // A twip is 1/1440 inch. At 96 dots per inch 15 twips make one pixel, so the window's 1275,
    // 1560, 6645 and 570 become 85, 104, 443 and 38.
    const auto twips = [this](int left, int top, int width, int height) {
        const auto px = [](int value, int dpi) { return qRound(value * dpi / 1440.0); };
        const int dpiX = m_dialog->logicalDpiX();
        const int dpiY = m_dialog->logicalDpiY();
        return QRect(px(left, dpiX), px(top, dpiY), px(width, dpiX), px(height, dpiY));
    };
    const auto *label = m_dialog->findChild<QLabel *>(QStringLiteral("Label1"));
    QVERIFY(label);

    QVERIFY(!m_dialog->isVisible());
    m_dialog->open(QString());
    QVERIFY(m_dialog->isWindow());
    QCOMPARE(m_dialog->objectName(), QStringLiteral("Form6"));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("編集プログラム指定"));
    QCOMPARE(label->text(), QStringLiteral("エディタのパス"));
    QCOMPARE(m_dialog->geometry(), twips(1275, 1560, 6645, 570));
    QCOMPARE(label->geometry(), twips(120, 240, 1455, 255));
    QCOMPARE(text()->geometry(), twips(1680, 240, 4455, 270));
}

void TestEditorDialog::enterCommits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("editor");

    QTest::newRow("path as typed") << "C:\\bin\\ed.exe" << int(Qt::Key_Return) << 0
                                   << "C:\\bin\\ed.exe";
    QTest::newRow("keypad Enter") << "vi" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "vi";
    QTest::newRow("shift Enter") << "vi" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "vi";
    // An empty box is the one row where the committed path differs from the typed text; three
    // blanks count as text and stay.
    QTest::newRow("empty becomes notepad") << "" << int(Qt::Key_Return) << 0 << "notepad";
    QTest::newRow("blanks kept") << "   " << int(Qt::Key_Return) << 0 << "   ";
    QTest::newRow("nothing trimmed") << " ed -n " << int(Qt::Key_Return) << 0 << " ed -n ";
}

void TestEditorDialog::enterCommits()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, editor);

    QSignalSpy committed(m_dialog.get(), &EditorDialog::committed);
    QSignalSpy returnPressed(text(), &QLineEdit::returnPressed);
    // Starts as true, so the check on it fails as well if the signal never comes. The slot records
    // whether the dialog was still on screen at the moment of the signal, which a look afterwards
    // could not tell.
    bool visibleAtCommit = true;
    connect(m_dialog.get(), &EditorDialog::committed, this,
            [&] { visibleAtCommit = m_dialog->isVisible(); });

    m_dialog->open(QStringLiteral("old"));
    // open() has put "old" in the box, and the typed text must stand alone.
    text()->clear();
    QTest::keyClicks(text(), typed);
    QTest::keyClick(text(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(committed.count(), 1);
    QCOMPARE(committed.first().first().toString(), editor);
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(!visibleAtCommit);
    QCOMPARE(returnPressed.count(), 0); // swallowed before the text box saw it
    // The box keeps what was typed: in the empty row it stays empty although notepad was
    // committed.
    QCOMPARE(text()->text(), typed);
}

void TestEditorDialog::otherKeysOnlyEdit_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("Ctrl+Enter types a line feed") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier);
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0;
    QTest::newRow("Shift+Escape") << int(Qt::Key_Escape) << int(Qt::ShiftModifier);
}

void TestEditorDialog::otherKeysOnlyEdit()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QSignalSpy committed(m_dialog.get(), &EditorDialog::committed);

    m_dialog->open(QStringLiteral("ed"));
    // Puts the cursor behind "ed" with nothing selected, so the keys append: "edit", then
    // Backspace leaves "edi", and the key under test must not change that.
    text()->end(false);
    QTest::keyClicks(text(), QStringLiteral("it"));
    QTest::keyClick(text(), Qt::Key_Backspace);
    QTest::keyClick(text(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(text()->text(), QStringLiteral("edi"));
    QCOMPARE(committed.count(), 0);
    QVERIFY(m_dialog->isVisible());
}

void TestEditorDialog::closeCommitsNothingAndReopenShowsEditor_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("close box") << false;
    QTest::newRow("Escape, as in any dialog") << true;
}

void TestEditorDialog::closeCommitsNothingAndReopenShowsEditor()
{
    QFETCH(bool, escape);
    QSignalSpy committed(m_dialog.get(), &EditorDialog::committed);

    m_dialog->open(QStringLiteral("notepad.exe"));
    QTest::keyClicks(text(), QStringLiteral("xyz"));
    if (escape)
        QTest::keyClick(text(), Qt::Key_Escape);
    else
        QVERIFY(m_dialog->close());

    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(committed.count(), 0);
    // Opening with the same path again must drop the "xyz" typed before.
    m_dialog->open(QStringLiteral("notepad.exe"));
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(text()->text(), QStringLiteral("notepad.exe"));
}

void TestEditorDialog::openDiscardsUncommittedTyping()
{
    m_dialog->open(QStringLiteral("vi"));
    QTest::keyClicks(text(), QStringLiteral("m"));
    // The second open() comes while the dialog is still visible, so it has to reset the text
    // without a close in between.
    m_dialog->open(QStringLiteral("vi"));

    QVERIFY(m_dialog->isVisible());
    QCOMPARE(text()->text(), QStringLiteral("vi"));
}

// An input method finishes a conversion with its own Enter; that Enter must stay the
// input method's and not commit the dialog.
void TestEditorDialog::enterFinishingConversionDoesNotCommit()
{
    QSignalSpy committed(m_dialog.get(), &EditorDialog::committed);
    m_dialog->open(QStringLiteral("ed "));
    text()->end(false);

    // Text still being composed is shown in the box but is not part of its text(). While it
    // stands, Enter belongs to the input method.
    QInputMethodEvent composing(QStringLiteral("へんしゅう"), {});
    QCoreApplication::sendEvent(text(), &composing);
    QTest::keyClick(text(), Qt::Key_Return); // an Enter the input method let through
    QCOMPARE(committed.count(), 0);

    // With a commit string and no composing text, this event ends the conversion, and the same
    // Enter key commits from then on.
    QInputMethodEvent conversion;
    conversion.setCommitString(QStringLiteral("編集"));
    QCoreApplication::sendEvent(text(), &conversion);
    QCOMPARE(committed.count(), 0);
    QCOMPARE(text()->text(), QStringLiteral("ed 編集"));

    QTest::keyClick(text(), Qt::Key_Return);
    QCOMPARE(committed.count(), 1);
    QCOMPARE(committed.first().first().toString(), QStringLiteral("ed 編集"));
}

QTEST_MAIN(TestEditorDialog)
#include "tst_editordialog.moc"
