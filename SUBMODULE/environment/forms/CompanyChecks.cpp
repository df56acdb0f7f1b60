/*
 * Checks the texts of company fields and returns, with the verdict, the text to show back, which
 * is filled in on failure too. Each check normalises its input first and tests the result, so what
 * is tested is what the user sees next. The functions keep no state and open no window; the caller
 * shows the message.
 */
#include "CompanyChecks.h"
#include "common/Decimal.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include <QVariant>
#include <cmath>

namespace Jorv_Environment::CompanyChecks {

namespace {

QString trimTrailing(const QString &text)
{
    // Only the end is cut: leading blanks stay and count towards the byte limit. isSpace also
    // takes the full-width space.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

}  // namespace

QString emptyOwnCodeMessage() { return QStringLiteral("自社の統一企業ｺｰﾄﾞを 12 桁以内で入力してください"); }
QString emptySupplierCodeMessage() { return QStringLiteral("受注者の統一企業ｺｰﾄﾞを 12 桁以内で入力してください"); }

FieldCheck checkCode(const QString &text, const QString &emptyMessage, int limit)
{
    FieldCheck r;
    r.text = sjis::toHalfWidth(text.trimmed());
    if (r.text.isEmpty()) {
        r.ok = false;
        r.message = emptyMessage;
    } else if (!sjis::isHalfWidthOnly(r.text) || sjis::byteLength(r.text) > limit) {
        r.ok = false;
        r.message = QStringLiteral("統一企業ｺｰﾄﾞは半角のみ入力可能です");
    }
    return r;
}

FieldCheck checkName(const QString &text, int limit)
{
    FieldCheck r;
    r.text = trimTrailing(text);
    if (r.text.isEmpty()) {
        r.ok = false;
        r.message = QStringLiteral("会社名を入力してください");
    } else if (sjis::byteLength(r.text) > limit) {
        r.ok = false;
        r.message = QStringLiteral("会社名は ") + QString::number(limit) + QStringLiteral("ﾊﾞｲﾄ 以内で入力してください");
        // The check still fails, but the cut text fits the limit, so checking it again can pass.
        r.text = sjis::leftBytes(r.text, limit);
    }
    return r;
}

FieldCheck checkTaxRate(const QString &text)
{
    FieldCheck r;
    const double read = vb::Val(text);
    // A number beyond the float range reads as out of range, not as an overflow.
    const float x = std::fabs(read) > 3.0e38 ? float(std::copysign(3.0e38, read)) : float(read);
    r.text = taxRateText(x);
    // The limit is a float like x, so 99.99 typed in passes. The test comes before rounding:
    // 99.994 fails, although it would round to 99.99.
    if (x > 99.99f || x < 0.0f) {
        r.ok = false;
        r.message = QStringLiteral("消費税率は 0 ～ 99.99 の範囲で入力してください");
        return r;
    }
    // Rounded from the float's own decimal form, so 8.125 stays an exact half and goes to 8.12.
    const auto exact = Decimal::parse(r.text);
    if (exact)
        r.text = exact->roundedEven(2).toString();
    return r;
}

bool taxKeyAllowed(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}

QString taxRateText(float rate)
{
    return vb::CStr(QVariant::fromValue(rate)).trimmed();
}

float taxRateOf(const QString &text)
{
    // The range is not checked here. Beyond 3.0e38 the result is 0, whereas checkTaxRate caps such
    // a number and rejects it.
    const double v = vb::Val(text);
    return std::fabs(v) > 3.0e38 ? 0.0f : float(v);
}

}  // namespace Jorv_Environment::CompanyChecks
