#include "DeliveryFilter.h"
#include "JetCondition.h"
#include "ConditionFunctions.h"
#include "common/VbConv.h"
#include "platform/database/Dao.h"
#include <QDate>
#include <QRegularExpression>

namespace Jorv_DataView {

namespace {

QString trimEnd(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

QString twoDigits(const QString &part)
{
    return QStringLiteral("%1").arg(qint64(vb::Val(part)), 2, 10, QLatin1Char('0'));
}

QDate validDate(const QString &normalized)
{
    if (normalized.isEmpty())
        return {};
    return QDate::fromString(normalized, QStringLiteral("yyyy-MM-dd"));
}

void addPrinted(SqlCondition &c, int state, const QString &column)
{
    if (state == psPrinted)
        c.andWith(QStringLiteral("T_Delivery.") + column + QStringLiteral(" IS NOT NULL"));
    else if (state == psNotPrinted)
        c.andWith(QStringLiteral("T_Delivery.") + column + QStringLiteral(" IS NULL"));
}

// A pattern box (and the own code's prefix) matches as the free condition's Like does, through the
// same function (JetLike): case, width and kana type make no difference ("ＯＲＤ-０００４" finds
// ORD-0004), and "?" takes one character as Len counts them.
void addLike(SqlCondition &c, const QString &column, const QString &pattern)
{
    c.andWith(QStringLiteral("JetLike(T_Delivery.") + column + QStringLiteral(", ?)"), {pattern});
}

void addPattern(SqlCondition &c, const QString &boxText, const QString &column)
{
    const QString pattern = trimEnd(boxText);
    if (!pattern.isEmpty())
        addLike(c, column, pattern);
}

}  // namespace

QString NormalizeDateText(const QString &text)
{
    const QString t = trimEnd(text);
    if (t.size() != 6)
        return {};
    const int yy = int(vb::Val(t.mid(0, 2)));
    const int year = yy <= 51 ? 2000 + yy : 1900 + yy;
    return QString::number(year) + u'-' + twoDigits(t.mid(2, 2)) + u'-' + twoDigits(t.mid(4, 2));
}

DateCheck checkDateBox(const std::array<QString, 4> &boxes, int index)
{
    const QString d = NormalizeDateText(trimEnd(boxes[size_t(index)]));
    if (d.isEmpty())
        return DateCheck::Accepted;
    if (!validDate(d).isValid())
        return DateCheck::InvalidDate;
    const int first = index - index % 2;
    const QString start = NormalizeDateText(trimEnd(boxes[size_t(first)]));
    const QString end = NormalizeDateText(trimEnd(boxes[size_t(first + 1)]));
    if (!start.isEmpty() && !end.isEmpty() && start > end)
        return DateCheck::StartAfterEnd;
    return DateCheck::Accepted;
}

QString dateCheckMessage(DateCheck result)
{
    switch (result) {
    case DateCheck::InvalidDate:
        return QStringLiteral("入力した値は、日付として無効です");
    case DateCheck::StartAfterEnd:
        return QStringLiteral("開始日と終了日の関係が不正です");
    case DateCheck::Accepted:
        break;
    }
    return {};
}

QString freeConditionMessage(ConditionFault fault, const QString &name)
{
    QString text;
    switch (fault) {
    case ConditionFault::Syntax:
        text = QStringLiteral("任意条件の記述に誤りがあります");
        if (!name.isEmpty())
            return text + QStringLiteral(" : \"") + name + QStringLiteral("\" の付近");
        return text;
    case ConditionFault::UnknownColumn:
        text = QStringLiteral("任意条件の項目名が見つかりません");
        break;
    case ConditionFault::UnknownFunction:
        text = QStringLiteral("任意条件に使用できない関数があります");
        break;
    case ConditionFault::WrongArguments:
        text = QStringLiteral("任意条件の関数の引数が正しくありません");
        break;
    case ConditionFault::WrongType:
        text = QStringLiteral("任意条件の値の型が一致しません");
        break;
    case ConditionFault::Nesting:
        text = QStringLiteral("任意条件のかっこ、関数または Not の入れ子が深すぎます");
        break;
    case ConditionFault::UnknownTable:
        text = QStringLiteral("任意条件のテーブル名が見つかりません");
        break;
    case ConditionFault::RefusedTable:
        text = QStringLiteral("任意条件に使用できないテーブルがあります");
        break;
    case ConditionFault::AmbiguousColumn:
        text = QStringLiteral("任意条件の項目名が複数のテーブルにあります");
        break;
    case ConditionFault::RefusedOperation:
        text = QStringLiteral("任意条件に使用できない操作があります");
        break;
    case ConditionFault::Writes:
        text = QStringLiteral("任意条件にはﾃﾞｰﾀを変更する操作は指定できません");
        break;
    case ConditionFault::Aggregate:
        text = QStringLiteral("任意条件の集計関数は副問合せの中でだけ使用できます");
        break;
    case ConditionFault::TooLong:
        // name: the most words and signs a condition may hold
        return QStringLiteral("任意条件が長すぎます（語と記号は %1 個までです）").arg(name);
    case ConditionFault::TextTooLong:
        // name: the most characters a condition may have
        return QStringLiteral("任意条件が長すぎます（%1 文字までです）").arg(name);
    case ConditionFault::PatternTooLong:
        return QStringLiteral("任意条件の Like のパターンが長すぎます");
    case ConditionFault::SubqueryColumns:
        text = QStringLiteral("任意条件の副問合せで選択できる項目は 1 つだけです");
        break;
    }
    return name.isEmpty() ? text : text + QStringLiteral(" : ") + name;
}

std::optional<NlError> freeConditionError(const NlError &e)
{
    // An aggregate outside a subquery's values: refused by its reading, named as the clerk typed it.
    if (e.number() == AggregateInConditionNumber)
        return e;
    // The database's own words, without the statement the layer may have added (" (in: ...)").
    QString message = e.description();
    if (const qsizetype in = message.indexOf(QLatin1String(" (in: ")); in >= 0)
        message.truncate(in);
    message = message.trimmed();
    // One fault, one number, wherever it was found: a type mismatch is always 3464, a function the
    // condition may not call always the condition's own refusal, an aggregate outside a subquery 3096.
    const auto fault = [&](ConditionFault f, const QString &name = QString()) {
        const qint32 number = f == ConditionFault::WrongType ? dao::err::TypeMismatch
                            : f == ConditionFault::UnknownFunction ? ConditionErrorNumber
                            : f == ConditionFault::Aggregate       ? AggregateInConditionNumber
                                                                   : e.number();
        return NlError(number, e.source(), freeConditionMessage(f, name));
    };
    // What the condition's own computation stopped on is told in Jet's words and number: a division
    // by zero (11), an overflow (6), a subquery of more than one row for one value (3354), an invalid
    // call (5), a Null where a function wants a value (94). The
    // database hands a function's stop on as its own error with the function's words.
    static const std::pair<qint32, QString> stops[] = {
        {DivisionByZeroNumber, DivisionByZeroText}, {MoreThanOneRowNumber, MoreThanOneRowText},
        {OverflowNumber, OverflowText}, {InvalidCallNumber, InvalidCallText},
        {InvalidUseOfNullNumber, InvalidUseOfNullText},
    };
    for (const auto &[number, text] : stops)
        if (e.number() == number || message == text)
            return NlError(number, e.source(), text);
    // A Like pattern longer than the database matches: too long, whichever side found it.
    if (message == freeConditionMessage(ConditionFault::PatternTooLong)
        || message == QLatin1String("LIKE or GLOB pattern too complex"))
        return NlError(LikePatternTooLongNumber, e.source(), freeConditionMessage(ConditionFault::PatternTooLong));
    static const QRegularExpression near(QStringLiteral(R"re(^near "(.*)": syntax error$)re"));
    static const QRegularExpression token(QStringLiteral(R"re(^unrecognized token: "(.*)"$)re"));
    static const QRegularExpression arguments(QStringLiteral(R"(^wrong number of arguments to function (.+)\(\)$)"));
    static const QRegularExpression aggregate(QStringLiteral(R"(^misuse of aggregate(?: function)?:? (.+)\(\)$)"));
    QRegularExpressionMatch m;
    if ((m = near.match(message)).hasMatch() || (m = token.match(message)).hasMatch()) {
        // The condition runs in parentheses of its own: a ")" there is where it ended too early.
        const QString at = m.captured(1);
        return fault(ConditionFault::Syntax, at == QLatin1String(")") ? QString() : at);
    }
    // The translation keeps what the clerk may nest within what the parser takes; should a form
    // still exceed it, the clerk is told the same.
    if (message == QLatin1String("parser stack overflow") || message.startsWith(QLatin1String("Expression tree is too large")))
        return fault(ConditionFault::Nesting);
    if (message == QLatin1String("incomplete input"))
        return fault(ConditionFault::Syntax);
    if (message.startsWith(QLatin1String("no such column: ")))
        return fault(ConditionFault::UnknownColumn, message.mid(16));
    if (message.startsWith(QLatin1String("no such table: ")))
        return fault(ConditionFault::UnknownTable, message.mid(15));
    if (message.startsWith(QLatin1String("ambiguous column name: ")))
        return fault(ConditionFault::AmbiguousColumn, message.mid(23));
    // What the engine's guard refused, as the database layer names it.
    static const QRegularExpression refusedTable(QStringLiteral(R"(^Record\(s\) cannot be read; no read permission on '(.*)'\.$)"));
    static const QRegularExpression refusedUse(QStringLiteral(R"(^You do not have the necessary permissions to use the '(.*)' (function|statement)\.$)"));
    if (e.number() == dao::err::NoReadPermission && (m = refusedTable.match(message)).hasMatch())
        return fault(ConditionFault::RefusedTable, m.captured(1));
    if (e.number() == dao::err::NoPermission && (m = refusedUse.match(message)).hasMatch())
        return fault(m.captured(2) == QLatin1String("function") ? ConditionFault::UnknownFunction : ConditionFault::RefusedOperation,
                     m.captured(1));
    // Writes are off while a condition runs: a write that got that far is refused by the file.
    if (e.number() == dao::err::ReadOnly)
        return fault(ConditionFault::Writes);
    if (message.startsWith(QLatin1String("no such function: ")))
        return fault(ConditionFault::UnknownFunction, message.mid(18));
    if ((m = aggregate.match(message)).hasMatch())
        return fault(ConditionFault::Aggregate, m.captured(1));
    if ((m = arguments.match(message)).hasMatch())
        return fault(ConditionFault::WrongArguments, m.captured(1));
    if (message.startsWith(QLatin1String("sub-select returns ")))
        return fault(ConditionFault::SubqueryColumns);
    if (e.number() == dao::err::TypeMismatch || message == QLatin1String("row value misused")
        || message == QLatin1String("integer overflow") || message.startsWith(QLatin1String("sub-select returns ")))
        return fault(ConditionFault::WrongType);
    // Whatever else the database cannot compile in a condition is a fault of its writing.
    if (e.number() == dao::err::Syntax)
        return fault(ConditionFault::Syntax);
    return std::nullopt;
}

SqlCondition buildFilter(const FilterInput &in, dao::Database *db)
{
    SqlCondition c;
    addPrinted(c, in.deliveryPrinted, QStringLiteral("DateDeliveryPrint"));
    addPrinted(c, in.labelPrinted, QStringLiteral("DateLabelPrint"));
    addPattern(c, in.order, QStringLiteral("F00007"));
    addPattern(c, in.payment, QStringLiteral("F00159"));
    addPattern(c, in.code, QStringLiteral("F00024"));
    addPattern(c, in.code2, QStringLiteral("F00023"));

    static const char *const bounds[4] = {"T_Delivery.F00031 >= ?", "T_Delivery.F00031 <= ?",
                                          "T_Delivery.F00039 >= ?", "T_Delivery.F00039 <= ?"};
    for (int i = 0; i < 4; ++i) {
        const QDate d = validDate(NormalizeDateText(in.dates[size_t(i)]));
        if (d.isValid())
            c.andWith(QString::fromLatin1(bounds[i]), {dao::toStoredDate(d)});
    }

    if (in.myCode != QStringLiteral("*"))
        addLike(c, QStringLiteral("F00005"), in.myCode.trimmed() + u'*');

    if (!trimEnd(in.freeCondition).isEmpty())
        c.andWith(db ? translateFreeCondition(trimEnd(in.freeCondition), conditionColumnTypes(*db))
                     : translateFreeCondition(trimEnd(in.freeCondition)));
    return c;
}

}  // namespace Jorv_DataView
