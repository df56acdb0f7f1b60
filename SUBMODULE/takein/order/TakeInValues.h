#pragma once
// How every record writer of the take-in reads the items of a fixed-length record.
// One rule per kind of item, used by the order, instruction and delivery writers alike.
// A reading that fails raises NlError (13 type mismatch, 6 overflow), which fails the record.
#include "common/Decimal.h"
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace Jorv_GetData {

// T: without the blanks at both ends (half-width and full-width, as Trim on a Japanese system).
QString trimmedText(const QString &field);
// R: without the trailing blanks; leading blanks stay.
QString rightTrimmedText(const QString &field);

// W: the field read as a whole number (blanks around allowed, a fraction rounded half to even);
// blank or not a number fails.
qint32 wholeNumber(const QString &field);
// N: the field read as a number as it stands, as a currency value (4 places); blank or not a number fails.
Decimal currencyNumber(const QString &field);
// P, C3 (places 3) and P5 (places 5): a point put before the field's last `places` characters,
// whatever they are, and the text read as an exact number; a blank field, or blanks between the
// digits and the point, fail.
Decimal impliedDecimals(const QString &field, int places);
// Q, N3: the leading number of the field (blanks anywhere skipped, reading stops at the first
// character that cannot continue it, no digits give 0) divided by 1000. Never fails.
Decimal slotQuantity(const QString &field);
// P5 written as text: eleven integer digits, a point and five decimals ("00000012345.67800"),
// a minus sign in front of a negative value. Fails as impliedDecimals.
QString fivePlaceText(const QString &field);

// The moment a row is taken in (DatetakeIn): the local time to the second, as stored. The time zone
// is consulted once a second, not for every row.
QDateTime takeInTime();

// A date read from a record as a DATETIME column holds it: that day at midnight. Made once, the value
// serves every column and row that takes it; any other value is returned as it is.
QVariant dateTimeOf(const QVariant &date);

// The six characters YYMMDD as a date (a QDate in the QVariant), or Null. Null when the leading
// number of the text is 0 (zeros, blanks, empty, a letter first) or a part is not a number.
// Years 00-51 are 2000-2051, 52-99 1952-1999; month and day carry over as in calendar
// arithmetic (month 13 is January of the next year, day 0 the last day of the month before).
// Never fails.
QVariant ConvertYYMMDD(const QString &text);

}  // namespace Jorv_GetData
