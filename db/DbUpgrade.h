#pragma once
// Upgrade steps of the delivered database. Each step is one numbered SQL file in db/upgrade/
// ("060_list_order_index.sql" is step 60); a file records the number of the last step it holds in
// its user_version, and opening an older file applies the steps it lacks, all in one transaction, so
// it ends either fully upgraded or exactly as it was. A freshly written file gets every step through
// the same path.
#include "platform/database/Dao.h"
#include <QString>
#include <vector>

namespace dbupgrade {

struct Step {
    int number;    // from the file name; increasing in file-name order
    QString name;  // the file's name, for messages
    QString sql;   // the file's statements
};

// Every step, in order.
const std::vector<Step> &steps();
// The schema step a file is at (its user_version).
int schemaStep(dao::Database &db);
// Applies every step the file lacks, in one transaction, and returns how many it applied (0 when it
// lacks none). A file newer than this program is left alone. A step whose effect can be tried on the
// file (the foreign prices' room for their sign) is run only when the file lacks that effect, and
// fails when the file still lacks it afterwards. On any error nothing is changed and the error is
// raised with the failing step's name and the file's path in its description; a commit that fails
// says the update failed, names the file and that it was left as it was.
int upgrade(dao::Database &db);
// The same over a given list of steps (numbers increasing).
int upgrade(dao::Database &db, const std::vector<Step> &list);

}  // namespace dbupgrade
