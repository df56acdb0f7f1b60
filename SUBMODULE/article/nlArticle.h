#pragma once
// The article master's public class. It has no state of its own: every nlArticle of the process
// works on the one database handle and the one article cache of the library.
#include "ArticleCollection.h"
#include "typeArticleMaster.h"
#include "platform/database/Dao.h"
#include <memory>
#include <optional>

class QWidget;

class nlArticle {
public:
    // Shows the article master window modally and returns when it closes. An error while the
    // window loads reaches the caller.
    void ShowArticle(QWidget *parent = nullptr);

    dao::DatabasePtr dbNalo() const;
    // Keeps the database and reloads the cache from every row of M_Article.
    void setDbNalo(const dao::DatabasePtr &db);

    // A copy of the first cached article whose code equals SearchCode character for character (case,
    // width and blanks count; nothing is trimmed). Nothing when there is none.
    // Before any database was handed over this raises error 91.
    std::optional<typeArticleMaster> Find(const QString &SearchCode) const;

    // Writes the five data fields into the row of NewData.ID.
    bool Save(const typeArticleMaster &NewData);
    bool Delete(qint32 ID);
    // Registers an article; on success NewData.ID holds the new IDArticle. The insert joins any
    // transaction open on the database; a rollback of it takes the article out of the cache again.
    bool AddNew(typeArticleMaster &NewData);

    // The cache object itself, and its replacement.
    std::shared_ptr<ArticleCollection> Articles() const;
    void setArticles(std::shared_ptr<ArticleCollection> articles);

    QString GetDllVersion() const;
    QString GetFileName() const;
    QString GetFileDescription() const;
};
