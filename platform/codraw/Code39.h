#pragma once
// Code 39 symbols: which characters a bar code may hold, and each character's nine elements
// (bar, space, bar, ... bar), narrow or wide. Only geometry; drawing is the caller's.
#include <QByteArray>
#include <QString>
#include <vector>

namespace codraw::code39 {

// The 43 data characters; '*' is start and stop only.
bool isDataChar(char c);
// The text upper-cased, or an empty array when a character is not a data character.
// ok tells an empty text (true) from a refused one (false).
QByteArray normalized(const QByteArray &text, bool *ok);
// The mod 43 check character of data (normalized).
char checkChar(const QByteArray &data);

// One bar code as element widths in narrow units or absolute widths: bars at even indexes,
// spaces at odd ones, the gap between characters included as a space.
struct Widths {
    double narrowBar, narrowSpace, wideBar, wideSpace, gap;
};
std::vector<double> elements(const QByteArray &symbols, const Widths &w);
// Ratio r wide to narrow, everything fitted to width: the element widths.
std::vector<double> fittedElements(const QByteArray &symbols, double ratio, double width);

}  // namespace codraw::code39
