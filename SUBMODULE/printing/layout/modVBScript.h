#pragma once
// Colon lists of customer layouts: "key:value:key:value[:default]" in one text, read as pairs.
#include <QString>

namespace Jorv_Printing::modVBScript {

// The value after the first key (even position) equal to key, compared exactly; the last part of a
// list with an odd number of parts is the default; otherwise the empty text. Values are never
// compared with the key, nothing is trimmed.
QString LookupColonList(const QString &key, const QString &list);

}  // namespace Jorv_Printing::modVBScript
