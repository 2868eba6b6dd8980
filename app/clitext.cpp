/*
 * Picks the language of console messages from the environment and rewords the texts that Qt's
 * command-line parser adds by itself. The program's own messages come in pairs and go through
 * cliText; Qt's help and errors exist only as finished English text, so they are searched for
 * known phrases afterwards. The environment is read anew on each call and nothing is cached.
 */
#include "clitext.h"

#include <QCommandLineParser>
#include <QRegularExpression>

bool cliSpeaksJapanese()
{
    // The first variable that is not empty decides, even against Japanese: LC_ALL=C with
    // LANG=ja_JP.UTF-8 gives English.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value.startsWith(QLatin1String("ja"));
    }
    return false;
}

namespace {

// Qt's own English texts of the help and the parse errors, and their Japanese.
struct Rewording {
    const char *pattern;
    const char *japanese;
};
// Each pattern is tried on the text the earlier ones left. \\1 in the Japanese puts back the
// option name that the pattern captured.
constexpr Rewording kRewordings[] = {
    {"^Usage: ", "使い方: "},
    {"^Options:$", "オプション:"},
    {"^Arguments:$", "引数:"},
    {"Displays help on commandline options\\.", "コマンドラインオプションの説明を表示します。"},
    {"Displays help including Qt specific options\\.", "Qt 固有のオプションを含む説明を表示します。"},
    {"Displays version information\\.", "バージョンを表示します。"},
    {"^Unknown options?: (.*)\\.$", "不明なオプションです: \\1"},
    {"^Unknown option '(.*)'\\.$", "不明なオプションです: '\\1'"},
    {"^Missing value after '(.*)'\\.$", "'\\1' の後に値がありません。"},
    {"^Unexpected value after '(.*)'\\.$", "'\\1' の後に値は付けられません。"},
};

QString reworded(QString text)
{
    if (!cliSpeaksJapanese())
        return text;
    // The multiline option lets ^ and $ match at each line, so a heading in the middle of the help
    // is found. A phrase that matches no pattern stays in English.
    for (const Rewording &r : kRewordings)
        text.replace(QRegularExpression(QString::fromUtf8(r.pattern), QRegularExpression::MultilineOption),
                     QString::fromUtf8(r.japanese));
    return text;
}

} // namespace

QString cliText(const char *english, const char *japanese)
{
    return QString::fromUtf8(cliSpeaksJapanese() ? japanese : english);
}

QString cliHelpText(const QCommandLineParser &parser)
{
    // Without an application object the parser cannot name the program itself.
    return reworded(parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("talvorw")));
}

QString cliParseError(const QCommandLineParser &parser)
{
    return reworded(parser.errorText());
}
