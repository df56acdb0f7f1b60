#pragma once
// The duplicate check of every record writer: is there already a live row (outside the dust box)
// of the same customer, orderer code, order number and delivery key, and is it to be skipped,
// written over, or is a new row to be added?
#include "platform/database/Dao.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QWidget;

namespace Jorv_GetData {

// Answers false: skip (the writer counts a duplicate). True with foundId Null: add a new row.
// True with foundId = an IDData: write over that row (the writer counts an overwrite).
// The three texts are compared as given (the callers trim them); the oldest matching row decides.
// With overWrite on and overWriteMsg on, the user is asked through ConfirmOverwrite; without
// overWrite a row marked BeDelete (an order row that a delivery instruction is replacing) is handed
// back to be rewritten; a marked row the user refuses to write over loses its mark and so stays. A database error is raised to the writer, which fails the record: a second
// row is never written for a delivery because the check could not look.
// answers: the record's questions already asked (askOverwriteFirst), by the row's IDData; a row
// found there is not asked about again.
using AskedOverwrites = QHash<qint64, bool>;
bool FindExistingDelivery(dao::Database &db, bool overWrite, bool overWriteMsg, quint8 &overwriteChoice,
                          qint32 customerId, const QString &ordererCode, const QString &orderNumber,
                          const QString &deliveryKey, QVariant &foundId, const AskedOverwrites *answers = nullptr);

// The overwrite questions of one record (one delivery key per row it may write), asked before the
// record writes anything and with no transaction of the take-in open: the clerk's answer never
// waits while this program holds the database's write lock, which would stop every other
// clerk's save. outsideTransactions runs what it is given once the take-in's transaction has
// ended (its records so far permanent), and begins the next one afterwards; empty, the questions
// are asked where the writer stands. Asks only when overWrite and overWriteMsg are on, in the keys'
// order, as FindExistingDelivery would ask them; a row another program wrote while the clerk
// answered is asked about the same way. The record's check then takes these answers for the same
// rows.
AskedOverwrites askOverwriteFirst(dao::Database &db, bool overWrite, bool overWriteMsg, quint8 &overwriteChoice,
                                   qint32 customerId, const QString &ordererCode, const QString &orderNumber,
                                   const QStringList &deliveryKeys,
                                   const std::function<void(const std::function<void()> &)> &outsideTransactions);

// Shows the stored row in dlgOverWrite and answers true to write over it. After "すべて上書き"
// (overwriteChoice 1) it answers true without asking. The button pressed is kept in
// overwriteChoice; closing the window by its close box answers false and keeps overwriteChoice.
bool ConfirmOverwrite(dao::Database &db, quint8 &overwriteChoice, qint32 idData, QWidget *parent = nullptr);

}  // namespace Jorv_GetData
