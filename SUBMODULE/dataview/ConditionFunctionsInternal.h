#pragma once
// Inside the free condition's functions only: what the files of its families share (each function
// defined, and told, in the file of its family: dates, numbers, texts, Like and the searches in texts,
// comparisons, sums over rows, and the registration with the arguments every call shares), and the
// check every long step of a text function looks at. Nothing outside these files includes it.
#include "ConditionFunctions.h"
#include "DeliveryFilter.h"
#include "common/Decimal.h"
#include "common/JetDecimal.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/database/Dao.h"
#include <QString>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Jorv_DataView::conditionfunctions {

inline const QString kSource = QStringLiteral("viewDelivery");

// Arguments (ConditionFunctions.cpp)
[[noreturn]] void wrongArgumentCount(const char *function);
[[noreturn]] void typeMismatch();
void expectArguments(const QVariantList &args, qsizetype least, qsizetype most, const char *function);
bool declaredText(const QVariantList &args, qsizetype i);
bool anyNull(const QVariantList &args);
QVariantList unpacked(const QVariantList &a);
QVariant vbaTruth(bool b);

// Dates (ConditionDateFunctions.cpp)
bool hasStoredDateShape(QStringView t);
bool isStoredDate(const QVariant &v);
vb::LocalMoment momentOf(const QVariant &v);
double serialOf(const QVariant &v);
QVariant dateResult(const vb::LocalMoment &m);
QString dateOfSerial(double serial);
QVariant jetDatePart(const QVariantList &a, int part, const char *name);
QVariant jetDatePartOf(const QVariantList &a);
QVariant jetTimeValue(const QVariantList &a);
QVariant jetTimeSerial(const QVariantList &a);
QVariant jetIsDate(const QVariantList &a);
QVariant jetIsDateText(const QVariantList &a);
QVariant jetDateOf(const QVariantList &a);

// Numbers (ConditionNumberFunctions.cpp)
QVariant numberValue(double d);
std::optional<JetDecimal> carriedDecimal(const QVariant &v);
QVariant carried(const JetDecimal &d);
double numberOf(const QVariant &v);
std::optional<JetDecimal> exactOf(const QVariant &v);
// f() over exact decimals: past the largest decimal, Jet's Overflow (6).
JetDecimal exactly(const std::function<JetDecimal()> &f);
// A number computed; past the largest number, Jet's Overflow (6).
QVariant finiteNumber(double d);
QVariant jetNumber(const QVariantList &a);
QVariant jetAdd(const QVariantList &a);
QVariant jetSubtract(const QVariantList &a);
QVariant jetSum(const QVariantList &packed);
QVariant jetExact(const QVariantList &packed, bool carry);
QVariant jetExactOf(const QVariantList &a);
QVariant jetConvertNumber(const QVariantList &a, int op, const char *name);
QVariant jetCSng(const QVariantList &a);
QVariant jetCDec(const QVariantList &a);
QVariant jetCBool(const QVariantList &a);
QVariant jetIsNumeric(const QVariantList &a);
QVariant jetVal(const QVariantList &a);
QVariant jetDivide(const QVariantList &a);
QVariant jetIntDiv(const QVariantList &a);
QVariant jetMod(const QVariantList &a);
QVariant jetRound(const QVariantList &a);
QVariant jetLog(const QVariantList &a);
QVariant jetSqr(const QVariantList &a);
QVariant jetHex(const QVariantList &a);
QVariant jetNumberPart(const QVariantList &a, int part, const char *function);
QVariant jetPower(const QVariantList &a);
QVariant jetProduct(const QVariantList &packed);
QVariant jetBits(const QVariantList &packed, int op, const char *function);
QVariant jetEvery(const QVariantList &packed, bool any, const char *function);
QVariant jetBitRun(const QVariantList &packed, int op, const char *function);

// Texts (ConditionTextFunctions.cpp)

// The text functions look at the statement's check (time limit, Esc) every so many steps, so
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

// Every place of needle in hay from index from on, in linear time however the two look (a search
// that tries each place in turn can take hours over megabytes); same(a, b) compares two units.
// found(index) answers whether to go on; with overlapping, the next place may begin inside it.
template <typename View, typename Same, typename Found>
void findAll(View hay, View needle, qsizetype from, StepCheck &check, Same same, Found found, bool overlapping = false)
{
    const qsizetype m = qsizetype(needle.size());
    if (m == 0 || qsizetype(hay.size()) - from < m)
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
    for (qsizetype i = from, k = 0; i < qsizetype(hay.size()); ++i) {
        check.step();
        while (k > 0 && !same(hay[i], needle[k]))
            k = border[size_t(k - 1)];
        if (same(hay[i], needle[k]))
            ++k;
        if (k == m) {
            if (!found(i - m + 1))
                return;
            k = overlapping ? border[size_t(m - 1)] : 0;
        }
    }
}

QString textOf(const QVariant &v);
// Jet's text of a value where a text is wanted, the text itself where it is one.
QString jetText(const QVariant &v);
// The compare argument i of InStr, InStrRev, Replace and StrComp as Jet takes it: true for 0, a
// binary comparison (the texts' UTF-16 units as they are: letter case, width and kana type count);
// false for 1 (text), 2 (the database's order) and -1 (the database's setting), all three as the
// condition compares texts, and where it is not given. Null is Jet's invalid use of Null (94), any
// other value an invalid call (5).
bool binaryCompare(const QVariantList &a, qsizetype i);
QVariant jetLen(dao::Database &db, const QVariantList &a);
QVariant jetPart(dao::Database &db, const QVariantList &a, int part, const char *name);
QVariant jetTrim(dao::Database &db, const QVariantList &a, bool left, bool right, const char *name);
QVariant jetTextOrNull(const QVariantList &a);
QVariant jetCStr(const QVariantList &a);
QVariant jetStr(const QVariantList &a);
QVariant jetChr(const QVariantList &a);
QVariant jetAsc(const QVariantList &a);
QVariant jetRepeat(const QVariantList &a, bool space, const char *name);
QVariant jetStrComp(const QVariantList &a);
QVariant jetTextOf(const QVariantList &a);
QVariant jetConcat(const QVariantList &a);

// Like and the searches in texts: InStr, InStrRev, Replace (ConditionLikeFunctions.cpp)
class TextSearch;
// What one connection's Like, InStr and InStrRev keep between calls, made new.
std::shared_ptr<TextSearch> makeTextSearch();
QVariant jetLike(dao::Database &db, TextSearch &search, const QVariantList &a);
QVariant jetInStr(dao::Database &db, TextSearch &search, const QVariantList &a);
QVariant jetInStrRev(dao::Database &db, TextSearch &search, const QVariantList &a);
QVariant jetReplace(dao::Database &db, TextSearch &search, const QVariantList &a);

// Comparisons (ConditionCompareFunctions.cpp)
QVariant jetAsNumber(const QVariantList &a);
QVariant jetDateCompare(const QVariantList &a);
QVariant jetCompare(const QVariantList &a);
QVariant jetExactCompare(const QVariantList &a);
QVariant jetExactBetween(const QVariantList &a);
QVariant jetExactIn(const QVariantList &packed);
QVariant jetIn(const QVariantList &packed, bool valueIsText, const char *name);
QVariant jetDateIn(const QVariantList &packed);

// Sums over rows and subqueries (ConditionAggregateFunctions.cpp)
int compareJetOrder(std::string_view a, std::string_view b);
const std::vector<std::pair<QString, dao::Database::Aggregate>> &ownAggregates();
QVariant jetOneRow(const QVariantList &a);

}  // namespace Jorv_DataView::conditionfunctions
