#include "PendingRewrite.h"

#include "platform/database/Dao.h"
#include <QCryptographicHash>

namespace Jorv_GetData {

QByteArray PendingRewrite::digest() const
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    const auto add = [&](const QByteArray &field) {
        h.addData(QByteArray::number(field.size()) + ':');
        h.addData(field);
    };
    add(token);
    add(QByteArray::number(device));
    add(QByteArray::number(inode));
    add(name.toUtf8());
    add(QByteArray::number(readLength));
    add(restDigest);
    add(lines);
    add(old);
    add(tail);
    return h.result().toHex();
}

void PendingRewrite::insert(dao::Database &db)
{
    db.execute(QStringLiteral("INSERT INTO T_TakeInRewrite (Token, Device, Inode, InputName, ReadLength, Lines, OldBytes, RestDigest) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {QString::fromLatin1(token), qint64(device), qint64(inode), name, readLength, lines, old, QString::fromLatin1(restDigest)});
    id = db.lastInsertId();
}

std::optional<PendingRewrite> PendingRewrite::load(dao::Database &db, qint64 id)
{
    const std::optional<QVariantList> row = db.firstRow(
        QStringLiteral("SELECT Token, Device, Inode, ReadLength, Lines, OldBytes, RestDigest, Tail, InputName FROM T_TakeInRewrite "
                       "WHERE IDRewrite = ?"),
        {id});
    if (!row)
        return std::nullopt;
    PendingRewrite p;
    p.id = id;
    p.token = row->value(0).toString().toLatin1();
    p.device = quint64(row->value(1).toLongLong());
    p.inode = quint64(row->value(2).toLongLong());
    p.readLength = row->value(3).toLongLong();
    p.lines = row->value(4).toByteArray();
    p.old = row->value(5).toByteArray();
    p.restDigest = row->value(6).toString().toLatin1();
    p.tail = row->value(7).toByteArray();
    p.name = row->value(8).toString();
    if (p.old.size() < p.lines.size() || p.old.size() > p.lines.size() + p.tail.size() || p.readLength < p.lines.size())
        return std::nullopt;
    return p;
}

}  // namespace Jorv_GetData
