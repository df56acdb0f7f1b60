#include "CaseFold.h"
#include "SjisText.h"
#include <array>

namespace casefold {

namespace {

// The character at i and the index after it; a malformed byte stands for itself.
char32_t next(std::string_view s, size_t &i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra && i + size_t(extra) >= s.size())
        extra = 0;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + size_t(k)) & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        c = (c << 6) | (byte(i + size_t(k)) & 0x3F);
    }
    i += size_t(extra) + 1;
    return c;
}

}  // namespace

int compareUtf8(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Bytes below 0x80 that are no letters are the same folded: the common case runs fast.
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        if (x < 0x80 && y < 0x80) {
            const int fx = x >= 'A' && x <= 'Z' ? x + 0x20 : x;
            const int fy = y >= 'A' && y <= 'Z' ? y + 0x20 : y;
            if (fx != fy)
                return fx < fy ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        const char32_t cx = fold(next(a, i)), cy = fold(next(b, j));
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

namespace {

// One character of a text without half-width katakana (which take the voiced mark after them) and
// without surrogates, folded as foldForComparison folds it.
char16_t foldUnit(char16_t u)
{
    u = sjis::comparisonWidthOf(u);
    if ((u >= 0x3041 && u <= 0x3096) || u == 0x309D || u == 0x309E)   // hiragana to katakana
        u = char16_t(u + 0x60);
    return char16_t(QChar::toCaseFolded(char32_t(u)));
}

}  // namespace

QString foldForComparison(QStringView text)
{
    QString out = sjis::toComparisonWidth(text);
    for (QChar &c : out)
        if (!c.isSurrogate())
            c = QChar(foldUnit(c.unicode()));
    // Simple case folding of a character outside the BMP, a pair of surrogates folded as one.
    for (qsizetype i = 0; i + 1 < out.size(); ++i) {
        if (out[i].isHighSurrogate() && out[i + 1].isLowSurrogate()) {
            const char32_t c = QChar::surrogateToUcs4(out[i], out[i + 1]);
            const char32_t f = QChar::toCaseFolded(c);
            out[i] = QChar(QChar::highSurrogate(f));
            out[i + 1] = QChar(QChar::lowSurrogate(f));
            ++i;
        }
    }
    return out;
}

qsizetype characterEnd(QStringView text, qsizetype i)
{
    const char16_t u = text[i].unicode();
    if (i + 1 >= text.size())
        return i + 1;
    if (QChar::isHighSurrogate(u) && text[i + 1].isLowSurrogate())
        return i + 2;
    const char16_t mark = text[i + 1].unicode();
    if (u >= 0xFF61 && u <= 0xFF9F && (mark == 0xFF9E || mark == 0xFF9F)
        && sjis::toComparisonWidth(text.mid(i, 2)).size() == 1)
        return i + 2;
    return i + 1;
}

char32_t foldCharacter(QStringView character)
{
    const char16_t u = character[0].unicode();
    const bool halfKana = u >= 0xFF61 && u <= 0xFF9F;
    if (character.size() == 1 && !halfKana && !QChar::isSurrogate(u))
        return u < 0x80 ? char32_t(u >= u'A' && u <= u'Z' ? u + 0x20 : u) : foldUnit(u);
    if (halfKana) {
        // Each half-width katakana alone and with either mark, folded once.
        struct Folds {
            char16_t alone = 0, voiced = 0, semiVoiced = 0;
        };
        static const std::array<Folds, 0x3F> folds = [] {
            std::array<Folds, 0x3F> t{};
            for (char16_t k = 0; k < 0x3F; ++k) {
                const QChar letter(char16_t(0xFF61 + k));
                t[k].alone = foldForComparison(QString(letter))[0].unicode();
                const QString voiced = QString(letter) + QChar(0xFF9E), semi = QString(letter) + QChar(0xFF9F);
                if (characterEnd(voiced, 0) == 2)
                    t[k].voiced = foldForComparison(voiced)[0].unicode();
                if (characterEnd(semi, 0) == 2)
                    t[k].semiVoiced = foldForComparison(semi)[0].unicode();
            }
            return t;
        }();
        const Folds &f = folds[u - 0xFF61];
        if (character.size() == 2 && character[1] == QChar(0xFF9E) && f.voiced)
            return f.voiced;
        if (character.size() == 2 && character[1] == QChar(0xFF9F) && f.semiVoiced)
            return f.semiVoiced;
        return f.alone;
    }
    if (character.size() == 2 && QChar::isHighSurrogate(u) && character[1].isLowSurrogate())
        return QChar::toCaseFolded(QChar::surrogateToUcs4(character[0], character[1]));
    return u;   // a surrogate alone
}

int compareFoldedUtf8(std::string_view a, std::string_view b)
{
    // Character by character while neither text holds half-width katakana or a character outside
    // the BMP (whose folds may take two characters, or sort apart from their code points): no
    // text is made for them.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        if (x < 0x80 && y < 0x80) {
            const int fx = x >= 'A' && x <= 'Z' ? x + 0x20 : x;
            const int fy = y >= 'A' && y <= 'Z' ? y + 0x20 : y;
            if (fx != fy)
                return fx < fy ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        size_t ni = i, nj = j;
        const char32_t cx = next(a, ni), cy = next(b, nj);
        const auto plain = [](char32_t c) { return c < 0x10000 && !(c >= 0xFF61 && c <= 0xFF9F) && !(c >= 0xD800 && c <= 0xDFFF); };
        if (!plain(cx) || !plain(cy))
            break;
        const char16_t fx = foldUnit(char16_t(cx)), fy = foldUnit(char16_t(cy));
        if (fx != fy)
            return fx < fy ? -1 : 1;
        i = ni;
        j = nj;
    }
    if (i >= a.size() || j >= b.size())
        return i < a.size() ? 1 : j < b.size() ? -1 : 0;
    // The rest through the texts' folds (the parts before compared equal).
    const QString x = foldForComparison(QString::fromUtf8(a.data() + i, qsizetype(a.size() - i)));
    const QString y = foldForComparison(QString::fromUtf8(b.data() + j, qsizetype(b.size() - j)));
    const int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace casefold
