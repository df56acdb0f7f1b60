// The free condition's functions made known to a connection: every function and sum by its name,
// the database's own functions a condition may reach, the declared types of the list's columns, and
// the statement that runs a typed condition under the engine's guard. Here too what every function
// shares: its arguments counted and told, the packs of a long run opened.
#include "ConditionFunctions.h"
#include "ConditionFunctionsInternal.h"
#include "DeliveryQuery.h"
#include "common/CaseFold.h"
#include <QDataStream>
#include <QIODevice>
#include <QMutex>
#include <functional>

namespace Jorv_DataView::conditionfunctions {

bool anyNull(const QVariantList &args)
{
    return std::any_of(args.cbegin(), args.cend(), [](const QVariant &v) { return v.isNull(); });
}

// A call with a number of arguments the function does not take: error 450, told the clerk as the
// database's own miscount of a function's arguments is.
[[noreturn]] void wrongArgumentCount(const char *function)
{
    throw NlError(450, kSource, QStringLiteral("wrong number of arguments to function %1()").arg(QLatin1String(function)));
}

// A value of a kind the operation cannot take: Jet's type mismatch (3464).
[[noreturn]] void typeMismatch()
{
    throw NlError(dao::err::TypeMismatch, kSource, QStringLiteral("type mismatch"));
}

void expectArguments(const QVariantList &args, qsizetype least, qsizetype most, const char *function)
{
    if (args.size() < least || args.size() > most)
        wrongArgumentCount(function);
}

// Whether argument i, where given, is the 1 that tells a value declared a text.
bool declaredText(const QVariantList &args, qsizetype i)
{
    return args.size() > i && args[i].toLongLong() == 1;
}

namespace {

// The arguments of a long run travel in packs (JetPack): a blob that begins with this mark, then
// the values. No column of the list holds a blob, and a condition cannot write one.
const QByteArray kPackMark = QByteArrayLiteral("\x01JetPack\x01");

QVariant jetPack(const QVariantList &a)
{
    QByteArray out = kPackMark;
    QDataStream stream(&out, QIODevice::WriteOnly | QIODevice::Append);
    stream << a;
    return out;
}

void unpackInto(const QVariantList &a, QVariantList &out)
{
    for (const QVariant &v : a) {
        if (v.typeId() == QMetaType::QByteArray && v.toByteArray().startsWith(kPackMark)) {
            const QByteArray bytes = v.toByteArray().mid(kPackMark.size());
            QDataStream stream(bytes);
            QVariantList inner;
            stream >> inner;
            unpackInto(inner, out);
        } else {
            out << v;
        }
    }
}

}  // namespace

// The arguments of a call with the packs among them opened, in their order.
QVariantList unpacked(const QVariantList &a)
{
    if (std::none_of(a.cbegin(), a.cend(), [](const QVariant &v) { return v.typeId() == QMetaType::QByteArray; }))
        return a;
    QVariantList out;
    unpackInto(a, out);
    return out;
}

namespace {

// The condition's own functions by name, each made for one connection.
using ConditionFunction = std::function<QVariant(const QVariantList &)>;
// Jet's "&", Like and whole-number operators, which the database's own do not match.

}  // namespace

// VBA's functions a condition may call, with VBA's meaning over Jet's values (a stored date is a
// date, its text "2003/01/31"); Null in, Null out where VBA's take a Null.
QVariant vbaTruth(bool b)
{
    return qint64(b ? -1 : 0);
}

namespace {

const std::vector<std::pair<QString, std::function<ConditionFunction(dao::Database &)>>> &ownFunctions()
{
    const auto plain = [](QVariant (*f)(const QVariantList &)) {
        return [f](dao::Database &) { return ConditionFunction(f); };
    };
    // (each function keeps what it reads and compiles for the connection's next calls)
    const auto searching = [](QVariant (*f)(dao::Database &, TextSearch &, const QVariantList &)) {
        return [f](dao::Database &db) {
            return ConditionFunction([f, &db, search = makeTextSearch()](const QVariantList &a) {
                return f(db, *search, a);
            });
        };
    };
    static const std::vector<std::pair<QString, std::function<ConditionFunction(dao::Database &)>>> functions = {
        {QStringLiteral("JetInStr"), searching(jetInStr)},
        {QStringLiteral("JetInStrRev"), searching(jetInStrRev)},
        {QStringLiteral("JetLike"), searching(jetLike)},
        {QStringLiteral("JetLen"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetLen(db, a); }); }},
        {QStringLiteral("JetLeft"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetPart(db, a, 0, "JetLeft"); }); }},
        {QStringLiteral("JetRight"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetPart(db, a, 1, "JetRight"); }); }},
        {QStringLiteral("JetMid"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetPart(db, a, 2, "JetMid"); }); }},
        {QStringLiteral("JetReplace"), searching(jetReplace)},
        {QStringLiteral("JetTrim"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetTrim(db, a, true, true, "JetTrim"); }); }},
        {QStringLiteral("JetLTrim"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetTrim(db, a, true, false, "JetLTrim"); }); }},
        {QStringLiteral("JetRTrim"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetTrim(db, a, false, true, "JetRTrim"); }); }},
        {QStringLiteral("JetAdd"), plain(jetAdd)},
        {QStringLiteral("JetSubtract"), plain(jetSubtract)},
        {QStringLiteral("JetSum"), plain(jetSum)},
        {QStringLiteral("JetExact"), plain([](const QVariantList &a) { return jetExact(a, false); })},
        {QStringLiteral("JetDecimal"), plain([](const QVariantList &a) { return jetExact(a, true); })},
        {QStringLiteral("JetExactCompare"), plain(jetExactCompare)},
        {QStringLiteral("JetExactBetween"), plain(jetExactBetween)},
        {QStringLiteral("JetExactIn"), plain(jetExactIn)},
        {QStringLiteral("JetExactOf"), plain(jetExactOf)},
        {QStringLiteral("DateAdd"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 3, 3, "DateAdd");
             if (anyNull(a))
                 return {};
             return dateResult(vb::DateAdd(a[0].toString(), numberOf(a[1]), momentOf(a[2])));
         })},
        {QStringLiteral("DateDiff"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 3, 5, "DateDiff");
             if (a[0].isNull() || a[1].isNull() || a[2].isNull())
                 return {};
             const int firstDay = a.size() > 3 && !a[3].isNull() ? vb::CLng(a[3]) : 1;
             return vb::DateDiff(a[0].toString(), momentOf(a[1]), momentOf(a[2]), firstDay);
         })},
        {QStringLiteral("DateSerial"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 3, 3, "DateSerial");
             if (anyNull(a))
                 return {};
             return dateResult({vb::DateSerial(vb::CLng(a[0]), vb::CLng(a[1]), vb::CLng(a[2])), QTime(0, 0)});
         })},
        {QStringLiteral("DateValue"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 1, 1, "DateValue");
             if (anyNull(a))
                 return {};
             return dateResult({momentOf(a[0]).date, QTime(0, 0)});
         })},
        {QStringLiteral("CDate"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 1, 1, "CDate");
             if (anyNull(a))
                 return {};
             if (a[0].typeId() == QMetaType::LongLong || a[0].typeId() == QMetaType::Double)
                 return dateOfSerial(vb::CDbl(a[0]));   // a number keeps its serial number
             if (const std::optional<QString> date = dateValueOf(a[0]))
                 return *date;   // a date between -1 and 0 keeps its serial number too
             return dateResult(momentOf(a[0]));   // no date: the type mismatch of the general reading
         })},
        {QStringLiteral("Weekday"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 1, 2, "Weekday");
             if (a[0].isNull())
                 return {};
             return qint64(vb::Weekday(momentOf(a[0]).date, a.size() > 1 && !a[1].isNull() ? vb::CLng(a[1]) : 1));
         })},
        {QStringLiteral("JetDatePart"), plain(jetDatePartOf)},
        {QStringLiteral("JetHour"), plain([](const QVariantList &a) { return jetDatePart(a, 3, "JetHour"); })},
        {QStringLiteral("JetMinute"), plain([](const QVariantList &a) { return jetDatePart(a, 4, "JetMinute"); })},
        {QStringLiteral("JetSecond"), plain([](const QVariantList &a) { return jetDatePart(a, 5, "JetSecond"); })},
        {QStringLiteral("JetTimeValue"), plain(jetTimeValue)},
        {QStringLiteral("JetTimeSerial"), plain(jetTimeSerial)},
        {QStringLiteral("JetCStr"), plain(jetCStr)},
        {QStringLiteral("JetStr"), plain(jetStr)},
        {QStringLiteral("JetCDbl"), plain([](const QVariantList &a) { return jetConvertNumber(a, 0, "JetCDbl"); })},
        {QStringLiteral("JetCLng"), plain([](const QVariantList &a) { return jetConvertNumber(a, 1, "JetCLng"); })},
        {QStringLiteral("JetCInt"), plain([](const QVariantList &a) { return jetConvertNumber(a, 2, "JetCInt"); })},
        {QStringLiteral("JetCCur"), plain([](const QVariantList &a) { return jetConvertNumber(a, 3, "JetCCur"); })},
        {QStringLiteral("JetCSng"), plain(jetCSng)},
        {QStringLiteral("JetCDec"), plain(jetCDec)},
        {QStringLiteral("JetCBool"), plain(jetCBool)},
        {QStringLiteral("JetIsNumeric"), plain(jetIsNumeric)},
        {QStringLiteral("JetIsDate"), plain(jetIsDate)},
        {QStringLiteral("JetIsDateText"), plain(jetIsDateText)},
        {QStringLiteral("JetChr"), plain(jetChr)},
        {QStringLiteral("JetAsc"), plain(jetAsc)},
        {QStringLiteral("JetSpace"), plain([](const QVariantList &a) { return jetRepeat(a, true, "JetSpace"); })},
        {QStringLiteral("JetString"), plain([](const QVariantList &a) { return jetRepeat(a, false, "JetString"); })},
        {QStringLiteral("JetStrComp"), plain(jetStrComp)},
        {QStringLiteral("JetFormatNumber"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 2, 2, "JetFormatNumber");
             if (a[0].isNull())
                 return {};
             // an exact decimal with every digit (where the program's decimal holds it)
             if (const std::optional<JetDecimal> d = carriedDecimal(a[0]))
                 if (const std::optional<Decimal> held = Decimal::parse(d->toString()))
                     return vb::FormatNumber(*held, textOf(a[1]));
             return vb::FormatNumber(numberOf(a[0]), textOf(a[1]));
         })},
        {QStringLiteral("JetFinite"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 1, 1, "JetFinite");
             if (a[0].typeId() == QMetaType::Double)
                 return finiteNumber(a[0].toDouble());
             return a[0];
         })},
        {QStringLiteral("JetText"), plain(jetTextOf)},
        {QStringLiteral("JetTextOf"), plain(jetTextOrNull)},
        {QStringLiteral("JetAsNumber"), plain(jetAsNumber)},
        {QStringLiteral("JetDateCompare"), plain(jetDateCompare)},
        {QStringLiteral("JetYear"), plain([](const QVariantList &a) { return jetDatePart(a, 0, "JetYear"); })},
        {QStringLiteral("JetMonth"), plain([](const QVariantList &a) { return jetDatePart(a, 1, "JetMonth"); })},
        {QStringLiteral("JetDay"), plain([](const QVariantList &a) { return jetDatePart(a, 2, "JetDay"); })},
        {QStringLiteral("JetVal"), plain(jetVal)},
        {QStringLiteral("JetDivide"), plain(jetDivide)},
        {QStringLiteral("JetOneRow"), plain(jetOneRow)},
        {QStringLiteral("JetConcat"), plain(jetConcat)},
        {QStringLiteral("JetIntDiv"), plain(jetIntDiv)},
        {QStringLiteral("JetMod"), plain(jetMod)},
        {QStringLiteral("JetRound"), plain(jetRound)},
        {QStringLiteral("JetLog"), plain(jetLog)},
        {QStringLiteral("JetSqr"), plain(jetSqr)},
        {QStringLiteral("JetHex"), plain(jetHex)},
        {QStringLiteral("JetInt"), plain([](const QVariantList &a) { return jetNumberPart(a, 0, "JetInt"); })},
        {QStringLiteral("JetFix"), plain([](const QVariantList &a) { return jetNumberPart(a, 1, "JetFix"); })},
        {QStringLiteral("JetSgn"), plain([](const QVariantList &a) { return jetNumberPart(a, 2, "JetSgn"); })},
        {QStringLiteral("JetAbs"), plain([](const QVariantList &a) { return jetNumberPart(a, 3, "JetAbs"); })},
        {QStringLiteral("JetPower"), plain(jetPower)},
        {QStringLiteral("JetProduct"), plain(jetProduct)},
        {QStringLiteral("JetAnd"), plain([](const QVariantList &a) { return jetBits(a, 0, "JetAnd"); })},
        {QStringLiteral("JetOr"), plain([](const QVariantList &a) { return jetBits(a, 1, "JetOr"); })},
        {QStringLiteral("JetNot"), plain([](const QVariantList &a) { return jetBits(a, 2, "JetNot"); })},
        {QStringLiteral("JetAny"), plain([](const QVariantList &a) { return jetEvery(a, true, "JetAny"); })},
        {QStringLiteral("JetAll"), plain([](const QVariantList &a) { return jetEvery(a, false, "JetAll"); })},
        {QStringLiteral("JetXor"), plain([](const QVariantList &a) { return jetBitRun(a, 0, "JetXor"); })},
        {QStringLiteral("JetEqv"), plain([](const QVariantList &a) { return jetBitRun(a, 1, "JetEqv"); })},
        {QStringLiteral("JetImp"), plain([](const QVariantList &a) { return jetBitRun(a, 2, "JetImp"); })},
        {QStringLiteral("JetNumber"), plain(jetNumber)},
        {QStringLiteral("JetCompare"), plain(jetCompare)},
        {QStringLiteral("JetIn"), plain([](const QVariantList &a) { return jetIn(a, false, "JetIn"); })},
        {QStringLiteral("JetInOfText"), plain([](const QVariantList &a) { return jetIn(a, true, "JetInOfText"); })},
        {QStringLiteral("JetDateIn"), plain(jetDateIn)},
        {QStringLiteral("JetPack"), plain(jetPack)},
        {QStringLiteral("JetDateOf"), plain(jetDateOf)},
    };
    return functions;
}

// The database's own functions a translated condition calls: those the translation writes and the
// sums of a subquery (a clerk calls only Jet's functions: the translation refuses any other name).
// None that reaches outside the list (the connection's counts, extensions, the engine's own facts),
// none that makes values as large as asked, none of SQLite's own syntax (JSON, full text).
const QStringList &databaseFunctions()
{
    static const QStringList names = {
        // what the translation writes
        QStringLiteral("substr"), QStringLiteral("length"), QStringLiteral("max"), QStringLiteral("strftime"),
        QStringLiteral("date"), QStringLiteral("datetime"), QStringLiteral("upper"), QStringLiteral("lower"),
        QStringLiteral("ifnull"), QStringLiteral("glob"), QStringLiteral("like"), QStringLiteral("trim"),
        QStringLiteral("ltrim"), QStringLiteral("rtrim"),
        // sums of a subquery
        QStringLiteral("count"), QStringLiteral("sum"), QStringLiteral("total"), QStringLiteral("avg"),
        QStringLiteral("min"), QStringLiteral("group_concat"),
    };
    return names;
}

}  // namespace

}  // namespace Jorv_DataView::conditionfunctions

namespace Jorv_DataView {

using namespace conditionfunctions;

condition::ColumnTypes conditionColumnTypes(dao::Database &db)
{
    // The types come from the tables' declarations alone, so the declarations are the key: a table
    // altered by another program, or another file opened at the same place, is read anew.
    const QStringList tables = listTables();
    QStringList marks;
    QVariantList names;
    for (const QString &table : tables) {
        marks << QStringLiteral("?");
        names << table;
    }
    const std::optional<QVariantList> declared = db.firstRow(
        QStringLiteral("SELECT group_concat(x, char(10)) FROM (SELECT name || char(10) || sql AS x FROM sqlite_master "
                       "WHERE type = 'table' AND name IN (%1) ORDER BY name)").arg(marks.join(QStringLiteral(", "))),
        names);
    const QString key = declared && !declared->isEmpty() ? declared->front().toString() : QString();
    struct Read {
        QString key;
        condition::ColumnTypes types;
    };
    static QMutex mutex;
    static std::vector<Read> read;   // the last few tables' declarations read
    {
        const QMutexLocker lock(&mutex);
        for (const Read &r : read)
            if (r.key == key)
                return r.types;
    }
    condition::ColumnTypes types;
    for (const QString &table : tables) {
        if (!db.hasTable(table))
            continue;
        const dao::RecordsetPtr rs = db.openRecordset(QStringLiteral("SELECT * FROM %1 WHERE 0").arg(table),
                                                      dao::RecordsetType::ForwardOnly);
        for (int i = 0; i < rs->fieldCount(); ++i)
            types.add(table, rs->fieldName(i), rs->fieldType(i));
    }
    const QMutexLocker lock(&mutex);
    if (std::none_of(read.cbegin(), read.cend(), [&](const Read &r) { return r.key == key; })) {
        if (read.size() >= 8)
            read.erase(read.begin());
        read.push_back({key, types});
    }
    return types;
}

void addConditionFunctions(dao::Database &db)
{
    db.createCollation(QStringLiteral("CaseBlind"), casefold::compareFoldedUtf8);
    db.createCollation(QStringLiteral("JetOrder"), compareJetOrder);
    for (const auto &[name, make] : ownFunctions())
        db.createFunction(name, make(db));
    for (const auto &[name, aggregate] : ownAggregates())
        db.createAggregate(name, aggregate);
}

dao::ReadingRights conditionRights()
{
    dao::ReadingRights rights;
    rights.tables = listTables();
    rights.functions = databaseFunctions();
    for (const auto &[name, make] : ownFunctions())
        rights.functions << name;
    for (const auto &[name, aggregate] : ownAggregates())
        rights.functions << name;
    return rights;
}

dao::RecordsetPtr openListStatement(dao::Database &db, const SqlCondition &query)
{
    // The panel's pattern boxes fold their texts through the condition's functions too.
    addConditionFunctions(db);
    if (!query.typed)
        return db.openRecordset(query.sql, dao::RecordsetType::ForwardOnly, query.params);
    return db.openGuarded(query.sql, query.params, conditionRights());
}

}  // namespace Jorv_DataView
