#include "CaseFold.h"
#include "SjisText.h"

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

bool isAscii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace

QString foldForComparison(QStringView text)
{
    QString out = sjis::toComparisonWidth(text);
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x3041 && u <= 0x3096)          // hiragana ぁ..ゖ to katakana ァ..ヶ
            c = QChar(char16_t(u + 0x60));
        else if (u == 0x309D || u == 0x309E)     // ゝ ゞ to ヽ ヾ
            c = QChar(char16_t(u + 0x60));
    }
    // Simple case folding of every script; a pair of surrogates is folded as one character.
    return out.toCaseFolded();
}

int compareFoldedUtf8(std::string_view a, std::string_view b)
{
    // Texts of ASCII alone fold by their letters' case only: no text is made for them.
    if (isAscii(a) && isAscii(b))
        return compareUtf8(a, b);
    const QString x = foldForComparison(QString::fromUtf8(a.data(), qsizetype(a.size())));
    const QString y = foldForComparison(QString::fromUtf8(b.data(), qsizetype(b.size())));
    const int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace casefold
