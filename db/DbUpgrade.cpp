#include "db/DbUpgrade.h"
#include "common/ErrorHandling.h"
#include "common/NlError.h"
#include <optional>

namespace dbupgrade {

// Filled by the generated DbUpgradeSteps.cpp from the files of db/upgrade/.
const std::vector<Step> &generatedSteps();

namespace {

const QString kSource = QStringLiteral("dbupgrade");

// The foreign-currency unit prices take a signed value of eleven digits, a point and five decimals
// (18 characters) in both of their columns. Tried on the file itself, in a savepoint that is rolled
// back, so it holds whatever the table's definition looks like. A file without the table (as one the
// database tool writes for a test) has nothing to widen.
std::optional<NlError> foreignPricesTakeTheirSign(dao::Database &db)
{
    dao::RecordsetPtr rs = db.openRecordset(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' "
                                                           "AND name = 'T_Delivery' COLLATE NOCASE"),
                                            dao::RecordsetType::Snapshot);
    const bool hasTable = !rs->eof();
    rs->close();
    if (!hasTable)
        return std::nullopt;
    const QString price = QStringLiteral("-00000000012.34500");
    std::optional<NlError> refused;
    dao::Transaction trial(db);
    try {
        db.execute(QStringLiteral("INSERT INTO T_Delivery (F00282, F00301) VALUES (?, ?)"), {price, price});
    } catch (const std::exception &e) {
        refused = toNlError(e, kSource);
    }
    trial.rollback();
    return refused;
}

// What a step is for, where it can be tried: nothing when the file has it, else why not. A step
// whose effect is already there is not run; one that ran without giving it fails.
using EffectTest = std::optional<NlError> (*)(dao::Database &);
EffectTest effectTestOf(int number)
{
    return number == 20 ? &foreignPricesTakeTheirSign : nullptr;
}

}  // namespace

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
        const EffectTest test = effectTestOf(step.number);
        std::optional<NlError> failure;
        try {
            if (!test || test(db)) {
                db.executeScript(step.sql);
                if (test)
                    failure = test(db);
            }
        } catch (const std::exception &e) {
            failure = toNlError(e, kSource);
        }
        // The message names the step and the file, so the one that cannot be upgraded is found.
        if (failure)
            throw NlError(failure->number(), failure->source(),
                          step.name + QStringLiteral(": ") + db.path() + QStringLiteral(": ") + failure->description());
        ++applied;
    }
    if (applied > 0)
        db.execute(QStringLiteral("PRAGMA user_version = %1").arg(latest));
    trans.commit();
    return applied;
}

}  // namespace dbupgrade
