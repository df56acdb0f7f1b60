#include "DeliveryFilter.h"
#include "JetCondition.h"
#include "common/VbConv.h"
#include "platform/database/Dao.h"
#include <QDate>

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

void addPattern(SqlCondition &c, const QString &boxText, const QString &column)
{
    const QString pattern = trimEnd(boxText);
    if (!pattern.isEmpty())
        c.andWith(QStringLiteral("T_Delivery.") + column + QStringLiteral(" GLOB ?"), {likePatternToGlob(pattern)});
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

SqlCondition buildFilter(const FilterInput &in)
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
        c.andWith(QStringLiteral("T_Delivery.F00005 GLOB ?"), {likePatternToGlob(in.myCode.trimmed() + u'*')});

    if (!trimEnd(in.freeCondition).isEmpty())
        c.andWith(translateFreeCondition(trimEnd(in.freeCondition)));
    return c;
}

}  // namespace Jorv_DataView
