#pragma once

#include <QDir>
#include <QString>

// A small notebook for the export tests: several-line notes, characters that mark up
// Markdown and HTML, Shift_JIS and UTF-8 files, places kept for notes below missing
// ones, an empty subtree, and files that are not notes.
void writeFixtureNotebook(const QDir &directory);

// The golden export of the fixture in the format named `name` ("markdown", "html", ...).
QString goldenPath(const QString &name);
QByteArray goldenBytes(const QString &name);

// Writes `bytes` to `path` or ends the test program: a test without its fixture means nothing.
void writeFixtureFile(const QString &path, const QByteArray &bytes);
