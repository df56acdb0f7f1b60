/*
 * Looks up a key by stepping through the split parts two at a time: "0" in "1:A:0:B" matches at
 * index 2 and gives "B".
 */
#include "modVBScript.h"
#include <QStringList>

namespace Jorv_Printing::modVBScript {

QString LookupColonList(const QString &key, const QString &list)
{
    if (list.isEmpty())
        return QString();
    const QStringList parts = list.split(u':');
    const qsizetype last = parts.size() - 1;
    for (qsizetype i = 0; i <= last; i += 2) {
        if (i == last)
            return parts[i];
        if (parts[i] == key)
            return parts[i + 1];
    }
    return QString();
}

}  // namespace Jorv_Printing::modVBScript
