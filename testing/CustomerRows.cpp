/*
 * Seeds customer rows through parameterised SQL and reads single values back. The customer is
 * inserted first, because the id returned for it is the key that item and sub code rows are then
 * stored under.
 */
#include "CustomerRows.h"
#include <QStringList>

namespace nalotest {

QVariant scalar(dao::Database &db, const QString &sql, const QVariantList &params)
{
    auto rs = db.openRecordset(sql, dao::RecordsetType::Snapshot, params);
    return rs->eof() ? QVariant() : rs->field(0);
}

qint32 addCustomerRow(dao::Database &db, const QString &code, const QString &name, const QVariantMap &more)
{
    // Code and name go in last, so they replace entries of the same key in more. QVariantMap
    // iterates in key order, as keys() does, so columns and values line up: {UnUsed: true} gives
    // CodeCompanyGroup,NameCompanyGroup,UnUsed with ?,?,?.
    QVariantMap cols = more;
    cols.insert(QStringLiteral("CodeCompanyGroup"), code);
    cols.insert(QStringLiteral("NameCompanyGroup"), name);
    QStringList marks;
    QVariantList values;
    for (auto it = cols.cbegin(); it != cols.cend(); ++it) {
        marks << QStringLiteral("?");
        values << it.value();
    }
    db.execute(QStringLiteral("INSERT INTO M_CompanyGroup (%1) VALUES (%2)")
                   .arg(cols.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
               values);
    // The highest id is the new row's only while ids ascend and nothing else inserts in between.
    return scalar(db, QStringLiteral("SELECT max(IDCompanyGroup) FROM M_CompanyGroup")).toInt();
}

void addCustomerItem(dao::Database &db, const QString &table, qint32 id, int index, const QString &field,
                     const QString &attribute, qint32 start, qint32 length)
{
    // A placeholder cannot stand for a table name, so table goes into the SQL text.
    db.execute(QStringLiteral("INSERT INTO %1 (IDCompanyGroup, [Index], FieldName, Attribute, Start, Length) "
                              "VALUES (?, ?, ?, ?, ?, ?)").arg(table),
               {id, index, field, attribute, start, length});
}

void addCustomerSub(dao::Database &db, qint32 id, qint32 sequence, const QString &code, const QString &name)
{
    db.execute(QStringLiteral("INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany, NameCompany) "
                              "VALUES (?, ?, ?, ?)"),
               {id, sequence, code, name});
}

}  // namespace nalotest
