#pragma once
// The database engine's Like patterns as SQLite GLOB patterns, for every search that lets the user
// type wildcards (the delivery list's filter, the entry window's order-number search).
#include <QString>
#include <vector>

// One piece of a Like pattern as the database engine reads it: "*" (Star), "?" (One), "#"
// (Digit), a list "[a-c]" or "[!a-c]" (List: its members as written, without the "!" of a
// negated one; "[]" an empty list, which matches the empty text), or a character that stands for
// itself (Literal, one UTF-16 unit; "[" without a "]" after it too).
struct LikePiece {
    enum Kind { Star, One, Digit, List, Literal } kind;
    QString text;           // List: the members; Literal: the character
    bool negated = false;   // List: "[!...]"
};
// The pieces of a Like pattern, in order.
std::vector<LikePiece> likePieces(const QString &likePattern);

// A Like pattern ("*" any run, "?" one character, "#" one digit, "[a-c]" and "[!a-c]" character
// lists, "[*]" a literal "*") as a GLOB pattern that matches the same texts. Letters match either
// case (A-Z and their full-width forms, see CaseFold.h), as every text comparison of the system does.
QString likePatternToGlob(const QString &likePattern);

// The same pattern for a text folded by casefold::foldForComparison (the free condition's Like):
// its literals and lists are folded the same way, so case, width and kana type make no difference.
QString likePatternToFoldedGlob(const QString &likePattern);
