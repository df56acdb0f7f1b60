#include "db/DbUpgrade.h"
#include "common/ErrorHandling.h"
#include "common/NlError.h"

namespace dbupgrade {

// Filled by the generated DbUpgradeSteps.cpp from the files of db/upgrade/.
const std::vector<Step> &generatedSteps();

const std::vector<Step> &steps()
{
    return generatedSteps();
}

int latestStep()
{
    return steps().empty() ? 0 : steps().back().number;
}

int schemaStep(dao::Database &db)
{
    dao::RecordsetPtr rs = db.openRecordset(QStringLiteral("PRAGMA user_version"), dao::RecordsetType::Snapshot);
    const int step = rs->eof() ? 0 : rs->field(0).toInt();
    rs->close();
    return step;
}

int upgrade(dao::Database &db)
{
    return upgrade(db, steps());
}

int upgrade(dao::Database &db, const std::vector<Step> &list)
{
    const int latest = list.empty() ? 0 : list.back().number;
    // A quick look without a lock: a current file is the usual case and must not wait for a writer.
    if (schemaStep(db) >= latest)
        return 0;

    dao::Transaction trans(db);
    // Read again under the write lock: another program may have upgraded the file meanwhile.
    const int from = schemaStep(db);
    int applied = 0;
    for (const Step &step : list) {
        if (step.number <= from)
            continue;
        try {
            db.executeScript(step.sql);
        } catch (const std::exception &e) {
            const NlError err = toNlError(e, QStringLiteral("dbupgrade"));
            throw NlError(err.number(), err.source(), step.name + QStringLiteral(": ") + err.description());
        }
        ++applied;
    }
    if (applied > 0)
        db.execute(QStringLiteral("PRAGMA user_version = %1").arg(latest));
    trans.commit();
    return applied;
}

}  // namespace dbupgrade
