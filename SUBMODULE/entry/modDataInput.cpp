/*
 * Holds the entry rules that need no widget: key filters, reading and rounding of numbers, checks
 * of dates and text widths, and the texts of lists and captions. The checks take the typed text
 * and return a result with the text to show and, on refusal, usually a message, so the forms
 * decide how to present it. Numbers go through leadingNumber or Decimal::parse and are rounded
 * before they are compared with a limit. The list entry builders and their key readers form pairs
 * that must use the same separator.
 */
#include "modDataInput.h"

#include "common/NlError.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include "platform/ui/KeyFilter.h"

#include <QDateTime>

#include <algorithm>

namespace Jorv_Input {

// Only printable ASCII is filtered. Control codes such as Backspace (8) pass, or editing would
// stop working, and so do characters above 126. Passing the filter therefore does not prove that
// the text is a number; a minus sign is held back.
bool numericKeyPasses(QChar c)
{
    const ushort u = c.unicode();
    if (u < 32 || u > 126)
        return true;
    return (c >= u'0' && c <= u'9') || c == u'.';
}

// Works like numericKeyPasses but holds back the decimal point as well.
bool dateKeyPasses(QChar c)
{
    const ushort u = c.unicode();
    if (u < 32 || u > 126)
        return true;
    return c >= u'0' && c <= u'9';
}

// Changes a to z only; full-width and accented letters come back as they are.
QChar toCapital(QChar c)
{
    if (c >= u'a' && c <= u'z')
        return QChar(c.unicode() - 'a' + 'A');
    return c;
}

// Blanks and tabs are dropped wherever they stand, so "1 234" is read as 1234. Text that does not
// start with a digit or a point, such as "-5" or an empty field, gives zero, and so does a
// conversion error; callers need no error handling of their own.
Decimal leadingNumber(const QString &text)
{
    QString t;
    for (QChar c : text)
        if (c != u' ' && c != u'\t')
            t.append(c);
    if (t.isEmpty() || !((t[0] >= u'0' && t[0] <= u'9') || t[0] == u'.'))
        return Decimal();
    try {
        return vb::ValDecimal(t);
    } catch (const NlError &) {
        return Decimal();
    }
}

QString formatQuantity(const Decimal &v)
{
    return v.roundedEven(3).toString();
}

QString formatForeignPrice(const Decimal &v)
{
    return v.roundedEven(5).toString();
}

QuantityResult normaliseQuantity(const QString &text)
{
    QuantityResult r;
    // Rounding comes before the limit check, so a value that rounds up past the maximum is caught
    // too. The flag lets the caller tell the user that the entry was cut down.
    r.value = leadingNumber(text).roundedEven(3);
    if (r.value > maxQuantity()) {
        r.value = maxQuantity();
        r.clamped = true;
    }
    r.text = formatQuantity(r.value);
    return r;
}

// Zero, unreadable text or more than the delivery all become the full delivery. With 100
// delivered, "30" stays 30 and the second member is false, while an empty text or "250" gives 100
// and true: one package holds everything.
PackageQuantityResult normalisePackageQuantity(const QString &text, const QString &deliveredText)
{
    const Decimal delivered = leadingNumber(deliveredText);
    Decimal q = leadingNumber(text).roundedEven(3);
    if (q.isZero() || q > delivered)
        q = delivered.roundedEven(4);
    return {formatQuantity(q), q == delivered};
}

bool isYen(const QString &currencyText)
{
    return currencyText.trimmed() == QLatin1String("JPY");
}

// Yen prices keep three decimals and foreign ones five, so "12.3456" becomes 12.346 in yen and
// stays 12.3456 otherwise. Text that cannot be parsed counts as zero and is accepted as "0". A
// price over the limit is refused with the typed text unchanged, not cut down as a quantity is.
UnitPriceResult checkUnitPrice(const QString &text, bool yen)
{
    const int places = yen ? 3 : 5;
    // Sixteen nines with five decimals make 99,999,999,999.99999, the figure in the message below;
    // the two must change together.
    const Decimal max = yen ? maxQuantity() : Decimal::fromMantissa(9999999999999999LL, 5);
    UnitPriceResult r;
    Decimal p;
    if (auto d = Decimal::parse(text))
        p = d->roundedEven(places);
    if (p.isZero()) {
        r.text = QStringLiteral("0");
        return r;
    }
    if (p > max) {
        r.ok = false;
        r.text = text;
        r.title = yen ? QStringLiteral("[単価] - 入力ﾁｪｯｸ") : QStringLiteral("[単価 (外貨)] - 入力ﾁｪｯｸ");
        r.message = yen ? QStringLiteral("単価の最大値は 999,999,999.999 です")
                        : QStringLiteral("単価 (外貨)の最大値は 99,999,999,999.99999 です");
        return r;
    }
    r.text = yen ? formatQuantity(p) : formatForeignPrice(p);
    return r;
}

QString dateConflictMessage()
{
    return QStringLiteral("出荷日と納入日の日付が矛盾しているため自動修正します");
}

namespace {
// Accepts ASCII digits alone, whereas toInt() would also take a sign or leading blanks. An empty
// text sets ok to false. The callers pass at most four digits, so the int cannot overflow.
int digitsValue(const QString &s, bool &ok)
{
    ok = !s.isEmpty();
    int v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}
}  // namespace

// Strict reading without a message or a range check. A wrong length, a character other than a
// digit, or a day that does not exist, such as 20240230, gives an invalid QDate, so the caller
// must test isValid().
QDate readEightDigits(const QString &text)
{
    if (text.size() != 8)
        return QDate();
    bool y = false, m = false, d = false;
    const QDate date(digitsValue(text.left(4), y), digitsValue(text.mid(4, 2), m), digitsValue(text.mid(6, 2), d));
    return (y && m && d) ? date : QDate();
}

DateResult checkDate(const QString &text)
{
    DateResult r;
    r.text = text;
    // An empty field is accepted, but r.date is not set; a caller must not take ok as proof of a
    // date.
    if (text.isEmpty())
        return r;
    if (text.size() != 6 && text.size() != 8) {
        r.ok = false;
        r.message = QStringLiteral("日付の入力が不正です\r\n6 桁 または 8 桁で入力してください");
        return r;
    }
    bool yOk = false, mOk = false, dOk = false;
    int year = 0;
    QString rest;
    if (text.size() == 8) {
        year = digitsValue(text.left(4), yOk);
        rest = text.mid(4);
    } else {
        const int yy = digitsValue(text.left(2), yOk);
        // The century follows the leading number of the two digits: 51 and below are this century,
        // as the take-in reads them, so a date typed here comes back from an export unchanged.
        year = (leadingNumber(text.left(2)) <= Decimal(51) ? 2000 : 1900) + yy;
        rest = text.mid(2);
    }
    const int month = digitsValue(rest.left(2), mOk);
    const int day = digitsValue(rest.mid(2, 2), dOk);
    const QDate date(year, month, day);
    if (!yOk || !mOk || !dOk || !date.isValid()) {
        r.ok = false;
        r.message = QStringLiteral("入力された値は日付として認識できません");
        return r;
    }
    // These limits are the hundred years that two digits can reach: "520101" becomes 1952 and
    // "511231" becomes 2051. Moving the century split above means moving them too.
    if (date < QDate(1952, 1, 1) || date > QDate(2051, 12, 31)) {
        r.ok = false;
        r.message = QStringLiteral("日付が入力可能範囲外です\r\n\r\n入力可能範囲 ： 1952年 1月 1日 ～ 2051年12月31日");
        return r;
    }
    r.date = date;
    // Six digits come back as eight, so "240315" turns into 20240315 and gives the same result
    // when checked again.
    r.text = date.toString(QStringLiteral("yyyyMMdd"));
    return r;
}

namespace {
QString withoutTrailingBlanks(const QString &text)
{
    // Removes half-width blanks only; tabs and full-width blanks at the end stay.
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ')
        --n;
    return text.left(n);
}
}  // namespace

WidthResult halfWidthRefusal(const QString &text, int maxLength)
{
    return {false, text, QStringLiteral("入力ﾁｪｯｸ - 半角項目"),
            QStringLiteral("半角文字のみ入力可能です\r\n最大文字数は %1 桁です").arg(maxLength)};
}

bool hasShiftJisCodes(const QString &text)
{
    // A question mark is one byte of its own and never part of a double-byte code, so every "?"
    // beyond the text's own stands for a character without a code.
    return sjis::encode(text).count('?') == text.count(u'?');
}

// Blanks are cut once more after narrowing, because a full-width blank only then becomes a
// half-width one. The characters are judged without these blanks, but the length is judged with
// them. Five voiced katakana narrow to ten characters and are refused in a field of eight.
WidthResult checkHalfWidth(const QString &text, int maxLength)
{
    const QString narrowed = sjis::toHalfWidth(withoutTrailingBlanks(text));
    const QString s = withoutTrailingBlanks(narrowed);
    // A voiced katakana narrows to two characters, so a full field may no longer fit. A character
    // without a Shift-JIS code would print, export and come back as "?": refused like a double-byte one.
    if (!std::all_of(s.cbegin(), s.cend(), vbform::isHalfWidthChar) || narrowed.size() > maxLength)
        return halfWidthRefusal(narrowed, maxLength);
    return {true, narrowed, QString(), QString()};
}

WidthResult checkKeyItem(const QString &text, int maxLength)
{
    // Narrowed before the blanks go: a full-width blank at either end narrows to a half-width one,
    // which the take-in drops as well.
    return checkHalfWidth(vb::Trim(sjis::toHalfWidth(text)), maxLength);
}

WidthResult checkFullWidth(const QString &text, int maxLength)
{
    WidthResult r;
    r.text = sjis::toFullWidth(withoutTrailingBlanks(text));
    const QString s = withoutTrailingBlanks(r.text);
    // Text is wholly double-byte when its Shift-JIS length is twice its character count: three
    // such characters give 6 bytes, while one narrow character among them gives 5. An empty text
    // passes.
    if (sjis::byteLength(s) != 2 * s.size()) {
        r.ok = false;
        r.title = QStringLiteral("入力ﾁｪｯｸ - 漢字項目");
        r.message = QStringLiteral("全角文字のみ入力可能です\r\n最大文字数は %1 桁です").arg(maxLength);
    }
    return r;
}

const std::vector<CurrencyEntry> &currencyTable()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<CurrencyEntry> table = {
        {QStringLiteral("JPY"), QStringLiteral("日本 円")},
        {QStringLiteral("USD"), QStringLiteral("米 ﾄﾞﾙ")},
        {QStringLiteral("GBP"), QStringLiteral("英 ﾎﾟﾝﾄﾞ")},
        {QStringLiteral("DEM"), QStringLiteral("独 ﾏﾙｸ")},
        {QStringLiteral("FRF"), QStringLiteral("仏 ﾌﾗﾝ")},
        {QStringLiteral("ITL"), QStringLiteral("伊 ﾘﾗ")},
        {QStringLiteral("XEU"), QStringLiteral("欧州通貨記号")},
        {QStringLiteral("CNY"), QStringLiteral("中国 元")},
        {QStringLiteral("HKD"), QStringLiteral("香港 ﾄﾞﾙ")},
        {QStringLiteral("SGD"), QStringLiteral("ｼﾝｶﾞﾎﾟｰﾙ ﾄﾞﾙ")},
        {QStringLiteral("KRW"), QStringLiteral("韓国 ｳｫﾝ")},
    };
    return table;
}

QString otherCurrencyName()
{
    return QStringLiteral("その他");
}

QStringList taxClasses()
{
    return {QStringLiteral("1-課税"), QStringLiteral("2-非課税"), QStringLiteral("3-免税"),
            QStringLiteral("4-経過措置"), QStringLiteral("9-消費税対象外")};
}

// The result is a position in taxClasses(), so both lists must keep the same order; code "9"
// stands at position 4. A null or unknown code falls back to "1-課税" for a yen row and to "2-非課税"
// for the others.
int taxClassIndex(const QVariant &f00059, bool yenRow)
{
    const QString v = f00059.isNull() ? QString() : f00059.toString();
    static const QStringList codes = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                      QStringLiteral("4"), QStringLiteral("9")};
    const int i = int(codes.indexOf(v));
    if (i >= 0)
        return i;
    return yenRow ? 0 : 1;
}

// The colon before the code is what ordererKeyOf searches for, and the 100 blanks put the code far
// to the right of the name.
QString ordererEntryText(const QString &name, const QString &code)
{
    return name + QString(100, u' ') + u':' + code;
}

QString ownCodeEntryText(const QString &name, const QString &code)
{
    return name + QString(200, u' ') + u'\t' + code;
}

QString ordererKeyOf(const QString &entryText)
{
    // The last colon counts, so a name may contain colons itself. Without one the whole text is
    // the key, whereas ownCodeKeyOf returns a null string when its tab is missing.
    const qsizetype p = entryText.lastIndexOf(u':');
    return p < 0 ? entryText : entryText.mid(p + 1);
}

QString ownCodeKeyOf(const QString &entryText)
{
    const qsizetype p = entryText.indexOf(u'\t');
    return p < 0 ? QString() : entryText.mid(p + 1);
}

int findOrdererEntry(const QStringList &entryTexts, const QString &code)
{
    // Runs from the end, so the lowest fitting entry wins. An entry also fits when its key is only
    // the beginning of the code: key "12" is found for code "1234".
    for (qsizetype i = entryTexts.size() - 1; i >= 0; --i) {
        const QString key = ordererKeyOf(entryTexts[i]);
        if (key == code || code.startsWith(key))
            return int(i);
    }
    return -1;
}

// A null or unlisted kind is shown as manual entry. The second value matters for kind "0502"
// alone, where "2" adds that the delivery instruction is awaited.
QString dataKindCaption(const QVariant &f00002, const QVariant &f00030)
{
    const QString kind = f00002.isNull() ? QString() : f00002.toString();
    QString text;
    if (kind == QLatin1String("0502"))
        text = (!f00030.isNull() && f00030.toString() == QLatin1String("2")) ? QStringLiteral("注文情報 納入指示待ち")
                                                                             : QStringLiteral("注文情報");
    else if (kind == QLatin1String("0703"))
        text = QStringLiteral("納入指示情報");
    else if (kind == QLatin1String("9999"))
        text = QStringLiteral("納品情報(1D)");
    else if (kind == QLatin1String("9990"))
        text = QStringLiteral("納品情報(2E)");
    else if (kind == QLatin1String("999G"))
        text = QStringLiteral("納品情報(2G)");
    else
        text = QStringLiteral("手入力");
    return u'[' + text + u']';
}

// Null gives an empty text. Decimal and date values have their own conversions and must be picked
// out before the general vb::CStr at the end.
QString storedText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    if (v.canConvert<Decimal>() && v.userType() == qMetaTypeId<Decimal>())
        return v.value<Decimal>().toString();
    if (v.userType() == QMetaType::QDateTime)
        return vb::GeneralDate(v.toDateTime());
    if (v.userType() == QMetaType::QString)
        return v.toString();
    return vb::CStr(v);
}

// Gives the eight-digit form that readEightDigits and checkDate read. Text is converted only if
// vb::IsDate accepts it; other values give an empty string, and a time of day is dropped.
QString storedDate(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    QDateTime dt = v.userType() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
    if (!dt.isValid() && v.userType() == QMetaType::QString && vb::IsDate(v.toString()))
        dt = vb::CDate(v.toString());
    return dt.isValid() ? dt.date().toString(QStringLiteral("yyyyMMdd")) : QString();
}

}  // namespace Jorv_Input
