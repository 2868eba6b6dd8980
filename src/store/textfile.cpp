#include "textfile.h"

#include <QFile>
#include <QSaveFile>

namespace talvorw {

namespace {

// The encoding the file at `path` is in now; Shift_JIS for a file that is missing or
// cannot be read (the write then reports what is wrong with it).
TextEncoding currentEncoding(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TextEncoding::ShiftJis;
    return decodeText(file.readAll()).encoding;
}

QStringList splitLines(const QString &text, bool lineFeedEndsLine)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            lines << text.mid(start, i - start);
            if (i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        } else if (c == u'\n' && lineFeedEndsLine) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    if (start < size)
        lines << text.mid(start);
    return lines;
}

} // namespace

TextFileContent readTextFile(const QString &path, int node)
{
    TextFileContent content;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        content.error = FileError{FileError::Operation::Read, node, path, file.errorString()};
        return content;
    }
    content.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        content.error = FileError{FileError::Operation::Read, node, path, file.errorString()};
        return content;
    }
    content.decoded = decodeText(content.bytes);
    return content;
}

std::optional<FileError> writeTextFile(const QString &path, const QString &text, int node)
{
    const QByteArray bytes = encodeText(text, currentEncoding(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return FileError{FileError::Operation::Write, node, path, file.errorString()};
    return std::nullopt;
}

QStringList splitNoteLines(const QString &text)
{
    return splitLines(text, false);
}

QStringList splitSettingsLines(const QString &text)
{
    return splitLines(text, true);
}

} // namespace talvorw
