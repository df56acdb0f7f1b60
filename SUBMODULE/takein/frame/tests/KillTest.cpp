// A take-in killed at any moment: the database stays sound with every record whole or absent, the
// input is as it was or fully rewritten, and taking the file in again ends as one uninterrupted run.
#include "TakeInFixture.h"
#include "KillWriter.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "SUBMODULE/takein/frame/TakeInInput.h"
#include "common/SjisText.h"
#include "testing/CustomerRows.h"
#include <QDir>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace Jorv_GetData;

namespace {

QByteArray deliveryLine(int n, const QByteArray &customer = "KA")
{
    QByteArray r(450, ' ');
    const auto put = [&r](int pos, const QByteArray &b) { r.replace(pos - 1, b.size(), b); };
    put(11, customer);
    put(23, QByteArray("O") + QByteArray::number(n / 3));   // three deliveries share an order
    put(33, QByteArray("K") + QByteArray::number(n));
    put(53, "OWN");
    return r + "\r\n";
}

void copyOver(const QString &from, const QString &to)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(to + QLatin1String(suffix));
    ASSERT_TRUE(QFile::copy(from, to));
}

}  // namespace

class KilledTakeIn : public TakeInFixture {
protected:
    // The deliveries of a database, and whether every one has its three package rows.
    static QStringList deliveriesOf(dao::Database &d)
    {
        QStringList out;
        auto rs = d.openRecordset(QStringLiteral("SELECT F00007 || '/' || F00159, (SELECT count(*) FROM T_DeliveryQTY q WHERE q.IDData = t.IDData) "
                                                 "FROM T_Delivery t ORDER BY 1"), dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            out << rs->field(0).toString() + QStringLiteral(":") + rs->field(1).toString();
        return out;
    }
    // A take-in in a child process (a copy of this one) over its own connection, with TookDelete on,
    // that dies by SIGKILL at the given pass of the driver (phase 0) or inside the given record, after
    // its row and before its packages (phase 1); phase 2 runs to the end. True when it was killed.
    bool runChild(const QString &database, const QString &input, int pass, int phase)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            int status = 0;
            try {
                auto d = dao::Database::open(database);
                env->setDbNalo(d);
                customs->setDbNalo(d);
                TakeInContext c(folder.path());
                c.establish().TookDelete = true;
                int records = 0;
                c.writers.setWriter(RecordKind::DeliveryInfo1D, killtest::writer([&] {
                    if (phase == 1 && ++records == pass)
                        std::raise(SIGKILL);
                }));
                struct KillView : TakeInView {
                    int pass = 0, phase = 0, passes = 0;
                    void processEvents() override
                    {
                        if (phase == 0 && ++passes == pass)
                            std::raise(SIGKILL);
                    }
                } view;
                view.pass = pass;
                view.phase = phase;
                c.view = &view;
                TakeInFile(c, input, true, QStringLiteral("kill"));
            } catch (...) {
                status = 1;
            }
            _exit(status);
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // A take-in in a child process over its own connection, with TookDelete on, that dies by SIGKILL
    // the `occurrence`-th time a copy over an input (its own, or the repair of one a killed run left)
    // reaches `step`. True when it was killed.
    bool runChildKilledAt(const QString &database, const QString &input, CopyStep step, int occurrence)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                auto d = dao::Database::open(database);
                env->setDbNalo(d);
                customs->setDbNalo(d);
                TakeInContext c(folder.path());
                c.establish().TookDelete = true;
                c.writers.setWriter(RecordKind::DeliveryInfo1D, killtest::writer());
                int seen = 0;
                TakeInSeams::copyStep() = [&](CopyStep s, qint64) {
                    if (s == step && ++seen == occurrence)
                        std::raise(SIGKILL);
                    return 0;
                };
                TakeInFile(c, input, true, QStringLiteral("kill"));
            } catch (...) {
            }
            _exit(3);
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
};

TEST_F(KilledTakeIn, losesNothingAndTakingInAgainEndsAsOneRun)
{
    env->setMyCompanyCode(QStringLiteral("OWN"));
    addCustomer(QStringLiteral("KA"));
    db->flush();
    const QString base = folder.file(QStringLiteral("base.mdb"));
    copyOver(tdb.path(), base);

    // About 34 KB: two blocks; every eleventh line is not a record and stays in the file.
    QByteArray input;
    int records = 0;
    for (int n = 0; n < 44; ++n) {
        if (n % 11 == 5) {
            input += QByteArray(4000, 'x') + "\r\n";
        } else {
            input += deliveryLine(n);
            ++records;
        }
    }
    const QString original = folder.file(QStringLiteral("original.dat"));
    {
        QFile f(original);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(input);
    }
    const QString refDb = folder.file(QStringLiteral("ref.mdb"));
    const QString refIn = folder.file(QStringLiteral("ref.dat"));
    copyOver(base, refDb);
    copyOver(original, refIn);
    ASSERT_FALSE(runChild(refDb, refIn, 0, 2));
    const QStringList reference = deliveriesOf(*dao::Database::open(refDb));
    ASSERT_EQ(reference.size(), records);
    const QByteArray rewritten = readFile(refIn);
    ASSERT_EQ(rewritten.size(), 4 * 4002);

    std::random_device rd;
    const unsigned seed = rd();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const QString runDb = folder.file(QStringLiteral("run.mdb"));
    const QString runIn = folder.file(QStringLiteral("run.dat"));
    int killed = 0;
    // Each run kills at a random point (the seed differs from run to run, so the suite's runs together
    // cover the points): six a run keep it within a minute under the sanitizers on a busy machine.
    constexpr int runs = 6;
    for (int i = 0; i < runs; ++i) {
        const int phase = int(rng() % 2);
        const int pass = 1 + int(rng() % (phase == 0 ? 48 : records));
        SCOPED_TRACE("pass " + std::to_string(pass) + " phase " + std::to_string(phase));
        copyOver(base, runDb);
        copyOver(original, runIn);
        killed += runChild(runDb, runIn, pass, phase);

        {
            auto d = dao::Database::open(runDb);
            auto check = d->openRecordset(QStringLiteral("PRAGMA integrity_check"), dao::RecordsetType::Snapshot);
            EXPECT_EQ(check->field(0).toString(), QStringLiteral("ok"));
            for (const QString &row : deliveriesOf(*d))
                EXPECT_TRUE(row.endsWith(QStringLiteral(":3"))) << row.toStdString();
            const QByteArray now = readFile(runIn);
            EXPECT_TRUE(now == input || now == rewritten);
            env->setDbNalo(d);
            customs->setDbNalo(d);
            TakeInContext again(folder.path());
            again.establish().TookDelete = true;
            again.writers.setWriter(RecordKind::DeliveryInfo1D, killtest::writer());
            TakeInFile(again, runIn, true, QStringLiteral("again"));
            EXPECT_EQ(deliveriesOf(*d), reference);
            EXPECT_EQ(readFile(runIn), rewritten);
            // The killed run's work file went with the next run.
            EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("_TakeIn.wrk*")}, QDir::Files | QDir::Hidden), QStringList());
        }
        env->setDbNalo(db);
        customs->setDbNalo(db);
    }
    EXPECT_GT(killed, 0);
    EXPECT_TRUE(dialogs.boxes().empty());
}

// A kill at each step of the copy over the input (TookDelete) and of the next run's repair of it, and
// of a repair of that repair, then one run to the end. The copy's lines span two stretches, so a kill
// also falls between them. Rows the first run took in are never written again: each keeps the
// quantity and the print date a clerk gave it after the kill. The input ends holding exactly the
// lines not taken in and those a receiver appended after the kill, once each; no work file is left
// and nothing is shown.
TEST_F(KilledTakeIn, aKillAtAnyStepOfTheCopyOrItsRepairIsCompletedByTheNextRun)
{
    env->setMyCompanyCode(QStringLiteral("OWN"));
    addCustomer(QStringLiteral("KA"));
    db->flush();
    // 100 deliveries taken in among 200 lines of a customer not registered (90 KB of lines kept).
    QByteArray input, refused;
    for (int n = 0; n < 300; ++n) {
        const QByteArray line = deliveryLine(n, n % 3 == 0 ? "KA" : "KX");
        input += line;
        if (n % 3 != 0)
            refused += line;
    }
    ASSERT_GT(refused.size(), 65536);   // more than one stretch of the copy
    QByteArray late;
    for (int n = 300; n < 303; ++n)
        late += deliveryLine(n, "KX");

    struct Kill {
        CopyStep step;
        int occurrence;   // the occurrence of the step in that run at which it dies
    };
    const struct {
        const char *what;
        std::vector<Kill> kills;   // run by run
        bool appendAfterFirst;
    } cases[] = {
        {"copy: record written", {{CopyStep::RecordWritten, 1}}, false},
        {"copy: first stretch written", {{CopyStep::Written, 1}}, false},
        {"copy: all written, not cut", {{CopyStep::Written, 2}}, false},
        {"copy: about to cut", {{CopyStep::Cutting, 1}}, false},
        {"copy: cut, work file left", {{CopyStep::Cut, 1}}, false},
        {"copy: first stretch written, lines appended after", {{CopyStep::Written, 1}}, true},
        {"copy: cut, lines appended after", {{CopyStep::Cut, 1}}, true},
        {"repair: its record written", {{CopyStep::Written, 1}, {CopyStep::RecordWritten, 1}}, false},
        {"repair: first stretch written", {{CopyStep::Written, 1}, {CopyStep::Written, 1}}, true},
        {"repair: all written, not cut", {{CopyStep::Written, 2}, {CopyStep::Written, 2}}, true},
        {"repair: about to cut", {{CopyStep::Written, 1}, {CopyStep::Cutting, 1}}, true},
        {"repair: cut", {{CopyStep::Written, 1}, {CopyStep::Cut, 1}}, true},
        {"repair of a repair", {{CopyStep::Written, 1}, {CopyStep::Written, 1}, {CopyStep::Written, 2}}, true},
    };
    const QString base = folder.file(QStringLiteral("base.mdb"));
    copyOver(tdb.path(), base);
    const QString runDb = folder.file(QStringLiteral("run.mdb"));
    const QString runIn = folder.file(QStringLiteral("run.dat"));
    const QString stamp = QStringLiteral("2026-12-01 10:00:00");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        copyOver(base, runDb);
        {
            QFile::remove(runIn);
            QFile f(runIn);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(input), input.size());
        }
        QStringList before;
        for (std::size_t k = 0; k < c.kills.size(); ++k) {
            ASSERT_TRUE(runChildKilledAt(runDb, runIn, c.kills[k].step, c.kills[k].occurrence)) << "run " << k + 1;
            if (k > 0)
                continue;
            // Between the runs: a clerk edits every row taken in; a receiver appends lines.
            auto d = dao::Database::open(runDb);
            d->execute(QStringLiteral("UPDATE T_DeliveryQTY SET Quantity = 777"));
            d->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = ?"), {stamp});
            before = deliveriesOf(*d);
            ASSERT_EQ(before.size(), 100);
            d->close();
            if (c.appendAfterFirst) {
                QFile f(runIn);
                ASSERT_TRUE(f.open(QIODevice::Append));
                ASSERT_EQ(f.write(late), late.size());
            }
        }
        auto d = dao::Database::open(runDb);
        env->setDbNalo(d);
        customs->setDbNalo(d);
        {
            TakeInContext again(folder.path());
            again.establish().TookDelete = true;
            again.writers.setWriter(RecordKind::DeliveryInfo1D, killtest::writer());
            TakeInFile(again, runIn, true, QStringLiteral("again"));
        }
        EXPECT_EQ(deliveriesOf(*d), before);
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_DeliveryQTY WHERE Quantity <> 777")).toInt(), 0);
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_Delivery WHERE DateDeliveryPrint IS NULL")).toInt(), 0);
        EXPECT_EQ(readFile(runIn), c.appendAfterFirst ? refused + late : refused);
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("_TakeIn.wrk*")}, QDir::Files | QDir::Hidden), QStringList());
        EXPECT_TRUE(dialogs.boxes().empty());
        d->close();
        env->setDbNalo(db);
        customs->setDbNalo(db);
    }
}
