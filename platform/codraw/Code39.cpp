/*
 * Turns text into the bar and space widths of Code 39. One table serves both ends: a character's
 * index is its check value, its pattern gives the widths. Text goes through normalized first,
 * because checkChar relies on its result; elements then lays out the symbols, and fittedElements
 * scales that layout. No '*' is added here, so symbols must already hold the start and stop.
 */
#include "Code39.h"

#include <cstring>

namespace codraw::code39 {

namespace {

// Characters in check-value order, with their element patterns (bar first; w wide, n narrow).
struct Symbol { char c; const char *pattern; };
constexpr Symbol Symbols[] = {
    {'0', "nnnwwnwnn"}, {'1', "wnnwnnnnw"}, {'2', "nnwwnnnnw"}, {'3', "wnwwnnnnn"}, {'4', "nnnwwnnnw"},
    {'5', "wnnwwnnnn"}, {'6', "nnwwwnnnn"}, {'7', "nnnwnnwnw"}, {'8', "wnnwnnwnn"}, {'9', "nnwwnnwnn"},
    {'A', "wnnnnwnnw"}, {'B', "nnwnnwnnw"}, {'C', "wnwnnwnnn"}, {'D', "nnnnwwnnw"}, {'E', "wnnnwwnnn"},
    {'F', "nnwnwwnnn"}, {'G', "nnnnnwwnw"}, {'H', "wnnnnwwnn"}, {'I', "nnwnnwwnn"}, {'J', "nnnnwwwnn"},
    {'K', "wnnnnnnww"}, {'L', "nnwnnnnww"}, {'M', "wnwnnnnwn"}, {'N', "nnnnwnnww"}, {'O', "wnnnwnnwn"},
    {'P', "nnwnwnnwn"}, {'Q', "nnnnnnwww"}, {'R', "wnnnnnwwn"}, {'S', "nnwnnnwwn"}, {'T', "nnnnwnwwn"},
    {'U', "wwnnnnnnw"}, {'V', "nwwnnnnnw"}, {'W', "wwwnnnnnn"}, {'X', "nwnnwnnnw"}, {'Y', "wwnnwnnnn"},
    {'Z', "nwwnwnnnn"}, {'-', "nwnnnnwnw"}, {'.', "wwnnnnwnn"}, {' ', "nwwnnnwnn"}, {'$', "nwnwnwnnn"},
    {'/', "nwnwnnnwn"}, {'+', "nwnnnwnwn"}, {'%', "nnnwnwnwn"}, {'*', "nwnnwnwnn"},
};
// '*' sits at index 43, past the remainders 0 to 42, so it can't come out as a check character.
constexpr int DataCount = 43;

const Symbol *find(char c)
{
    for (const Symbol &s : Symbols)
        if (s.c == c)
            return &s;
    return nullptr;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

bool isDataChar(char c)
{
    const Symbol *s = find(c);
    return s && s->c != '*';
}

QByteArray normalized(const QByteArray &text, bool *ok)
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        const char u = upper(c);
        if (!isDataChar(u)) {
            if (ok)
                *ok = false;
            return {};
        }
        out.append(u);
    }
    if (ok)
        *ok = true;
    return out;
}

// Data must hold table characters only, as find's result is used unchecked. "Z9" gives 35 + 9 =
// 44, and 44 % 43 = 1, so '1'.
char checkChar(const QByteArray &data)
{
    int sum = 0;
    for (char c : data)
        sum += int(find(c) - Symbols);
    return Symbols[sum % DataCount].c;
}

std::vector<double> elements(const QByteArray &symbols, const Widths &w)
{
    std::vector<double> out;
    for (int i = 0; i < symbols.size(); ++i) {
        const Symbol *s = find(symbols[i]);
        if (!s)
            continue;
        // Nine elements and a gap make ten, so each following character starts with a bar at an
        // even index again.
        if (i > 0)
            out.push_back(w.gap);
        for (int e = 0; e < 9; ++e) {
            const bool bar = e % 2 == 0;
            const bool wide = s->pattern[e] == 'w';
            out.push_back(bar ? (wide ? w.wideBar : w.narrowBar) : (wide ? w.wideSpace : w.narrowSpace));
        }
    }
    return out;
}

std::vector<double> fittedElements(const QByteArray &symbols, double ratio, double width)
{
    // With ratio 2, "*A*" takes 3 * 12 + 2 gaps = 38 units; fitted to width 76, a narrow element
    // becomes 2.
    std::vector<double> units = elements(symbols, Widths{1, 1, ratio, ratio, 1});
    double total = 0;
    for (double u : units)
        total += u;
    // Empty symbols give a total of 0, which must not be divided by.
    if (total > 0)
        for (double &u : units)
            u *= width / total;
    return units;
}

}  // namespace codraw::code39
