// A seeded generator of equal forms of the free condition: over a table with a column of every kind
// the list declares (exact quantities and prices at the edges of their range, a whole number, texts
// of full- and half-width kana with voiced marks and of characters beyond the basic plane, dates at
// the edges of the serial numbers, Nulls in every column), each group is one value written in many
// forms (through CCur, CDec, IIf, Nz, Switch, Choose, Abs, Int, Fix, Round, parentheses, exact
// quotients and products, subqueries of one row and First, Last, Min, Max and Sum over it; a date as
// #...#, as a text, through DateSerial, DateValue and CDate; a text through "&", Mid, Left, Right,
// Trim) inside one comparison written in its equal forms (=, In over a list or a subquery, Between,
// a difference against 0, Not of the opposite; Like, InStr, InStrRev and Len). Every form of a group
// lists the same rows, or stops with the same error. The suite runs a few thousand groups
// (EqualFormsTest); bench/EqualFormsTool runs any number from any seed.
#pragma once

#include "SUBMODULE/dataview/ConditionFunctions.h"
#include "SUBMODULE/dataview/DeliveryFilter.h"
#include "SUBMODULE/dataview/JetCondition.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "platform/database/Dao.h"
#include <QStringList>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <vector>

namespace nalotest::equalforms {

// The table and its rows.
inline void createFixture(dao::Database &db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE T_Delivery (IDData INTEGER PRIMARY KEY, F00001 INTEGER, F00013 DECIMAL(13,3), "
        "F00015 DECIMAL(12,3), F00016 CURRENCY, F00022 VARCHAR(30), F00023 VARCHAR(25), F00031 DATETIME, "
        "Selected YESNO NOT NULL DEFAULT 0)"));
    const QVariant null;
    const auto t = [](const char *s) { return QVariant(QString::fromUtf8(s)); };
    const struct {
        QVariant number, big, quantity, price, kana, wide, due;
    } rows[] = {
        {5, 9999999999.999, 999999999.999, 0.3, t("ｶﾞｽ"), t("𠮷野家"), t("2003-01-31 00:00:00")},
        {100, 0.001, 0.001, 123456789012.3456, t("ガス"), t("𩸽"), t("1899-12-30 00:00:00")},
        {null, null, null, null, null, null, null},
        {-7, 0.0, 0.1, 0.0001, t("がす"), t("𠀋a"), t("9999-12-31 23:59:59")},
        {0, -9999999999.999, -999999999.999, -922337203685.4775, t("ﾊﾟｯｷﾝ"), t("ABC部品"), t("0100-01-01 00:00:00")},
        {37652, 2.3, 0.2, 2.675, t("パッキン"), t("ａｂｃ部品"), t("1899-12-29 06:00:00")},
        {1, 1.0, 0.3, 1.0, t("ボルト"), t("x"), t("1900-01-01 12:30:00")},
        {2, 4.35, 4.35, 435.0, t("ﾎﾞﾙﾄ"), t("𠮷"), t("2003-01-31 12:30:00")},
        {3, 0.9, 0.3, 0.3, t("ｳﾞｪ"), t("野"), t("1999-12-31 23:59:59")},
        {9, 1000.0, 3.0, -0.3, null, t("ヴェ𠮷"), null},
    };
    int id = 1;
    for (const auto &r : rows)
        db.execute(QStringLiteral("INSERT INTO T_Delivery VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {id++, r.number, r.big, r.quantity, r.price, r.kana, r.wide, r.due, id % 2 ? -1 : 0});
}

// What a condition does: the rows it lists, or the error it stops with (0: none).
struct Outcome {
    std::set<int> rows;
    qint32 error = 0;
    bool operator==(const Outcome &o) const { return rows == o.rows && error == o.error; }
};

inline QString describe(const Outcome &o)
{
    if (o.error)
        return QStringLiteral("error %1").arg(o.error);
    QStringList ids;
    for (int id : o.rows)
        ids << QString::number(id);
    return u'{' + ids.join(u',') + u'}';
}

inline void PrintTo(const Outcome &o, std::ostream *os)
{
    *os << describe(o).toStdString();
}

// One group: forms that must do the same.
using Group = std::vector<QByteArray>;

class Generator {
public:
    explicit Generator(quint64 seed) : m_random(seed) {}

    Group next()
    {
        switch (pick(13)) {
        case 0:
        case 1:
        case 2:
            return exactValue();
        case 3:
            return exactRun();
        case 4:
        case 5:
            return dateValue();
        case 6:
            return dayValue();
        case 7:
            return exactText();
        case 8:
            return dateAgainstText();
        default:
            return textValue();
        }
    }

private:
    int pick(int n) { return int(m_random() % quint64(n)); }
    template <typename T, size_t N>
    const T &one(const T (&items)[N]) { return items[pick(int(N))]; }
    static QByteArray sub(QByteArray form, const QByteArray &what, const QByteArray &with) { return form.replace(what, with); }

    // of the same row: the subquery's b.c
    static QByteArray sameRow(const QByteArray &)
    {
        return " FROM T_Delivery AS b WHERE b.IDData = T_Delivery.IDData)";
    }

    // n forms of the value v (a fixed-point column c), the first v itself.
    std::vector<QByteArray> exactForms(const QByteArray &c, int n)
    {
        static const char *const forms[] = {
            "({v})", "CCur({v})", "CDec({v})", "Nz({v}, Null)", "IIf({v} Is Null, Null, {v})", "IIf(True, {v}, Null)",
            "Switch({v} Is Null, Null, True, {v})", "Choose(2, Null, {v})", "Choose(1, {v})", "IIf({v} < 0, -Abs({v}), Abs({v}))",
            "IIf({v} = Int({v}), Int({v}), {v})", "IIf({v} = Fix({v}), Fix({v}), {v})", "Round({v}, 4)", "{v} + 0", "{v} * 1", "{v} - 0", "{v} / 1",
            "-(-{v})", "0 - (0 - {v})", "{v} * 2 / 2", "{v} / 4 * 4", "{v} / 8 * 8", "({v} * 1000) / 1000", "{v} - {v} + {v}",
            "({v} + 0.001) - 0.001", "{v} * 10 / 10", "({v}) * (1)", "{v} * 3 / 3 * 1", "(SELECT b.{v} {S}", "(SELECT First(b.{v}) {S}",
            "(SELECT Last(b.{v}) {S}", "(SELECT Max(b.{v}) {S}", "(SELECT Min(b.{v}) {S}", "(SELECT Sum(b.{v}) {S}", "Nz({v}, 0) + IIf({v} Is Null, Null, 0)",
            "IIf(F00001 > 100000, (SELECT Max(b.F00001) FROM T_Delivery AS b), {v})", "Choose(1, {v}, Null) * 1",
        };
        std::vector<QByteArray> out{c};
        while (int(out.size()) < n)
            out.push_back(sub(sub(one(forms), "{S}", sameRow(c)), "{v}", c));
        return out;
    }

    // A literal of the kind of the exact columns: one of the values they hold, or a few digits.
    QByteArray exactLiteral()
    {
        static const char *const values[] = {
            "9999999999.999", "0.001", "999999999.999", "0.3", "123456789012.3456", "0", "0.1", "0.0001",
            "-9999999999.999", "-999999999.999", "-922337203685.4775", "2.3", "0.2", "2.675", "1", "4.35", "435",
            "0.9", "1000", "3", "-0.3", "0.6", "0.09", "1.0000000000000000000000000001",
        };
        if (pick(4) == 0)
            return QByteArray::number(pick(2000) - 1000) + '.' + QByteArray::number(pick(1000)).rightJustified(3, '0');
        return one(values);
    }

    // The comparisons of a value v with k, each group one meaning in its equal forms.
    Group comparisons(const std::vector<QByteArray> &values, const QByteArray &k, const QByteArray &k2)
    {
        static const std::vector<std::vector<const char *>> meanings = {
            {"{X} = {K}", "{K} = {X}", "{X} - {K} = 0", "{X} In ({K})", "{X} In ({K}, Null) = True", "{X} Between {K} And {K}", "Not ({X} <> {K})", "0 = {X} - {K}"},
            {"{X} < {K}", "{K} > {X}", "{X} - {K} < 0", "Not ({X} >= {K})", "0 < {K} - ({X})"},
            {"{X} >= {K}", "{K} <= {X}", "{X} - {K} >= 0", "Not ({X} < {K})"},
            {"{X} Between {K} And {L}", "{X} >= {K} And {X} <= {L}", "Not ({X} Not Between {K} And {L})"},
            {"{X} In ({K}, {L})", "{X} = {K} Or {X} = {L}", "{X} In (SELECT b.F00015 FROM T_Delivery AS b WHERE b.F00015 In ({K}, {L})) Or {X} In ({K}, {L})"},
            {"{X} <> {K}", "Not ({X} = {K})", "{X} - {K} <> 0", "{X} Not In ({K})"},
            {"{X} Is Null", "Nz({X}, 1) = 1 And Nz({X}, 2) = 2"},
        };
        const std::vector<const char *> &m = meanings[size_t(pick(int(meanings.size())))];
        Group g;
        for (const QByteArray &v : values)
            g.push_back(sub(sub(sub(m[size_t(pick(int(m.size())))], "{X}", v), "{K}", k), "{L}", k2));
        for (const char *f : m)
            g.push_back(sub(sub(sub(f, "{X}", values.front()), "{K}", k), "{L}", k2));
        return g;
    }

    Group exactValue()
    {
        static const char *const columns[] = {"F00013", "F00015", "F00016"};
        const std::vector<QByteArray> values = exactForms(one(columns), 6);
        QByteArray k = exactLiteral(), k2 = exactLiteral();
        if (pick(3) == 0 && !k.startsWith("1.000000")) {
            // the text of the value: every digit, as Jet writes it (no trailing zeros after the point)
            static const char *const texts[] = {"{X} & \"\" = \"{T}\"", "CStr({X}) = \"{T}\"", "{X} Like \"{T}\"", "\"\" & {X} = \"{T}\""};
            QByteArray written = k;
            if (written.contains('.')) {
                while (written.endsWith('0'))
                    written.chop(1);
                if (written.endsWith('.'))
                    written.chop(1);
            }
            Group g;
            for (const QByteArray &v : values)
                g.push_back(sub(sub(one(texts), "{X}", v), "{T}", written));
            g.push_back(values.front() + " = " + k);
            return g;
        }
        return comparisons(values, k, k2);
    }

    // Runs of exact products and quotients, each in its equal forms.
    Group exactRun()
    {
        static const char *const columns[] = {"F00013", "F00015", "F00016", "F00001"};
        const QByteArray v = one(columns), w = one(columns);
        switch (pick(5)) {
        case 0:
            return {"(" + v + " * " + w + " + 1) - " + v + " * " + w + " = 1", v + " * " + w + " Is Not Null",
                    v + " Is Not Null And " + w + " Is Not Null", "1 + 0 * " + v + " * " + w + " = 1"};
        case 1:
            return {v + " / 3 * 3 = " + v, v + " / 3 * 3 - " + v + " = 0", "(" + v + " / 3) * 3 = " + v,
                    v + " / 3 * 3 In (" + v + ")", v + " / 3 * 3 Between " + v + " And " + v, "Not (" + v + " / 3 * 3 <> " + v + ")",
                    "(" + v + " / 3) * 3 - " + v + " = 0", v + " = " + v + " / 3 * 3",
                    v + " In (SELECT b." + v + " / 3 * 3 " + sameRow(v)};
        case 2: {
            const QByteArray k = exactLiteral();
            return {v + " * " + w + " = " + k, w + " * " + v + " = " + k, "(" + v + ") * (" + w + ") = " + k,
                    v + " * " + w + " - " + k + " = 0", "-(-" + v + " * " + w + ") = " + k, v + " * (" + w + " * 1) = " + k,
                    v + " * " + w + " In (" + k + ")", "(SELECT b." + v + " * b." + w + sameRow(v) + " = " + k};
        }
        case 3: {
            const QByteArray k = exactLiteral();
            return {v + " / " + w + " > " + k, "(" + v + " / " + w + ") > " + k, v + " * 1 / " + w + " > " + k,
                    "-(-" + v + " / " + w + ") > " + k, v + " / (" + w + " * 1) > " + k, v + " / " + w + " - " + k + " > 0"};
        }
        default: {
            // a product of six factors 0.1 ... 0.001: never rounded to 0 (of values below 1: above, Overflow)
            const QByteArray p = v + " * " + v + " * " + v + " * " + v + " * " + v + " * " + v;
            const QByteArray below = "IIf(Abs(" + v + ") < 1, ";
            return {below + p + ", 0) > 0", below + "(" + p + "), 0) > 0", below + "Abs(" + v + "), 0) > 0",
                    "Abs(" + v + ") < 1 And " + v + " <> 0", "Sgn(" + below + p + ", 0)) = 1"};
        }
        }
    }

    // A stored date of the fixture or an edge of the serial numbers, as #...#, as the text of it
    // and through DateSerial and TimeSerial, CDate and DateValue.
    struct DateLiteral {
        int y, m, d, h, n, s;
    };
    DateLiteral dateLiteral()
    {
        static const DateLiteral dates[] = {
            {2003, 1, 31, 0, 0, 0},  {1899, 12, 30, 0, 0, 0}, {9999, 12, 31, 23, 59, 59}, {100, 1, 1, 0, 0, 0},
            {1899, 12, 29, 6, 0, 0}, {1900, 1, 1, 12, 30, 0}, {2003, 1, 31, 12, 30, 0},  {1999, 12, 31, 23, 59, 59},
            {1899, 12, 31, 0, 0, 0}, {2000, 2, 29, 0, 0, 0},  {1900, 1, 1, 0, 0, 0},
        };
        // a year of three digits, or one of two (1930 to 2029) of any day
        switch (pick(4)) {
        case 0:
            return {100 + pick(900), 1 + pick(12), 1 + pick(28), pick(3) == 0 ? pick(24) : 0, 0, 0};
        case 1:
            return {1930 + pick(100), 1 + pick(12), 1 + pick(28), 0, 0, 0};
        default:
            return one(dates);
        }
    }
    static QByteArray two(int v) { return QByteArray::number(v).rightJustified(2, '0'); }
    std::vector<QByteArray> dateForms(const DateLiteral &d)
    {
        const QByteArray text = QByteArray::number(d.y).rightJustified(4, '0') + "/" + two(d.m) + "/" + two(d.d);
        const QByteArray time = two(d.h) + ":" + two(d.n) + ":" + two(d.s);
        const bool midnight = d.h == 0 && d.n == 0 && d.s == 0;
        std::vector<QByteArray> out{"#" + text + (midnight ? "" : " " + time) + "#",
                                    "CDate(\"" + text + (midnight ? "" : " " + time) + "\")",
                                    "\"" + text + (midnight ? "" : " " + time) + "\""};
        const QByteArray y = QByteArray::number(d.y), m = QByteArray::number(d.m), dd = QByteArray::number(d.d);
        const QByteArray at = midnight ? QByteArray() : " " + time;
        if (d.y >= 100 && d.y <= 999) {
            // the year as its three digits, first or last
            const QByteArray short3 = y + "/" + two(d.m) + "/" + two(d.d);
            for (const QByteArray &f : {"#" + short3 + at + "#", "#" + y + "-" + two(d.m) + "-" + two(d.d) + at + "#",
                                        "#" + m + "/" + dd + "/" + y + at + "#", "\"" + short3 + at + "\"",
                                        "CDate(\"" + short3 + at + "\")", "CDate(\"" + m + "/" + dd + "/" + y + at + "\")"})
                out.push_back(f);
            if (midnight)
                out.push_back("DateValue(\"" + y + "/" + m + "/" + dd + "\")");
        }
        if (d.y >= 1930 && d.y <= 2029) {
            // the year as its last two digits: last in #...# (first where it can be neither a month nor
            // a day), first in a text
            const QByteArray yy = two(d.y % 100);
            for (const QByteArray &f : {"#" + m + "/" + dd + "/" + yy + at + "#", "\"" + yy + "/" + two(d.m) + "/" + two(d.d) + at + "\"",
                                        "CDate(\"" + yy + "/" + m + "/" + dd + at + "\")"})
                out.push_back(f);
            if (d.y % 100 > 31)
                out.push_back("#" + yy + "/" + two(d.m) + "/" + two(d.d) + at + "#");
            if (midnight)
                out.push_back("DateSerial(" + yy + ", " + m + ", " + dd + ")");
        }
        if (midnight) {
            out.push_back("DateSerial(" + QByteArray::number(d.y) + ", " + QByteArray::number(d.m) + ", " + QByteArray::number(d.d) + ")");
            out.push_back("DateValue(\"" + text + "\")");
        } else if (d.y > 1899 || (d.y == 1899 && d.m == 12 && d.d == 30)) {
            // (before 1899/12/30 a time of day counts back from the date's serial number)
            out.push_back("DateSerial(" + QByteArray::number(d.y) + ", " + QByteArray::number(d.m) + ", " + QByteArray::number(d.d)
                          + ") + TimeSerial(" + QByteArray::number(d.h) + ", " + QByteArray::number(d.n) + ", "
                          + QByteArray::number(d.s) + ")");
        }
        return out;
    }

    Group dateValue()
    {
        static const char *const forms[] = {
            "({D})", "IIf(True, {D}, Null)", "Nz({D}, Null)", "Choose(1, {D})", "Switch(True, {D})", "CDate({D})", "CVDate({D})",
            "IIf({D} Is Null, Null, {D})", "(SELECT b.{D} {S}", "(SELECT Max(b.{D}) {S}", "(SELECT First(b.{D}) {S}", "(SELECT Last(b.{D}) {S}",
            "(SELECT Min(b.{D}) {S}",
        };
        std::vector<QByteArray> values{"F00031"};
        for (int i = 0; i < 5; ++i)
            values.push_back(sub(sub(one(forms), "{S}", sameRow("F00031")), "{D}", "F00031"));
        const std::vector<QByteArray> a = dateForms(dateLiteral()), b = dateForms(dateLiteral());
        static const std::vector<std::vector<const char *>> meanings = {
            {"{X} = {K}", "{K} = {X}", "{X} In ({K})", "{X} Between {K} And {K}", "Not ({X} <> {K})", "{X} In ({K}, Null) = True"},
            {"{X} < {K}", "{K} > {X}", "Not ({X} >= {K})"},
            {"{X} >= {K}", "{K} <= {X}", "Not ({X} < {K})"},
            {"{X} Between {K} And {L}", "{X} >= {K} And {X} <= {L}"},
            {"{X} In ({K}, {L})", "{X} = {K} Or {X} = {L}"},
        };
        const std::vector<const char *> &m = meanings[size_t(pick(int(meanings.size())))];
        Group g;
        for (const QByteArray &v : values)
            g.push_back(sub(sub(sub(m[size_t(pick(int(m.size())))], "{X}", v), "{K}", a[size_t(pick(int(a.size())))]), "{L}",
                            b[size_t(pick(int(b.size())))]));
        for (const QByteArray &k : a)
            g.push_back(sub(sub(sub(m.front(), "{X}", "F00031"), "{K}", k), "{L}", b.front()));
        return g;
    }

    // The day of the date: its value through DateValue, DateSerial of its parts, and its parts.
    Group dayValue()
    {
        const DateLiteral d = dateLiteral();
        const QByteArray y = QByteArray::number(d.y), m = QByteArray::number(d.m), dd = QByteArray::number(d.d);
        const QByteArray text = QByteArray::number(d.y).rightJustified(4, '0') + "/" + two(d.m) + "/" + two(d.d);
        static const char *const days[] = {
            "DateValue(F00031)", "DateSerial(Year(F00031), Month(F00031), Day(F00031))",
            "DateValue(Format(F00031, \"yyyy/mm/dd\"))", "CDate(Format(F00031, \"yyyy-mm-dd\"))",
        };
        static const char *const literals[] = {"#{K}#", "\"{K}\"", "DateSerial({Y}, {M}, {D})", "DateValue(\"{K}\")", "CDate(\"{K}\")"};
        Group g;
        for (int i = 0; i < 6; ++i)
            g.push_back(QByteArray(one(days)) + " = " + sub(sub(sub(sub(one(literals), "{K}", text), "{Y}", y), "{M}", m), "{D}", dd));
        g.push_back("Year(F00031) = " + y + " And Month(F00031) = " + m + " And Day(F00031) = " + dd);
        g.push_back("Format(F00031, \"yyyy/mm/dd\") = \"" + QByteArray::number(d.y).rightJustified(4, '0') + "/" + two(d.m) + "/"
                    + two(d.d) + "\"");
        return g;
    }

    // A number of many digits as a text through CDec (every digit, up to 28 of them) and CCur (to four
    // places, half to even), written as a text in its equal forms; the largest decimal and one past it
    // stop with Overflow (6) in every form.
    Group exactText()
    {
        const auto digits = [&](int n) {
            QByteArray d;
            for (int i = 0; i < n; ++i)
                d += char('0' + pick(10));
            return d;
        };
        // as Jet writes a decimal: no leading zeros before the point, none trailing after it
        const auto written = [](QByteArray t) {
            const bool negative = t.startsWith('-');
            if (negative)
                t.remove(0, 1);
            if (t.contains('.')) {
                while (t.endsWith('0'))
                    t.chop(1);
                if (t.endsWith('.'))
                    t.chop(1);
            }
            while (t.size() > 1 && t.startsWith('0') && t[1] != '.')
                t.remove(0, 1);
            return (negative && t != "0" ? "-" : "") + t;
        };
        const QByteArray sign = pick(3) == 0 ? "-" : "";
        if (pick(8) == 0) {
            const QByteArray t = pick(2) == 0 ? "79228162514264337593543950336" : "79228162514264337593543950335";
            const QByteArray past = t.endsWith('6') ? "" : " + 1";
            return {"CDec(\"" + t + "\")" + past + " > 0", "CDec(\" " + t + " \")" + past + " & \"\" = \"\"",
                    "IIf(True, CDec(\"" + t + "\"), Null)" + past + " <> 0", "-CDec(\"-" + t + "\")" + past + " > 0",
                    "(CDec(\"" + t + "\")" + past + ") * 1 > 0"};
        }
        QByteArray value, expected;
        const char *function = "CDec";
        if (pick(2) == 0) {
            // 28 digits at most, the point anywhere among them
            const int whole = pick(15), places = 1 + pick(28 - whole);
            value = sign + (whole ? QByteArray::number(1 + pick(9)) + digits(whole - 1) : QByteArray("0")) + "." + digits(places);
            expected = written(value);
        } else {
            // CCur: to four places, the fifth and after telling the way: down, up, or to the even one
            function = "CCur";
            const qint64 whole = qint64(pick(1000000)) * qint64(pick(1000000)), four = pick(9999);
            const int way = pick(3);
            const qint64 last = four % 2 == 1 || way == 1 ? four + 1 : four;
            const QByteArray tail = way == 0 ? "4" + digits(10) : way == 1 ? "5" + digits(9) + "1" : "5";
            value = sign + QByteArray::number(whole) + "." + QByteArray::number(four).rightJustified(4, '0') + tail;
            expected = written(sign + QByteArray::number(whole) + "." + QByteArray::number(last).rightJustified(4, '0'));
        }
        const QByteArray of = QByteArray(function) + "(\"" + value + "\")";
        static const char *const forms[] = {
            "{C} & \"\" = \"{E}\"", "CStr({C}) = \"{E}\"", "\"\" & {C} = \"{E}\"", "{C} Like \"{E}\"", "{C} = CDec(\"{E}\")",
            "{C} - CDec(\"{E}\") = 0", "CDec(\"{E}\") = {C}", "{C} In (CDec(\"{E}\"))", "{C} Between CDec(\"{E}\") And CDec(\"{E}\")",
            "({C}) & \"\" = \"{E}\"", "Nz({C}, 0) & \"\" = \"{E}\"", "IIf(True, {C}, Null) & \"\" = \"{E}\"", "{C} + 0 & \"\" = \"{E}\"",
            "{C} * 1 & \"\" = \"{E}\"", "-(-{C}) & \"\" = \"{E}\"", "Not ({C} <> CDec(\"{E}\"))",
            "(SELECT First({C}) FROM T_Delivery AS b WHERE b.IDData = T_Delivery.IDData) & \"\" = \"{E}\"",
        };
        Group g;
        for (const char *f : forms)
            g.push_back(sub(sub(f, "{C}", of), "{E}", expected));
        return g;
    }

    // A date against a text that reads as no date (nor a number): Jet's type mismatch (3464) in every
    // form, the date's or the text's, plain, in In, Between, IIf, Choose, Nz, Switch, a subquery's
    // one row, "&", or a text column's value; against a text that reads as a date, as dates.
    Group dateAgainstText()
    {
        static const char *const dates[] = {
            "F00031", "({D})", "IIf(True, {D}, Null)", "IIf(F00001 Is Null, Null, {D})", "Nz({D}, Null)", "Choose(1, {D})",
            "Switch(True, {D})", "CDate({D})", "(SELECT b.{D} {S}", "(SELECT First(b.{D}) {S}", "(SELECT Max(b.{D}) {S}",
            "{D} + 0", "DateAdd(\"d\", 0, {D})",
        };
        static const char *const texts[] = {
            "{T}", "({T})", "IIf(True, {T}, Null)", "IIf(F00001 Is Null, {T}, {T})", "Nz({T}, Null)", "Choose(1, {T})",
            "Switch(True, {T})", "{T} & \"\"", "Trim({T})", "(SELECT First({T}) FROM T_Delivery AS b)",
        };
        static const std::vector<std::vector<const char *>> meanings = {
            {"{X} = {K}", "{K} = {X}", "{X} In ({K})", "{X} Between {K} And {K}", "Not ({X} <> {K})", "{X} In ({K}, Null) = True"},
            {"{X} < {K}", "{K} > {X}", "Not ({X} >= {K})"},
            {"{X} >= {K}", "{K} <= {X}", "Not ({X} < {K})"},
        };
        const std::vector<const char *> &m = meanings[size_t(pick(int(meanings.size())))];
        const auto date = [&] { return sub(sub(one(dates), "{S}", sameRow("F00031")), "{D}", "F00031"); };
        Group g;
        if (pick(3) == 0) {
            // a text that reads as a date: as the date, however the text comes
            const std::vector<QByteArray> literals = dateForms(dateLiteral());
            QByteArray k = literals[2];   // the text of the date
            for (int i = 0; i < 6; ++i)
                g.push_back(sub(sub(m[size_t(pick(int(m.size())))], "{X}", date()), "{K}", sub(one(texts), "{T}", k)));
            g.push_back(sub(sub(m.front(), "{X}", "F00031"), "{K}", literals.front()));
            return g;
        }
        // a text of no date: the fixture's text column, or a literal
        static const char *const noDates[] = {"\"d\"", "\"abc\"", "\"ｶﾞｽ\"", "\"\"", "\"2003/13/45\"", "F00022", "F00023"};
        for (int i = 0; i < 8; ++i) {
            const QByteArray k = one(noDates);
            // (a column's value through First over every row is a text of no date too)
            const QByteArray t = k.startsWith('F') || pick(2) == 0 ? k : sub(one(texts), "{T}", k);
            g.push_back(sub(sub(m[size_t(pick(int(m.size())))], "{X}", date()), "{K}", t));
        }
        g.push_back("F00031 >= \"d\"");
        return g;
    }

    // A piece of one of the fixture's texts, in its own width, full width or half width.
    QByteArray textPiece()
    {
        static const char *const texts[] = {"ｶﾞｽ", "ガス", "がす", "ﾊﾟｯｷﾝ", "パッキン", "ボルト", "ﾎﾞﾙﾄ", "ｳﾞｪ", "ヴェ",
                                            "𠮷野家", "𩸽", "𠀋a", "ABC部品", "ａｂｃ部品", "野", "𠮷", "x"};
        const QString t = QString::fromUtf8(one(texts));
        // whole characters: a pair of surrogates is not cut
        std::vector<QString> chars;
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i].isHighSurrogate() && i + 1 < t.size()) {
                chars.push_back(t.mid(i, 2));
                ++i;
            } else {
                chars.push_back(t.mid(i, 1));
            }
        }
        const int from = pick(int(chars.size()));
        const int count = 1 + pick(int(chars.size()) - from);
        QString piece;
        for (int i = from; i < from + count; ++i)
            piece += chars[size_t(i)];
        switch (pick(3)) {
        case 0: piece = sjis::toFullWidth(piece); break;
        case 1: piece = sjis::toHalfWidth(piece); break;
        default: break;
        }
        return piece.toUtf8();
    }

    Group textValue()
    {
        static const char *const columns[] = {"F00022", "F00023"};
        const QByteArray c = one(columns);
        static const char *const forms[] = {
            "({T})", "{T} & \"\"", "\"\" & {T}", "Nz({T}, Null)", "IIf(True, {T}, Null)", "Choose(1, {T})", "Switch(True, {T})", "Mid({T}, 1)",
            "Left({T}, Len({T}))", "Right({T}, Len({T}))", "Mid({T}, 1, Len({T}))", "Trim({T})", "UCase({T})", "LCase({T})", "(SELECT b.{T} {S}",
            "(SELECT First(b.{T}) {S}", "(SELECT Max(b.{T}) {S}", "IIf({T} Is Null, Null, {T})",
        };
        std::vector<QByteArray> values{c};
        for (int i = 0; i < 5; ++i)
            values.push_back(sub(sub(one(forms), "{S}", sameRow(c)), "{T}", c));
        const QByteArray k = textPiece(), l = textPiece();
        QByteArray marks;
        for (int i = 0, n = 1 + pick(4); i < n; ++i)
            marks += '?';
        const QByteArray n = QByteArray::number(marks.size());
        static const std::vector<std::vector<const char *>> meanings = {
            {"{X} = \"{K}\"", "\"{K}\" = {X}", "{X} In (\"{K}\")", "{X} Like \"{K}\"", "Not ({X} <> \"{K}\")", "{X} Between \"{K}\" And \"{K}\""},
            {"InStr({X}, \"{K}\") > 0", "InStrRev({X}, \"{K}\") > 0", "{X} Like \"*{K}*\"", "InStr(1, {X}, \"{K}\") > 0", "InStr({X}, \"{K}\") <> 0",
             "InStrRev({X}, \"{K}\", -1) > 0"},
            {"{X} Like \"{K}*\"", "InStr({X}, \"{K}\") = 1"},
            {"Len({X}) = {N}", "{X} Like \"{Q}\"", "Len({X} & \"\") = {N}"},
            {"{X} In (\"{K}\", \"{L}\")", "{X} = \"{K}\" Or {X} = \"{L}\"", "{X} Like \"{K}\" Or {X} Like \"{L}\""},
        };
        const std::vector<const char *> &m = meanings[size_t(pick(int(meanings.size())))];
        const auto written = [&](const char *f, const QByteArray &v) {
            return sub(sub(sub(sub(sub(f, "{X}", v), "{K}", k), "{L}", l), "{Q}", marks), "{N}", n);
        };
        Group g;
        for (const QByteArray &v : values)
            g.push_back(written(m[size_t(pick(int(m.size())))], v));
        for (const char *f : m)
            g.push_back(written(f, c));
        return g;
    }

    std::mt19937_64 m_random;
};

// Runs conditions against the fixture: all of a batch in one statement (each its truth per row),
// each alone where the batch stops.
class Runner {
public:
    explicit Runner(dao::Database &db) : m_db(db), m_columns(Jorv_DataView::conditionColumnTypes(db)) {}

    std::vector<Outcome> outcomes(const std::vector<QByteArray> &conditions)
    {
        std::vector<Outcome> out(conditions.size());
        std::vector<size_t> translated;
        Jorv_DataView::SqlCondition all{QStringLiteral("SELECT IDData"), {}, true};
        std::vector<Jorv_DataView::SqlCondition> each(conditions.size());
        for (size_t i = 0; i < conditions.size(); ++i) {
            try {
                each[i] = Jorv_DataView::translateFreeCondition(QString::fromUtf8(conditions[i]), m_columns);
            } catch (const NlError &e) {
                out[i].error = errorOf(e);
                continue;
            }
            translated.push_back(i);
            all.sql += QStringLiteral(", CASE WHEN (") + each[i].sql + QStringLiteral(") THEN 1 ELSE 0 END");
            all.params += each[i].params;
        }
        all.sql += QStringLiteral(" FROM T_Delivery");
        try {
            for (auto rs = Jorv_DataView::openListStatement(m_db, all); !rs->eof(); rs->moveNext())
                for (size_t j = 0; j < translated.size(); ++j)
                    if (rs->field(int(j + 1)).toLongLong() == 1)
                        out[translated[j]].rows.insert(int(rs->field(0).toLongLong()));
            return out;
        } catch (const NlError &) {
        }
        for (const size_t i : translated) {
            out[i] = Outcome();
            try {
                Jorv_DataView::SqlCondition one{QStringLiteral("SELECT IDData FROM T_Delivery WHERE ") + each[i].sql, each[i].params, true};
                for (auto rs = Jorv_DataView::openListStatement(m_db, one); !rs->eof(); rs->moveNext())
                    out[i].rows.insert(int(rs->field(0).toLongLong()));
            } catch (const NlError &e) {
                out[i] = Outcome{{}, errorOf(e)};
            }
        }
        return out;
    }

private:
    static qint32 errorOf(const NlError &e)
    {
        const std::optional<NlError> fault = Jorv_DataView::freeConditionError(e);
        return fault ? fault->number() : e.number();
    }

    dao::Database &m_db;
    Jorv_DataView::condition::ColumnTypes m_columns;
};

// The groups seed gives, count of them, run in batches: a text for each group whose forms differ
// (each form with what it does), none where every group agrees.
inline QStringList differences(dao::Database &db, quint64 seed, int count)
{
    Generator generator(seed);
    Runner runner(db);
    QStringList found;
    constexpr int groupsPerBatch = 8;
    for (int done = 0; done < count; done += groupsPerBatch) {
        std::vector<Group> groups;
        std::vector<QByteArray> conditions;
        for (int i = done; i < std::min(count, done + groupsPerBatch); ++i) {
            groups.push_back(generator.next());
            conditions.insert(conditions.end(), groups.back().begin(), groups.back().end());
        }
        const std::vector<Outcome> outcomes = runner.outcomes(conditions);
        size_t at = 0;
        for (const Group &g : groups) {
            const Outcome &first = outcomes[at];
            bool same = true;
            for (size_t i = 0; i < g.size(); ++i)
                same = same && outcomes[at + i] == first;
            if (!same) {
                QString text = QStringLiteral("group %1 of seed %2:").arg(done + int(&g - groups.data())).arg(seed);
                for (size_t i = 0; i < g.size(); ++i)
                    text += QStringLiteral("\n  %1  ->  %2").arg(QString::fromUtf8(g[i]), describe(outcomes[at + i]));
                found << text;
            }
            at += g.size();
        }
    }
    return found;
}

}  // namespace nalotest::equalforms
