// How long the database takes to compile a long free condition, which neither the time limit nor
// Esc can stop: the forms that compile slowest (a run of And over comparisons, a run of Or over two
// columns, a run of "+", an In list of numbers or of date texts, a run of "&"), each at the most
// words and signs a condition may hold (MaxConditionTokens) and at fractions of it, translated and
// compiled through the list's own statement (its functions, the engine's guard) and not run. Aim: at
// the bound, each within one second, a tenth of the default time limit. Works on a copy of the
// delivered database.
#include "SUBMODULE/dataview/ConditionFunctions.h"
#include "SUBMODULE/dataview/DeliveryFilter.h"
#include "SUBMODULE/dataview/DeliveryQuery.h"
#include "SUBMODULE/dataview/JetCondition.h"
#include "platform/database/Dao.h"
#include <QDate>
#include "testing/BenchDatabase.h"
#include "testing/BenchSetup.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Jorv_DataView;
using nalobench::median;

namespace {

constexpr int kRuns = 3;

// A run of terms joined by op, as long as fits in tokens words and signs (tokensPerTerm each).
QString run(int tokens, int tokensPerTerm, const QString &op, const std::function<QString(int)> &term)
{
    QString out = term(0);
    for (int i = 1; (i + 1) * tokensPerTerm <= tokens; ++i)
        out += op + term(i);
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    nalobench::isolate(dir);
    QCoreApplication app(argc, argv);
    const std::optional<nalobench::BenchDatabase> bench =
        nalobench::benchDatabase(dir, NALO_TEMPLATE_DB, 0, [](dao::Database &, qint64, int) {});
    if (!bench)
        return 1;
    dao::Database &db = *bench->db;
    const ListTarget target = listTargetOf(bench->customer, QString());

    struct Form {
        const char *name;
        std::function<QString(int tokens)> text;
    };
    const Form forms[] = {
        {"F00015 <> n And ...", [](int t) { return run(t, 4, QStringLiteral(" And "), [](int i) { return QStringLiteral("F00015 <> %1").arg(i); }); }},
        {"F00007 = \"a\" Or F00015 = \"b\" ...", [](int t) {
             return run(t, 4, QStringLiteral(" Or "), [](int i) { return QStringLiteral("F%1 = \"a%2\"").arg(i % 2 ? "00007" : "00015").arg(i); });
         }},
        {"F00015 + 1 + ... > 0", [](int t) { return run(t - 2, 2, QStringLiteral(" + "), [](int) { return QStringLiteral("F00015"); }) + QStringLiteral(" > 0"); }},
        {"F00015 In (1, 2, ...)", [](int t) { return QStringLiteral("F00015 In (") + run(t - 3, 2, QStringLiteral(", "), [](int i) { return QString::number(i); }) + u')'; }},
        {"F00031 In (\"2001/01/01\", ...)", [](int t) {
             return QStringLiteral("F00031 In (") + run(t - 3, 2, QStringLiteral(", "), [](int i) {
                        return QStringLiteral("\"%1\"").arg(QDate(2001, 1, 1).addDays(i).toString(QStringLiteral("yyyy/MM/dd")));
                    }) + u')';
         }},
        {"IIf(F00015 > n, F00022, F00031) = ... Or", [](int t) {
             return run(t, 15, QStringLiteral(" Or "), [](int i) { return QStringLiteral("IIf(F00015 > %1, F00022, F00031) = \"2003/01/31\"").arg(i); });
         }},
        {"Nz(F00022, F00031) In (\"2001/01/01\", ...)", [](int t) {
             return QStringLiteral("Nz(F00022, F00031) In (") + run(t - 8, 2, QStringLiteral(", "), [](int i) {
                        return QStringLiteral("\"%1\"").arg(QDate(2001, 1, 1).addDays(i).toString(QStringLiteral("yyyy/MM/dd")));
                    }) + u')';
         }},
        {"Nz(F00022, F00031) + \"x\" + ... = \"b\"", [](int t) {
             return run(t - 2, 5, QStringLiteral(" + "), [](int i) { return i % 2 ? QStringLiteral("\"x\"") : QStringLiteral("Nz(F00022, F00031)"); })
                 + QStringLiteral(" = \"b\"");
         }},
        {"F00007 & \"\" & ... = \"b\"", [](int t) { return run(t - 2, 2, QStringLiteral(" & "), [](int i) { return i % 2 ? QStringLiteral("\"x\"") : QStringLiteral("F00007"); }) + QStringLiteral(" = \"b\""); }},
    };
    std::printf("compile of a long free condition (translated, compiled under the guard, not run), median of %d runs\n", kRuns);
    for (const Form &f : forms) {
        for (const int tokens : {MaxConditionTokens / 4, MaxConditionTokens / 2, MaxConditionTokens}) {
            const QString text = f.text(tokens);
            std::vector<double> times;
            try {
                for (int r = 0; r < kRuns; ++r) {
                    QElapsedTimer t;
                    t.start();
                    FilterInput in;
                    in.freeCondition = text;
                    SqlCondition query = buildCountQuery(target, buildFilter(in));
                    query.sql += QStringLiteral(" LIMIT 0");
                    openListStatement(db, query);
                    times.push_back(double(t.nsecsElapsed()) / 1e6);
                }
            } catch (const NlError &e) {
                // A form refused (by its nesting, or as too long) is refused in no time: the
                // refusal is the figure.
                std::printf("  %-36s %6d tokens: refused, %s\n", f.name, tokens, qPrintable(e.description()));
                continue;
            }
            const double ms = median(times);
            std::printf("  %-36s %6d tokens: %8.1f ms%s\n", f.name, tokens, ms,
                        tokens == MaxConditionTokens ? "  (at the bound; aim 1000 ms)" : "");
        }
    }
    return 0;
}
