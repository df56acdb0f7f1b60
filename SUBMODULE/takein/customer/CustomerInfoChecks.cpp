/*
 * Tests single items of customer and sub-code records and turns a refusal into a counter and a log
 * block. Most of the work is split in two: an inner check works out the normalised value and a
 * status text, and an outer one trims the input, calls it and translates the status, as
 * CheckFieldDefinition does for CheckItemDefinition and CheckBarcodeBlock for
 * CheckBarcodeSettings. A failed look-up is the exception: the inner check shows and logs it at
 * once, so the outer one only counts it. CustomerRun carries the database, the counters and the
 * log writer through these calls.
 */
#include "CustomerInfoChecks.h"
#include "CustomerTakeInErrors.h"
#include "SUBMODULE/customer/BarCode.h"
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include "common/Decimal.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include <QStringList>

namespace Jorv_GetData {

namespace {

QString blank() { return QStringLiteral(" "); }

// A look-up that failed: its box, its error block, status "E".
void reportLookupError(const CustomerRun &run, const std::exception_ptr &error, const QString &title,
                       const QString &ordererCode, const QString &item)
{
    const ErrorInfo e = errorInfo(error);
    showErrorBox(e, title);
    run.logError(ordererCode, item, e.description + notUpdatedText());
}

}  // namespace

// The result only borrows from ctx: a reference to its database, a pointer into its counters and a
// lambda that holds ctx by reference. It must not outlive ctx, and copies of it raise the same
// counters.
CustomerRun CustomerRun::of(TakeInContext &ctx)
{
    return {*ctx.db(), ctx.TakeInCounters.data(),
            [&ctx](const QString &process, const QString &code, const QString &item, const QString &content) {
                WriteErrorEntry(ctx, process, code, item, content);
            }};
}

void CustomerRun::logError(const QString &ordererCode, const QString &item, const QString &content) const
{
    writeErrorEntry(customerTakeInProcessName(), ordererCode, item, content);
}
QString notUpdatedText() { return QStringLiteral("該当得意先（発注者）情報は更新されません。"); }
QString attributeNotNumericText()
{
    return QStringLiteral("項目属性エラー：設定値のデータ型が数値型と合致しません。") + notUpdatedText();
}

QString trimBlank(const QString &text) { return vb::Trim(text); }
QString trimTrailingBlank(const QString &text) { return vb::RTrim(text); }

QString TrimToBlank(const QVariant &value)
{
    // Half-width blanks only: a full-width blank is part of the text.
    QString t = value.isNull() ? QString() : value.toString();
    qsizetype from = 0, to = t.size();
    // Bounded by to, so a text of nothing but blanks ends with from equal to to and gives the
    // empty text; the second loop then has nothing left to do.
    while (from < to && t[from] == u' ')
        ++from;
    while (to > from && t[to - 1] == u' ')
        --to;
    t = t.mid(from, to - from);
    return t.isEmpty() ? blank() : t;
}

QString NullToEmpty(const QVariant &value) { return value.isNull() ? QString() : value.toString(); }

QString DefaultIfBlank(const QVariant &value, const QString &marker, const QString &replacement)
{
    const QString v = NullToEmpty(value);
    const QString t = trimBlank(v);
    // A trimmed text can never equal " ", so that marker has to be tested as "nothing left". An
    // empty marker comes to the same test through the comparison.
    const bool isBlank = marker == blank() ? t.isEmpty() : t == marker;
    return isBlank ? replacement : v;
}

// Compares text, not a number: "1" with blanks around it is on, while "01", Null and a blank value
// are off.
bool IsFlagOn(const QVariant &value)
{
    QString v = NullToEmpty(value);
    if (v.isEmpty())
        v = TrimToBlank(v);
    return trimBlank(DefaultIfBlank(v, blank(), QStringLiteral("0"))) == QLatin1String("1");
}

bool isNumericItem(const QString &text)
{
    const QString t = trimBlank(text);
    // A blank inside the text, as in "1 2", refuses it before the parser is asked.
    return !t.isEmpty() && !t.contains(QLatin1Char(' ')) && Decimal::parse(t).has_value();
}

// Dereferences the parse result untested, so call it only for a text that isNumericItem has
// accepted.
QString numericItemText(const QString &text) { return Decimal::parse(trimBlank(text))->toString(); }

// True means the value is present and nothing was logged. Since trimBlank also removes full-width
// blanks, a value made only of those counts as missing, although TrimToBlank would keep it.
bool ReportMissingItem(const CustomerRun &run, const QString &ordererCode, const QString &item, const QVariant &value)
{
    if (!value.isNull() && !trimBlank(value.toString()).isEmpty())
        return true;
    run.count(CustomerRun::InvalidValues);
    run.logError(ordererCode, item, QStringLiteral("不正値エラー  ：必須項目が未入力です。") + notUpdatedText());
    return false;
}

bool CheckAttributeValue(const QVariant &value, const QString &attribute, QString &normalised, const QString &defaultValue)
{
    try {
        // TrimToBlank leaves full-width blanks standing, but DefaultIfBlank trims them for its
        // test, so a value of only such blanks still gets the default. The default then passes
        // through the same attribute test: a blank default is refused for "B".
        normalised = DefaultIfBlank(TrimToBlank(value), blank(), defaultValue);
        if (attribute == QLatin1String("B")) {
            if (!isNumericItem(normalised))
                return false;
            // Normalised before the comparison, so "01" and "1.0" are accepted and handed back as
            // "1".
            normalised = numericItemText(normalised);
            return normalised == QLatin1String("0") || normalised == QLatin1String("1");
        }
        if (attribute == QLatin1String("X"))
            return sjis::isHalfWidthOnly(normalised);
        return false;
    } catch (...) {
        // An exception during the conversion counts as a refused value and does not reach the
        // caller.
        return false;
    }
}

// True means accepted, with normalised ready for use. After a refusal normalised may already hold
// the refused text, so use it only on true.
bool ReportAttributeError(const CustomerRun &run, const QString &ordererCode, const QString &item, const QVariant &value,
                          const QString &attribute, QString &normalised, const QString &defaultValue)
{
    if (CheckAttributeValue(TrimToBlank(value), attribute, normalised, defaultValue))
        return true;
    run.count(CustomerRun::AttributeErrors);
    const QString message = attribute == QLatin1String("B")
                                ? QStringLiteral("項目属性エラー：0と1以外の値は指定できません。")
                                : QStringLiteral("項目属性エラー：半角文字以外の文字が設定されています。");
    run.logError(ordererCode, item, message + notUpdatedText());
    return false;
}

// The return value alone does not tell the outcome; read slot 0 with it. No item number gives
// false with " ", an unregistered one gives true with "N", and a found one gives true with its
// attribute. Slot 3 is filled only for a found item or, with a blank, for no item.
bool CheckItemDefinition(const CustomerRun &run, const QString &itemNo, const QString &start, const QString &length,
                         int maxLength, ItemResult &result)
{
    result = {QString(""), QString(""), QString(""), QString("")};
    const QString number = DefaultIfBlank(itemNo, QString(), blank());
    if (number == blank()) {
        result = {blank(), QStringLiteral("0"), QStringLiteral("0"), blank()};
        return false;
    }
    const QString trimmed = trimBlank(number);
    try {
        dao::RecordsetPtr rs = run.db.openRecordset(
            QStringLiteral("SELECT ItemNo, ItemAttribute, ItemLength FROM M_ItemDefinition WHERE ItemNo = ?"),
            dao::RecordsetType::Snapshot, {trimmed});
        if (rs->eof()) {
            // Decided before start and length are looked at, so an unregistered item with a bad
            // start gives "N" and not "DES".
            result[0] = QStringLiteral("N");
            return true;
        }
        QString s = trimBlank(start), l = trimBlank(length);
        if (s.isEmpty())
            s = QStringLiteral("0");
        if (l.isEmpty())
            l = QStringLiteral("0");
        if (!isNumericItem(s)) {
            result[0] = QStringLiteral("DES");
            return false;
        }
        if (!isNumericItem(l)) {
            result[0] = QStringLiteral("DEL");
            return false;
        }
        const QString attribute = trimBlank(vb::Text(rs->field(QStringLiteral("ItemAttribute"))));
        // A registered item without an attribute has the same " " here as a missing item number;
        // the return value true tells them apart.
        result[0] = attribute.isEmpty() ? blank() : attribute;
        const qint32 itemLength = vb::CLng(rs->field(QStringLiteral("ItemLength")));
        if (attribute == QLatin1String("9") || attribute == QLatin1String("D") || attribute == QLatin1String("DT")) {
            // Items of these attributes carry no start or length: whatever the record gave is
            // replaced by 0, though it had to be numeric to get this far.
            result[1] = result[2] = QStringLiteral("0");
        } else {
            // The order matters: zeros become 1, start is held within the item, length is cut to
            // the smaller of maxLength and the item's length, and last to what remains from start.
            // With an item length of 20, maxLength 10, start 15 and length 30, the length becomes
            // 10, and as 15 + 10 - 1 = 24 exceeds 20 it ends as 20 - 15 + 1 = 6.
            qint32 first = vb::CLng(s), count = vb::CLng(l);
            if (first == 0)
                first = 1;
            if (count == 0)
                count = 1;
            if (first > itemLength)
                first = itemLength;
            const qint32 most = std::min(maxLength, itemLength);
            if (count > most)
                count = most;
            if (qint64(first) + count - 1 > itemLength)
                count = itemLength - first + 1;
            result[1] = QString::number(first);
            result[2] = QString::number(count);
        }
        result[3] = trimmed;
        return true;
    } catch (...) {
        reportLookupError(run, std::current_exception(), QStringLiteral("取り込み - ﾌｨｰﾙﾄﾞ存在ﾁｪｯｸ"), QString(""),
                          QStringLiteral("取り込み - ﾌｨｰﾙﾄﾞ存在ﾁｪｯｸ:") + itemNo);
        result[0] = QStringLiteral("E");
        return false;
    }
}

// Passes on the result of CheckItemDefinition unchanged. A blank item number gives false without a
// log block or a counter, because its status " " matches no branch.
bool CheckFieldDefinition(const CustomerRun &run, const QString &ordererCode, const QString &itemNo,
                          const QString &start, const QString &length, int maxLength, ItemResult &result)
{
    const bool ok = CheckItemDefinition(run, TrimToBlank(itemNo), TrimToBlank(start), TrimToBlank(length), maxLength, result);
    const QString &status = result[0];
    if (status == QLatin1String("N")) {
        run.count(CustomerRun::InvalidValues);
        run.logError(ordererCode, QStringLiteral("フィールド名称"),
                     QStringLiteral("不正値エラー  ：フィールド名称が項目定義マスタに未登録です。") + notUpdatedText());
    } else if (status == QLatin1String("DES")) {
        run.count(CustomerRun::AttributeErrors);
        run.logError(ordererCode, QStringLiteral("フィールド開始桁位置"), attributeNotNumericText());
    } else if (status == QLatin1String("DEL")) {
        run.count(CustomerRun::AttributeErrors);
        run.logError(ordererCode, QStringLiteral("フィールド使用桁数"), attributeNotNumericText());
    } else if (status == QLatin1String("E")) {
        // The block was already written by the look-up's own handler; only the counter is raised
        // here.
        run.count(CustomerRun::OtherErrors);
    }
    return ok;
}

// Neither logs nor counts a "DE" or "VE"; acting on the status is left to the caller. id is
// untouched on "DE" but already set on "VE" and "E".
QString CheckOriginalPrintID(const CustomerRun &run, const QVariant &value, qint16 &id)
{
    QString v = trimBlank(NullToEmpty(value));
    if (v.isEmpty())
        v = QStringLiteral("0");
    if (!isNumericItem(v))
        return QStringLiteral("DE");
    id = vb::CInt(v);   // outside the 16-bit range: the caller's error handling
    try {
        dao::RecordsetPtr rs = run.db.openRecordset(QStringLiteral("SELECT ID FROM M_OriginalPrint WHERE ID = ?"),
                                                    dao::RecordsetType::Snapshot, {qint64(id)});
        // 0, which also stands for a blank value, means no option and needs no row in
        // M_OriginalPrint.
        if (rs->eof() && id != 0)
            return QStringLiteral("VE");
        return QStringLiteral("OK");
    } catch (...) {
        reportLookupError(run, std::current_exception(), QStringLiteral("取り込み - ｵﾌﾟｼｮﾝ存在ﾁｪｯｸ"), QString(""),
                          QStringLiteral("取り込み - ｵﾌﾟｼｮﾝ存在ﾁｪｯｸ:") + NullToEmpty(value));
        return QStringLiteral("E");
    }
}

bool CheckBarcodeSettings(const CustomerRun &run, const QString &customerCode, const std::array<QString, 7> &values,
                          const QString &column, BarcodeResult &result)
{
    result[1] = QString("");
    std::array<QString, 7> v;
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = trimBlank(values[i]).isEmpty() ? QStringLiteral("0") : values[i];
    // The six numbers are tested before the bar type, so a record wrong in both gives "DE1" to
    // "DE6" and not "VEB". A blank became "0" above and passes here.
    for (int i = 1; i <= 6; ++i) {
        if (!isNumericItem(v[std::size_t(i)])) {
            result[0] = QStringLiteral("DE%1").arg(i);
            return false;
        }
    }
    if (v[0] != QLatin1String("-1")) {
        result[0] = QStringLiteral("VEB");
        return false;
    }
    bool anyZero = false;
    QStringList given{QStringLiteral("-1")};
    for (std::size_t i = 1; i < v.size(); ++i) {
        // Normalised before the zero test, so that "00" counts as zero too; the string for the
        // customer is built from the same normalised texts.
        v[i] = numericItemText(v[i]);
        anyZero = anyZero || v[i] == QLatin1String("0");
        given << v[i];
    }
    try {
        dao::RecordsetPtr rs = run.db.openRecordset(
            QStringLiteral("SELECT BarCode1, BarCode2 FROM M_CompanyGroup WHERE CodeCompanyGroup = ? COLLATE BINARY"),
            dao::RecordsetType::Snapshot, {trimBlank(customerCode)});
        if (rs->eof()) {
            // A customer without a row has no stored settings to fall back on, so a zero cannot be
            // accepted here.
            if (anyZero) {
                result[0] = QStringLiteral("VEN");
                return false;
            }
            result[1] = given.join(QLatin1Char(','));
            return true;
        }
        // The stored text is cut whatever the mode, so one that does not hold seven values fails in
        // every mode. Zero among the values: the customer keeps what it has stored for this column.
        const auto stored = Jorv_Customer::BarCode::fromStoredText(vb::Text(rs->field(column)));
        result[1] = anyZero ? Jorv_Customer::BarCode::toStoredText(stored) : given.join(QLatin1Char(','));
        return true;
    } catch (...) {
        reportLookupError(run, std::current_exception(), QStringLiteral("取り込み - ﾊﾞｰｺｰﾄﾞ設定文字列取得"),
                          customerCode, QStringLiteral("取り込み - ﾊﾞｰｺｰﾄﾞ設定文字列取得"));
        result[0] = QStringLiteral("E");
        return false;
    }
}

// CheckBarcodeSettings writes slot 0 only when it refuses, so result must not come in with an old
// status: the branches below would log and count it again.
bool CheckBarcodeBlock(const CustomerRun &run, const QString &customerCode, const std::array<QString, 7> &values,
                       const QString &column, BarcodeResult &result)
{
    std::array<QString, 7> trimmed;
    // The bar type is compared untrimmed with "-1" in CheckBarcodeSettings; without this step "-1
    // " would be refused.
    for (std::size_t i = 0; i < values.size(); ++i)
        trimmed[i] = TrimToBlank(values[i]);
    const bool ok = CheckBarcodeSettings(run, TrimToBlank(customerCode), trimmed, column, result);
    static const char *const valueItems[] = {"narrow bar", "narrow space", "wide bar", "wide space", "gap", "digit"};
    const QString prefix = QStringLiteral("得意先ごとバーコード納品書部設定");
    const QString &status = result[0];
    if (status.startsWith(QLatin1String("DE"))) {
        run.count(CustomerRun::AttributeErrors);
        // The digit in the status is the index in values, where 0 is the bar type, hence the minus
        // 1: "DE1" names "narrow bar" and "DE6" names "digit".
        run.logError(customerCode, prefix + QLatin1Char(' ') + QLatin1String(valueItems[status.mid(2).toInt() - 1]),
                     attributeNotNumericText());
    } else if (status == QLatin1String("VEB")) {
        run.count(CustomerRun::InvalidValues);
        run.logError(customerCode, prefix + QStringLiteral(" bar type"),
                     QStringLiteral("不正値エラー  ：-1以外の設定値は不正です。") + notUpdatedText());
    } else if (status == QLatin1String("VEN")) {
        run.count(CustomerRun::InvalidValues);
        run.logError(customerCode, prefix, QStringLiteral("不正値エラー  ：設定値0は設定できません。") + notUpdatedText());
    } else if (status == QLatin1String("E")) {
        run.count(CustomerRun::OtherErrors);
    }
    return ok;
}

}  // namespace Jorv_GetData
