#pragma once
// The field checks of the company dialog and the own-codes editor, without their windows: each takes
// the box's text and tells what the box shows afterwards, whether the check passed and, when not,
// the message to show (style 48, titled with the window's caption).
#include <QChar>
#include <QString>

namespace Jorv_Environment {

struct FieldCheck {
    bool ok = true;
    QString text;      // what the box shows after the check
    QString message;   // empty when ok
};

namespace CompanyChecks {

inline constexpr int CodeLimit = 12;   // bytes of a unified company code
inline constexpr int NameLimit = 30;   // Shift-JIS bytes of a company name

// The message of an empty code differs between the company dialog and the own-codes editor.
QString emptyOwnCodeMessage();        // company dialog
QString emptySupplierCodeMessage();   // own-codes editor

// Trimmed and turned half-width; must be non-empty, single-byte only and at most `limit` bytes.
FieldCheck checkCode(const QString &text, const QString &emptyMessage, int limit = CodeLimit);
// Trailing blanks removed; must be non-empty and at most `limit` Shift-JIS bytes. An over-long name is
// cut to its first `limit` bytes (a double-byte character cut in half is dropped) and still fails.
FieldCheck checkName(const QString &text, int limit = NameLimit);
// The leading number of the text as a 32-bit float, 0 to 99.99; shown rounded to two places
// (half to even). Out of range: the box shows the number as read.
FieldCheck checkTaxRate(const QString &text);

// Keys typed into the tax box: digits and "." (control characters always pass).
bool taxKeyAllowed(QChar c);
// The tax rate as the box and the settings show it: shortest decimal form ("5", "8.5").
QString taxRateText(float rate);
// The tax rate read back from the box when the dialog is confirmed.
float taxRateOf(const QString &text);

}  // namespace CompanyChecks
}  // namespace Jorv_Environment
