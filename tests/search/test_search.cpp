/*
 * Tests searching in notes from the folding of single characters up to the asynchronous runner.
 * Most tests write files through Notebook, build a NoteIndex over them and compare what
 * searchNotes returns; one drives searchNoteFiles, which works on the directory without an index,
 * and two drive SearchRunner through its signals. Text and query must be folded alike, and
 * positions found in folded text are mapped back to the original. An index answers from what it
 * last read, so after a file changes a test calls reread, refresh or renumber before searching
 * again.
 */
#include <filesearch.h>
#include <folding.h>
#include <notefiles.h>
#include <noteindex.h>
#include <notesearch.h>
#include <notestore.h>
#include <searchrunner.h>
#include <textcodec.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvorw;

// QSignalSpy stores signal arguments as QVariant; the runner tests take the outcome back out with
// value<SearchOutcome>().
Q_DECLARE_METATYPE(talvorw::SearchOutcome)

namespace {

// A notebook directory with notes written the way older notebooks hold them: Shift_JIS
// where the text allows, CR LF line ends.
class Notebook {
public:
    Notebook() { Q_ASSERT(m_dir.isValid()); }

    QDir dir() const { return QDir(m_dir.path()); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Writes the bytes as given, for names and contents that write() cannot produce. A failure
    // ends the whole run, because a QVERIFY here would only return from the helper and let the
    // test go on.
    void writeRaw(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot prepare %s", qPrintable(path(name)));
    }
    // Adds the final CR LF itself, so tests pass the text without it. The index does not count
    // that line end as part of the text, as compactionKeepsTexts shows.
    void write(int note, const QString &text) const
    {
        writeRaw(NoteStore::fileName(note), encodeText(text + QStringLiteral("\r\n"), TextEncoding::ShiftJis));
    }

private:
    // Deleted with its contents when the Notebook goes out of scope, so tests declare it before
    // the index or runner that reads it.
    QTemporaryDir m_dir;
};

// Keeps the order of the hits, so comparing with a list checks the order as well. The hits are
// capped; a test that needs the full set uses outcome.matches.
QList<int> notesOf(const SearchOutcome &outcome)
{
    QList<int> notes;
    for (const SearchHit &hit : outcome.hits)
        notes << hit.note;
    return notes;
}

// Scope root 1 is the top of the tree, so by default the whole notebook is searched. The query is
// split and folded here, because the request takes words that are ready to compare.
SearchOutcome searchFor(const NoteIndex &index, const QString &query, int scopeRoot = 1)
{
    SearchRequest request;
    request.words = foldedQueryWords(query);
    request.scopeRoot = scopeRoot;
    return searchNotes(index, request);
}

QList<int> find(const NoteIndex &index, const QString &query, int scopeRoot = 1)
{
    return notesOf(searchFor(index, query, scopeRoot));
}

} // namespace

// Qt Test feeds the rows of a slot ending in _data to the slot of the same name without the
// ending. Tests that need files create their own Notebook, so they do not depend on each other's
// order.
class TestSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In each row the query is looked for in the text after both are folded. Rows with false
    // matter as much as the others: they fix which differences folding must leave alone.
    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");

        QTest::newRow("full-width letters") << QStringLiteral("ＡＢＣ計画") << QStringLiteral("abc") << true;
        QTest::newRow("letter case") << QStringLiteral("Meeting") << QStringLiteral("mEETING") << true;
        QTest::newRow("half-width kana") << QStringLiteral("ｶﾞｿﾘﾝ代") << QStringLiteral("ガソリン") << true;
        QTest::newRow("half-width semi-voiced") << QStringLiteral("ﾊﾟﾝ") << QStringLiteral("ぱん") << true;
        QTest::newRow("hiragana finds katakana") << QStringLiteral("アイウ") << QStringLiteral("あいう") << true;
        QTest::newRow("katakana finds hiragana") << QStringLiteral("あいう") << QStringLiteral("アイウ") << true;
        QTest::newRow("spacing voiced mark") << QStringLiteral("か゛き") << QStringLiteral("がき") << true;
        QTest::newRow("spacing semi-voiced mark") << QStringLiteral("は゜ん") << QStringLiteral("ぱん") << true;
        QTest::newRow("combining voiced mark") << QStringLiteral("か\u3099") << QStringLiteral("ガ") << true;
        // From here to the dash row, the pairs are characters that converters disagree on when
        // they decode the same Shift_JIS code, such as U+301C and U+FF5E for the wave dash. A
        // query typed with one must find a note decoded to the other.
        QTest::newRow("wave dash") << QStringLiteral("10時〜12時") << QStringLiteral("10時～12時") << true;
        QTest::newRow("double bar") << QStringLiteral("a‖b") << QStringLiteral("a∥b") << true;
        QTest::newRow("minus") << QStringLiteral("−5") << QStringLiteral("－5") << true;
        QTest::newRow("cent") << QStringLiteral("¢") << QStringLiteral("￠") << true;
        QTest::newRow("pound") << QStringLiteral("£") << QStringLiteral("￡") << true;
        QTest::newRow("not sign") << QStringLiteral("¬") << QStringLiteral("￢") << true;
        QTest::newRow("dash") << QStringLiteral("A—B") << QStringLiteral("A―B") << true;
        // One character folds to four here, so folded text can be longer than the original.
        QTest::newRow("square unit") << QStringLiteral("100㍍走") << QStringLiteral("メートル") << true;
        QTest::newRow("full-width digits") << QStringLiteral("２０２７年") << QStringLiteral("2027") << true;
        // Voiced wa and wo are written as katakana only (ヷ, ヺ) or with a mark after the kana.
        QTest::newRow("wa with a mark finds composed va") << QStringLiteral("ヷイン") << QStringLiteral("わ゛") << true;
        QTest::newRow("composed va finds wa with a mark") << QStringLiteral("わ゛いん") << QStringLiteral("ヷ") << true;
        // The text has the spacing mark and the query the combining one, U+3099; both must end up
        // as the same folded character.
        QTest::newRow("wa with a mark, katakana") << QStringLiteral("ワ゛") << QStringLiteral("わ\u3099") << true;
        QTest::newRow("wa with a mark, half-width") << QStringLiteral("ﾜﾞ") << QStringLiteral("わ゛") << true;
        QTest::newRow("wo with a mark finds composed vo") << QStringLiteral("ヺ") << QStringLiteral("を゛") << true;
        QTest::newRow("wo with a mark, katakana") << QStringLiteral("ヲ゛") << QStringLiteral("を゛") << true;
        QTest::newRow("wo with a mark, half-width") << QStringLiteral("ｦﾞ") << QStringLiteral("を゛") << true;

        // A voiced kana has to fold to one character of its own. If the mark stayed separate, the
        // folded が would begin with the folded か and this row would match.
        QTest::newRow("plain is not voiced") << QStringLiteral("がっこう") << QStringLiteral("か") << false;
        QTest::newRow("voiced is not plain") << QStringLiteral("かき") << QStringLiteral("が") << false;
        QTest::newRow("voiced is not semi-voiced") << QStringLiteral("ばん") << QStringLiteral("ぱ") << false;
        // Half-width ｶﾞ is two characters in the text, so it must be joined before comparing, or
        // the plain カ would be found in it.
        QTest::newRow("half-width voiced is not plain") << QStringLiteral("ｶﾞ") << QStringLiteral("カ") << false;
        // Small kana keep their size when folded; this row and the next two would match otherwise.
        QTest::newRow("small tsu is not tsu") << QStringLiteral("まって") << QStringLiteral("つ") << false;
        QTest::newRow("small ya is not ya") << QStringLiteral("きゃく") << QStringLiteral("や") << false;
        QTest::newRow("small a is not a") << QStringLiteral("ファイル") << QStringLiteral("ア") << false;
        // The query is plain text, not a pattern: as a regular expression, a.c would match abc.
        QTest::newRow("dot is literal") << QStringLiteral("abc") << QStringLiteral("a.c") << false;
        QTest::newRow("dot finds a dot") << QStringLiteral("xa.cx") << QStringLiteral("a.c") << true;
        QTest::newRow("star is literal") << QStringLiteral("aaa") << QStringLiteral("a*") << false;
        QTest::newRow("backslash is literal") << QStringLiteral("123") << QStringLiteral("\\d") << false;
        QTest::newRow("brackets are literal") << QStringLiteral("[x]") << QStringLiteral("[x]") << true;
    }
    void folding()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, found);
        QCOMPARE(foldText(text).contains(foldText(query)), found);
    }

    // Marks and the caret land on the characters the user sees, whatever folding did to lengths.
    void foldedRangesMapBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("marked");

        // The folded text is xガソリンy, with the match at 1 and length 2. In the original it covers 1
        // to 4, three characters, because ｶ and its mark became one.
        QTest::newRow("half-width voiced kana") << QStringLiteral("xｶﾞｿﾘﾝy") << QStringLiteral("ガソ")
                                                << QStringLiteral("ｶﾞｿ");
        QTest::newRow("spacing mark") << QStringLiteral("あか゛き") << QStringLiteral("が") << QStringLiteral("か゛");
        // The match covers only two of the four characters that ㍍ folds to. A part of a character
        // cannot be marked, so the range widens to all of it.
        QTest::newRow("part of a square unit") << QStringLiteral("100㍍走") << QStringLiteral("メー")
                                               << QStringLiteral("㍍");
        // 走 is at 4 in the folded text but at 1 in the original, so the offsets after an expanded
        // character must be shifted back.
        QTest::newRow("after a square unit") << QStringLiteral("㍍走る") << QStringLiteral("走")
                                             << QStringLiteral("走");
        // 𠮷 takes two UTF-16 units, so 野 starts at 2 in the original; positions count units, not
        // characters.
        QTest::newRow("outside the basic plane") << QStringLiteral("𠮷野家") << QStringLiteral("野")
                                                 << QStringLiteral("野");
    }
    void foldedRangesMapBack()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, marked);
        const FoldedText folded = foldTextWithOrigins(text);
        // Both folding functions must give the same text, or a position found in the output of one
        // would not fit the origins recorded by the other.
        QCOMPARE(folded.text, foldText(text));
        const QString word = foldText(query);
        const qsizetype at = folded.text.indexOf(word);
        QVERIFY(at >= 0);
        // originalRange takes a position and a length but returns a start and an end, the end
        // exclusive, hence the subtraction below.
        const auto [start, end] = folded.originalRange(int(at), int(word.size()));
        QCOMPARE(text.mid(start, end - start), marked);
    }

    void queryWords_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("words");
        // Words come back already folded: hiragana turns into katakana, so 走る is expected as 走ル.
        QTest::newRow("ascii blank") << QStringLiteral("走る 健康") << QStringList{"走ル", "健康"};
        // U+3000, the blank a Japanese input method types, separates words just as the ASCII blank
        // does.
        QTest::newRow("full-width blank") << QStringLiteral("走る\u3000健康") << QStringList{"走ル", "健康"};
        QTest::newRow("blanks around") << QStringLiteral("  \u3000ABC\t ") << QStringList{"abc"};
        QTest::newRow("blank only") << QStringLiteral(" \u3000 ") << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void queryWords()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, words);
        QCOMPARE(foldedQueryWords(query), words);
    }

    void everyWordMustOccur_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("notes");
        QTest::newRow("one word") << QStringLiteral("走る") << QList<int>{2, 3};
        QTest::newRow("two words") << QStringLiteral("走る 朝") << QList<int>{2};
        QTest::newRow("any order") << QStringLiteral("朝　走る") << QList<int>{2};
        QTest::newRow("one word missing") << QStringLiteral("走る 夜 朝") << QList<int>{};
        // A query without words finds nothing, although every note trivially holds all of its zero
        // words.
        QTest::newRow("blank query") << QStringLiteral("  ") << QList<int>{};
    }
    void everyWordMustOccur()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, notes);
        Notebook nb;
        nb.write(1, QStringLiteral("日記"));
        nb.write(2, QStringLiteral("朝に走る"));
        nb.write(3, QStringLiteral("夕方にはしる\r\nまた走る"));
        NoteIndex index(nb.dir());
        index.build();
        // Notes 2 and 3 both contain 走る, but only 2 contains 朝, so adding that word drops 3.
        QCOMPARE(find(index, query), notes);
    }

    void hitShowsPathLineAndMarks()
    {
        Notebook nb;
        nb.write(1, QStringLiteral("夢ノート 2027\r\n目標"));
        nb.write(2, QStringLiteral("健康\r\n体"));
        nb.write(13, QStringLiteral("週3回走る\r\n朝はｶﾞｯｺｳまで、がっこうから帰って\r\n夜"));
        NoteIndex index(nb.dir());
        index.build();
        const SearchOutcome outcome = searchFor(index, QStringLiteral("がっこう"));
        QCOMPARE(outcome.hits.size(), 1);
        const SearchHit &hit = outcome.hits.first();
        QCOMPARE(hit.note, 13);
        // Note 13 is a child of 2, which is a child of 1. Each step of the path is the first line
        // of that note.
        QCOMPARE(joinTitles(hit.titles), QStringLiteral("夢ノート 2027 › 健康 › 週3回走る"));
        QCOMPARE(hit.line, QStringLiteral("朝はｶﾞｯｺｳまで、がっこうから帰って"));
        // Marks count from the start of the shown line. ｶﾞｯｺｳ begins after two characters and
        // takes five, its voiced mark being separate; がっこう begins at 10 and takes four. The match
        // instead counts from the start of the note, 5 + 2 + 2 = 9, and gives the first occurrence
        // only.
        QCOMPARE(hit.marks, (QList<TextRange>{{2, 5}, {10, 4}}));
        // The note's text as a page cell holds it: the match is on the second line.
        QCOMPARE(hit.match, (TextRange{int(QStringLiteral("週3回走る\r\n朝は").size()), 5}));
    }

    // A voiced mark at the start of a line belongs to that line, not to the line end before it.
    void markAtTheStartOfALine()
    {
        Notebook nb;
        // Folding joins a voiced mark to the kana before it, but here a line end comes before it,
        // so the mark must stay a character of its own.
        nb.write(2, QStringLiteral("題\r\n゛の話"));
        NoteIndex index(nb.dir());
        index.build();
        const SearchOutcome outcome = searchFor(index, QStringLiteral("゛の"));
        QCOMPARE(outcome.hits.size(), 1);
        QCOMPARE(outcome.hits.first().line, QStringLiteral("゛の話"));
        // 題, CR and LF come before the mark, so the match starts at 3, while in the line itself
        // the mark is at 0.
        QCOMPARE(outcome.hits.first().match, (TextRange{3, 2}));
        QCOMPARE(outcome.hits.first().marks, (QList<TextRange>{{0, 2}}));
    }

    void ancestorWithoutTextShowsItsNumber()
    {
        Notebook nb;
        nb.write(13, QStringLiteral("孫"));
        NoteIndex index(nb.dir());
        index.build();
        // Notes 1 and 2 have no file, so the path shows their numbers. value(0) gives an empty hit
        // if nothing was found, so the comparison fails instead of reading past the list.
        QCOMPARE(joinTitles(searchFor(index, QStringLiteral("孫")).hits.value(0).titles),
                 QStringLiteral("#1 › #2 › 孫"));
    }

    void treeOrderAndTheCap()
    {
        Notebook nb;
        // Written deepest first, so that directory order is not tree order.
        for (int note = 700; note >= 1; --note)
            nb.write(note, QStringLiteral("共通の語 %1").arg(note));
        NoteIndex index(nb.dir());
        index.build();
        const SearchOutcome outcome = searchFor(index, QStringLiteral("共通"));
        // matches lists every matching note, while hits, which carry the titles and lines to show,
        // stop at 500. A later search narrows within matches, so the cap does not lose notes
        // there.
        QCOMPARE(outcome.matches.size(), size_t(700));
        QCOMPARE(outcome.hits.size(), 500);
        QVERIFY(std::is_sorted(outcome.matches.begin(), outcome.matches.end()));
        QCOMPARE(outcome.hits.first().note, 1);
        QCOMPARE(outcome.hits.last().note, 500);
    }

    void scopeIsASubtree()
    {
        Notebook nb;
        for (int note : {1, 2, 3, 13, 23, 24, 134, 1465, 1476})
            nb.write(note, QStringLiteral("語"));
        NoteIndex index(nb.dir());
        index.build();
        // The expected lists fit a tree of eleven children per note, where the children of n run
        // from 11n - 9 to 11n + 1: 13 to 23 for note 2, 24 to 34 for note 3. For 134 that is 1465
        // to 1475, so 1476 is outside; it belongs to 135, which is below 13 and so still in the
        // scope of 2.
        QCOMPARE(find(index, QStringLiteral("語"), 2), (QList<int>{2, 13, 23, 134, 1465, 1476}));
        QCOMPARE(find(index, QStringLiteral("語"), 3), (QList<int>{3, 24}));
        QCOMPARE(find(index, QStringLiteral("語"), 134), (QList<int>{134, 1465}));
    }

    // Conflict copies of sync programs and other files are not notes.
    void onlyNoteFilesAreIndexed()
    {
        Notebook nb;
        nb.write(5, QStringLiteral("本物"));
        // The extension is accepted in capitals: this is the one file with this word that the
        // search below must find.
        nb.writeRaw(QStringLiteral("6.TXT"), "hontou\r\n");
        nb.writeRaw(QStringLiteral("5.sync-conflict-20270101-abc.txt"), "hontou honmono\r\n");
        nb.writeRaw(QStringLiteral("5.conflict-laptop.txt"), "hontou\r\n");
        // A number with a leading zero is not a note name; otherwise 05.txt and 5.txt would both
        // claim note 5.
        nb.writeRaw(QStringLiteral("05.txt"), "hontou\r\n");
        // One above 16105, the highest note number, which indexFollowsSavesAndOutsideChanges uses.
        nb.writeRaw(QStringLiteral("16106.txt"), "hontou\r\n");
        nb.writeRaw(QStringLiteral("print.txt"), "hontou\r\n");
        NoteIndex index(nb.dir());
        index.build();
        QCOMPARE(find(index, QStringLiteral("hontou")), QList<int>{6});
        QCOMPARE(find(index, QStringLiteral("本物")), QList<int>{5});
    }

    void unreadableNotesAreCounted()
    {
        Notebook nb;
        nb.write(2, QStringLiteral("語"));
        // A directory with a note's name cannot be read as a file, whatever rights the user
        // running the test has.
        QVERIFY(nb.dir().mkdir(QStringLiteral("3.txt")));  // a note that cannot be read
        QVERIFY(nb.dir().mkdir(QStringLiteral("13.txt")));
        // The length 5 cuts the UTF-8 form of 語 after two of its three bytes, so the word is not
        // in this note. Bytes that do not decode still leave the note readable: 4 is missing from
        // the unreadable list below.
        nb.writeRaw(QStringLiteral("4.txt"), QByteArray("\x8a\xff\xfe語", 5) + "\r\n"); // undecodable bytes
        NoteIndex index(nb.dir());
        index.build();
        const SearchOutcome outcome = searchFor(index, QStringLiteral("語"));
        QCOMPARE(outcome.unreadable, (std::vector<int>{3, 13}));
        QCOMPARE(notesOf(outcome), (QList<int>{2}));
        // Unreadable notes are counted within the scope only; 13 lies under 2, not under 3.
        QCOMPARE(searchFor(index, QStringLiteral("語"), 3).unreadable, (std::vector<int>{3}));

        // The same three stray bytes, now followed by the whole word in Shift_JIS. Old and new
        // contents are both seven bytes long, so refresh cannot notice the change by size alone.
        nb.writeRaw(QStringLiteral("4.txt"), QByteArray("\x8a\xff\xfe", 3)
                        + encodeText(QStringLiteral("語"), TextEncoding::ShiftJis) + "\r\n");
        index.refresh();
        QCOMPARE(find(index, QStringLiteral("語")), (QList<int>{2, 4})); // searched as decoded
    }

    // The search over the files writes each hit as soon as the notes before it are done,
    // while other threads still read: across many runs of notes, every hit and every
    // unreadable note must still come out once, whole, and in tree order.
    void fileSearchWritesInTreeOrder()
    {
        Notebook nb;
        QList<int> expected;
        QList<int> unreadable;
        // Notes are sparse up to 1464, one in seven, and without gaps from 1471 on, so the search
        // meets both kinds of stretches.
        for (int note = 1; note <= 2400; note += (note < 1465 ? 7 : 1)) {
            // Of the numbers visited, only 1500 and 2000 divide by 500; they become directories
            // and must be reported as unreadable.
            if (note % 500 == 0) {
                QVERIFY(nb.dir().mkdir(NoteStore::fileName(note)));
                unreadable << note;
                continue;
            }
            // Multiples of three lack the word, so hits alternate with notes that yield nothing
            // and must not hold back or reorder the output.
            nb.write(note, note % 3 == 0 ? QStringLiteral("題 %1\r\n本文").arg(note) : QStringLiteral("題 %1 目印").arg(note));
            if (note % 3 != 0)
                expected << note;
        }
        QList<int> written;
        QStringList malformed;
        // The first callback turns a hit into bytes, the second receives the finished line. The
        // second appends to plain lists without a lock, so it relies on its calls not overlapping
        // and being over when the search returns.
        const FileSearchOutcome outcome = searchNoteFiles(
            nb.dir().path(), foldedQueryWords(QStringLiteral("目印")),
            [](const FileHit &hit) { return QByteArray::number(hit.note) + ' ' + hit.line.toUtf8(); },
            [&](const QByteArray &line) {
                // The number before the blank is enough to rebuild the line that should have
                // arrived, so one that was cut short or mixed with another shows up as malformed.
                const int note = line.left(line.indexOf(' ')).toInt();
                if (line != QByteArray::number(note) + " 題 " + QByteArray::number(note) + " 目印")
                    malformed << QString::fromUtf8(line);
                written << note;
            });
        QVERIFY2(malformed.isEmpty(), qPrintable(malformed.join(u'|')));
        QCOMPARE(written, expected);
        // Here matches is a count, unlike the list of the same name in SearchOutcome.
        QCOMPARE(outcome.matches, expected.size());
        QList<int> unreadableNotes;
        for (const FileError &error : outcome.unreadable)
            unreadableNotes << error.node;
        QCOMPARE(unreadableNotes, unreadable);
    }

    void aLargeNoteIsSearched()
    {
        Notebook nb;
        // 2,621,440 characters of two bytes each in Shift_JIS make 5 MiB. The word stands on the
        // last line, so reading that stopped early would miss it.
        QString big = QString(5 * 1024 * 1024 / 2, QChar(u'あ'));
        big += QStringLiteral("\r\n最後の行に目印");
        nb.write(7, big);
        NoteIndex index(nb.dir());
        index.build();
        const SearchOutcome outcome = searchFor(index, QStringLiteral("目印"));
        QCOMPARE(notesOf(outcome), QList<int>{7});
        QCOMPARE(outcome.hits.first().line, QStringLiteral("最後の行に目印"));
    }

    void indexFollowsSavesAndOutsideChanges()
    {
        Notebook nb;
        nb.write(2, QStringLiteral("古い文"));
        nb.write(3, QStringLiteral("消える文"));
        NoteIndex index(nb.dir());
        index.build();
        // The generation tells whether earlier hits still hold: it must differ once a text has
        // changed and stay the same when a refresh finds nothing new.
        const quint64 built = index.generation();

        // Saved by the program: told directly.
        nb.write(2, QStringLiteral("新しい文"));
        // Only note 2 is read again; the old text must be gone from the index as well as the new
        // one present.
        index.reread(2);
        QCOMPARE(find(index, QStringLiteral("新しい")), QList<int>{2});
        QCOMPARE(find(index, QStringLiteral("古い")), QList<int>{});
        QVERIFY(index.generation() != built);

        // Changed by another program: found by the stat of the next refresh.
        nb.write(2, QStringLiteral("外から書いた文と同じ長さ"));
        QVERIFY(QFile::remove(nb.path(QStringLiteral("3.txt"))));
        nb.write(16105, QStringLiteral("新しいノート"));
        index.refresh();
        QCOMPARE(find(index, QStringLiteral("外から")), QList<int>{2});
        QCOMPARE(find(index, QStringLiteral("消える")), QList<int>{});
        QCOMPARE(find(index, QStringLiteral("ノート")), QList<int>{16105});

        const quint64 refreshed = index.generation();
        index.refresh(); // nothing changed: the previous hits still hold
        QCOMPARE(index.generation(), refreshed);
    }

    void renamedNotesKeepTheirTexts()
    {
        Notebook nb;
        nb.write(2, QStringLiteral("走る"));
        nb.write(13, QStringLiteral("靴"));
        nb.write(3, QStringLiteral("貯める"));
        NoteIndex index(nb.dir());
        index.build();
        // 2 and 3 trade places, 13 goes to the empty 24; renamed as a move does.
        const auto rename = [&nb](int from, const QString &to) {
            // Takes a note number but a file name as the target, so that a note can go to a name
            // that is not a note's. QFile::rename does not overwrite, hence the detour over x when
            // 2 and 3 trade places.
            QVERIFY(QFile::rename(nb.path(QStringLiteral("%1.txt").arg(from)), nb.path(to)));
        };
        rename(2, QStringLiteral("x"));
        rename(3, QStringLiteral("2.txt"));
        QVERIFY(QFile::rename(nb.path(QStringLiteral("x")), nb.path(QStringLiteral("3.txt"))));
        rename(13, QStringLiteral("24.txt"));
        // The pairs are old and new numbers and apply all at once. Taken one after the other, 2 to
        // 3 would overwrite the text of 3 before it had moved to 2.
        index.renumber({{2, 3}, {3, 2}, {13, 24}});
        QCOMPARE(find(index, QStringLiteral("走る")), QList<int>{3});
        QCOMPARE(find(index, QStringLiteral("貯める")), QList<int>{2});
        QCOMPARE(find(index, QStringLiteral("靴")), QList<int>{24});
        // The renamed files are the ones the index read: the next check reads nothing again.
        const quint64 renumbered = index.generation();
        index.refresh();
        QCOMPARE(index.generation(), renumbered);
    }

    void narrowingWithinEarlierHits()
    {
        Notebook nb;
        nb.write(2, QStringLiteral("カ"));
        nb.write(3, QStringLiteral("ガ"));
        nb.write(4, QStringLiteral("カキ"));
        NoteIndex index(nb.dir());
        index.build();
        const SearchOutcome first = searchFor(index, QStringLiteral("カ"));
        SearchRequest request;
        request.words = foldedQueryWords(QStringLiteral("カキ"));
        // The request only points at the list, so the first outcome must stay alive until the
        // second search is done. It holds 2 and 4, since the ガ of note 3 does not match カ.
        request.within = &first.matches;
        QCOMPARE(notesOf(searchNotes(index, request)), QList<int>{4});
    }

    // A longer query searches within the hits of the one before only while they still
    // hold: a note changed on disk meanwhile may match now.
    void runnerNarrowsOnlyWhileHitsHold()
    {
        Notebook nb;
        nb.write(2, QStringLiteral("カキ"));
        nb.write(3, QStringLiteral("カ"));
        SearchRunner runner(nb.dir());
        // The second search follows right after the first, and finding note 4 depends on the files
        // being checked again by then.
        runner.setRecheckInterval(0);
        QSignalSpy finished(&runner, &SearchRunner::finished);
        runner.search(QStringLiteral("か"), 1);
        QVERIFY(finished.wait());
        // takeFirst empties the spy, so the entry read after the next wait belongs to the second
        // search.
        QCOMPARE(finished.takeFirst().at(0).value<SearchOutcome>().matches, (std::vector<int>{2, 3}));

        nb.write(4, QStringLiteral("カキ"));
        runner.search(QStringLiteral("かき"), 1);
        QVERIFY(finished.wait());
        // Narrowing within the earlier 2 and 3 would have given 2 alone; note 4 shows that the
        // whole scope was searched again.
        QCOMPARE(finished.takeFirst().at(0).value<SearchOutcome>().matches, (std::vector<int>{2, 4}));
    }

    // Typing on while a search runs: only the latest query is answered.
    void runnerAnswersTheLatestQueryOnly()
    {
        Notebook nb;
        nb.write(2, QStringLiteral("カキ"));
        nb.write(3, QStringLiteral("カ"));
        SearchRunner runner(nb.dir());
        // The spies are connected before the first search, so that a signal sent during the call
        // is not missed.
        QSignalSpy finished(&runner, &SearchRunner::finished);
        QSignalSpy indexing(&runner, &SearchRunner::indexing);
        runner.search(QStringLiteral("か"), 1);
        // Issued before control returns to the event loop, so the first query is already outdated
        // when an answer could be delivered.
        runner.search(QStringLiteral("かき"), 1);
        QVERIFY(finished.wait());
        // wait returns false when the time runs out, so this gives a late answer to the first
        // query 200 ms to appear.
        QVERIFY(!finished.wait(200));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).value<SearchOutcome>().matches, std::vector<int>{2});
        QCOMPARE(indexing.size(), 2); // busy while the first search reads the notes, then done
        QCOMPARE(indexing.at(0).at(0).toBool(), true);
        QCOMPARE(indexing.at(1).at(0).toBool(), false);
    }

    void cancelledSearchSaysSo()
    {
        Notebook nb;
        nb.write(1, QStringLiteral("語"));
        NoteIndex index(nb.dir());
        index.build();
        SearchRequest request;
        request.words = foldedQueryWords(QStringLiteral("語"));
        // Set before the search begins, so the result does not depend on timing. The search only
        // reads the flag.
        const std::atomic<bool> cancel{true};
        QVERIFY(searchNotes(index, request, &cancel).cancelled);
    }

    void compactionKeepsTexts()
    {
        Notebook nb;
        for (int note = 2; note <= 12; ++note)
            nb.write(note, QStringLiteral("版0 %1").arg(note));
        NoteIndex index(nb.dir());
        index.build();
        // Five rounds over eleven notes replace texts 55 times, which leaves the index with many
        // outdated ones to drop. The blank after the round number keeps 版4 from matching note 4 of
        // another round.
        for (int round = 1; round <= 5; ++round) {
            for (int note = 2; note <= 12; ++note) {
                nb.write(note, QStringLiteral("版%1 %2").arg(round).arg(note));
                index.reread(note);
            }
        }
        QCOMPARE(find(index, QStringLiteral("版5")).size(), 11);
        QCOMPARE(find(index, QStringLiteral("版4")).size(), 0);
        const NoteIndex::Reader reader = index.reader();
        // The text comes back unfolded and without the CR LF that Notebook::write added.
        QCOMPARE(reader.original(7).toString(), QStringLiteral("版5 7"));
    }
};

// Creates a QCoreApplication, which gives QSignalSpy::wait its event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestSearch)
#include "test_search.moc"
