#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace talvorw {

// The folded form of a text: what search compares. Folding makes equal what Japanese
// users treat as the same character: full and half width (ＡＢＣ, ｶﾞ), letter case,
// hiragana and katakana, the spacing voiced marks (か゛ = が) and the characters that
// Linux input methods and Windows type differently (〜 and ～). Voiced, semi-voiced and
// plain kana stay apart, and so do small and large kana.
//
// Folding changes lengths (ｶﾞ is one folded character, ㍍ four), so the folded text
// can carry, for each of its characters, where it came from in the original.
struct FoldedText {
    QString text;
    // origins[i]: index in the original of the first character of the group that folded
    // character i came from. One entry more than `text` holds the original's length.
    std::vector<int> origins;

    // The original range [start, end) that the folded range [start, start + length) stands for.
    std::pair<int, int> originalRange(int start, int length) const;
};

QString foldText(QStringView text);
FoldedText foldTextWithOrigins(QStringView text);

} // namespace talvorw
