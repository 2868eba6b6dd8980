/*
 * Builds the phrase that names a note: its shortened first line in quotes or, when that is empty,
 * its child positions below the nearest titled ancestor. Titles are fetched through m_firstLineOf
 * on each call and not kept, so a long untitled chain costs one fetch per level.
 */
#include "notenames.h"

#include "notefilenames.h"
#include "notestore.h"

#include <QStringList>
#include <algorithm>

namespace talvorw {

// The lambda holds a reference, so the store must outlive this object. A missing or unreadable
// note yields empty text and so counts as untitled.
NoteNames::NoteNames(const NoteStore &store)
    : m_firstLineOf(
          [&store](int note) { return store.peekNote(note).text.section(QStringLiteral("\r\n"), 0, 0); })
{
}

NoteNames::NoteNames(std::function<QString(int note)> firstLineOf)
    : m_firstLineOf(std::move(firstLineOf))
{
}

QString NoteNames::shortened(const QString &firstLine)
{
    QString line = firstLine.simplified();
    if (line.size() <= kShownCharacters)
        return line;
    // One place goes to the ellipsis: 25 characters become 19 plus the ellipsis, or 18 when the
    // 19th is the first half of a surrogate pair.
    qsizetype cut = kShownCharacters - 1;
    if (line.at(cut - 1).isHighSurrogate()) // never half a character
        --cut;
    return line.left(cut) + QChar(0x2026);
}

QString NoteNames::titleOf(int note) const
{
    return shortened(m_firstLineOf(note));
}

QString NoteNames::placeOf(int note, NamingLanguage language) const
{
    const bool japanese = language == NamingLanguage::Japanese;
    // From the note up to the nearest note with a title: "the 3rd child of the 2nd child of".
    QStringList steps;
    int place = note;
    QString anchor;
    while (place > 1) {
        const int parent = NoteStore::parent(place);
        // Positions count from 1: note 2435 has parent 222, whose first child is 2433, so it is
        // child 3.
        steps.prepend(japanese ? QStringLiteral("の%1番目の子").arg(place - NoteStore::firstChild(parent) + 1)
                               : QStringLiteral("child %1 of ").arg(place - NoteStore::firstChild(parent) + 1));
        place = parent;
        const QString title = titleOf(place);
        if (!title.isEmpty()) {
            anchor = japanese ? QStringLiteral("「%1」").arg(title) : QStringLiteral("\u201c%1\u201d").arg(title);
            break;
        }
    }
    // Reached without an anchor when no ancestor up to note 1 has a title, or for note 1 itself,
    // where the loop never runs.
    if (anchor.isEmpty())
        anchor = japanese ? QStringLiteral("第１面 中央") : QStringLiteral("the center of page 1");
    if (japanese)
        return anchor + steps.join(QString());
    // The steps run from the outermost ancestor inwards, as the Japanese phrase needs; the English
    // one starts with the innermost child.
    std::reverse(steps.begin(), steps.end());
    return steps.join(QString()) + anchor;
}

QString NoteNames::nameOf(int note, NamingLanguage language) const
{
    const bool japanese = language == NamingLanguage::Japanese;
    const QString title = titleOf(note);
    const QString named = title.isEmpty() ? placeOf(note, language)
                                          : (japanese ? QStringLiteral("「%1」").arg(title)
                                                      : QStringLiteral("\u201c%1\u201d").arg(title));
    return withNumber(named, note, language);
}

QString NoteNames::nameOfPlace(int note, NamingLanguage language) const
{
    return withNumber(placeOf(note, language), note, language);
}

QString NoteNames::withNumber(const QString &named, int note, NamingLanguage language)
{
    return language == NamingLanguage::Japanese ? QStringLiteral("%1（ノート %2）").arg(named).arg(note)
                                                : QStringLiteral("%1 (note %2)").arg(named).arg(note);
}

QString NoteNames::nameOfFile(const QString &fileName, NamingLanguage language) const
{
    // The name of a conflict copy is not a note's file name, so it comes back unchanged.
    if (const std::optional<int> note = notefilenames::noteOfFile(fileName))
        return nameOf(*note, language);
    return fileName;
}

} // namespace talvorw
