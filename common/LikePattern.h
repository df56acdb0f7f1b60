#pragma once
// The database engine's Like patterns as SQLite GLOB patterns, for every search that lets the user
// type wildcards (the delivery list's filter, the entry window's order-number search).
#include <QString>

// A Like pattern ("*" any run, "?" one character, "#" one digit, "[a-c]" and "[!a-c]" character
// lists, "[*]" a literal "*") as a GLOB pattern that matches the same texts. Letters match either
// case (A-Z and their full-width forms, see CaseFold.h), as every text comparison of the system does.
QString likePatternToGlob(const QString &likePattern);

// The same pattern for a text folded by casefold::foldForComparison (the free condition's Like):
// its literals and lists are folded the same way, so case, width and kana type make no difference.
QString likePatternToFoldedGlob(const QString &likePattern);
