#pragma once

// How the program names a note to its user, in a window or on the command line: by its
// first line, shortened, with the number only as a second hint (「旅行の計画」（ノート 2433）);
// a note without a first line by its place, as the child it is of the nearest note above
// that has one (「旅行の計画」の3番目の子（ノート 2435）), or of the notebook's top page
// (第１面 中央の2番目の子).

#include <QString>
#include <functional>

namespace talvorw {

class NoteStore;

enum class NamingLanguage { Japanese, English };

class NoteNames {
public:
    // Reads the first lines from the notes' files as they are now (without the store
    // remembering those reads as its own).
    explicit NoteNames(const NoteStore &store);
    // Asks `firstLineOf` for a note's first line.
    explicit NoteNames(std::function<QString(int note)> firstLineOf);

    QString nameOf(int note, NamingLanguage language = NamingLanguage::Japanese) const;
    // The place alone, whatever the note holds now (「旅行の計画」の3番目の子（ノート 2435）):
    // for a note that is gone, whose place another may hold since.
    QString nameOfPlace(int note, NamingLanguage language = NamingLanguage::Japanese) const;
    // The note a file name is the file of ("2433.txt") by its name; any other file name
    // as it stands.
    QString nameOfFile(const QString &fileName, NamingLanguage language = NamingLanguage::Japanese) const;

    // A first line cut to what fits in a sentence, tabs and line breaks as spaces.
    static QString shortened(const QString &firstLine);
    static constexpr int kShownCharacters = 20;

private:
    QString titleOf(int note) const;
    QString placeOf(int note, NamingLanguage language) const;
    static QString withNumber(const QString &named, int note, NamingLanguage language);

    std::function<QString(int)> m_firstLineOf;
};

} // namespace talvorw
