#include "PrintLogRows.h"
#include "SUBMODULE/customer/nlCustom.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "common/VbConv.h"

namespace Jorv_PrintLog {

QStringList logColumnCaptions()
{
    return {QStringLiteral("印刷日時"), QStringLiteral("帳票名"), QStringLiteral("発注者名"),
            QStringLiteral("注文番号"), QStringLiteral("納品ｷｰ番号"), QStringLiteral("納入数量"),
            QStringLiteral("出荷日")};
}

bool isRightAligned(int column) { return column == 5 || column == 6; }

QString printFormName(const QVariant &code)
{
    if (code.isNull())
        return QString();
    bool ok = false;
    const int n = code.toInt(&ok);
    if (!ok)
        return QString();
    switch (n) {
    case 1: return QStringLiteral("納品書");
    case 2: return QStringLiteral("荷札");
    case 3: return QStringLiteral("荷札付き納品書");
    case 4: return QStringLiteral("荷札 (ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ)");
    default: return QString();
    }
}

namespace {

QString dateCell(const QVariant &v, const QString &pattern)
{
    if (v.isNull())
        return QString();
    return vb::FormatDate(v.toDateTime(), pattern);
}

QString plainCell(const QVariant &v) { return v.isNull() ? QString() : vb::CStr(v); }

}  // namespace

LogLoad loadPrintLog(const dao::DatabasePtr &db)
{
    LogLoad load;
    try {
        // A collection of its own, loaded afresh for this list.
        nlCustoms customers;
        customers.setDbNalo(db);
        dao::RecordsetPtr rs = db->openRecordset(QStringLiteral("Q_PrintedLog"), dao::RecordsetType::ForwardOnly);
        while (!rs->eof()) {
            load.rows.emplace_back();
            QStringList &cells = load.rows.back();
            cells.reserve(7);
            cells << dateCell(rs->field(0), QStringLiteral("yy-mm-dd hh:nn"));
            cells << printFormName(rs->field(1));
            // A customer deleted since the print leaves the name empty; the list goes on.
            QString name;
            const QVariant id = rs->field(2), orderer = rs->field(3);
            // A Null orderer code leaves the cell empty, as any Null cell does.
            if (!id.isNull() && !orderer.isNull()) {
                const QString key = QString::number(id.toLongLong());
                try {
                    if (nlCustomPtr customer = customers.Item(key))
                        name = customer->GetShowName(vb::CStr(orderer));
                } catch (const NlError &e) {
                    if (e.number() != 5)   // 5: no customer under that key
                        throw;
                }
            }
            cells << name;
            cells << plainCell(rs->field(4)) << plainCell(rs->field(5)) << plainCell(rs->field(6));
            cells << dateCell(rs->field(7), QStringLiteral("yyyy-mm-dd"));
            rs->moveNext();
        }
    } catch (const NlError &e) {
        load.failure = e;
    } catch (const std::exception &e) {
        load.failure = NlError(-1, QStringLiteral("JORVPLOG"), QString::fromLocal8Bit(e.what()));
    }
    // The failing row keeps the cells read before the failure.
    for (QStringList &cells : load.rows)
        while (cells.size() < 7)
            cells << QString();
    return load;
}

void LogSortState::click(int column)
{
    if (m_sorted && column == m_column) {
        m_ascending = !m_ascending;
        return;
    }
    m_sorted = true;
    m_column = column;
    m_ascending = true;
}

}  // namespace Jorv_PrintLog
