/*
 * Turns the store's error codes into a FileError and its wording for the user. refusalOf()
 * separates the store's own refusals from system errors, and the text functions build on that
 * split: refusals have fixed texts in two languages, other codes use strerror.
 */
#include "fileerror.h"

#include <cerrno>
#include <cstring>

// The header spells the number out, so a platform with another ELOOP must fail to build rather
// than miss links.
static_assert(talvorw::kIsSymbolicLink == ELOOP, "O_NOFOLLOW answers a link with ELOOP");

namespace talvorw {

namespace {

// Errno values are positive, so -1 cannot collide with one.
FileError::Refusal refusalOf(int code)
{
    switch (code) {
    case kIsSymbolicLink:
        return FileError::Refusal::SymbolicLink;
    case kIsNotRegularFile:
        return FileError::Refusal::NotRegularFile;
    default:
        return FileError::Refusal::None;
    }
}

QString refusalText(FileError::Refusal refusal, bool japanese)
{
    switch (refusal) {
    case FileError::Refusal::SymbolicLink:
        return japanese ? QStringLiteral("シンボリックリンクです。リンクを通して読み書きはしません")
                        : QStringLiteral("this is a symbolic link; nothing is read or written through a link");
    case FileError::Refusal::NotRegularFile:
        return japanese ? QStringLiteral("通常のファイルではありません（FIFO、ソケット、デバイスなど）。読み書きしません")
                        : QStringLiteral("this is not a regular file (a FIFO, socket or device); it is left alone");
    case FileError::Refusal::None:
        break;
    }
    return {};
}

} // namespace

FileError FileError::fromCode(Operation operation, int node, const QString &path, int code)
{
    return FileError{operation, node, path, reasonForCode(code), refusalOf(code)};
}

QString reasonForCode(int code)
{
    // Asked first, because strerror knows nothing of -1 and describes ELOOP as too many levels of
    // links.
    const FileError::Refusal refusal = refusalOf(code);
    if (refusal != FileError::Refusal::None)
        return refusalText(refusal, true);
    return QString::fromLocal8Bit(std::strerror(code));
}

QString FileError::reasonIn(bool japanese) const
{
    return refusal == Refusal::None ? reason : refusalText(refusal, japanese);
}

// Node 5 gives a sentence about note 5 with the path on its own line; node 0 makes the path the
// subject. The values go into one arg() call, so a "%1" inside a path is not taken for a
// placeholder.
QString FileError::describe() const
{
    QString verb;
    switch (operation) {
    case Operation::Read:
        verb = QStringLiteral("読み込めませんでした");
        break;
    case Operation::Write:
        verb = QStringLiteral("保存できませんでした");
        break;
    case Operation::Delete:
        verb = QStringLiteral("削除できませんでした");
        break;
    }
    // A note is named by its number, which is what the user sees; the settings file and
    // print.txt have no number, so their path is the subject and is not repeated below.
    QString text = node > 0
        ? QStringLiteral("ノート %1 を%2。\nファイル: %3").arg(QString::number(node), verb, path)
        : QStringLiteral("ファイル %1 を%2。").arg(path, verb);
    return text + QStringLiteral("\n理由: ") + reasonIn(true);
}

} // namespace talvorw
