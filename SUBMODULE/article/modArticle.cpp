#include "modArticle.h"
#include "common/VbConv.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MsgBox.h"
#include <QPointer>
#include <QWidget>
#include <set>

namespace modArticle {
namespace {

const QString kTable = QStringLiteral("M_Article");

struct State {
    dao::DatabasePtr db;
    int rollbackListener = -1;
    int commitListener = -1;
    std::shared_ptr<ArticleCollection> cache;
    // Rows this store wrote while a transaction was open: a rollback may undo any of them.
    std::set<qint32> pending;
    QPointer<QWidget> messageParent;

    void detach()
    {
        if (db && rollbackListener >= 0) {
            vb::resumeNext([&] {
                db->removeRollbackListener(rollbackListener);
                if (commitListener >= 0)
                    db->removeCommitListener(commitListener);
            });
        }
        rollbackListener = -1;
        commitListener = -1;
    }
    ~State() { detach(); }
};

State &state()
{
    static State s;
    return s;
}

[[noreturn]] void raiseNoDatabase()
{
    throw NlError(91, QStringLiteral("JORVARTC"),
                  QStringLiteral("オブジェクト変数または With ブロック変数が設定されていません。"));
}

dao::Database &database()
{
    if (!state().db)
        raiseNoDatabase();
    return *state().db;
}

ArticleCollection &cache()
{
    if (!state().cache)
        raiseNoDatabase();
    return *state().cache;
}

void warn(const QString &text, const QString &title)
{
    vbmsg::MsgBox(text, vbmsg::vbOKOnly | vbmsg::vbExclamation, title, state().messageParent.data());
}

void warn(const NlError &e, const QString &title)
{
    vbmsg::showError(e, vbmsg::vbOKOnly | vbmsg::vbExclamation, title, state().messageParent.data(), QStringLiteral("("));
}

Decimal toCurrency(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().roundedEven(4);
    return vb::CCur(v);
}

// Each column in its own step: a column that cannot be read (above all a Null) leaves its field
// empty and the row is still taken.
typeArticleMaster readArticleRow(const dao::Recordset &rs)
{
    typeArticleMaster rec;
    vb::resumeNext([&] { rec.ID = vb::CLng(rs.field(QStringLiteral("IDArticle"))); });
    auto text = [&rs](const char *column, QString &out) {
        vb::resumeNext([&] {
            const QVariant v = rs.field(QString::fromLatin1(column));
            if (!v.isNull())
                out = vb::CStr(v);
        });
    };
    text("ArticleCustomerCode", rec.Code);
    text("ArticleMyCode", rec.MyCode);
    text("ArticleName", rec.Name);
    text("ArticleKanjiName", rec.NameKanji);
    vb::resumeNext([&] {
        const QVariant v = rs.field(QStringLiteral("Quantity"));
        if (!v.isNull())
            rec.Quantity = toCurrency(v);
    });
    return rec;
}

// Puts rec into the cache at the end, replacing whatever the cache held under its key. Used after
// the table changed, where a stale cache entry must not turn a done change into a failure.
void putInCache(const typeArticleMaster &rec)
{
    if (!state().cache)
        return;
    ArticleCollection &c = *state().cache;
    const QString key = ArticleCollection::KeyOf(rec.ID);
    if (c.Contains(key))
        c.Remove(key);
    c.Add(rec, key);
}

void dropFromCache(qint32 id)
{
    if (!state().cache)
        return;
    ArticleCollection &c = *state().cache;
    const QString key = ArticleCollection::KeyOf(id);
    if (c.Contains(key))
        c.Remove(key);
}

void noteWrite(qint32 id)
{
    State &s = state();
    if (s.db->transactionDepth() == 0) {
        s.pending.clear();   // every earlier transaction has ended and been accounted for
        return;
    }
    s.pending.insert(id);
}

// Brings one cached article back in line with its row after a rollback.
void resyncRow(qint32 id)
{
    auto rs = database().openRecordset(QStringLiteral("SELECT * FROM M_Article WHERE IDArticle = ?"),
                                       dao::RecordsetType::Snapshot, {id});
    if (rs->eof()) {
        dropFromCache(id);
        return;
    }
    const typeArticleMaster rec = readArticleRow(*rs);
    const QString key = ArticleCollection::KeyOf(id);
    const auto &c = state().cache;
    if (c && c->Contains(key) && c->Item(key) == rec)
        return;
    putInCache(rec);
}

void onRollback()
{
    State &s = state();
    if (!s.db || !s.cache)
        return;
    for (qint32 id : s.pending) {
        vb::resumeNext([&] { resyncRow(id); });   // the next hand-over of the database reloads everything
    }
    if (s.db->transactionDepth() == 0)
        s.pending.clear();
}

// The record's quantity is Currency: four places, as the table keeps it, so cache and table agree.
Decimal asCurrency(const Decimal &q)
{
    return q.scale() > 4 ? q.roundedEven(4) : q;
}

}  // namespace

dao::DatabasePtr Database() { return state().db; }

void SetDatabase(const dao::DatabasePtr &db)
{
    State &s = state();
    s.detach();
    s.db = db;
    s.pending.clear();
    s.cache = std::make_shared<ArticleCollection>();
    if (!db)
        return;
    s.rollbackListener = db->addRollbackListener([](int) { onRollback(); });
    // Once the outermost transaction is committed nothing written in it can be undone: forget it,
    // so a long take-in of one transaction a record does not re-read every earlier row on a rollback.
    s.commitListener = db->addCommitListener([] { state().pending.clear(); });

    auto rs = db->openRecordset(kTable, dao::RecordsetType::Table);
    while (!rs->eof()) {
        AddArticleToCache(readArticleRow(*rs));
        rs->moveNext();
    }
    rs->close();
}

std::shared_ptr<ArticleCollection> Cache() { return state().cache; }

void SetCache(std::shared_ptr<ArticleCollection> c) { state().cache = std::move(c); }

void AddArticleToCache(const typeArticleMaster &rec)
{
    cache().Add(rec, ArticleCollection::KeyOf(rec.ID));
}

bool InsertArticleRow(typeArticleMaster &rec)
{
    typeArticleMaster copy = rec;
    try {
        copy.Quantity = asCurrency(copy.Quantity);
        auto rs = database().openRecordset(kTable, dao::RecordsetType::Table);
        try {
            rs->addNew();
            copy.ID = vb::CLng(rs->field(QStringLiteral("IDArticle")));
            rs->setField(QStringLiteral("ArticleCustomerCode"), copy.Code);
            rs->setField(QStringLiteral("ArticleMyCode"), copy.MyCode);
            rs->setField(QStringLiteral("ArticleName"), copy.Name);
            rs->setField(QStringLiteral("ArticleKanjiName"), copy.NameKanji);
            rs->setField(QStringLiteral("Quantity"), QVariant::fromValue(copy.Quantity));
            rs->update();
        } catch (...) {
            if (rs->isEditing())
                rs->cancelUpdate();
            rs->close();
            throw;
        }
        rs->close();
    } catch (const NlError &e) {
        if (e.number() == dao::err::DuplicateKey)
            warn(QStringLiteral("発注者品名ｺｰﾄﾞが重複しています"), QStringLiteral("品名ﾏｽﾀ 保存..."));
        else
            warn(e, QStringLiteral("品名ﾏｽﾀ - [AddNew]"));
        return false;
    }
    putInCache(copy);
    noteWrite(copy.ID);
    rec = copy;
    return true;
}

QString staleArticleText()
{
    return QStringLiteral("他のﾕｰｻﾞが この 品名 を変更したため保存できません\r\n\r\n変更後の 品名 を読み込みますか");
}

QString goneArticleText()
{
    return QStringLiteral("他のﾕｰｻﾞが この 品名 を削除したため保存できません");
}

bool UpdateArticleRow(const typeArticleMaster &given, const typeArticleMaster *asRead)
{
    typeArticleMaster rec = given;
    int affected = 0;
    // What the row holds now when it is no longer the row as read (another program changed or
    // deleted it): nothing is written then.
    enum class Found { AsRead, Changed, Gone } found = Found::AsRead;
    typeArticleMaster current;
    try {
        rec.Quantity = asCurrency(rec.Quantity);
        dao::Database &db = database();
        // The comparison and the write in one immediate transaction: no other program can write the
        // row between them.
        dao::Transaction tx(db);
        if (asRead) {
            auto rs = db.openRecordset(QStringLiteral("SELECT * FROM M_Article WHERE IDArticle = ?"),
                                       dao::RecordsetType::Snapshot, {rec.ID});
            if (rs->eof())
                found = Found::Gone;
            else if (current = readArticleRow(*rs); !(current == *asRead))
                found = Found::Changed;
            rs->close();
        }
        if (found == Found::AsRead) {
            affected = db.execute(
                QStringLiteral("UPDATE M_Article SET ArticleCustomerCode = :PCODE1, ArticleMyCode = :PCODE2, "
                               "ArticleName = :PNAME, ArticleKanjiName = :PKNAME, Quantity = :PQTY "
                               "WHERE IDArticle = :PID"),
                QVariantMap{{QStringLiteral("PCODE1"), rec.Code},
                            {QStringLiteral("PCODE2"), rec.MyCode},
                            {QStringLiteral("PNAME"), rec.Name},
                            {QStringLiteral("PKNAME"), rec.NameKanji},
                            {QStringLiteral("PQTY"), QVariant::fromValue(rec.Quantity)},
                            {QStringLiteral("PID"), rec.ID}});
        }
        tx.commit();
    } catch (const NlError &e) {
        // A code that another article holds changes no row, as when the row is missing.
        if (e.number() != dao::err::DuplicateKey) {
            warn(e, QStringLiteral("品名ﾏｽﾀ - [Save]"));
            return false;
        }
        affected = 0;
    }
    if (found == Found::Gone) {
        dropFromCache(rec.ID);
        warn(goneArticleText(), QStringLiteral("品名ﾏｽﾀ 保存..."));
        return false;
    }
    if (found == Found::Changed) {
        const int answer = vbmsg::MsgBox(staleArticleText(),
                                         vbmsg::vbYesNo | vbmsg::vbExclamation | vbmsg::vbDefaultButton2,
                                         QStringLiteral("品名ﾏｽﾀ 保存..."), state().messageParent.data());
        if (answer == vbmsg::vbYes)
            putInCache(current);
        return false;
    }
    if (affected < 1) {
        warn(QStringLiteral("更新されませんでした\r\n"
                            "発注者品名ｺｰﾄﾞが重複している可能性があります\r\n"
                            "入力した値を確認してください"),
             QStringLiteral("品名ﾏｽﾀ 保存..."));
        return false;
    }
    putInCache(rec);
    noteWrite(rec.ID);
    return true;
}

bool DeleteArticleRow(qint32 id)
{
    int affected = 0;
    try {
        affected = database().execute(QStringLiteral("Delete From M_Article  Where IDArticle=?"), QVariantList{id});
    } catch (const NlError &e) {
        warn(e, QStringLiteral("品名ﾏｽﾀ - [Delete]"));
        return false;
    }
    if (affected < 1) {
        warn(QStringLiteral("削除できませんでした"), QStringLiteral("品名ﾏｽﾀ 削除..."));
        return false;
    }
    dropFromCache(id);
    noteWrite(id);
    return true;
}

void SetMessageParent(QWidget *parent) { state().messageParent = parent; }

}  // namespace modArticle
