#include "db/DbUpgrade.h"
#include "common/ErrorHandling.h"
#include "common/NlError.h"
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <utility>
#include <optional>

namespace dbupgrade {

// Filled by the generated DbUpgradeSteps.cpp from the files of db/upgrade/.
const std::vector<Step> &generatedSteps();

namespace {

const QString kSource = QStringLiteral("dbupgrade");

// The definition of a table under another name in the same file: the same columns and constraints,
// so its foreign keys name the tables they name in the file, and none of the table's triggers. Empty
// when the text cannot be read so.
QString copyInFileOf(const QString &definition, const QString &name)
{
    static const QRegularExpression head(QStringLiteral(
        R"(^\s*CREATE\s+TABLE\s+(?:(?:"(?:[^"]|"")*"|\[[^\]]*\]|`[^`]*`|[^\s(."\[`]+)\s*\.\s*)?)"
        R"((?:"(?:[^"]|"")*"|\[[^\]]*\]|`[^`]*`|[^\s("\[`]+)\s*\()"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(definition);
    if (!m.hasMatch())
        return QString();
    return QStringLiteral("CREATE TABLE main.%1 (").arg(name) + definition.mid(m.capturedEnd());
}

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A value of the column's declared kind.
QVariant fillerFor(const QString &declType)
{
    const QString t = declType.toUpper();
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return QString(QLatin1String(""));
    if (t.contains(QLatin1String("BLOB")))
        return QByteArray("");
    return 0;
}

// What a file shows of a step's effect: there, missing (and why), or nothing either way.
struct Effect {
    bool present = false;
    std::optional<NlError> missing;
};

// The foreign-currency unit prices take a signed value of eleven digits, a point and five decimals
// (18 characters) in both of their columns. Tried on a copy of the table's definition made in the
// file inside a savepoint that is rolled back, whatever that definition looks like: the file's own
// triggers are not copied (they could end the upgrade's transaction or swallow the trial), and its
// foreign keys name the file's own tables, checked at the end of the savepoint that never ends.
// Each price is tried on rows that fit the other columns' rules: a delivery row that already holds
// such a price, then made-up rows (only what may not be Null filled, then every column), each put in
// without its checks. A row where an unsigned price of 17 characters fits tells: the signed one of
// 18 fits too, or the width refuses it. A check that ties the price to other columns refuses both on
// the made-up rows, which then tell nothing. A file without the table (as one the database tool
// writes for a test) has nothing to widen.
Effect foreignPricesTakeTheirSign(dao::Database &db)
{
    QString table, definition;
    {
        dao::RecordsetPtr rs = db.openRecordset(QStringLiteral("SELECT name, sql FROM sqlite_schema WHERE type = 'table' "
                                                               "AND name = 'T_Delivery' COLLATE NOCASE"),
                                                dao::RecordsetType::Snapshot);
        if (rs->eof())
            return Effect{true, std::nullopt};
        table = rs->field(0).toString();
        definition = rs->field(1).toString();
        rs->close();
    }
    const QString probe = QStringLiteral("upgrade_price_probe");
    const QString copy = copyInFileOf(definition, probe);
    if (copy.isEmpty())
        return Effect{false, NlError(dao::err::TooLong, kSource,
                                     QStringLiteral("T_Delivery の定義を読み取れないため、外貨単価の桁数を確かめられません"))};

    const QString unsignedPrice = QStringLiteral("00000000012.34500");
    const QString signedPrice = QStringLiteral("-00000000012.34500");
    dao::Transaction trial(db);
    db.execute(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    db.execute(copy);
    struct Column {
        QString name;
        QVariant filler;
        bool required;
    };
    std::vector<Column> columns;
    {
        dao::RecordsetPtr rs = db.openRecordset(
            QStringLiteral("SELECT name, type, \"notnull\" <> 0 AND dflt_value IS NULL FROM pragma_table_info(?, 'main') "
                           "WHERE pk = 0"),
            dao::RecordsetType::Snapshot, {probe});
        for (; !rs->eof(); rs->moveNext())
            columns.push_back({quotedName(rs->field(0).toString()), fillerFor(rs->field(1).toString()),
                               rs->field(2).toInt() != 0});
        rs->close();
    }
    // Puts one row into the emptied copy, without its checks; false when it cannot be put in.
    const auto onlyRow = [&](const QString &insert, const QVariantList &values) {
        db.execute(QStringLiteral("DELETE FROM main.%1").arg(probe));
        db.execute(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        bool put = true;
        try {
            db.execute(insert, values);
        } catch (...) {
            put = false;
        }
        db.execute(QStringLiteral("PRAGMA ignore_check_constraints = OFF"));
        if (!put)
            return false;
        dao::RecordsetPtr rs = db.openRecordset(QStringLiteral("SELECT 1 FROM main.%1").arg(probe),
                                                dao::RecordsetType::Snapshot);
        const bool there = !rs->eof();
        rs->close();
        return there;
    };
    const auto madeUp = [&](bool every) {
        QStringList names, marks;
        QVariantList values;
        for (const Column &c : columns) {
            if (!every && !c.required)
                continue;
            names << c.name;
            marks << QStringLiteral("?");
            values << c.filler;
        }
        return std::pair{names.isEmpty() ? QStringLiteral("INSERT INTO main.%1 DEFAULT VALUES").arg(probe)
                                         : QStringLiteral("INSERT INTO main.%1 (%2) VALUES (%3)")
                                               .arg(probe, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                         values};
    };
    const auto takes = [&](const QString &column, const QString &price) -> std::optional<NlError> {
        try {
            // An update checks only the constraints that read the columns it changes.
            db.execute(QStringLiteral("UPDATE main.%1 SET %2 = ?").arg(probe, column), {price});
            return std::nullopt;
        } catch (const std::exception &e) {
            return toNlError(e, kSource);
        }
    };

    Effect effect{true, std::nullopt};
    for (const QString &column : {QStringLiteral("F00282"), QStringLiteral("F00301")}) {
        const std::pair<QString, QVariantList> rows[] = {
            {QStringLiteral("INSERT INTO main.%1 SELECT * FROM main.%2 WHERE %3 IS NOT NULL LIMIT 1")
                 .arg(probe, quotedName(table), column), {}},
            madeUp(false),
            madeUp(true),
        };
        const auto telling = std::find_if(std::begin(rows), std::end(rows), [&](const auto &row) {
            return onlyRow(row.first, row.second) && !takes(column, unsignedPrice);
        });
        if (telling == std::end(rows)) {
            effect.present = false;
            continue;
        }
        if (std::optional<NlError> refused = takes(column, signedPrice)) {
            effect = Effect{false, refused};
            break;
        }
    }
    trial.rollback();
    db.execute(QStringLiteral("PRAGMA defer_foreign_keys = OFF"));
    return effect;
}

// What a step is for, where it can be tried: whether the file shows it. A step whose effect is there
// is not run; one that ran and left it missing fails.
using EffectTest = Effect (*)(dao::Database &);
EffectTest effectTestOf(int number)
{
    return number == 20 ? &foreignPricesTakeTheirSign : nullptr;
}

// A failed step in the system's words: which step, on which file, and why.
QString stepFailureText(const Step &step, const QString &path, const QString &why)
{
    return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ を新しい形式に更新できません (%1)\r\n\r\n%2\r\n\r\n%3").arg(step.name, path, why);
}

// A commit that failed: every step ran, but the file keeps none of them (the engine takes its
// journal back), so the clerk learns which file was not updated and that it is as it was.
QString commitFailureText(const QString &path, const QString &why)
{
    return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ を新しい形式に更新できません\r\n\r\n%1\r\n\r\n%2\r\n\r\n"
                          "更新は失敗しました。ﾌｧｲﾙ は更新前のままです")
        .arg(path, why);
}

}  // namespace

const std::vector<Step> &steps()
{
    return generatedSteps();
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
            if (!test || !test(db).present) {
                db.executeScript(step.sql);
                if (test)
                    failure = test(db).missing;
            }
        } catch (const std::exception &e) {
            failure = toNlError(e, kSource);
        }
        // The message names the step and the file, so the one that cannot be upgraded is found.
        if (failure)
            throw NlError(failure->number(), failure->source(),
                          stepFailureText(step, db.path(), dao::ownStatementFailureText(failure->number(), failure->description())));
        ++applied;
    }
    if (applied > 0)
        db.execute(QStringLiteral("PRAGMA user_version = %1").arg(latest));
    try {
        trans.commit();
    } catch (const std::exception &e) {
        const NlError failure = toNlError(e, kSource);
        throw NlError(failure.number(), failure.source(), commitFailureText(db.path(), failure.description()));
    }
    return applied;
}

}  // namespace dbupgrade
