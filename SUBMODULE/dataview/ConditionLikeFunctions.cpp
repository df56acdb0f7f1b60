// The free condition's searches in texts: Like, InStr, InStrRev and Replace over texts as they fold
// (a voiced letter alike in every width), or over their UTF-16 units as they are where the compare
// argument asks for a binary comparison; a pattern compiled once for all the rows of a statement.
#include "ConditionFunctionsInternal.h"
#include "DeliveryFilter.h"
#include "JetCondition.h"
#include "common/CaseFold.h"
#include "common/LikePattern.h"
#include <string>

namespace Jorv_DataView::conditionfunctions {

namespace {

// A text as Like, InStr, InStrRev and Replace look at it. Its characters are those Len counts, its
// UTF-16 units (a half-width voiced or semi-voiced mark one of its own, each surrogate of a
// character beyond the basic plane one: character k is unit k of the text), each with its fold alone
// (what "?", "#" and a list of Like test). Its folded units are a run of whole characters as it
// folds (casefold::foldForComparison), a voiced letter written as two units, the letter and a mark
// no character's fold is (ガ, が and ｶﾞ alike): a run that folds to the units of another text folds
// equal to it, wherever it begins and ends; one that begins at the half-width mark of a letter
// before it takes the mark as the mark alone folds ("ﾞ" is "゛").
class FoldedCharacters {
public:
    static constexpr char32_t VoicedMark = 0x110000, SemiVoicedMark = 0x110001;   // beyond every code point

    void read(QStringView s, StepCheck &check)
    {
        // The room of the text before is kept for the next one, unless it was long.
        if (m_fold.capacity() > 65536)
            *this = FoldedCharacters();
        m_units.clear();
        m_first.clear();
        m_fold.clear();
        m_character.clear();
        for (qsizetype i = 0; i < s.size();) {
            check.step();
            const char16_t u = s[i].unicode();
            if (u < 0x80) {
                const char32_t f = u >= u'A' && u <= u'Z' ? char32_t(u + 0x20) : char32_t(u);
                add(f, f);
                ++i;
                continue;
            }
            const qsizetype end = casefold::characterEnd(s, i);
            if (end == i + 2 && s[i].isHighSurrogate()) {
                // a character beyond the basic plane: its two surrogates, as folded, two characters
                const char32_t f = casefold::foldCharacter(s.mid(i, 2));
                add(QChar::highSurrogate(f), QChar::highSurrogate(f));
                add(QChar::lowSurrogate(f), QChar::lowSurrogate(f));
                i = end;
                continue;
            }
            if (end == i + 2) {
                // a half-width letter and its mark: two characters, the mark a unit of its own
                const char32_t letter = casefold::foldCharacter(s.mid(i, 1));
                add(letter, letter);
                const bool semi = s[i + 1].unicode() == 0xFF9F;
                add(tables().markFold[semi], semi ? SemiVoicedMark : VoicedMark);
                i = end;
                continue;
            }
            const char32_t f = casefold::foldCharacter(s.mid(i, end - i));
            const Tables &t = tables();
            if (f >= t.firstVoiced && f - t.firstVoiced < t.voiced.size() && t.voiced[f - t.firstVoiced].letter) {
                const VoicedParts &p = t.voiced[f - t.firstVoiced];
                add(f, p.letter, p.mark);
            } else {
                add(f, f);
            }
            i = end;
        }
        m_first.push_back(qint32(m_units.size()));
    }
    qsizetype size() const { return qsizetype(m_fold.size()); }
    // The fold of character k alone.
    char32_t fold(qsizetype k) const { return m_fold[size_t(k)]; }
    std::u32string_view units() const { return {m_units.data(), m_units.size()}; }

    // The character after a run of whole characters from character k that folds to the units
    // sought (a text's units()), or -1 where none does.
    qsizetype runFrom(qsizetype k, std::u32string_view sought, StepCheck &check) const
    {
        const size_t d = size_t(m_first[size_t(k)]);
        if (sought.empty())
            return k;
        if (sought.size() > m_units.size() - d || opening(m_units[d]) != sought[0])
            return -1;
        for (size_t j = 1; j < sought.size(); ++j) {
            check.step();
            if (m_units[d + j] != sought[j])
                return -1;
        }
        return after(d + sought.size());
    }

    // Each character from character `from` on where a run of whole characters that ends at
    // character `to` or before folds to the units sought (not empty), in order, in linear time;
    // found(character) answers whether to go on.
    template <typename Found>
    void findRuns(std::u32string_view sought, qsizetype from, qsizetype to, StepCheck &check, Found found) const
    {
        const std::u32string_view units = this->units().substr(0, size_t(m_first[size_t(to)]));
        if (sought.size() == 1) {
            for (qsizetype k = from; k < to; ++k) {
                check.step();
                const qsizetype end = runFrom(k, sought, check);
                if (end >= 0 && end <= to && !found(k))
                    return;
            }
            return;
        }
        // The units after the first sought as they are; the first where a run may begin, and the
        // end where it may end.
        const std::u32string_view rest = sought.substr(1);
        findAll(units, rest, qsizetype(m_first[size_t(from)]) + 1, check, [](char32_t x, char32_t y) { return x == y; },
                [&](qsizetype d) {
            const size_t begin = size_t(d - 1);
            const qsizetype k = m_character[begin];
            if (size_t(m_first[size_t(k)]) != begin || opening(m_units[begin]) != sought[0]
                || after(size_t(d) + rest.size()) < 0)
                return true;
            return found(k);
        }, true);
    }

private:
    struct VoicedParts {
        char32_t letter = 0, mark = 0;
    };
    // The voiced and semi-voiced letters the folding makes of a half-width letter and its mark, by
    // their fold, and the folds of the two marks alone.
    struct Tables {
        char32_t firstVoiced = 0;
        std::vector<VoicedParts> voiced;
        char32_t markFold[2] = {0, 0};
    };
    static const Tables &tables()
    {
        static const Tables t = [] {
            Tables made;
            std::vector<std::pair<char32_t, VoicedParts>> found;
            for (char16_t u = 0xFF61; u <= 0xFF9F; ++u)
                for (const char16_t mark : {char16_t(0xFF9E), char16_t(0xFF9F)}) {
                    const char16_t pair[2] = {u, mark};
                    const QStringView both(pair, 2);
                    if (casefold::characterEnd(both, 0) == 2)
                        found.push_back({casefold::foldCharacter(both),
                                         {casefold::foldCharacter(both.left(1)), mark == 0xFF9F ? SemiVoicedMark : VoicedMark}});
                }
            for (const int semi : {0, 1}) {
                const char16_t mark = semi ? 0xFF9F : 0xFF9E;
                made.markFold[semi] = casefold::foldCharacter(QStringView(&mark, 1));
            }
            if (found.empty())
                return made;
            const auto [low, high] = std::minmax_element(found.cbegin(), found.cend(),
                                                         [](const auto &x, const auto &y) { return x.first < y.first; });
            made.firstVoiced = low->first;
            made.voiced.resize(size_t(high->first - low->first + 1));
            for (const auto &[fold, parts] : found)
                made.voiced[fold - made.firstVoiced] = parts;
            return made;
        }();
        return t;
    }
    void add(char32_t fold, char32_t unit, char32_t second = 0)
    {
        const qint32 k = qint32(m_fold.size());
        m_fold.push_back(fold);
        m_first.push_back(qint32(m_units.size()));
        m_units.push_back(unit);
        m_character.push_back(k);
        if (second) {
            m_units.push_back(second);
            m_character.push_back(k);
        }
    }
    // A unit where a run begins: the mark of a letter before the run is the mark alone.
    static char32_t opening(char32_t unit)
    {
        return unit == VoicedMark ? tables().markFold[0] : unit == SemiVoicedMark ? tables().markFold[1] : unit;
    }
    // The character that begins at unit d (size() at the end), or -1 where d is inside one.
    qsizetype after(size_t d) const
    {
        if (d == m_units.size())
            return size();
        const qint32 k = m_character[d];
        return size_t(m_first[size_t(k)]) == d ? k : -1;
    }

    std::u32string m_units;
    std::vector<qint32> m_first;       // each character's first unit; the number of units last
    std::vector<char32_t> m_fold;      // each character's fold alone
    std::vector<qint32> m_character;   // each unit's character
};

// A Like pattern over the characters Len counts: "*" any run of them, "?" one, "#" one digit,
// "[a-c]" and "[!a-c]" one of a list or not of one (folded, a range over the folded characters),
// "[]" nothing; any other character stands for itself ("%" and "_" too, "[" without a "]"), a run
// of such matching a run of whole characters of the text that folds equal to it, as "=" compares
// texts ("ｶﾞｽ" Like "ガス"). Compiled once, matched against any number of texts.
class LikeMatcher {
public:
    LikeMatcher(const QString &p, StepCheck &check)
    {
        m_parts.emplace_back();
        QString run;
        const auto flush = [&] {
            if (run.isEmpty())
                return;
            FoldedCharacters folded;
            folded.read(run, check);
            Item item;
            item.kind = Item::Run;
            item.run = std::u32string(folded.units());
            Part &part = m_parts.back();
            part.most += qsizetype(item.run.size());
            // a voiced letter's mark is a character of its own in ｶﾞ, none in ガ
            part.least += qsizetype(std::count_if(item.run.cbegin(), item.run.cend(), [](char32_t u) {
                return u != FoldedCharacters::VoicedMark && u != FoldedCharacters::SemiVoicedMark;
            }));
            part.items.push_back(std::move(item));
            run.clear();
        };
        const auto one = [&](Item item) {
            flush();
            Part &part = m_parts.back();
            ++part.least;
            ++part.most;
            part.items.push_back(std::move(item));
        };
        bool afterStar = false;
        for (const LikePiece &piece : likePieces(p)) {
            check.step();
            switch (piece.kind) {
            case LikePiece::Star:
                flush();
                if (!afterStar)   // "**" is "*"
                    m_parts.emplace_back();
                break;
            case LikePiece::One:
                one({Item::Any, {}, {}, false});
                break;
            case LikePiece::Digit:
                one({Item::List, {}, {{U'0', U'9'}}, false});
                break;
            case LikePiece::Literal:
                run += piece.text;
                break;
            case LikePiece::List: {
                flush();
                if (piece.text.isEmpty())   // "[]" matches the empty text
                    break;
                Item item{Item::List, {}, {}, piece.negated};
                // The folded members, "a-c" a range between two of them ("-" first or last a
                // member).
                const QString folded = casefold::foldForComparison(piece.text);
                std::vector<char32_t> members;
                for (const QChar c : folded)   // each unit a member, as Len counts characters
                    members.push_back(char32_t(c.unicode()));
                char32_t prior = 0;
                for (size_t k = 0; k < members.size(); ++k) {
                    if (members[k] == U'-' && prior && k + 1 < members.size()) {
                        item.list.push_back({prior, members[++k]});
                        prior = 0;
                    } else {
                        item.list.push_back({members[k], members[k]});
                        prior = members[k];
                    }
                }
                one(std::move(item));
                break;
            }
            }
            afterStar = piece.kind == LikePiece::Star;
        }
        flush();
    }

    bool matches(const FoldedCharacters &t, StepCheck &check) const
    {
        const qsizetype n = t.size();
        if (m_parts.size() == 1)
            return matchPart(m_parts.front(), 0, t, check) == n;
        // Each part after a "*" where it ends first: the rest has the most room.
        qsizetype at = matchPart(m_parts.front(), 0, t, check);
        for (size_t i = 1; at >= 0 && i + 1 < m_parts.size(); ++i) {
            const Part &part = m_parts[i];
            qsizetype best = -1;
            for (qsizetype s = at; s + part.least <= n && (best < 0 || s < best); ++s) {
                check.step();
                const qsizetype end = matchPart(part, s, t, check);
                if (end >= 0 && (best < 0 || end < best)) {
                    best = end;
                    if (part.least == part.most)   // a part of one length ends first where it begins first
                        break;
                }
            }
            at = best;
        }
        if (at < 0)
            return false;
        // The last part ends where the text does.
        const Part &last = m_parts.back();
        for (qsizetype s = std::max(at, n - last.most); s <= n - last.least; ++s) {
            check.step();
            if (matchPart(last, s, t, check) == n)
                return true;
        }
        return false;
    }

private:
    struct Item {
        enum Kind { Run, Any, List } kind = Any;
        std::u32string run;                                 // Run: the folded units
        std::vector<std::pair<char32_t, char32_t>> list;    // List: its members and ranges
        bool negated = false;                               // List: "[!...]"
    };
    // What stands between two "*": its items, and the least and most characters it takes.
    struct Part {
        std::vector<Item> items;
        qsizetype least = 0, most = 0;
    };

    // The character after the part where it matches from character k, or -1.
    static qsizetype matchPart(const Part &part, qsizetype k, const FoldedCharacters &t, StepCheck &check)
    {
        for (const Item &item : part.items) {
            if (item.kind == Item::Run) {
                k = t.runFrom(k, item.run, check);
                if (k < 0)
                    return -1;
                continue;
            }
            if (k >= t.size())
                return -1;
            if (item.kind == Item::List) {
                const char32_t c = t.fold(k);
                const bool member = std::any_of(item.list.cbegin(), item.list.cend(),
                                                [c](const auto &r) { return c >= r.first && c <= r.second; });
                if (member == item.negated)
                    return -1;
            }
            ++k;
        }
        return k;
    }

    std::vector<Part> m_parts;   // the first at the text's start, the last at its end
};

}  // namespace

// What Like, InStr, InStrRev and Replace keep between calls on one connection: the texts read (their room
// kept) and the patterns last compiled, so that a pattern the condition holds is compiled once
// for all the rows of a statement.
class TextSearch {
public:
    FoldedCharacters text, sought;

    // The pattern compiled. One longer than the database takes (likePatternTooLong) is refused,
    // told by its words (freeConditionError gives it its number): the database keeps a function's
    // words, not its number.
    const LikeMatcher &matcher(const QString &pattern, StepCheck &check)
    {
        for (const auto &[p, m] : m_patterns)
            if (p == pattern)
                return m;
        if (likePatternTooLong(likePatternToFoldedGlob(pattern)))
            throw NlError(dao::err::Syntax, kSource, freeConditionMessage(ConditionFault::PatternTooLong));
        if (m_patterns.size() >= 4)
            m_patterns.erase(m_patterns.begin());
        m_patterns.emplace_back(pattern, LikeMatcher(pattern, check));
        return m_patterns.back().second;
    }

private:
    std::vector<std::pair<QString, LikeMatcher>> m_patterns;
};

std::shared_ptr<TextSearch> makeTextSearch()
{
    return std::make_shared<TextSearch>();
}

// Like (see LikeMatcher): 1 where the text matches the pattern, 0 where not, Null where either is
// Null; a third argument 1 asks for Not Like. Both come as texts (a value of another kind converted
// where the condition wants a text).
QVariant jetLike(dao::Database &db, TextSearch &search, const QVariantList &a)
{
    expectArguments(a, 2, 3, "JetLike");
    if (a[0].isNull() || a[1].isNull())
        return {};
    StepCheck check(db);
    const LikeMatcher &matcher = search.matcher(textOf(a[1]), check);
    search.text.read(textOf(a[0]), check);
    const bool negated = a.size() > 2 && a[2].toLongLong() == 1;
    return qint64(matcher.matches(search.text, check) != negated ? 1 : 0);
}

namespace {

// Each place where sought (not empty) stands in text from character from on and ends at character
// to or before, in order, overlapping ones too: with binary, a run of the same UTF-16 units; else
// a run of whole characters that folds equal to it (search.text and search.sought read). Characters
// are units (FoldedCharacters), so a place is the same index in the text either way.
// found(begin, end) answers whether to go on.
template <typename Found>
void eachPlace(TextSearch &search, QStringView text, QStringView sought, bool binary, qsizetype from, qsizetype to,
               StepCheck &check, Found found)
{
    // Texts of ASCII alone fold letter by letter: searched as they are, without the room of a
    // folded text (Replace over megabytes).
    const auto ascii = [](QStringView t) { return std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x80; }); };
    if (binary || (ascii(sought) && ascii(text))) {
        const auto fold = [](QChar c) { return c >= u'A' && c <= u'Z' ? char16_t(c.unicode() + 0x20) : c.unicode(); };
        findAll(text.left(to), sought, from, check, [&](QChar x, QChar y) { return binary ? x == y : fold(x) == fold(y); },
                [&](qsizetype i) { return found(i, i + sought.size()); }, true);
        return;
    }
    search.text.read(text, check);
    search.sought.read(sought, check);
    const std::u32string_view units = search.sought.units();
    search.text.findRuns(units, from, to, check, [&](qsizetype k) { return found(k, search.text.runFrom(k, units, check)); });
}

// The place of sought in text (1 for the first character) that eachPlace finds first between from and
// to, or the last one it finds (last); 0 when there is none.
qint64 placeOf(dao::Database &db, TextSearch &search, const QString &text, const QString &sought, bool binary,
               qsizetype from, qsizetype to, bool last)
{
    StepCheck check(db);
    qsizetype at = -1;
    eachPlace(search, text, sought, binary, from, to, check, [&](qsizetype k, qsizetype) {
        at = k;
        return last;
    });
    return qint64(at + 1);
}

}  // namespace

// InStr([start,] text, sought[, compare]): the place of sought in text from character start on, 1
// for the first character, counted as Len counts; 0 when it is not there. Compared as the
// condition compares texts (a run of whole characters that folds equal to it), or by the texts'
// units where compare is 0 (binaryCompare). A start before the first character is an invalid call
// (5).
QVariant jetInStr(dao::Database &db, TextSearch &search, const QVariantList &a)
{
    expectArguments(a, 2, 4, "JetInStr");
    const bool binary = binaryCompare(a, 3);
    if (anyNull(a))
        return {};
    const bool withStart = a.size() >= 3;
    const QString hay = textOf(a[withStart ? 1 : 0]);
    const QString needle = textOf(a[withStart ? 2 : 1]);
    const qint64 start = withStart ? vb::CLng(a[0]) : 1;
    if (start < 1)
        NlError::raiseRunTime(5, kSource);
    if (needle.isEmpty())
        return start;
    if (start > hay.size())
        return qint64(0);
    return placeOf(db, search, hay, needle, binary, qsizetype(start - 1), hay.size(), false);
}

// InStrRev(text, sought[, start[, compare]]): the last place of sought in text that ends at
// character start or before (-1, the default, the end), compared and counted as InStr compares and
// counts; 0 when it is not there. A start of 0 or below -1 is an invalid call (5).
QVariant jetInStrRev(dao::Database &db, TextSearch &search, const QVariantList &a)
{
    expectArguments(a, 2, 4, "JetInStrRev");
    const bool binary = binaryCompare(a, 3);
    if (a[0].isNull() || a[1].isNull() || (a.size() > 2 && a[2].isNull()))
        return {};
    const QString hay = textOf(a[0]);
    const QString needle = textOf(a[1]);
    const qint64 start = a.size() > 2 ? vb::CLng(a[2]) : -1;
    if (start == 0 || start < -1)
        NlError::raiseRunTime(5, kSource);
    const qint64 characters = hay.size();
    const qint64 end = start == -1 ? characters : start;   // the last character the found text may reach
    if (needle.isEmpty())
        return end > characters ? qint64(0) : end;
    if (end > characters)
        return qint64(0);
    return placeOf(db, search, hay, needle, binary, 0, qsizetype(end), true);
}

// Replace(text, sought, by[, start[, count[, compare]]]): the text from character start on (1, the
// default, the whole text; past its end the empty text), each place of sought in it, left to right
// and none inside another, replaced by by, at most count of them (-1, the default, every one);
// sought found as InStr finds it, compared as the condition compares texts or, where compare is 0,
// by the texts' units. A start below 1 or a count below -1 is an invalid call (5); a result larger
// than a value of the condition may hold, too big.
QVariant jetReplace(dao::Database &db, TextSearch &search, const QVariantList &a)
{
    expectArguments(a, 3, 6, "JetReplace");
    const bool binary = binaryCompare(a, 5);
    if (anyNull(a))
        return {};
    const QString text = textOf(a[0]);
    const QString sought = textOf(a[1]);
    const QString by = textOf(a[2]);
    const qint64 start = a.size() > 3 ? vb::CLng(a[3]) : 1;
    const qint64 count = a.size() > 4 ? vb::CLng(a[4]) : -1;
    if (start < 1 || count < -1)
        NlError::raiseRunTime(InvalidCallNumber, kSource);
    if (start > text.size())
        return QString();
    const qsizetype from = qsizetype(start - 1);
    if (sought.isEmpty() || count == 0)
        return text.mid(from);
    StepCheck check(db);
    QString out;
    qsizetype done = from;
    qint64 replaced = 0;
    const auto grow = [&](QStringView piece) {
        if (out.size() + piece.size() > kMostResultChars)
            throw NlError(dao::err::ResourceExceeded, kSource, QStringLiteral("string or blob too big"));
        out += piece;
    };
    eachPlace(search, text, sought, binary, from, text.size(), check, [&](qsizetype k, qsizetype end) {
        if (k < done)   // inside the place replaced before
            return true;
        grow(QStringView(text).mid(done, k - done));
        grow(by);
        done = end;
        return ++replaced != count;
    });
    grow(QStringView(text).mid(done));
    return out;
}

}  // namespace Jorv_DataView::conditionfunctions
