/*
 * Builds the notebook the export tests read and fetches the golden files they compare against.
 * Most note text is encoded as Shift_JIS first; one writer then puts the bytes on disk and ends
 * the program on failure. A golden file that cannot be opened yields marker text instead.
 */
#include "fixturenotebook.h"

#include <QFile>
#include <QStringEncoder>

namespace {

QByteArray shiftJis(const QString &text)
{
    QStringEncoder encoder("Shift_JIS");
    return encoder.encode(text);
}

} // namespace

void writeFixtureFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // WriteOnly alone truncates, so no old tail survives a rewrite. A failed write returns -1 and
    // a partial one a smaller count; the size check catches both.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture file %s", qPrintable(path));
}

void writeFixtureNotebook(const QDir &directory)
{
    const auto note = [&directory](const QString &name, const QByteArray &bytes) {
        writeFixtureFile(directory.filePath(name), bytes);
    };
    note(QStringLiteral("1.txt"), shiftJis(QStringLiteral("週間計画 & <案>\r\n")));
    note(QStringLiteral("2.txt"), shiftJis(QStringLiteral("仕事\r\n# 見出しではない\r\n* 星印 [括弧] <tag> & amp\r\n")));
    // 𠮷 has no Shift_JIS code and takes four bytes in UTF-8.
    note(QStringLiteral("3.txt"), QStringLiteral("UTF-8 の 𠮷野家 ♪\r\n").toUtf8());
    // 4 and its subtree have no file: left out. 5 has none, but 46 below it has: 5 keeps its place.
    note(QStringLiteral("46.txt"), shiftJis(QStringLiteral("空の段の下\r\n")));
    note(QStringLiteral("6.TXT"), shiftJis(QStringLiteral("大文字の拡張子\r\n")));
    note(QStringLiteral("7.txt"), shiftJis(QStringLiteral("前\r\n\r\n後\r\n")));
    note(QStringLiteral("13.txt"), shiftJis(QStringLiteral("1. 番号ではない\r\n---\r\n  二字下げ\r\n")));
    note(QStringLiteral("14.txt"), QByteArray("a_b `code` | pipe ~ tilde \\ backslash\r\n"));
    note(QStringLiteral("134.txt"), shiftJis(QStringLiteral("三段目\r\n")));
    // The first child of note n is 11n - 9: 13 leads to 134, and 134 to 1465.
    note(QStringLiteral("1465.txt"), shiftJis(QStringLiteral("四段目\r\n")));
    // The last note, under three notes without files (12, 133, 1464).
    note(QStringLiteral("16105.txt"), shiftJis(QStringLiteral("最後のノート\r\n")));
    // Not notes.
    note(QStringLiteral("2.sync-conflict-20260101-120000-ABCDEFG.txt"), "conflict copy\r\n");
    note(QStringLiteral("05.txt"), "leading zero\r\n");
    note(QStringLiteral("16106.txt"), "beyond the last note\r\n");
    note(QStringLiteral("print.txt"), "----- 1 \r\nexport\r\n");
    note(QStringLiteral("talvorw.ini"), "editor\r\n\r\n");
}

QString goldenPath(const QString &name)
{
    // The macro must expand to a quoted literal, since it is joined to the next one at compile
    // time.
    return QStringLiteral(TALVORW_GOLDEN_DIR "/notebook.") + name;
}

QByteArray goldenBytes(const QString &name)
{
    // The marker makes a comparison fail visibly, where empty bytes would match an empty export.
    QFile file(goldenPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing golden file>");
}
