#include "db/DbUpgrade.h"
#include "common/ErrorHandling.h"
#include "common/NlError.h"
#include <QRegularExpression>
#include <QStringList>
#include <optional>

namespace dbupgrade {

// Filled by the generated DbUpgradeSteps.cpp from the files of db/upgrade/.
const std::vector<Step> &generatedSteps();

namespace {

const QString kSource = QStringLiteral("dbupgrade");

// The definition of a table as a temporary table of another name: the same columns and constraints,
// none of the table's triggers, nothing of it in the file. Empty when the text cannot be read so.
QString temporaryCopyOf(const QString &definition, const QString &name)
{
    static const QRegularExpression head(QStringLiteral(
        R"(^\s*CREATE\s+TABLE\s+(?:(?:"(?:[^"]|"")*"|\[[^\]]*\]|`[^`]*`|[^\s(."\[`]+)\s*\.\s*)?)"
        R"((?:"(?:[^"]|"")*"|\[[^\]]*\]|`[^`]*`|[^\s("\[`]+)\s*\()"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(definition);
    if (!m.hasMatch())
        return QString();
    return QStringLiteral("CREATE TEMP TABLE %1 (").arg(name) + definition.mid(m.capturedEnd());
}

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A value of the column's declared kind, for a column that may not be Null.
QVariant fillerFor(const QString &declType)
{
    const QString t = declType.toUpper();
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return QString();
    if (t.contains(QLatin1String("BLOB")))
        return QByteArray("");
    return 0;
}

// The foreign-currency unit prices take a signed value of eleven digits, a point and five decimals
// (18 characters) in both of their columns. Tried on a temporary copy of the table's definition,
// whatever that definition looks like: the file's own triggers are not copied (they could end the
// upgrade's transaction or swallow the trial), and the trial changes only the two prices of one row
// whose other columns were filled without their checks, so only what limits the prices can refuse
// it. A savepoint rolled back removes the copy. A file without the table (as one the database tool
// writes for a test) has nothing to widen.
std::optional<NlError> foreignPricesTakeTheirSign(dao::Database &db)
{
    QString definition;
    {
        dao::RecordsetPtr rs = db.openRecordset(QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'table' "
                                                               "AND name = 'T_Delivery' COLLATE NOCASE"),
                                                dao::RecordsetType::Snapshot);
        if (rs->eof())
            return std::nullopt;
        definition = rs->field(0).toString();
        rs->close();
    }
    const QString probe = QStringLiteral("upgrade_price_probe");
    const QString copy = temporaryCopyOf(definition, probe);
    if (copy.isEmpty())
        return NlError(dao::err::TooLong, kSource, QStringLiteral("T_Delivery: definition not understood"));

    const QString price = QStringLiteral("-00000000012.34500");
    std::optional<NlError> refused;
    dao::Transaction trial(db);
    db.execute(copy);
    {
        QStringList columns;
        QVariantList values;
        dao::RecordsetPtr rs = db.openRecordset(QStringLiteral("SELECT name, type FROM pragma_table_info(?, 'temp') "
                                                               "WHERE \"notnull\" <> 0 AND dflt_value IS NULL AND pk = 0"),
                                                dao::RecordsetType::Snapshot, {probe});
        for (; !rs->eof(); rs->moveNext()) {
            columns << quotedName(rs->field(0).toString());
            values << fillerFor(rs->field(1).toString());
        }
        rs->close();
        const auto checksBack = [&db] { db.execute(QStringLiteral("PRAGMA ignore_check_constraints = OFF")); };
        db.execute(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        try {
            if (columns.isEmpty())
                db.execute(QStringLiteral("INSERT INTO temp.%1 DEFAULT VALUES").arg(probe));
            else
                db.execute(QStringLiteral("INSERT INTO temp.%1 (%2) VALUES (%3)")
                               .arg(probe, columns.join(QLatin1Char(',')),
                                    QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                           values);
        } catch (...) {
            vb::resumeNext(checksBack);
            throw;
        }
        checksBack();
    }
    // An update checks only the constraints that read the columns it changes.
    try {
        db.execute(QStringLiteral("UPDATE temp.%1 SET F00282 = ?, F00301 = ?").arg(probe), {price, price});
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
