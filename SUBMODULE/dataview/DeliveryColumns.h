#pragma once
// The columns of the delivery list: the item dictionary M_ItemDefinition, the user's choice in
// S_Fields, how each column shows its values, and every statement the list runs on those tables.
#include "common/Decimal.h"
#include "platform/database/Dao.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace Jorv_DataView {

// The leading column of every list: the item-added type, computed from character 87 of F00055.
inline const QString VantorColumn = QStringLiteral("Vantor");
inline const QString VantorHeader = QStringLiteral("項目付加ﾀｲﾌﾟ (Vantor専用)");
inline const QString VantorCaption = QStringLiteral("項目付加ﾀｲﾌﾟ");
// The item that is never offered nor listed.
inline const QString HiddenItem = QStringLiteral("F00038");

enum class ColumnKind { Text, Number, Date, DateTime };

struct ListColumn {
    QString sqlColumn;      // VantorColumn or the T_Delivery column of the item (its ItemNo)
    QString header;         // text of the column header
    QString caption;        // ItemName (VantorCaption for the leading column)
    QString attribute;      // ItemAttribute
    QString format;         // display format; empty = the value as text
    ColumnKind kind = ColumnKind::Text;
    int sequence = 0;       // S_Fields.SequenceFields the column was read with (0: none stored)
    QVariant sortSeq;       // S_Fields.SortSeq as stored (Null, 0 or the key's precedence)

    bool rightAligned() const { return kind == ColumnKind::Number; }
};

// Display format by attribute: "9" -> "#,##0" (+ "." and one "0" per decimal place), "D" ->
// "yyyy-mm-dd", "DT" -> "yyyy-mm-dd hh:nn", anything else none.
QString displayFormat(const QString &attribute, int decimals);
ColumnKind kindOf(const QString &attribute);

// The text a cell shows: Null gives "", a value of a formatted column its formatted text, other
// values their plain text. A number column holding text that is not a number shows it as it is.
QString formatValue(const ListColumn &column, const QVariant &value);

// A value of a number column as a number (numbers, and text that holds one); none otherwise.
std::optional<Decimal> numberOf(const QVariant &value);
// A value of a date column as a date and time (dates, and text in the stored date form).
QDateTime dateOf(const QVariant &value);
// A value as plain text: dates in the fixed Japanese forms, Yes/No as True/False.
QString plainText(const QVariant &value);

// The item number shown by the column editor: the leading number of ItemNo after its first
// character, five digits ("F00004" -> "00004", "F00170_02" -> "00170"), "XXXXX" when it is 0.
QString itemNumberText(const QString &itemNo);

struct ColumnLayout {
    std::vector<ListColumn> columns;   // in display order; the leading column included
    QStringList sortKeys;              // ItemNo of the sort keys in precedence order
};

// Reads the chosen columns and the sort keys. The leading column stands first unless S_Fields
// keeps a position for it (a saved layout in which the user moved it).
ColumnLayout loadListColumns(dao::Database &db);

// The column editor's three readings.
struct EditorItem {
    QString number;      // itemNumberText(itemNo)
    QString name;        // ItemName
    QString itemNo;      // ItemNo
    QString attribute;   // ItemAttribute
};
struct SortCandidateRow {
    QString name;
    qint64 sortSeq = 0;   // Null reads as 0
};
std::vector<EditorItem> loadUnchosenItems(dao::Database &db);      // ItemNo order
std::vector<EditorItem> loadChosenItems(dao::Database &db);        // display order
std::vector<SortCandidateRow> loadSortCandidates(dao::Database &db);  // SortSeq descending, then display order

// One row of S_Fields.
struct FieldRow {
    int sequence = 0;
    QString itemNo;
    QVariant sortSeq;    // Null writes Null
};
// Replaces every row of S_Fields in one transaction; on error nothing changes and the error
// reaches the caller.
void writeFields(dao::Database &db, const std::vector<FieldRow> &rows);

}  // namespace Jorv_DataView
