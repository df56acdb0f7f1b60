#pragma once
// The rules of the delivery entry form that need no window: key filters, width checks, number and
// date normalisation, the currency and tax-class tables, the orderer and own-code list entries.
// The form model (EntryForm) and its dialogs call them; each is tested on its own.
#include "common/Decimal.h"
#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace Jorv_Input {

// ---- key filters -------------------------------------------------------------------------------
// Numeric fields: of the printable ASCII codes only digits and "." pass; everything else
// (control keys, double-byte characters) passes unchanged.
bool numericKeyPasses(QChar c);
// Date fields: the same without ".".
bool dateKeyPasses(QChar c);
// The unit and the currency code: letters typed become capitals.
QChar toCapital(QChar c);

// ---- numbers -----------------------------------------------------------------------------------
inline const Decimal &maxQuantity() { static const Decimal d = Decimal::fromMantissa(999999999999, 3); return d; }
// The leading number of a text: digits with at most one point, blanks skipped; 0 when the text
// does not begin with one (a sign is not part of it). Digits beyond what the decimal type holds
// give 0 as well, as no field takes that many.
Decimal leadingNumber(const QString &text);
// "#0.###": at least one integer digit, up to three decimals without trailing zeros; "#0" when
// there are none left (12.5 -> "12.5", 12 -> "12"). The value is rounded half to even first.
QString formatQuantity(const Decimal &v);
// "#0.#####" likewise with five decimals.
QString formatForeignPrice(const Decimal &v);

// The quantity check of the order, instructed and delivered quantities: rounded to 3 places,
// above the maximum clamped (clamped tells it, the caller beeps).
struct QuantityResult { Decimal value; QString text; bool clamped = false; };
QuantityResult normaliseQuantity(const QString &text);

// The package quantity: 0 or above the delivered quantity gives the delivered quantity itself.
struct PackageQuantityResult { QString text; bool wholeDelivery = false; };
PackageQuantityResult normalisePackageQuantity(const QString &text, const QString &deliveredText);

// The unit price: yen keeps 3 places (max 999,999,999.999), any other currency 5 (max
// 99,999,999,999.99999). A text that is not a number as a whole counts as 0.
struct UnitPriceResult { bool ok = true; QString text; QString title; QString message; };
bool isYen(const QString &currencyText);   // the trimmed text is "JPY"
UnitPriceResult checkUnitPrice(const QString &text, bool yen);

// ---- dates -------------------------------------------------------------------------------------
// A date field's text checked: empty is accepted as it is; otherwise 6 or 8 digits giving a valid
// date from 1952-01-01 to 2051-12-31 (two-digit years 00-51 are 20xx, 52-99 19xx, as the take-in
// reads the six-digit dates of the files, which the export writes).
struct DateResult { bool ok = true; QString text; QString message; QDate date; };
DateResult checkDate(const QString &text);
inline QString dateCheckTitle() { return QStringLiteral("日付入力ﾁｪｯｸ"); }
QString dateConflictMessage();
// An eight-digit date text read back; invalid when it is not one.
QDate readEightDigits(const QString &text);

// ---- width checks ------------------------------------------------------------------------------
struct WidthResult { bool ok = true; QString text; QString title; QString message; };
// Trailing blanks removed and narrowed; false when a double-byte character, or one without a
// Shift-JIS code, is left.
WidthResult checkHalfWidth(const QString &text, int maxLength);
// The half-width check's refusal of a text, its message quoting the field's maximum length.
WidthResult halfWidthRefusal(const QString &text, int maxLength);
// Every character has a Shift-JIS code: none would be printed, stored or exported as "?".
bool hasShiftJisCodes(const QString &text);
// A key item (order number, delivery key number): narrowed, then blanks of both widths removed at
// both ends, as the take-in removes them, so that a row typed here and exported is found again by
// the take-in of that file.
WidthResult checkKeyItem(const QString &text, int maxLength);
// Trailing blanks removed and widened; false when a single-byte character is left.
WidthResult checkFullWidth(const QString &text, int maxLength);

// ---- choice lists ------------------------------------------------------------------------------
struct CurrencyEntry { QString code; QString name; };
// The eleven codes with their names; the twelfth name, "その他", stands for every other code.
const std::vector<CurrencyEntry> &currencyTable();
QString otherCurrencyName();
QStringList taxClasses();
// The tax-class entry of a stored F00059; other values by the row's currency.
int taxClassIndex(const QVariant &f00059, bool yenRow);

// Entry texts: name, 100 blanks, ":" and the orderer code; name, 200 blanks, tab and the own code.
QString ordererEntryText(const QString &name, const QString &code);
QString ownCodeEntryText(const QString &name, const QString &code);
QString ordererKeyOf(const QString &entryText);   // after the last ":" (all of it without one)
QString ownCodeKeyOf(const QString &entryText);   // after the first tab
// The entry for an orderer code, walking backwards: an exact key, or a key that begins the code.
// -1 when none fits.
int findOrdererEntry(const QStringList &entryTexts, const QString &code);

// The data-kind caption of a row, with its brackets.
QString dataKindCaption(const QVariant &f00002, const QVariant &f00030);

// A stored value shown "as stored": text as is, a number in plain form, Null empty.
QString storedText(const QVariant &v);
// A stored date as "yyyymmdd"; Null or unreadable empty.
QString storedDate(const QVariant &v);

}  // namespace Jorv_Input
