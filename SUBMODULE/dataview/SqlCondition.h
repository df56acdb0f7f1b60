#pragma once
// A piece of SQL with its positional ("?") parameters, in the order they appear in the text.
// Texts and dates from outside never enter the text: they ride along in params. The one exception is
// a number typed in a free condition, which stands in the text as the digits the condition's reader
// accepted (digits, one point, an exponent: nothing else can pass), since SQLite's own forms there
// may need a literal (a type's size in CAST).
#include <QString>
#include <QVariantList>

namespace Jorv_DataView {

struct SqlCondition {
    QString sql;
    QVariantList params;
    bool typed = false;   // holds a condition the user typed, which may run long

    bool isEmpty() const { return sql.isEmpty(); }
    // Joins other with " AND " (nothing when other is empty; other alone when this is empty).
    void andWith(const SqlCondition &other)
    {
        if (other.isEmpty())
            return;
        if (!sql.isEmpty())
            sql += QStringLiteral(" AND ");
        sql += other.sql;
        params += other.params;
        typed = typed || other.typed;
    }
    void andWith(const QString &text, const QVariantList &values = {}) { andWith(SqlCondition{text, values}); }
};

}  // namespace Jorv_DataView
