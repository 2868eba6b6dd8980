#include "folding.h"

#include <array>
#include <utility>

namespace talvorw {

namespace {

// The seven characters whose Linux form and Windows form are different code points;
// the Linux form folds to its Windows twin.
constexpr std::array<std::pair<char16_t, char16_t>, 7> kWindowsTwins = {{
    {u'\u301C', u'\uFF5E'}, // 〜 ～
    {u'\u2016', u'\u2225'}, // ‖ ∥
    {u'\u2212', u'\uFF0D'}, // − －
    {u'\u00A2', u'\uFFE0'}, // ¢ ￠
    {u'\u00A3', u'\uFFE1'}, // £ ￡
    {u'\u00AC', u'\uFFE2'}, // ¬ ￢
    {u'\u2014', u'\u2015'}, // — ―
}};

// Katakana lies at a fixed distance above hiragana.
constexpr char16_t kKanaShift = 0x60;

bool isHiragana(char16_t c)
{
    return (c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E;
}

char16_t toKatakana(char16_t c)
{
    return isHiragana(c) ? char16_t(c + kKanaShift) : c;
}

// Voiced and semi-voiced marks in their combining, spacing and half-width forms.
bool isVoicedMark(char16_t c)
{
    return (c >= 0x3099 && c <= 0x309C) || c == 0xFF9E || c == 0xFF9F;
}

// The spacing and half-width marks as the combining marks that NFKC composes with the
// kana before them; NFKC alone turns a spacing mark into a blank and a combining mark.
char16_t combiningForm(char16_t c)
{
    switch (c) {
    case 0x309B:
    case 0xFF9E:
        return 0x3099;
    case 0x309C:
    case 0xFF9F:
        return 0x309A;
    default:
        return c;
    }
}

char16_t windowsTwin(char16_t c)
{
    for (const auto &[linuxForm, windowsForm] : kWindowsTwins)
        if (c == linuxForm)
            return windowsForm;
    return c;
}

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

bool attachesToPrevious(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x0300) // no combining mark comes before this
        return false;
    // Kana and kanji, most of a note: the voiced marks are the only marks among them.
    if (u >= 0x3040 && u <= 0x9FFF)
        return isVoicedMark(u);
    return isVoicedMark(u) || c.isMark();
}

// Characters that fold to one known character by themselves: most of a Japanese note.
// Everything else goes through normalisation.
bool foldsAlone(char16_t c, char16_t *folded)
{
    if (c < 0x80) {
        *folded = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        return true;
    }
    if (isHiragana(c)) {
        *folded = toKatakana(c);
        return true;
    }
    const bool unchanged = (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FC && c <= 0x30FE) // katakana
        || (c >= 0x4E00 && c <= 0x9FFF)                                                // kanji
        || c == 0x3001 || c == 0x3002;                                                 // 、。
    if (unchanged)
        *folded = c;
    return unchanged;
}

// Writes into a buffer sized beforehand: an append per character costs more than the
// folding itself, and a search folds every note.
class FoldedWriter {
public:
    explicit FoldedWriter(QString &out, qsizetype expected)
        : m_out(out)
    {
        m_out.resize(expected);
        m_data = m_out.data();
    }
    ~FoldedWriter() { m_out.truncate(m_used); }

    void put(char16_t c)
    {
        if (m_used == m_out.size()) {
            m_out.resize(qMax<qsizetype>(16, m_out.size() * 2));
            m_data = m_out.data();
        }
        m_data[m_used++] = QChar(c);
    }

private:
    QString &m_out;
    QChar *m_data = nullptr;
    qsizetype m_used = 0;
};

void fold(QStringView text, QString &out, std::vector<int> *origins)
{
    FoldedWriter writer(out, text.size());
    if (origins)
        origins->reserve(size_t(text.size()) + 1);
    QString group;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype start = i;
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate();
        i += pair ? 2 : 1;
        // A mark at the start of a line stands alone: joined to the line end before it, a
        // match on it would point at the line before.
        if (!isLineEnd(text.at(start)))
            while (i < size && attachesToPrevious(text.at(i)))
                ++i;

        char16_t alone = 0;
        if (i - start == 1 && foldsAlone(text.at(start).unicode(), &alone)) {
            writer.put(alone);
            if (origins)
                origins->push_back(int(start));
            continue;
        }

        // Kana turn katakana before they compose: わ゛ and を゛ have composed forms only as
        // katakana (ヷ, ヺ), and so does every half-width kana with its mark.
        group.clear();
        for (qsizetype k = start; k < i; ++k)
            group.append(QChar(combiningForm(windowsTwin(toKatakana(text.at(k).unicode())))));
        const QString folded = group.normalized(QString::NormalizationForm_KC).toCaseFolded();
        for (QChar c : folded) {
            writer.put(toKatakana(c.unicode()));
            if (origins)
                origins->push_back(int(start));
        }
    }
    if (origins)
        origins->push_back(int(size));
}

} // namespace

std::pair<int, int> FoldedText::originalRange(int start, int length) const
{
    const int first = origins.at(size_t(start));
    const int lastGroup = origins.at(size_t(start + qMax(length, 1) - 1));
    size_t next = size_t(start + qMax(length, 1));
    // The sentinel at the end is the original's length, beyond every group start.
    while (origins.at(next) == lastGroup)
        ++next;
    return {first, origins.at(next)};
}

QString foldText(QStringView text)
{
    QString out;
    fold(text, out, nullptr);
    return out;
}

FoldedText foldTextWithOrigins(QStringView text)
{
    FoldedText folded;
    fold(text, folded.text, &folded.origins);
    return folded;
}

} // namespace talvorw
