/*
 * Forwards reads and writes to the store in modArticle and runs the article window as a local
 * modal dialog. Before the first database hand-over the three writes show an error box and return
 * false, while Find throws.
 */
#include "nlArticle.h"
#include "frmArticle.h"
#include "modArticle.h"
#include "common/NlError.h"

void nlArticle::ShowArticle(QWidget *parent)
{
    frmArticle form(parent);
    form.exec();
}

dao::DatabasePtr nlArticle::dbNalo() const { return modArticle::Database(); }

void nlArticle::setDbNalo(const dao::DatabasePtr &db) { modArticle::SetDatabase(db); }

std::optional<typeArticleMaster> nlArticle::Find(const QString &SearchCode) const
{
    // Null before the first hand-over or after setArticles(nullptr). Handing over a null database
    // leaves an empty cache instead, so the search then finds nothing and does not raise.
    const auto cache = modArticle::Cache();
    if (!cache)
        throw NlError(91, QStringLiteral("JORVARTC"),
                      QStringLiteral("オブジェクト変数または With ブロック変数が設定されていません。"));
    return cache->FindByCode(SearchCode);
}

// Passes no row as read, so the store writes without comparing the row first.
bool nlArticle::Save(const typeArticleMaster &NewData) { return modArticle::UpdateArticleRow(NewData); }

bool nlArticle::Delete(qint32 ID) { return modArticle::DeleteArticleRow(ID); }

bool nlArticle::AddNew(typeArticleMaster &NewData) { return modArticle::InsertArticleRow(NewData); }

std::shared_ptr<ArticleCollection> nlArticle::Articles() const { return modArticle::Cache(); }

void nlArticle::setArticles(std::shared_ptr<ArticleCollection> articles) { modArticle::SetCache(std::move(articles)); }

QString nlArticle::GetDllVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(JORVARTC_VERSION_MAJOR).arg(JORVARTC_VERSION_MINOR).arg(JORVARTC_VERSION_PATCH);
}

QString nlArticle::GetFileName() const { return QStringLiteral("JORVARTC"); }

QString nlArticle::GetFileDescription() const { return QStringLiteral("Nalo5 品名ﾏｽﾀ"); }
