#pragma once
// One article of the article master, as it travels between the libraries and lives in the cache.
#include "common/Decimal.h"
#include <QMetaType>
#include <QString>

struct typeArticleMaster {
    qint32 ID = 0;          // IDArticle
    QString Code;           // ArticleCustomerCode: the orderer's article code
    QString MyCode;         // ArticleMyCode: our own article code
    QString Name;           // ArticleName, half-width
    QString NameKanji;      // ArticleKanjiName, full-width
    Decimal Quantity;       // standard quantity per package (Currency)

    bool operator==(const typeArticleMaster &o) const
    {
        return ID == o.ID && Code == o.Code && MyCode == o.MyCode && Name == o.Name && NameKanji == o.NameKanji
            && Quantity == o.Quantity;
    }
};
Q_DECLARE_METATYPE(typeArticleMaster)
