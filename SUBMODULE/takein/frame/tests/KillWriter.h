#pragma once
// What the tests of killed and power-cut take-ins share. The writer of the kill test: one delivery row with three package rows per 450-byte record (order
// number at bytes 23-32, delivery key at 33-42), overwriting the row of the same delivery, in a
// transaction of its own (its packages written anew and its print date cleared, as a writer overwrites). A hook between the row and its packages lets the child die mid-record.
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include "SUBMODULE/takein/frame/TakeInInput.h"
#include "platform/ui/MsgBox.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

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

// An account of the machine, as a child process becomes it: its ids and its supplementary groups.
struct Clerk {
    uid_t uid = 0;
    gid_t gid = 0;
    QString name;
    std::vector<gid_t> groups;
};
// Accounts of their own for the clerks of a test: ids no account or group of the machine uses (a
// process may take any of them as root; nothing is added to the machine). Fewer when not found.
std::vector<Clerk> unusedClerks(int count);
// A take-in with 取込後削除 and that writer of input over database as the clerk, in a child (root's
// test process becomes the clerk there), office the folder the clerks share, home the clerk's
// $XDG_STATE_HOME (made for the clerk when missing): killed at the occurrence of step (none: to its
// end); the texts of the boxes it showed are written to said. True when it was killed.
bool takeInAs(const Clerk &clerk, const QString &home, const QString &office, const QString &database, const QString &input,
              std::optional<Jorv_GetData::CopyStep> step, int occurrence, const QString &said, vbmsg::ScriptedDialogs &dialogs,
              nlEnvironment &env, nlCustoms &customs);

// What another clerk, who may write the database and a file of his own, does with a pending row of
// T_TakeInRewrite to have his file vouch for it: a row of his own naming his file (its identity, name
// and bytes as read, which he may read) and carrying the fields below as the row of that number holds
// them or as he chooses, and his file marked with that row as a run marks its input. The number of
// the row written (0 when it cannot be done).
struct PlantedRow {
    bool token = true;        // the row's token (else one of his own)
    enum class Work { Same, Alias, Own } work = Work::Same;   // its work files' name, another path to them, or none of theirs
    bool lines = true;        // where its lines lie and their digests (else those of his own file's first lines)
};
qint64 plantRowFor(dao::Database &d, qint64 rowId, const QString &file, const PlantedRow &how);

}  // namespace killtest
