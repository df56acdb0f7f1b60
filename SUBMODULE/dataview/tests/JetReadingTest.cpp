// The free condition read as Jet reads it, checked against a small reading of Jet's own: random
// conditions over a handful of rows must list exactly the rows Jet's rules list.
#include "SUBMODULE/dataview/ConditionFunctions.h"
#include "SUBMODULE/dataview/JetCondition.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <set>

using namespace Jorv_DataView;

namespace {

// A value as Jet holds it in a condition: Null, a number or a text.
struct Value {
    // kind tells which of the other two members counts. The makers below leave the unused one at 0
    // or empty, so code must ask kind first: the number of a Null is 0 and would otherwise read as
    // False.
    enum Kind { Null, Number, Text } kind = Null;
    double number = 0;
    QString text;

    static Value of(double d) { return {Number, d, QString()}; }
    static Value of(const QString &s) { return {Text, 0, s}; }
    static Value null() { return {Null, 0, QString()}; }
    // True is -1, so a comparison can go straight into arithmetic: (F00015 = 2) + 1 is 0 on a row
    // where F00015 is 2, and 1 on a row where it is another number.
    static Value truth(bool b) { return of(b ? -1.0 : 0.0); }
    bool isNull() const { return kind == Null; }
};

// One table row as the expected side of the test sees it. The test fills it in the same loop that
// inserts the stored row, and the two must agree in id and in values, or a difference would be
// blamed on the translation.
struct Row {
    qint32 id;
    Value f00007, f00022, f00015, f00038;
    Value f00031;   // a date, as its serial number
};

// Jet's Japanese sort order over the texts these conditions use, read another way than the
// system reads it: compatibility forms made plain (full-width letters and digits half-width,
// half-width katakana full-width with their voiced marks), hiragana as katakana, case folded.
QString folded(const QString &s)
{
    // Composition joins a kana with its voiced mark: ｶﾞｽ, three characters, becomes ガス, two. Text
    // that is to be counted or cut must therefore be measured before it is folded.
    QString out = s.normalized(QString::NormalizationForm_KC);
    // Runs after the normalization. The katakana block lies 0x60 above the hiragana one: こ is
    // 0x3053 and becomes コ, 0x30B3.
    for (QChar &c : out)
        if (c.unicode() >= 0x3041 && c.unicode() <= 0x3096)
            c = QChar(char16_t(c.unicode() + 0x60));
    return out.toCaseFolded();
}

// The first n characters of a text as VBA counts them: each unit one (a half-width voiced mark is
// a character of its own), a pair of surrogates one.
QString leftCharacters(const QString &s, int n)
{
    // Code points are cut, not UTF-16 units, so a surrogate pair is never split. A text shorter
    // than n comes back whole, because the count is held to its size.
    const QList<uint> points = s.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), std::min<qsizetype>(n, points.size()));
}

// The number of characters of a text as VBA counts them.
double characterCount(const QString &s)
{
    return double(s.toUcs4().size());
}

// Jet's text of a number: whole numbers without a point, others with 15 significant digits.
QString numberText(double d)
{
    // Negative zero takes this way too and prints as "0". It does arise, as when a minus sign is
    // applied to 0, and the format below would write it "-0".
    if (d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    char buf[64];
    // %G drops trailing zeros, so 2.5 gives "2.5", and it turns to an exponent from 1E+15 on,
    // which is where the whole-number branch above stops.
    std::snprintf(buf, sizeof buf, "%.15G", d);
    return QString::fromLatin1(buf);
}

// Jet's Like over folded texts: "*" any run, "?" one character, "#" one digit, "[a-c]" and "[!a-c]"
// lists; every other character, "%" and "_" among them, stands for itself.
bool likeMatches(const QString &text, const QString &pattern, int t = 0, int p = 0)
{
    // t and p are the next positions in text and pattern. Characters are compared by their code
    // units, so the caller must hand over both sides already folded.
    while (p < pattern.size()) {
        const QChar c = pattern[p];
        if (c == u'*') {
            // The star tries each possible tail of the text, the empty one included, so that a
            // star at the end of a pattern matches. The recursive call judges the rest of the
            // pattern, hence the plain false once no tail fits. With "*a" over "connector a" it is
            // the tail from position 10 that fits.
            for (int k = t; k <= text.size(); ++k)
                if (likeMatches(text, pattern, k, p + 1))
                    return true;
            return false;
        }
        // From here on each pattern element needs one character of text. The star is handled
        // before this check, so "ord*" still matches "ord".
        if (t >= text.size())
            return false;
        const QChar x = text[t];
        if (c == u'?') {
        } else if (c == u'#') {
            if (x < u'0' || x > u'9')
                return false;
        } else if (c == u'[' && pattern.indexOf(u']', p + 1) > p + 1) {
            // A "[" with no "]" after it, or with "]" directly after it, does not get here and is
            // compared as an ordinary character.
            const int close = int(pattern.indexOf(u']', p + 1));
            QString list = pattern.mid(p + 1, close - p - 1);
            // The "!" negates only if something follows it; "[!]" is a list holding just "!".
            const bool negate = list.size() > 1 && list.startsWith(u'!');
            if (negate)
                list.remove(0, 1);
            bool in = false;
            for (int i = 0; i < list.size(); ++i) {
                // A hyphen makes a range only between two characters; first or last in the list it
                // stands for itself. For "a-c" the step of 2, with the loop's own, moves past the
                // whole range.
                if (i + 2 < list.size() && list[i + 1] == u'-') {
                    in = in || (x >= list[i] && x <= list[i + 2]);
                    i += 2;
                } else {
                    in = in || x == list[i];
                }
            }
            // Equal flags mean refusal: found in a negated list, or missing from a plain one.
            if (in == negate)
                return false;
            // Leaves p on the closing bracket, and the common step below moves past it.
            p = close;
        } else if (c != x) {
            return false;
        }
        ++t;
        ++p;
    }
    // Text left over when the pattern ends is no match: "50%" does not match "50%x".
    return t == text.size();
}

// Half to the even whole number, as Jet rounds the sides of "\" and Mod.
double wholeNumber(double d)
{
    // nearbyint follows the rounding mode in force, which by default takes a half to the even
    // side: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2. std::round would give 3 for the last.
    return std::nearbyint(d);
}

// A condition as text with the function that computes its value on a row.
struct Node {
    // The two members are built side by side from the same parts and must keep the same meaning,
    // since the text goes to the translation and eval gives the expected answer. The closures hold
    // copies of their child nodes, so a node stays valid after the function that made it returns.
    QString text;
    std::function<Value(const Row &)> eval;
};

// text, number and boolean build nodes from one another, and each way round back to the same
// function lowers the depth, so the recursion ends. A text node yields a text or Null, a number or
// boolean node a number or Null. The evaluation relies on this and converts nothing except in "&".
class Generator {
public:
    explicit Generator(unsigned seed) : m_random(seed) {}

    Node condition() { return boolean(3); }

private:
    // Gives 0 to n - 1, each equally likely. Used as a condition, pick(8) is therefore true seven
    // times in eight.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    template <typename T, size_t N>
    const T &pickOf(const T (&items)[N]) { return items[size_t(pick(int(N)))]; }

    static QString quoted(const QString &s)
    {
        // A quote inside the text is doubled, so a"b is written "a""b". The copy is there because
        // replace changes the string it is called on.
        return u'"' + QString(s).replace(u'"', QStringLiteral("\"\"")) + u'"';
    }

    Node textLiteral()
    {
        // The empty text is a value and not Null: "" Is Null is False. "7" and "2.5" are quoted
        // like the others and stay texts here.
        static const char *const texts[] = {"", "ord-0001", "ORD-0002", "connector a", "CONNECTOR A", "ａｂｃ部品",
                                            "50%", "A_B", "x#1", "7", "2.5", "Z", "ＯＲＤ-０００１", "コネクタ",
                                            "ｺﾈｸﾀ", "こねくた", "ガス", "ｶﾞｽ", "Α", "ω"};
        const QString t = QString::fromUtf8(pickOf(texts));
        return {quoted(t), [t](const Row &) { return Value::of(t); }};
    }

    Node text(int depth)
    {
        // Cases 0 to 2 need no child node, so they are the ones open at depth 0. The same split
        // between leaves and the rest is used in number and boolean.
        switch (depth > 0 ? pick(7) : pick(3)) {
        case 0:
            return {QStringLiteral("F00007"), [](const Row &r) { return r.f00007; }};
        case 1:
            return {QStringLiteral("F00022"), [](const Row &r) { return r.f00022; }};
        case 2:
            return pick(8) ? textLiteral() : Node{QStringLiteral("Null"), [](const Row &) { return Value::null(); }};
        case 3:
        case 4: {
            const Node a = text(depth - 1), b = text(depth - 1);
            // The parentheses keep the written text grouped as the tree is. Without them an
            // operator placed around this node could bind to one part of it, and eval would
            // compute another condition.
            return {u'(' + a.text + QStringLiteral(" & ") + b.text + u')', [a, b](const Row &r) { return joined(a.eval(r), b.eval(r)); }};
        }
        case 5: {
            // A number beside a text: joined writes it with numberText, so 2.5 & "Z" is "2.5Z".
            const Node a = number(depth - 1), b = text(depth - 1);
            return {u'(' + a.text + QStringLiteral(" & ") + b.text + u')', [a, b](const Row &r) { return joined(a.eval(r), b.eval(r)); }};
        }
        default: {
            const Node a = text(depth - 1);
            return {QStringLiteral("Left(") + a.text + QStringLiteral(", 3)"), [a](const Row &r) {
                        // The raw text is cut, not the folded one. The first three characters of
                        // ｶﾞｽ are the whole word, since its mark counts; folded first, the cut
                        // could take in one character too many.
                        const Value v = a.eval(r);
                        return v.isNull() ? v : Value::of(leftCharacters(v.text, 3));
                    }};
        }
        }
    }

    static Value joined(const Value &a, const Value &b)
    {
        // Null comes out only when both sides are Null. A single Null counts as an empty text, so
        // Null & "7" is "7".
        if (a.isNull() && b.isNull())
            return Value::null();
        const auto textOf = [](const Value &v) {
            return v.kind == Value::Null ? QString() : v.kind == Value::Number ? numberText(v.number) : v.text;
        };
        return Value::of(textOf(a) + textOf(b));
    }

    Node number(int depth)
    {
        static const std::pair<const char *, double> literals[] = {
            {"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"9", 9}, {".5", 0.5}, {"5.", 5}, {"2.5", 2.5}, {"1.5", 1.5}, {"10", 10}};
        // Cases 5 and 6 both fall to the default, so arithmetic comes up twice as often as each
        // other form.
        switch (depth > 0 ? pick(8) : pick(3)) {
        case 0:
            return {QStringLiteral("F00015"), [](const Row &r) { return r.f00015; }};
        case 1:
            return {QStringLiteral("F00038"), [](const Row &r) { return r.f00038; }};
        case 2: {
            const auto &[t, d] = pickOf(literals);
            // A plain copy for the closure to hold, as lambdas cannot capture a structured binding
            // before C++20.
            const double v = d;
            return {QString::fromLatin1(t), [v](const Row &) { return Value::of(v); }};
        }
        case 3: {
            // Signs written side by side, as many as the clerk likes.
            static const std::pair<const char *, double> signs[] = {{"-", -1}, {"--", 1}, {"+-", -1}, {"-+-", 1}, {"+", 1}};
            const auto &[s, factor] = pickOf(signs);
            // The factor is the product of the signs: "-+-" is -1 times 1 times -1, so 1. The
            // operand is written in parentheses so that the signs apply to the whole of it.
            const double f = factor;
            const Node a = number(depth - 1);
            return {QString::fromLatin1(s) + u'(' + a.text + u')', [a, f](const Row &r) {
                        const Value v = a.eval(r);
                        return v.isNull() ? v : Value::of(f * v.number);
                    }};
        }
        case 7: {
            // A truth as a number: True is -1.
            const Node b = boolean(depth - 1);
            // The boolean's own function serves unchanged, as its result is already -1, 0 or Null.
            return {u'(' + b.text + u')', b.eval};
        }
        case 4: {
            const Node a = text(depth - 1);
            return {QStringLiteral("Len(") + a.text + u')', [a](const Row &r) {
                        // Counted before folding, so ｶﾞｽ has length 3 although it equals ガス, whose
                        // length is 2.
                        const Value v = a.eval(r);
                        return v.isNull() ? v : Value::of(characterCount(v.text));
                    }};
        }
        default: {
            static const char *const ops[] = {"+", "-", "*", "\\", "Mod"};
            const QString op = QString::fromLatin1(pickOf(ops));
            const Node a = number(depth - 1);
            // "\" and Mod by zero stop the condition (as "/" does): their right side here is never
            // zero once rounded, and still a half at times (Abs(.5) + 1 is 1.5, rounded to 2).
            const Node right = number(depth - 1);
            const bool whole = op == u'\\' || op == QStringLiteral("Mod");
            const Node b = !whole ? right : Node{QStringLiteral("(Abs(") + right.text + QStringLiteral(") + 1)"), [right](const Row &r) {
                const Value v = right.eval(r);
                return v.isNull() ? v : Value::of(std::fabs(v.number) + 1);
            }};
            return {u'(' + a.text + u' ' + op + u' ' + b.text + u')', [a, b, op](const Row &r) {
                        const Value x = a.eval(r), y = b.eval(r);
                        // One Null side makes the result Null for each of these operators, unlike
                        // "&".
                        if (x.isNull() || y.isNull())
                            return Value::null();
                        if (op == u'+')
                            return Value::of(x.number + y.number);
                        if (op == u'-')
                            return Value::of(x.number - y.number);
                        if (op == u'*')
                            return Value::of(x.number * y.number);
                        const qint64 n = qint64(wholeNumber(x.number)), d = qint64(wholeNumber(y.number));
                        return Value::of(double(op == u'\\' ? n / d : n % d));
                    }};
        }
        }
    }

    // A Like pattern: a literal, or one joined with a text as the statement runs.
    Node pattern(int depth)
    {
        static const char *const patterns[] = {"ORD*", "ord-000#", "*%", "50%", "a_b", "*[a-c]*", "[!0-9]*", "????",
                                               "*部品", "ＡＢＣ*", "*A", "x#?", "#*", "*", "", "[A-C]*", "*-*",
                                               "ｺﾈ*", "こね*", "*ｸﾀ", "ｶﾞ?", "ＯＲＤ*", "[ア-オ]*", "α*"};
        const QString p = QString::fromUtf8(pickOf(patterns));
        const Node literal{quoted(p), [p](const Row &) { return Value::of(p); }};
        if (depth == 0 || pick(2))
            return literal;
        const Node t = text(depth - 1);
        // Written without parentheses on purpose of meaning: "&" must bind more tightly than Like,
        // because the closure joins the two parts first and matches against the result. The other
        // order, below, has the parentheses.
        if (pick(2))
            return {literal.text + QStringLiteral(" & ") + t.text, [literal, t](const Row &r) { return joined(literal.eval(r), t.eval(r)); }};
        return {u'(' + t.text + QStringLiteral(" & ") + literal.text + u')', [literal, t](const Row &r) { return joined(t.eval(r), literal.eval(r)); }};
    }

    static Value compared(const Value &a, const Value &b, const QString &op)
    {
        if (a.isNull() || b.isNull())
            return Value::null();
        // Only the kind of a is looked at, so both sides must be of one kind; the callers pair
        // text with text and number with number. Folded texts are ordered by code unit, which puts
        // "7" before "z", "z" before "α" and "α" before "コ".
        int c = 0;
        if (a.kind == Value::Number)
            c = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
        else
            c = folded(a.text).compare(folded(b.text)) < 0 ? -1 : folded(a.text) == folded(b.text) ? 0 : 1;
        if (op == u'=')
            return Value::truth(c == 0);
        if (op == QStringLiteral("<>"))
            return Value::truth(c != 0);
        if (op == u'<')
            return Value::truth(c < 0);
        if (op == u'>')
            return Value::truth(c > 0);
        if (op == QStringLiteral("<="))
            return Value::truth(c <= 0);
        return Value::truth(c >= 0);
    }

    static std::optional<bool> truthOf(const Value &v)
    {
        // Unknown stays apart from False, so that Not cannot turn a Null into True. The value must
        // come from a boolean or number node, as a text carries the number 0.
        if (v.isNull())
            return std::nullopt;
        return v.number != 0;
    }
    static Value fromTruth(std::optional<bool> b) { return b ? Value::truth(*b) : Value::null(); }

    Node boolean(int depth)
    {
        static const char *const comparisons[] = {"=", "<>", "<", ">", "<=", ">="};
        // Case 10 stands first but is drawn only above depth 0. Cases 7, 8 and 9 fall to the
        // default, giving And and Or three chances in eleven.
        switch (depth > 0 ? pick(11) : pick(6)) {
        case 10: {
            // A date against a number: its serial number (37000 is 2001-04-19).
            static const std::pair<const char *, double> serials[] = {
                {"37000", 37000}, {"37652", 37652}, {"37652.5", 37652.5}, {"38000", 38000}, {"0", 0}};
            const QString op = QString::fromLatin1(pickOf(comparisons));
            const auto &[t, d] = pickOf(serials);
            // The date is evaluated as its serial number, so compared handles it as any number.
            // 37652.5 is noon of 2003-01-31 and tells that row from the one at midnight.
            const Node date{QStringLiteral("F00031"), [](const Row &r) { return r.f00031; }};
            const Node n{QString::fromLatin1(t), [v = d](const Row &) { return Value::of(v); }};
            if (pick(2))
                return {date.text + u' ' + op + u' ' + n.text, [date, n, op](const Row &r) { return compared(date.eval(r), n.eval(r), op); }};
            return {n.text + u' ' + op + u' ' + date.text, [date, n, op](const Row &r) { return compared(n.eval(r), date.eval(r), op); }};
        }
        case 0: {
            const QString op = QString::fromLatin1(pickOf(comparisons));
            // The right side gets one level less, held at 0 because boolean itself may be called
            // with depth 0.
            const Node a = text(depth), b = text(depth > 0 ? depth - 1 : 0);
            return {a.text + u' ' + op + u' ' + b.text, [a, b, op](const Row &r) { return compared(a.eval(r), b.eval(r), op); }};
        }
        case 1: {
            const QString op = QString::fromLatin1(pickOf(comparisons));
            const Node a = number(depth), b = number(depth > 0 ? depth - 1 : 0);
            return {a.text + u' ' + op + u' ' + b.text, [a, b, op](const Row &r) { return compared(a.eval(r), b.eval(r), op); }};
        }
        case 2:
        case 3: {
            const bool no = pick(4) == 0;
            const Node a = text(depth > 0 ? depth - 1 : 0), p = pattern(depth);
            return {a.text + (no ? QStringLiteral(" Not Like ") : QStringLiteral(" Like ")) + p.text, [a, p, no](const Row &r) {
                        const Value x = a.eval(r), y = p.eval(r);
                        if (x.isNull() || y.isNull())
                            return Value::null();
                        // A Null on either side has already returned Null, so Not Like does not
                        // list such a row either. Comparing with no flips the answer when it is
                        // set.
                        return Value::truth(likeMatches(folded(x.text), folded(y.text)) != no);
                    }};
        }
        case 4: {
            const bool no = pick(2) == 0;
            const Node a = pick(2) ? text(depth > 0 ? depth - 1 : 0) : number(depth > 0 ? depth - 1 : 0);
            // Unlike the other tests here this one answers True or False for a Null operand, never
            // Null.
            return {a.text + (no ? QStringLiteral(" Is Not Null") : QStringLiteral(" Is Null")),
                    [a, no](const Row &r) { return Value::truth(a.eval(r).isNull() != no); }};
        }
        case 5: {
            const bool no = pick(3) == 0;
            if (pick(2)) {
                // The bounds are leaves and are not put in order: 5 Between 9 And 1 is False, and
                // with Not it is True.
                const Node a = number(depth > 0 ? depth - 1 : 0), low = number(0), high = number(0);
                return {a.text + (no ? QStringLiteral(" Not Between ") : QStringLiteral(" Between ")) + low.text
                            + QStringLiteral(" And ") + high.text,
                        [a, low, high, no](const Row &r) {
                            const Value x = a.eval(r);
                            // Two comparisons joined by a three-valued And, so a Null bound need
                            // not make the result Null: 9 Between Null And 2 is False, because 9
                            // <= 2 is False whatever the lower bound, and 9 Not Between Null And 2
                            // is True.
                            std::optional<bool> in = andOf(truthOf(compared(x, low.eval(r), QStringLiteral(">="))),
                                                           truthOf(compared(x, high.eval(r), QStringLiteral("<="))));
                            return fromTruth(no && in ? std::optional<bool>(!*in) : in);
                        }};
            }
            const Node a = text(depth > 0 ? depth - 1 : 0), x = textLiteral(), y = textLiteral();
            return {a.text + (no ? QStringLiteral(" Not In (") : QStringLiteral(" In (")) + x.text + QStringLiteral(", ")
                        + y.text + u')',
                    [a, x, y, no](const Row &r) {
                        const Value v = a.eval(r);
                        // The items are literals and never Null, so the result is Null exactly
                        // when the left side is. Such a row is listed by neither In nor Not In.
                        std::optional<bool> in = orOf(truthOf(compared(v, x.eval(r), QStringLiteral("="))),
                                                      truthOf(compared(v, y.eval(r), QStringLiteral("="))));
                        return fromTruth(no && in ? std::optional<bool>(!*in) : in);
                    }};
        }
        case 6: {
            const Node a = boolean(depth - 1);
            return {QStringLiteral("Not (") + a.text + u')', [a](const Row &r) {
                        // Not over an unknown stays unknown, so a row with a Null comparison is
                        // missing from the condition and from its negation.
                        const std::optional<bool> b = truthOf(a.eval(r));
                        return fromTruth(b ? std::optional<bool>(!*b) : b);
                    }};
        }
        default: {
            const bool both = pick(2);
            const Node a = boolean(depth - 1), b = boolean(depth - 1);
            return {u'(' + a.text + (both ? QStringLiteral(" And ") : QStringLiteral(" Or ")) + b.text + u')',
                    [a, b, both](const Row &r) {
                        const auto x = truthOf(a.eval(r)), y = truthOf(b.eval(r));
                        return fromTruth(both ? andOf(x, y) : orOf(x, y));
                    }};
        }
        }
    }

    static std::optional<bool> andOf(std::optional<bool> x, std::optional<bool> y)
    {
        // A single False settles And even beside a Null, so this test must come before the one for
        // unknowns.
        if ((x && !*x) || (y && !*y))
            return false;
        if (!x || !y)
            return std::nullopt;
        return true;
    }
    static std::optional<bool> orOf(std::optional<bool> x, std::optional<bool> y)
    {
        // The mirror of andOf: a single True settles Or, and only then does an unknown side count.
        if ((x && *x) || (y && *y))
            return true;
        if (!x || !y)
            return std::nullopt;
        return false;
    }

    // The one state the choices share. A draw added, removed or moved changes the conditions
    // generated after it, even with the same seed.
    std::mt19937 m_random;
};

}  // namespace

// More than a thousand random conditions of the grammar clerks write ("&" over Null parts and numbers,
// Like over joined patterns with "#", "%" and "_", signs side by side, ".5" and "5.", "\" and Mod
// with halves, comparisons without regard to case, width or kana type, dates against numbers,
// three-valued And, Or and Not, a truth used as a number)
// list exactly the rows Jet's rules give.
TEST(ListFreeCondition, randomConditionsListTheRowsJetsRulesGive)
{
    // Declared before db, so that the database object is destroyed before the folder its file lies
    // in.
    nalotest::TempDir dir;
    auto db = dao::Database::create(dir.file(QStringLiteral("jet.db")));
    addConditionFunctions(*db);
    // The columns' declared types as the delivery table has them.
    db->execute(QStringLiteral("CREATE TABLE T_Delivery (IDData INTEGER PRIMARY KEY, F00007 VARCHAR(23) COLLATE NOCASE, "
                               "F00022 VARCHAR(30), F00015 DECIMAL(12,3), F00038 INTEGER, F00031 DATETIME)"));
    const QVariant null;
    const std::vector<QVariant> texts = {null, QString(), QStringLiteral("ORD-0001"), QStringLiteral("ord-0002"),
                                         QStringLiteral("Connector A"), QStringLiteral("CONNECTOR a"),
                                         QStringLiteral("ａｂｃ部品"), QStringLiteral("ＡＢＣ部品"), QStringLiteral("50%"),
                                         QStringLiteral("a_b"), QStringLiteral("x#1"), QStringLiteral("ORD%"),
                                         QStringLiteral("7"), QStringLiteral("z"), QStringLiteral("ＯＲＤ-０００２"),
                                         QStringLiteral("コネクタ"), QStringLiteral("ｺﾈｸﾀ"), QStringLiteral("こねくた"),
                                         QStringLiteral("ｶﾞｽ"), QStringLiteral("α"), QStringLiteral("Ω")};
    // Due dates as stored, with their serial numbers.
    const std::vector<std::pair<QVariant, double>> dates = {
        {null, 0}, {QStringLiteral("2001-04-18 00:00:00"), 36999}, {QStringLiteral("2001-04-19 00:00:00"), 37000},
        {QStringLiteral("2003-01-31 00:00:00"), 37652}, {QStringLiteral("2003-01-31 12:00:00"), 37652.5},
        {QStringLiteral("2004-01-14 06:00:00"), 38000.25}, {QStringLiteral("1899-12-30 00:00:00"), 0}};
    // The halves are here for "\" and Mod, which round to the even side: 2.5 goes to 2 and 3.5 to
    // 4.
    const std::vector<QVariant> decimals = {null, 0, 9, 2.5, -3, 0.5, 3.5, 100, -2.5, 1.5, 10};
    const std::vector<QVariant> integers = {null, 1, -2, 0, 5, 7, 3};
    const auto valueOf = [](const QVariant &v) {
        // In Qt 6 a QVariant holding a QString() is not null itself, so the second entry of texts
        // becomes an empty text and only the default-made QVariant becomes Null.
        if (v.isNull())
            return Value::null();
        if (v.typeId() == QMetaType::QString)
            return Value::of(v.toString());
        return Value::of(v.toDouble());
    };
    std::vector<Row> rows;
    for (int i = 0; i < 24; ++i) {
        // The steps 5, 3 and 2 share no factor with the list sizes 21, 7 and 7, so 24 rows reach
        // each entry while the columns pair up differently. Row 0 gets Null, "ord-0002", Null, 1
        // and 2001-04-18. Keep this in mind when adding an entry to a list.
        const QVariant a = texts[size_t(i) % texts.size()], b = texts[size_t(i * 5 + 3) % texts.size()];
        const QVariant c = decimals[size_t(i) % decimals.size()], d = integers[size_t(i * 3 + 1) % integers.size()];
        const auto &[due, serial] = dates[size_t(i * 2 + 1) % dates.size()];
        db->execute(QStringLiteral("INSERT INTO T_Delivery VALUES (?, ?, ?, ?, ?, ?)"), {i + 1, a, b, c, d, due});
        rows.push_back({i + 1, valueOf(a), valueOf(b), valueOf(c), valueOf(d), due.isNull() ? Value::null() : Value::of(serial)});
    }

    // The rows each condition lists, as the list's WHERE reads it; a hundred conditions to one
    // statement, each in a subquery of its own, keep the check to seconds.
    const auto listedBy = [&](const std::vector<SqlCondition> &conditions) {
        QStringList columns;
        QVariantList params;
        for (const SqlCondition &c : conditions) {
            columns << QStringLiteral("(SELECT group_concat(IDData) FROM T_Delivery WHERE %1)").arg(c.sql);
            // Appended in step with the columns, so the parameters follow the order in which the
            // subqueries stand in the statement.
            params += c.params;
        }
        auto rs = db->openRecordset(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")),
                                    dao::RecordsetType::ForwardOnly, params);
        std::vector<std::set<qint32>> out;
        for (int i = 0; i < int(conditions.size()); ++i) {
            std::set<qint32> ids;
            // group_concat over no rows is Null, which reads as an empty string. Without
            // SkipEmptyParts that would split into one empty part and give the id 0 instead of an
            // empty set.
            for (const QString &id : rs->field(i).toString().split(u',', Qt::SkipEmptyParts))
                ids.insert(id.toInt());
            out.push_back(ids);
        }
        return out;
    };

    Generator generate(20261215);
    // Counts the conditions that list some rows but not all. Of 1,600 it must pass 400, or the
    // comparison would prove little.
    int listedSome = 0;
    // 1,600 conditions: the grammar's every part comes up hundreds of times (4,000 took more than a
    // minute under the sanitizers on a busy machine).
    constexpr int batches = 16, perBatch = 100;
    for (int batch = 0; batch < batches; ++batch) {
        std::vector<Node> conditions;
        std::vector<SqlCondition> translated;
        for (int n = 0; n < perBatch; ++n) {
            // conditions and translated grow together, one entry each per turn, so the index n
            // means the same condition in both and in listed below.
            conditions.push_back(generate.condition());
            try {
                translated.push_back(translateFreeCondition(conditions.back().text));
            } catch (const NlError &e) {
                FAIL() << qPrintable(conditions.back().text) << "\n  refused: " << qPrintable(e.description());
            }
        }
        std::vector<std::set<qint32>> listed;
        try {
            listed = listedBy(translated);
        } catch (const NlError &e) {
            // Which one the database could not run.
            for (size_t n = 0; n < translated.size(); ++n) {
                // One failing subquery stops the whole statement, so each condition is run again
                // alone to name the culprit.
                const qint32 number = nalotest::errorNumberOf([&] { listedBy({translated[n]}); });
                ASSERT_EQ(number, 0) << qPrintable(conditions[n].text) << "\n  as " << qPrintable(translated[n].sql);
            }
            // Reached when each condition runs alone but the batch does not, as a limit on the
            // size of the joined statement might cause.
            FAIL() << qPrintable(e.description());
        }
        for (size_t n = 0; n < conditions.size(); ++n) {
            std::set<qint32> expected;
            for (const Row &r : rows) {
                const Value v = conditions[n].eval(r);
                // A WHERE clause lists a row only when its condition is known and not 0, so Null
                // is left out along with False.
                if (!v.isNull() && v.number != 0)
                    expected.insert(r.id);
            }
            // Stops at the first difference and shows the condition both as written and as
            // translated.
            ASSERT_EQ(listed[n], expected) << qPrintable(conditions[n].text) << "\n  as " << qPrintable(translated[n].sql);
            if (!expected.empty() && expected.size() < rows.size())
                ++listedSome;
        }
    }
    // The conditions tell rows apart, not all or nothing (a quarter of them at least).
    EXPECT_GT(listedSome, batches * perBatch / 4);
}
