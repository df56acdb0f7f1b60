// A take-in killed at any moment: the database stays sound with every record whole or absent, the
// input is as it was or fully rewritten, and taking the file in again ends as one uninterrupted run.
#include "TakeInFixture.h"
#include "KillWriter.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "common/SjisText.h"
#include <QDir>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace Jorv_GetData;

namespace {

QByteArray deliveryLine(int n)
{
    QByteArray r(450, ' ');
    const auto put = [&r](int pos, const QByteArray &b) { r.replace(pos - 1, b.size(), b); };
    put(11, "KA");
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
