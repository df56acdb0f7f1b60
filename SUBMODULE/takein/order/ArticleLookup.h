#pragma once
// The article of a delivery row: the own article code to store in F00023 from the article master,
// and the automatic registration of a customer article code that the master does not know.
#include "SUBMODULE/article/nlArticle.h"
#include "SUBMODULE/article/typeArticleMaster.h"
#include <QString>

namespace Jorv_GetData {

// Empties `article`, then looks customerCode up in the article master (exactly, also when empty).
// Found: `article` holds the master's entry and the result is its MyCode, even when that is empty.
// Not found: the result is ownCode and `article` stays empty. Errors of the lookup reach the caller.
QString LookupArticle(const nlArticle &articles, const QString &ownCode, const QString &customerCode,
                      typeArticleMaster &article);

// After the row is saved: when autoArticle is on, the lookup of the same row found nothing
// (article.Code empty) and customerCode is not empty, registers the article with the record's
// codes and names and quantity 0. A refusal is reported by the article master itself and does not
// fail the record; as the master's cache still lacks the code, the next written row tries again.
// A registration rolled back with its record leaves the cache by the database's rollback listener.
// Whether RegisterArticle registers the article: asked for, not found, and with a code.
bool RegistersArticle(bool autoArticle, const typeArticleMaster &article, const QString &customerCode);
void RegisterArticle(nlArticle &articles, bool autoArticle, typeArticleMaster &article, const QString &customerCode,
                     const QString &ownCode, const QString &name, const QString &nameKanji);

}  // namespace Jorv_GetData
