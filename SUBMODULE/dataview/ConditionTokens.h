#pragma once
// The words, literals and signs a free condition is read into before it is translated (JetCondition.h).

#include <QString>
#include <vector>

namespace Jorv_DataView::condition {

enum class Tok { Space, Text, Date, Word, Bracket, Number, Op };

struct Token {
    Tok kind;
    QString text;   // as written (for Text: the value; for Date: the stored date text)
};

// The condition's text as tokens: blanks, text and date literals, words, [bracketed] names, numbers
// and signs. A character no condition uses, an unclosed literal or a date that is no date is refused;
// so is a text of more than maxWords tokens other than blanks (when maxWords >= 0), as soon as the
// reading passes that many.
std::vector<Token> tokenize(const QString &s, int maxWords = -1);

// Refuses the condition with ConditionErrorNumber and the description.
[[noreturn]] void refuse(const QString &description);

}  // namespace Jorv_DataView::condition
