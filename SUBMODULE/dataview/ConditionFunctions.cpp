#include "ConditionFunctions.h"
#include "common/CaseFold.h"
#include "common/LikePattern.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/database/Dao.h"
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Jorv_DataView {

namespace {

const QString kSource = QStringLiteral("viewDelivery");

// Values as the condition's functions see them: a stored date text is a date; any other text is
// read as the forms users type; a number is a date's serial number.
bool isStoredDate(const QVariant &v)
{
    static const QRegularExpression stored(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}( \d{2}:\d{2}:\d{2})?$)"));
    return v.typeId() == QMetaType::QString && stored.match(v.toString()).hasMatch();
}

QDateTime dateOf(const QVariant &v)
{
    if (isStoredDate(v)) {
        const QString t = v.toString();
        const QDateTime dt = dao::fromStoredDate(t.size() == 10 ? t + QStringLiteral(" 00:00:00") : t);
        if (dt.isValid())
            return dt;
    }
    if (v.typeId() == QMetaType::QString)
        return vb::CDate(v.toString());
    return vb::DateFromSerial(vb::CDbl(v));
}

double serialOf(const QDateTime &dt)
{
    return double(QDate(1899, 12, 30).daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QVariant numberValue(double d)
{
    if (d == std::trunc(d) && std::fabs(d) < 9e15)
        return QVariant(qint64(d));
    return QVariant(d);
}

// A text is a number when it reads as one; anything else in arithmetic is a type mismatch.
double numberOf(const QVariant &v)
{
    return vb::CDbl(v);
}

bool anyNull(const QVariantList &args)
{
    return std::any_of(args.cbegin(), args.cend(), [](const QVariant &v) { return v.isNull(); });
}

QVariant dateResult(const QDateTime &dt)
{
    return dao::toStoredDate(dt);
}

void expectArguments(const QVariantList &args, qsizetype least, qsizetype most)
{
    if (args.size() < least || args.size() > most)
        NlError::raiseRunTime(450, kSource);   // wrong number of arguments
}

QVariant jetAdd(const QVariantList &a)
{
    expectArguments(a, 2, 2);
    if (anyNull(a))
        return {};
    if (isStoredDate(a[0]) && !isStoredDate(a[1]))
        return dateResult(vb::DateFromSerial(serialOf(dateOf(a[0])) + numberOf(a[1])));
    if (isStoredDate(a[1]) && !isStoredDate(a[0]))
        return dateResult(vb::DateFromSerial(serialOf(dateOf(a[1])) + numberOf(a[0])));
    // Two texts are joined, as "+" joins texts.
    if (a[0].typeId() == QMetaType::QString && a[1].typeId() == QMetaType::QString)
        return a[0].toString() + a[1].toString();
    if (a[0].typeId() == QMetaType::LongLong && a[1].typeId() == QMetaType::LongLong)
        return numberValue(double(a[0].toLongLong()) + double(a[1].toLongLong()));
    return numberValue(numberOf(a[0]) + numberOf(a[1]));
}

QVariant jetSubtract(const QVariantList &a)
{
    expectArguments(a, 2, 2);
    if (anyNull(a))
        return {};
    if (isStoredDate(a[0]) && isStoredDate(a[1]))
        return numberValue(serialOf(dateOf(a[0])) - serialOf(dateOf(a[1])));
    if (isStoredDate(a[0]))
        return dateResult(vb::DateFromSerial(serialOf(dateOf(a[0])) - numberOf(a[1])));
    return numberValue(numberOf(a[0]) - numberOf(a[1]));
}

// A run of additions and subtractions over values that may be dates or texts, left to right as
// written: JetSum(a, 1, b, -1, c) is (a + b) - c; one call for the whole run, not one per sign.
QVariant jetSum(const QVariantList &a)
{
    if (a.size() < 3 || a.size() % 2 == 0)
        expectArguments(a, 3, 2);
    QVariant sum = a[0];
    for (qsizetype i = 1; i + 1 < a.size(); i += 2)
        sum = vb::CDbl(a[i]) < 0 ? jetSubtract({sum, a[i + 1]}) : jetAdd({sum, a[i + 1]});
    return sum;
}

// The text functions below look at the statement's check (time limit, Esc) every so many steps, so
// that one call over large values stops as the statement would; and refuse a result larger than a
// value the list ever needs.
constexpr qsizetype kStepsBetweenChecks = 1 << 16;
constexpr qsizetype kMostResultChars = 10'000'000;

class StepCheck {
public:
    explicit StepCheck(dao::Database &db) : m_db(db) {}
    void step()
    {
        if (++m_steps < kStepsBetweenChecks)
            return;
        m_steps = 0;
        if (m_db.progressCheck())
            throw NlError(dao::err::Canceled, kSource, QStringLiteral("interrupted"));
    }
private:
    dao::Database &m_db;
    qsizetype m_steps = 0;
};

QString textOf(const QVariant &v)
{
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

// Every place of needle in hay from index from on (UTF-16 indexes), in linear time however the two
// look (a search that tries each place in turn can take hours over megabytes); same(a, b) compares
// two units. found(index) answers whether to go on.
template <typename Same, typename Found>
void findAll(QStringView hay, QStringView needle, qsizetype from, StepCheck &check, Same same, Found found)
{
    const qsizetype m = needle.size();
    if (m == 0 || hay.size() - from < m)
        return;
    std::vector<qsizetype> border(size_t(m), 0);
    for (qsizetype i = 1, k = 0; i < m; ++i) {
        check.step();
        while (k > 0 && !same(needle[i], needle[k]))
            k = border[size_t(k - 1)];
        if (same(needle[i], needle[k]))
            ++k;
        border[size_t(i)] = k;
    }
    for (qsizetype i = from, k = 0; i < hay.size(); ++i) {
        check.step();
        while (k > 0 && !same(hay[i], needle[k]))
            k = border[size_t(k - 1)];
        if (same(hay[i], needle[k]))
            ++k;
        if (k == m) {
            if (!found(i - m + 1))
                return;
            k = 0;   // places do not overlap
        }
    }
}

bool sameFolded(QChar a, QChar b)
{
    return casefold::fold(a.unicode()) == casefold::fold(b.unicode());
}

// Characters (not UTF-16 units) before index i of s.
qint64 characterCount(QStringView s, qsizetype i)
{
    qint64 n = 0;
    for (qsizetype k = 0; k < i; ++k)
        if (!s[k].isLowSurrogate())
            ++n;
    return n;
}

// InStr([start,] text, sought): the place of sought in text from character start on, without
// regard to case, 1 for the first character; 0 when it is not there.
QVariant jetInStr(dao::Database &db, const QVariantList &a)
{
    expectArguments(a, 2, 3);
    if (anyNull(a))
        return {};
    const bool withStart = a.size() == 3;
    const QString hay = textOf(a[withStart ? 1 : 0]);
    const QString needle = textOf(a[withStart ? 2 : 1]);
    const qint64 start = withStart ? std::max<qint64>(1, vb::CLng(a[0])) : 1;
    // The start character as a UTF-16 index.
    qsizetype from = 0;
    for (qint64 c = 1; c < start && from < hay.size(); ++c)
        from += hay[from].isHighSurrogate() && from + 1 < hay.size() ? 2 : 1;
    if (needle.isEmpty())
        return start;
    if (from >= hay.size())
        return qint64(0);
    StepCheck check(db);
    qsizetype at = -1;
    findAll(hay, needle, from, check, sameFolded, [&](qsizetype i) {
        at = i;
        return false;
    });
    return at < 0 ? qint64(0) : characterCount(hay, at) + 1;
}

// replace(text, sought, by) as the database's own, letter case counting.
QVariant jetReplace(dao::Database &db, const QVariantList &a)
{
    expectArguments(a, 3, 3);
    if (anyNull(a))
        return {};
    const QString text = textOf(a[0]);
    const QString sought = textOf(a[1]);
    if (sought.isEmpty())
        return text;
    const QString by = textOf(a[2]);
    StepCheck check(db);
    QString out;
    qsizetype done = 0;
    const auto grow = [&](QStringView piece) {
        if (out.size() + piece.size() > kMostResultChars)
            throw NlError(dao::err::ResourceExceeded, kSource, QStringLiteral("string or blob too big"));
        out += piece;
    };
    findAll(text, sought, 0, check, [](QChar x, QChar y) { return x == y; }, [&](qsizetype i) {
        grow(QStringView(text).mid(done, i - done));
        grow(by);
        done = i + sought.size();
        return true;
    });
    grow(QStringView(text).mid(done));
    return out;
}

// trim, ltrim and rtrim with a set of characters (blanks without one), as the database's own.
QVariant jetTrim(dao::Database &db, const QVariantList &a, bool left, bool right)
{
    expectArguments(a, 1, 2);
    if (anyNull(a))
        return {};
    const QList<uint> text = textOf(a[0]).toUcs4();
    const QList<uint> chars = a.size() > 1 ? textOf(a[1]).toUcs4() : QList<uint>{uint(' ')};
    const QSet<uint> set(chars.cbegin(), chars.cend());
    StepCheck check(db);
    qsizetype first = 0, last = text.size();
    while (left && first < last && set.contains(text[first])) {
        check.step();
        ++first;
    }
    while (right && last > first && set.contains(text[last - 1])) {
        check.step();
        --last;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(text.constData() + first), last - first);
}

}  // namespace

void addConditionFunctions(dao::Database &db)
{
    db.createCollation(QStringLiteral("CaseBlind"), casefold::compareUtf8);
    db.createFunction(QStringLiteral("JetInStr"), [&db](const QVariantList &a) { return jetInStr(db, a); });
    db.createFunction(QStringLiteral("JetReplace"), [&db](const QVariantList &a) { return jetReplace(db, a); });
    db.createFunction(QStringLiteral("JetTrim"), [&db](const QVariantList &a) { return jetTrim(db, a, true, true); });
    db.createFunction(QStringLiteral("JetLTrim"), [&db](const QVariantList &a) { return jetTrim(db, a, true, false); });
    db.createFunction(QStringLiteral("JetRTrim"), [&db](const QVariantList &a) { return jetTrim(db, a, false, true); });
    db.createFunction(QStringLiteral("JetAdd"), jetAdd);
    db.createFunction(QStringLiteral("JetSubtract"), jetSubtract);
    db.createFunction(QStringLiteral("JetSum"), jetSum);
    db.createFunction(QStringLiteral("DateAdd"), [](const QVariantList &a) -> QVariant {
        expectArguments(a, 3, 3);
        if (anyNull(a))
            return {};
        return dateResult(vb::DateAdd(a[0].toString(), numberOf(a[1]), dateOf(a[2])));
    });
    db.createFunction(QStringLiteral("DateDiff"), [](const QVariantList &a) -> QVariant {
        expectArguments(a, 3, 5);
        if (a[0].isNull() || a[1].isNull() || a[2].isNull())
            return {};
        const int firstDay = a.size() > 3 && !a[3].isNull() ? vb::CLng(a[3]) : 1;
        return vb::DateDiff(a[0].toString(), dateOf(a[1]), dateOf(a[2]), firstDay);
    });
    db.createFunction(QStringLiteral("DateSerial"), [](const QVariantList &a) -> QVariant {
        expectArguments(a, 3, 3);
        if (anyNull(a))
            return {};
        return dateResult(QDateTime(vb::DateSerial(vb::CLng(a[0]), vb::CLng(a[1]), vb::CLng(a[2])), QTime(0, 0)));
    });
    db.createFunction(QStringLiteral("DateValue"), [](const QVariantList &a) -> QVariant {
        expectArguments(a, 1, 1);
        if (anyNull(a))
            return {};
        return dateResult(QDateTime(dateOf(a[0]).date(), QTime(0, 0)));
    });
    db.createFunction(QStringLiteral("CDate"), [](const QVariantList &a) -> QVariant {
        expectArguments(a, 1, 1);
        if (anyNull(a))
            return {};
        return dateResult(dateOf(a[0]));
    });
    db.createFunction(QStringLiteral("Weekday"), [](const QVariantList &a) -> QVariant {
        expectArguments(a, 1, 2);
        if (a[0].isNull())
            return {};
        return qint64(vb::Weekday(dateOf(a[0]).date(), a.size() > 1 && !a[1].isNull() ? vb::CLng(a[1]) : 1));
    });

    // Jet's "&", Like and whole-number operators, which the database's own do not match.
    // A part of "&" as Jet joins it: Null is the empty text, a number Jet's text of it ("2", not "2.0").
    const auto jetText = [](const QVariant &v) -> QString {
        if (v.isNull())
            return QString();
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
            return vb::CStr(v);
        return textOf(v);
    };
    db.createFunction(QStringLiteral("JetText"), [jetText](const QVariantList &a) -> QVariant {
        expectArguments(a, 1, 1);
        return jetText(a[0]);
    });
    // Null only when every part is.
    db.createFunction(QStringLiteral("JetConcat"), [jetText](const QVariantList &a) -> QVariant {
        if (std::all_of(a.cbegin(), a.cend(), [](const QVariant &v) { return v.isNull(); }))
            return {};
        QString out;
        for (const QVariant &v : a)
            out += jetText(v);
        return out;
    });
    // A Like pattern made as the statement runs, converted as a typed one is.
    db.createFunction(QStringLiteral("JetLikePattern"), [jetText](const QVariantList &a) -> QVariant {
        expectArguments(a, 1, 1);
        if (a[0].isNull())
            return {};
        return likePatternToGlob(jetText(a[0]));
    });
    // "\" and Mod round both sides to whole numbers first, halves to the even one; by zero they give
    // Null, as "/" does here.
    const auto wholeNumbers = [](const QVariantList &a, qint64 (*op)(qint64, qint64)) -> QVariant {
        expectArguments(a, 2, 2);
        if (anyNull(a))
            return {};
        const qint64 divisor = vb::CLng(a[1]);
        const qint64 dividend = vb::CLng(a[0]);
        if (divisor == 0)
            return {};
        return op(dividend, divisor);
    };
    db.createFunction(QStringLiteral("JetIntDiv"), [wholeNumbers](const QVariantList &a) {
        return wholeNumbers(a, [](qint64 x, qint64 y) { return x / y; });
    });
    db.createFunction(QStringLiteral("JetMod"), [wholeNumbers](const QVariantList &a) {
        return wholeNumbers(a, [](qint64 x, qint64 y) { return x % y; });
    });
}

}  // namespace Jorv_DataView
