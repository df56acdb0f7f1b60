/*
 * Keeps an ordered list of own codes in memory and moves it between that list and the table
 * M_MyCode. Loading fills a separate list and swaps it in at the end. Saving takes one of two
 * routes, a full rewrite from the list or a row-by-row merge of what an editor changed, and both
 * run in one transaction and share the same error path. The overloads without arguments work on
 * the one collection and the database held in environmentState(), so the database must be set
 * there first.
 */
#include "MultiCodes.h"
#include "EnvironmentErrors.h"
#include "EnvironmentState.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MsgBox.h"
#include <QHash>
#include <QPair>

namespace Jorv_Environment {

// List order decides, not the longest match: with codes "12" and "123" in that order, searching
// "1234" gives the name stored with "12". A more specific code must therefore stand before the
// shorter one.
QString MultiCodes::Search(const QString &searchCode) const
{
    const QString s = searchCode.trimmed();
    for (const auto &e : m_items) {
        const QString c = e.item->mCode.trimmed();
        if (c.size() <= s.size() && s.startsWith(c, Qt::CaseSensitive))
            return e.item->mName.trimmed();
    }
    return QString();
}

CodesPtr MultiCodes::Add(const QString &key, const QString &mName, const QString &mCode, const QString &sKey)
{
    // The check runs before the item is made, so a refused key leaves the list as it was. Items
    // without a key are exempt, and any number of them may coexist.
    if (!sKey.isEmpty() && indexOfKey(sKey) >= 0)
        raiseDuplicateKey();
    auto item = std::make_shared<Codes>();
    item->Key = key;
    item->mName = mName;
    item->mCode = mCode;
    m_items.push_back({item, sKey});
    // The caller and the list share this item, so later edits to it show in the collection. The
    // key in sKey is held beside the item and does not follow such edits.
    return item;
}

// Gives a zero-based index, unlike the 1-based positions of the public members, and -1 when
// nothing matches. Entries without a key are skipped.
int MultiCodes::indexOfKey(const QString &key) const
{
    // Collection keys compare without regard to letter case, as VB's Collection compared them.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (!m_items[i].key.isEmpty() && m_items[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

CodesPtr MultiCodes::Item(int position) const
{
    if (position < 1 || position > Count())
        raiseInvalidArgument();
    return m_items[size_t(position - 1)].item;
}

CodesPtr MultiCodes::Item(const QString &key) const
{
    const int i = key.isEmpty() ? -1 : indexOfKey(key);
    if (i < 0)
        raiseInvalidArgument();
    return m_items[size_t(i)].item;
}

// Only a QString counts as a key: the text "2" looks up the key "2", while the number 2 gives the
// second item.
CodesPtr MultiCodes::Item(const QVariant &indexOrKey) const
{
    if (indexOrKey.metaType().id() == QMetaType::QString)
        return Item(indexOrKey.toString());
    const qint32 pos = vb::CLng(indexOrKey);
    return Item(int(pos));
}

// Every later item moves down one position, so a caller removing several by position should go
// from the highest to the lowest.
void MultiCodes::Remove(int position)
{
    if (position < 1 || position > Count())
        raiseInvalidArgument();
    m_items.erase(m_items.begin() + (position - 1));
}

void MultiCodes::Remove(const QString &key)
{
    const int i = key.isEmpty() ? -1 : indexOfKey(key);
    if (i < 0)
        raiseInvalidArgument();
    m_items.erase(m_items.begin() + i);
}

void MultiCodes::Remove(const QVariant &indexOrKey)
{
    if (indexOrKey.metaType().id() == QMetaType::QString)
        Remove(indexOrKey.toString());
    else
        Remove(int(vb::CLng(indexOrKey)));
}

void MultiCodes::Clear() { m_items.clear(); }

void LoadMultiCodes(MultiCodes &codes, dao::Database &db)
{
    MultiCodes fresh;
    auto rs = db.openRecordset(QStringLiteral("M_MyCode"), dao::RecordsetType::Table);
    while (!rs->eof()) {
        // A Null column stops the load (94), as the text parameters of Add refused it.
        const QString code = vb::CStr(rs->field(QStringLiteral("MyCode")));
        const QString name = vb::CStr(rs->field(QStringLiteral("MyName")));
        // The code fills both Key and mCode, but no collection key is passed. Repeated codes in
        // the table therefore load without a duplicate error, and loaded items are reached by
        // position, iteration or Search, not by Item(key).
        fresh.Add(code, name, code);
        rs->moveNext();
    }
    rs->close();
    codes.swap(fresh);
}

namespace {
// Turns an unset database handle into error 91 instead of dereferencing a null pointer.
dao::Database &environmentDatabase()
{
    const auto &db = environmentState().db;
    if (!db)
        throw NlError(91, QString::fromLatin1(LibrarySource),
                      QStringLiteral("オブジェクト変数または With ブロック変数が設定されていません。"));
    return *db;
}
MultiCodes &sharedCodes()
{
    auto &s = environmentState();
    if (!s.multiCodes)
        s.multiCodes = std::make_shared<MultiCodes>();
    return *s.multiCodes;
}
}  // namespace

void LoadMultiCodes()
{
    LoadMultiCodes(sharedCodes(), environmentDatabase());
}

namespace {
// A rewrite of M_MyCode that failed after its transaction began: told, and rolled back.
void tellAndRollBack(const NlError &e, dao::Database &db)
{
    // A failing rollback is swallowed so that the error that caused it remains the only one
    // reported.
    vbmsg::showError(e, vbmsg::vbExclamation, QStringLiteral("受注者情報 - PutAll"), nullptr, QStringLiteral("("));
    try {
        db.rollback();
    } catch (const NlError &) {
    }
}
}  // namespace

// The delete and the inserts belong to one transaction, so a failure halfway brings the old rows
// back. The function also returns normally after such a failure; the message is the only sign of
// it.
void SaveMultiCodes(const MultiCodes &codes, dao::Database &db)
{
    db.beginTrans();   // an error here reaches the caller
    try {
        db.execute(QStringLiteral("DELETE FROM M_MyCode"));
        auto rs = db.openRecordset(QStringLiteral("M_MyCode"), dao::RecordsetType::Table);
        for (const auto &item : codes) {
            rs->addNew();
            rs->setField(QStringLiteral("MyCode"), item->mCode);
            rs->setField(QStringLiteral("MyName"), item->mName);
            rs->update();
        }
        rs->close();
        db.commitTrans();
    } catch (const NlError &e) {
        tellAndRollBack(e, db);
    }
}

bool SaveMultiCodesChanges(const std::vector<CodesRow> &opened, const std::vector<CodesRow> &edited,
                           dao::Database &db)
{
    db.beginTrans();   // an error here reaches the caller
    try {
        // The stored rows by code and name (exact text: the column compares without case), in the
        // table's order; the opened rows take them in their own order.
        QHash<QPair<QString, QString>, QList<qint64>> stored;
        auto rs = db.openRecordset(QStringLiteral("SELECT IDMyCode, MyCode, MyName FROM M_MyCode ORDER BY IDMyCode"),
                                   dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            stored[{rs->field(1).toString(), rs->field(2).toString()}].append(rs->field(0).toLongLong());
        rs->close();
        std::vector<qint64> ids(opened.size(), 0);   // 0: gone from the table meanwhile
        for (size_t i = 0; i < opened.size(); ++i) {
            // Taking the first id off the list gives equal rows different ids. If two opened rows
            // are equal and the table holds them as 3 and 7, they get 3 and 7; if only 3 is left,
            // the second keeps 0.
            QList<qint64> &same = stored[{opened[i].code, opened[i].name}];
            if (!same.isEmpty())
                ids[i] = same.takeFirst();
        }

        std::vector<bool> kept(opened.size(), false);
        // An origin of 1 means opened[0]. Opened rows that no edited row refers to stay unmarked
        // and are deleted below.
        for (const CodesRow &row : edited)
            if (row.origin > 0 && size_t(row.origin) <= opened.size())
                kept[size_t(row.origin - 1)] = true;
        for (size_t i = 0; i < opened.size(); ++i)
            if (!kept[i] && ids[i] != 0)
                db.execute(QStringLiteral("DELETE FROM M_MyCode WHERE IDMyCode = ?"), {ids[i]});

        const auto append = [&](const CodesRow &row) {
            db.execute(QStringLiteral("INSERT INTO M_MyCode (MyCode, MyName) VALUES (?, ?)"), {row.code, row.name});
        };
        for (const CodesRow &row : edited) {
            if (row.origin <= 0 || size_t(row.origin) > opened.size()) {
                append(row);
                continue;
            }
            const size_t i = size_t(row.origin - 1);
            // An unchanged row is skipped even when its id is 0, so a removal by another program
            // stands unless the user edited that row.
            if (row.code == opened[i].code && row.name == opened[i].name)
                continue;
            // A row another program removed meanwhile comes back as the user left it.
            if (ids[i] == 0
                || db.execute(QStringLiteral("UPDATE M_MyCode SET MyCode = ?, MyName = ? WHERE IDMyCode = ?"),
                              {row.code, row.name, ids[i]})
                       == 0)
                append(row);
        }
        db.commitTrans();
        return true;
    } catch (const NlError &e) {
        tellAndRollBack(e, db);
    }
    return false;
}

void SaveMultiCodes()
{
    SaveMultiCodes(sharedCodes(), environmentDatabase());
}

}  // namespace Jorv_Environment
