#include "TakeInValues.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include <QDate>
#include <limits>
#include <optional>

namespace Jorv_GetData {

namespace {
const QString kSource = QStringLiteral("JORVGETD");

// A field of one to eighteen digits and nothing else, as a whole number: the common numeric
// field, read without the general conversions (which give it the same value and places).
std::optional<qint64> plainDigits(const QString &field)
{
    if (field.isEmpty() || field.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : field) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}
}

QString trimmedText(const QString &field)
{
    return vb::Trim(field);
}

QString rightTrimmedText(const QString &field)
{
    return vb::RTrim(field);
}

qint32 wholeNumber(const QString &field)
{
    return vb::CLng(field);
}

Decimal currencyNumber(const QString &field)
{
    return vb::CCur(field);
}

Decimal impliedDecimals(const QString &field, int places)
{
    if (field.size() > places && places >= 0) {
        if (const auto digits = plainDigits(field)) {
            const Decimal d = Decimal::fromMantissa(*digits, places);
            return places <= 4 ? d.withScale(4) : d;
        }
    }
    const QString text = field.left(qMax<qsizetype>(0, field.size() - places)) + u'.' + field.right(places);
    if (places <= 4)
        return vb::CCur(text);
    // More places than a currency value keeps: read exactly, after the same check that CCur makes.
    if (!vb::IsNumeric(text))
        NlError::raiseRunTime(13, kSource);
    const auto d = Decimal::parse(sjis::toHalfWidth(text));
    if (!d)
        NlError::raiseRunTime(13, kSource);
    return *d;
}

Decimal slotQuantity(const QString &field)
{
    const Decimal value = vb::ValDecimal(field);
    // Thousandths of a whole number are exact: the same mantissa and places as the division,
    // without dividing; a number too large for that is left to the division and its error.
    if (value.scale() == 0 && value.mantissa() >= 0 && value.mantissa() <= std::numeric_limits<qint64>::max() / 1000)
        return Decimal::fromMantissa(value.mantissa() * 1000, 6);
    return value.divide(Decimal(1000), 6);
}

QString fivePlaceText(const QString &field)
{
    if (field.size() > 5) {
        if (const auto digits = plainDigits(field)) {
            // Plain digits: the whole part at least eleven digits wide, then the five places.
            QString text = QString::number(*digits / 100000).rightJustified(11, u'0');
            text += u'.';
            text += QString::number(*digits % 100000).rightJustified(5, u'0');
            return text;
        }
    }
    const Decimal d = impliedDecimals(field, 5).withScale(5);
    QString digits = d.isNegative() ? (-d).toFixed(5) : d.toFixed(5);
    const qsizetype point = digits.indexOf(u'.');
    digits = digits.left(point).rightJustified(11, u'0') + digits.mid(point);
    return d.isNegative() ? u'-' + digits : digits;
}

namespace {

// A field of exactly six digits split into its three numbers; false for any other field.
bool sixDigits(const QString &text, qint32 &yy, qint32 &mm, qint32 &dd)
{
    if (text.size() != 6)
        return false;
    qint32 d[6];
    for (int i = 0; i < 6; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        d[i] = c - u'0';
    }
    yy = d[0] * 10 + d[1];
    mm = d[2] * 10 + d[3];
    dd = d[4] * 10 + d[5];
    return true;
}

QVariant dateOf(qint32 yy, qint32 mm, qint32 dd)
{
    const int year = yy <= 51 ? 2000 + yy : 1900 + yy;
    const QDate date = QDate(year, 1, 1).addMonths(mm - 1).addDays(dd - 1);
    if (!date.isValid())
        return QVariant();
    return date;
}

}  // namespace

QDateTime takeInTime()
{
    // Within one second the local time is the same: it is read once and kept.
    thread_local qint64 keptSecond = std::numeric_limits<qint64>::min();
    thread_local QDateTime kept;
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != keptSecond) {
        kept = QDateTime::fromSecsSinceEpoch(second);
        keptSecond = second;
    }
    return kept;
}

QVariant dateTimeOf(const QVariant &date)
{
    if (date.typeId() != QMetaType::QDate || !date.toDate().isValid())
        return date;
    return QDateTime(date.toDate(), QTime(0, 0));
}

QVariant ConvertYYMMDD(const QString &text)
{
    // The common field of six digits is read without the general conversions, to the same date.
    qint32 yy = 0, mm = 0, dd = 0;
    if (sixDigits(text, yy, mm, dd))
        return yy == 0 && mm == 0 && dd == 0 ? QVariant() : dateOf(yy, mm, dd);
    if (vb::Val(text) == 0.0)
        return QVariant();
    try {
        return dateOf(vb::CLng(text.mid(0, 2)), vb::CLng(text.mid(2, 2)), vb::CLng(text.mid(4, 2)));
    } catch (const NlError &) {
        return QVariant();
    }
}

}  // namespace Jorv_GetData
