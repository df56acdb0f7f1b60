#pragma once
// Item checks of customer-information and sub-code records: blank handling, the mandatory and
// attribute tests, the item-dictionary look-up with the clipping of start and length, the
// original-option look-up and the customer's bar-code strings. A check that refuses an item writes
// one block to the take-in error log and raises one counter; the caller then stops.
#include "SUBMODULE/takein/frame/modErrorLog.h"
#include "platform/database/Dao.h"
#include <QString>
#include <QVariant>
#include <array>
#include <functional>

namespace Jorv_GetData {

class TakeInContext;

// What the customer-information take-in uses of the run: the database (inside the run's customer
// group transaction), the run's counters and its error log.
struct CustomerRun {
    // The run of a take-in: its database, its TakeInCounters and its taking_err.log.
    static CustomerRun of(TakeInContext &ctx);

    dao::Database &db;
    qint32 *counters;   // the run's eleven take-in counters
    std::function<void(const QString &process, const QString &ordererCode, const QString &item,
                       const QString &content)> writeErrorEntry;

    enum Counter { OtherErrors = 5, AttributeErrors = 7, InvalidValues = 8 };
    void count(int index) const { ++counters[index]; }
    // One error block under this take-in's process name.
    void logError(const QString &ordererCode, const QString &item, const QString &content) const;
};

// Texts of the customer-information take-in's log.
QString notUpdatedText();                            // "該当得意先（発注者）情報は更新されません。"
QString attributeNotNumericText();                   // "項目属性エラー：設定値のデータ型が数値型と合致しません。…"

// Blanks are trimmed as everywhere in the system: the half-width and the full-width blank.
QString trimBlank(const QString &text);
QString trimTrailingBlank(const QString &text);
// The value without half-width blanks at its ends; Null or nothing left gives one blank.
QString TrimToBlank(const QVariant &value);
QString NullToEmpty(const QVariant &value);
// Blank when the trimmed text equals marker (or, for the marker " ", is empty): then replacement,
// otherwise the value untrimmed. Null counts as the empty text.
QString DefaultIfBlank(const QVariant &value, const QString &marker, const QString &replacement);
bool IsFlagOn(const QVariant &value);

// A trimmed text of an optional sign, digits and an optional decimal point; its decimal text drops
// leading zeros and a fraction of zeros ("03" gives "3", "1.0" gives "1").
bool isNumericItem(const QString &text);
QString numericItemText(const QString &text);

bool ReportMissingItem(const CustomerRun &run, const QString &ordererCode, const QString &item, const QVariant &value);
// attribute "B" (0 or 1) or "X" (half-width only); normalised: the trimmed value or the default.
bool CheckAttributeValue(const QVariant &value, const QString &attribute, QString &normalised, const QString &defaultValue);
bool ReportAttributeError(const CustomerRun &run, const QString &ordererCode, const QString &item, const QVariant &value,
                          const QString &attribute, QString &normalised, const QString &defaultValue);

// Slot 0 attribute or status ("N", "DES", "DEL", "E", " "), 1 start, 2 length, 3 trimmed item number.
using ItemResult = std::array<QString, 4>;
bool CheckItemDefinition(const CustomerRun &run, const QString &itemNo, const QString &start, const QString &length,
                         int maxLength, ItemResult &result);
bool CheckFieldDefinition(const CustomerRun &run, const QString &ordererCode, const QString &itemNo,
                          const QString &start, const QString &length, int maxLength, ItemResult &result);

// "OK", "DE" (not numeric), "VE" (no such option), "E" (reported look-up error). A value outside
// the 16-bit range raises the overflow error to the caller.
QString CheckOriginalPrintID(const CustomerRun &run, const QVariant &value, qint16 &id);

// Slot 0 status ("DE1".."DE6", "VEB", "VEN", "E"; unchanged when the check passes), slot 1 the string.
using BarcodeResult = std::array<QString, 2>;
// values: bar type, narrow bar, narrow space, wide bar, wide space, gap, digits.
bool CheckBarcodeSettings(const CustomerRun &run, const QString &customerCode, const std::array<QString, 7> &values,
                          const QString &column, BarcodeResult &result);
bool CheckBarcodeBlock(const CustomerRun &run, const QString &customerCode, const std::array<QString, 7> &values,
                       const QString &column, BarcodeResult &result);

}  // namespace Jorv_GetData
