#pragma once
// Order of names as a Japanese desktop sorts them: letters without regard to case, kana before kanji,
// half-width and full-width kana together, kanji in dictionary order. Negative, 0 or positive.
#include <QString>

namespace textorder {

int compareJapanese(const QString &a, const QString &b);

}  // namespace textorder
