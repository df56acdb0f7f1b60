#pragma once
// Row ids handed to one statement as a single parameter, however many there are: the statement reads
// them as the rows of IdListRows ("... WHERE IDData IN (" + dao::IdListRows + ")") and binds
// idList(ids) there. A command acts on exactly the rows it was given, in one statement, with no table
// of its own and on any connection.
#include <QString>
#include <QtGlobal>
#include <vector>

namespace dao {

inline const QString IdListRows = QStringLiteral("SELECT value FROM json_each(?)");
QString idList(const std::vector<qint32> &ids);

}  // namespace dao
