#pragma once
// What the tests of killed and power-cut take-ins share. The writer of the kill test: one delivery row with three package rows per 450-byte record (order
// number at bytes 23-32, delivery key at 33-42), overwriting the row of the same delivery, in a
// transaction of its own (its packages written anew and its print date cleared, as a writer overwrites). A hook between the row and its packages lets the child die mid-record.
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace killtest {

// A 450-byte delivery line of customer with its CR LF: delivery key "K<n>", three deliveries to an
// order, own code "OWN".
QByteArray deliveryLine(int n, const QByteArray &customer = "KA");
// The rewrite mark a file carries, empty when none.
QByteArray rewriteMarkOf(const QString &path);
// The deliveries of a database ("order/key:packages"), and whether every one has its three
// package rows.
QStringList deliveriesOf(dao::Database &d);
// A database file copied over to (its -wal and -shm removed first).
void copyOver(const QString &from, const QString &to);

Jorv_GetData::RecordWriter writer(std::function<void()> midRecord = {});
// A take-in of input with 取込後削除 and that writer, as the next clerk runs it (a context of its own
// over folder); what it took in.
qint32 takeInWithTookDelete(const QString &folder, const QString &input);

}  // namespace killtest
