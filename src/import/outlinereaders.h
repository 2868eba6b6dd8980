#pragma once

#include "importedoutline.h"

#include <exportformat.h>

#include <QByteArray>
#include <optional>

namespace talvorw {

// The formats a plan comes in are the ones the export writes: the same names on the
// command line, the same suffixes and file dialog filters.
using ImportFormat = ExportFormat;

struct OutlineRead {
    ImportedOutline outline;
    std::optional<ReadFailure> failure;
};

// The file's bytes read as `format`. OPML says its own encoding; the others are UTF-8
// (with or without a byte-order mark) or Shift_JIS, told apart as note files are.
OutlineRead readOutlineFile(const QByteArray &bytes, ImportFormat format);

// OPML 1.0 and 2.0: each outline element an item, its `text` the first line (or lines),
// its `_note` and then its addresses (`xmlUrl`, `htmlUrl`, `url`) the further lines.
OutlineRead readOpml(const QByteArray &bytes);

// Nested bullet and ordered lists, nested as CommonMark nests them; an item's
// continuation lines are its further lines. When the file has ATX headings, they give the
// levels and the lists below a heading are its children.
OutlineRead readMarkdown(const QString &text);

// One item a line, nested by indentation (tabs or spaces, whatever the step); a line
// "| text" is a further line of the item above it, as the text export writes them.
OutlineRead readIndentedText(const QString &text);

// Nested <ul>/<ol> lists of <li> items, the <title> as title; white-space: pre-wrap
// content (this program's own export) keeps its line breaks and blanks. Headings give
// levels as in Markdown; paragraphs outside the lists are lines of their heading's note,
// or items of their own on a page without headings.
OutlineRead readHtml(const QString &text);

} // namespace talvorw
