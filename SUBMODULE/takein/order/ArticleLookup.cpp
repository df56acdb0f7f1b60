/*
 * Fetches the own article code from the master and adds customer codes it lacks; the article left
 * by the lookup decides whether the later registration acts.
 */
#include "ArticleLookup.h"

namespace Jorv_GetData {

QString LookupArticle(const nlArticle &articles, const QString &ownCode, const QString &customerCode,
                      typeArticleMaster &article)
{
    // Emptied first, so that after a miss an earlier row's article cannot pass for this one's.
    article = typeArticleMaster();
    QString result = ownCode;
    if (const auto found = articles.Find(customerCode)) {
        article = *found;
        result = found->MyCode;
    }
    return result;
}

bool RegistersArticle(bool autoArticle, const typeArticleMaster &article, const QString &customerCode)
{
    // An empty Code is the sign of a failed lookup.
    return autoArticle && article.Code.isEmpty() && !customerCode.isEmpty();
}

void RegisterArticle(nlArticle &articles, bool autoArticle, typeArticleMaster &article, const QString &customerCode,
                     const QString &ownCode, const QString &name, const QString &nameKanji)
{
    if (!RegistersArticle(autoArticle, article, customerCode))
        return;
    // Filled in the caller's object, whose Code is then no longer empty.
    article.Code = customerCode;
    article.MyCode = ownCode;
    article.Name = name;
    article.NameKanji = nameKanji;
    article.Quantity = Decimal();
    articles.AddNew(article);
}

}  // namespace Jorv_GetData
