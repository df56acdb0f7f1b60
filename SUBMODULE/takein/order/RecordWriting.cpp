#include "RecordWriting.h"
#include "common/ErrorHandling.h"
#include "platform/ui/MsgBox.h"

namespace Jorv_GetData {

RecordTransaction::RecordTransaction(dao::Database &db, bool &selectionCleared)
    : m_db(db), m_selectionCleared(selectionCleared)
{
    m_db.beginTrans();
    m_open = true;
}

RecordTransaction::~RecordTransaction()
{
    // Left open by a failure: undone here, and the failure being reported is the one that matters.
    if (m_open)
        vb::resumeNext([&] { rollback(); });
}

void RecordTransaction::clearSelectionOnce()
{
    if (m_selectionCleared)
        return;
    m_selectionCleared = true;
    m_clearedHere = true;
    // Written "<> 0" so that the partial index of the marked rows serves it.
    m_db.execute(QStringLiteral("UPDATE T_Delivery SET Selected = 0 WHERE Selected <> 0"));
    // A row this program marked and another program cleared since is not among those: the list
    // would still show it beside the new rows. This program's own marks are cleared whole.
    m_ownMarksBefore = m_db.ownFlags();
    m_db.setOwnFlags({});
}

void RecordTransaction::commit()
{
    m_db.commitTrans();
    m_open = false;
}

void RecordTransaction::rollback()
{
    m_open = false;
    if (m_clearedHere) {
        m_selectionCleared = false;
        m_db.setOwnFlags(m_ownMarksBefore);
    }
    m_db.rollback();
}

dao::RecordsetPtr openDeliveryRow(dao::Database &db, const QVariant &idData)
{
    if (idData.isNull()) {
        auto rs = db.openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE IDData IS NULL"),
                                   dao::RecordsetType::Dynaset);
        rs->addNew();
        return rs;
    }
    auto rs = db.openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE IDData = ?"), dao::RecordsetType::Dynaset,
                               {idData});
    if (rs->eof())
        throw NlError(dao::err::NoCurrentRecord, QStringLiteral("DAO.Recordset"), QStringLiteral("No current record."));
    rs->edit();
    return rs;
}

QString recordFailureText(const NlError &error)
{
    return QString::number(error.number()) + QStringLiteral(" : ") + error.description()
        + QStringLiteral("\r\n\r\nこの ﾚｺｰﾄﾞ の取り込みを中止します。");
}

void showRecordFailure(const NlError &error, const QString &title)
{
    vbmsg::MsgBox(recordFailureText(error), vbmsg::vbExclamation | vbmsg::vbOKOnly, title);
}

}  // namespace Jorv_GetData
