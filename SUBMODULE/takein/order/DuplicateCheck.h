#pragma once
// The duplicate check of every record writer: is there already a live row (outside the dust box)
// of the same customer, orderer code, order number and delivery key, and is it to be skipped,
// written over, or is a new row to be added?
#include "platform/database/Dao.h"
#include <QString>
#include <QVariant>

class QWidget;

namespace Jorv_GetData {

// Answers false: skip (the writer counts a duplicate). True with foundId Null: add a new row.
// True with foundId = an IDData: write over that row (the writer counts an overwrite).
// The three texts are compared as given (the callers trim them); the oldest matching row decides.
// With overWrite on and overWriteMsg on, the user is asked through ConfirmOverwrite; without
// overWrite a row marked BeDelete (an order row that a delivery instruction is replacing) is handed
// back to be rewritten; a marked row the user refuses to write over loses its mark and so stays. A database error is raised to the writer, which fails the record: a second
// row is never written for a delivery because the check could not look.
bool FindExistingDelivery(dao::Database &db, bool overWrite, bool overWriteMsg, quint8 &overwriteChoice,
                          qint32 customerId, const QString &ordererCode, const QString &orderNumber,
                          const QString &deliveryKey, QVariant &foundId);

// Shows the stored row in dlgOverWrite and answers true to write over it. After "すべて上書き"
// (overwriteChoice 1) it answers true without asking. The button pressed is kept in
// overwriteChoice; closing the window by its close box answers false and keeps overwriteChoice.
bool ConfirmOverwrite(dao::Database &db, quint8 &overwriteChoice, qint32 idData, QWidget *parent = nullptr);

}  // namespace Jorv_GetData
