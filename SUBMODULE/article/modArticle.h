#pragma once
// The article store: one database handle and one article cache for the whole process, shared by
// every nlArticle and by the article window, and the row operations that keep table and cache in step.
#include "ArticleCollection.h"
#include "platform/database/Dao.h"
#include <memory>

class QWidget;

namespace modArticle {

// The database last handed over; null before the first hand-over.
dao::DatabasePtr Database();
// Keeps db and rebuilds the cache from every row of M_Article in table order. Errors reach the
// caller; rows read before the error stay in the new cache.
void SetDatabase(const dao::DatabasePtr &db);

// The cache object itself (null before the first hand-over) and its replacement.
std::shared_ptr<ArticleCollection> Cache();
void SetCache(std::shared_ptr<ArticleCollection> cache);

// Adds a copy of rec under its ID; an ID already cached raises the collection's duplicate-key error.
void AddArticleToCache(const typeArticleMaster &rec);

// "他のﾕｰｻﾞが この 品名 を変更したため保存できません", two line breaks, "変更後の 品名 を読み込みますか".
QString staleArticleText();
// "他のﾕｰｻﾞが この 品名 を削除したため保存できません".
QString goneArticleText();

// The row operations report every failure in a message box and return false; true means the table
// changed and the cache holds the change. Insert fills rec.ID with the new IDArticle on success only.
bool InsertArticleRow(typeArticleMaster &rec);
// With asRead (the row as this program read it) the save is refused when the row no longer holds
// it: another program changed it (staleArticleText() asks whether to load it as it now stands; Yes
// puts it into the cache) or deleted it (goneArticleText(); it leaves the cache). Nothing is written then.
bool UpdateArticleRow(const typeArticleMaster &rec, const typeArticleMaster *asRead = nullptr);
bool DeleteArticleRow(qint32 id);

// Owner of the failure boxes (the article window while it is open).
void SetMessageParent(QWidget *parent);

}  // namespace modArticle
