#pragma once
// Letter case as every text comparison of the system ignores it: the letters A-Z and their
// full-width forms Ａ-Ｚ fold to their small letters; every other character stands for itself
// (kana, kanji and half-width katakana have no case).
#include <QChar>
#include <QString>
#include <string_view>

namespace casefold {

constexpr char32_t fold(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= U'\uFF21' && c <= U'\uFF3A'))
        return c + 0x20;
    return c;
}

// A letter that has another case (a-z, A-Z and their full-width forms).
constexpr bool hasCase(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'\uFF21' && c <= u'\uFF3A')
        || (c >= u'\uFF41' && c <= u'\uFF5A');
}

// The same letter in the other case (c itself when it has none).
constexpr char16_t otherCase(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'\uFF41' && c <= u'\uFF5A'))
        return char16_t(c - 0x20);
    if ((c >= u'A' && c <= u'Z') || (c >= u'\uFF21' && c <= u'\uFF3A'))
        return char16_t(c + 0x20);
    return c;
}

// Compares two UTF-8 texts character by character after folding; negative, 0 or positive, in the
// order of the folded characters (which is also the byte order of the folded texts).
int compareUtf8(std::string_view a, std::string_view b);

// Text as the free condition of the delivery list compares it (the Japanese sort order of the
// database the condition language comes from): letter case in every script (Ａ, A and a; Α and α),
// width (letters, digits and signs fold to half-width, katakana to full-width, ｶﾞ to ガ) and kana
// type (hiragana fold to katakana) make no difference. Stored keys and indexes keep compareUtf8.
QString foldForComparison(QStringView text);
// The index just past the character that begins at i of text (i < text.size()), a character being
// what foldForComparison makes one: a half-width katakana with the voiced or semi-voiced mark it
// takes ("ｶﾞ" is ガ), a pair of surrogates, any other UTF-16 unit. Every count, cut and search of
// a text that compares as foldForComparison folds goes by these characters.
qsizetype characterEnd(QStringView text, qsizetype i);
// The fold of one character as foldForComparison folds it, one code point: character is a unit, a
// pair of surrogates, or a half-width katakana with the mark it takes (characterEnd's character).
char32_t foldCharacter(QStringView character);
// Two UTF-8 texts compared after foldForComparison, in the order of the folded UTF-16 units;
// negative, 0 or positive.
int compareFoldedUtf8(std::string_view a, std::string_view b);

}  // namespace casefold
