#include <exportformat.h>
#include <importwriter.h>
#include <notebookmover.h>
#include <notebookimport.h>
#include <notestore.h>
#include <textcodec.h>

#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw;

namespace {

using NoteBytes = QMap<int, QByteArray>;

// Bytes as a cell writes a new note: Shift_JIS where it can, else UTF-8.
QByteArray saved(const QString &text)
{
    return encodeText(text + QStringLiteral("\r\n"), TextEncoding::ShiftJis);
}

// A notebook with what an export has to carry: places left empty before a sibling and
// kept for notes below them, multi-line notes, lines of blanks alone, characters that mean
// something in Markdown and HTML, Shift_JIS and UTF-8 notes, the last note of the tree.
NoteBytes richNotebook()
{
    return {
        {1, saved("計画 & <案>")},
        {2, saved("仕事\r\n# 見出しではない\r\n* 星印 [括弧] <tag> &amp; amp\r\n> 引用ではない")},
        {4, QStringLiteral("UTF-8 の 𠮷野家 ♪\r\n").toUtf8()},
        {5, saved("前\r\n\r\n後")},
        {6, saved("  \r\n\t\r\n空白だけの行の後")},
        {7, saved("〜 − 波と負号 ¢")},
        {12, saved("最後の子 😀")},
        {13, saved("1. 番号ではない\r\n---\r\n  二字下げ\r\n2) これも")},
        {16, saved("a_b `code` | pipe ~ tilde \\ backslash *x* [l](u) &nbsp; &#32; <!-- c -->")},
        {17, saved("&nbsp;")},
        {18, saved("末尾に空白  \r\nkey: value\r\nhttp://127.0.0.1/ ")},
        {134, saved("三段目")},
        {1465, saved("四段目")},
        {16105, saved("最後のノート")},
    };
}

// A notebook of single lines, which every format carries.
NoteBytes singleLineNotebook()
{
    return {
        {1, saved("計画")},
        {3, saved("二番目は空き")},
        {4, QStringLiteral("UTF-8 😀\r\n").toUtf8()},
        {24, saved("子 # <b> & *")},
        {35, saved("空きの下")},
        {16105, saved("最後のノート")},
    };
}

void writeNotebook(const QDir &dir, const NoteBytes &notes)
{
    for (auto note = notes.cbegin(); note != notes.cend(); ++note) {
        QFile file(dir.filePath(NoteStore::fileName(note.key())));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(note.value()), note.value().size());
    }
}

NoteBytes readNotebook(const NoteStore &store)
{
    NoteBytes notes;
    for (const NoteStore::StoredNote &stored : store.storedNotes())
        notes.insert(stored.id, store.currentBytes(stored.id).value_or(QByteArray()));
    return notes;
}

// Imports `file` into note `place` of the empty notebook at `into`.
void importFile(const QString &file, const QString &format, const QString &into, int place)
{
    const NoteStore store(into);
    moves::NotebookMover mover(into);
    const PreparedImport prepared = prepareImport(store, file, *exportFormatNamed(format), place);
    QVERIFY2(!prepared.failure, prepared.failure ? qPrintable(prepared.failure->describe()) : "");
    const ImportWrite write = writeImport(store, prepared.plan, mover);
    QVERIFY2(!write.error, write.error ? qPrintable(write.error->describe()) : "");
}

} // namespace

class TestRoundTrip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Export, then import into an empty notebook: every note comes back at its own place
    // with the same bytes.
    void exportThenImport_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<NoteBytes>("notebook");
        for (const char *format : {"opml", "html", "markdown", "text"})
            QTest::newRow(format) << QString::fromLatin1(format) << richNotebook();
        for (const ExportFormatInfo &info : exportFormats())
            QTest::newRow(qPrintable(QStringLiteral("%1, single lines").arg(info.name))) << QString(info.name)
                                                                                          << singleLineNotebook();
    }

    void exportThenImport()
    {
        QFETCH(QString, format);
        QFETCH(NoteBytes, notebook);
        QTemporaryDir source;
        QTemporaryDir target;
        writeNotebook(QDir(source.path()), notebook);
        const NotebookExport exported = exportNotebook(NoteStore(source.path()), *exportFormatNamed(format));
        QVERIFY(exported.unreadable.isEmpty());
        const QString file = QDir(source.path()).filePath(QStringLiteral("plan.out"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(exported.bytes);
        out.close();

        importFile(file, format, target.path(), 1);
        const NoteBytes imported = readNotebook(NoteStore(target.path()));
        QCOMPARE(imported.keys(), notebook.keys());
        for (auto note = notebook.cbegin(); note != notebook.cend(); ++note)
            QCOMPARE(imported.value(note.key()), note.value());
    }

    // Files other programs write: pandoc's OPML of a heading outline and its Markdown of a
    // nested list (made once with pandoc 2.17), and OPML written by hand with the
    // attributes outliners add (an address kept as a further line), entities, and more
    // levels than the tree has.
    void otherPrograms_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("place");
        QTest::addColumn<QMap<int, QString>>("notes");
        using Notes = QMap<int, QString>;

        // pandoc writes a heading's text as HTML, escaped once more ("&amp;amp;"); OPML's
        // text is taken as plain text, as outliners take it, so the escape stays.
        QTest::newRow("pandoc opml of headings")
            << "pandoc-headings.opml" << "opml" << 3
            << Notes{{3, "年間計画\r\n今年の目標をまとめる。"},
                     {24, "仕事"},
                     {255, "資格を取る\r\n-   四月に申し込む\r\n-   毎朝一時間"},
                     {256, "英語 &amp; 中国語"},
                     {25, "健康 <体>"},
                     {266, "走る\r\n週に三回、*五キロ*。"},
                     {2917, "大会"},
                     {26, "家族"}};
        QTest::newRow("pandoc markdown of a nested list")
            << "pandoc-list.md" << "markdown" << 2
            << Notes{{13, "旅行の準備"},
                     {134, "持ち物"},
                     {1465, "パスポート"},
                     {1466, "充電器 *二つ*"},
                     {135, "予約"},
                     {1476, "宿"},
                     {1477, "列車"},
                     {14, "帰ってから"},
                     {145, "写真の整理 and a second line of the same item"}};
        QTest::newRow("hand-written opml")
            << "handwritten.opml" << "opml" << 1
            << Notes{{1, "引っ越し & 片付け"},
                     {2, "住まい"},
                     {13, "物件 <候補>\r\n駅から徒歩10分\r\n家賃 \"八万\" まで"},
                     {134, "第一候補"},
                     {1465, "内見\r\n  持ち物\r\n    メジャー"},
                     {14, "契約 '書類'\r\nhttp://127.0.0.1/contract"},
                     {3, "荷造り"},
                     {24, "本"},
                     {25, "📦 箱"}};
    }

    void otherPrograms()
    {
        QFETCH(QString, file);
        QFETCH(QString, format);
        QFETCH(int, place);
        using Notes = QMap<int, QString>;
        QFETCH(Notes, notes);
        QTemporaryDir target;
        importFile(QStringLiteral(TALVORW_IMPORT_FIXTURES "/") + file, format, target.path(), place);
        const NoteStore store(target.path());
        Notes imported;
        for (const NoteStore::StoredNote &stored : store.storedNotes()) {
            const NoteRead read = store.readNote(stored.id);
            imported.insert(stored.id, read.text);
            QCOMPARE(read.bytes, saved(read.text)); // Shift_JIS unless a character needs UTF-8
        }
        QCOMPARE(imported, notes);
    }
};

QTEST_GUILESS_MAIN(TestRoundTrip)
#include "test_roundtrip.moc"
