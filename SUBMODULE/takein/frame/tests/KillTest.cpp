// A take-in killed at any moment: the database stays sound with every record whole or absent, the
// input is as it was or fully rewritten, and taking the file in again ends as one uninterrupted run.
#include "TakeInFixture.h"
#include "KillWriter.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "SUBMODULE/takein/frame/TakeInInput.h"
#include "common/SjisText.h"
#include "testing/CustomerRows.h"
#include "testing/LoopDisk.h"
#include <QDir>
#include <QProcess>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace Jorv_GetData;

namespace {

using killtest::copyOver;
using killtest::deliveryLine;
using killtest::rewriteMarkOf;

}  // namespace

namespace {

struct Kill {
    CopyStep step;
    int occurrence;   // the occurrence of the step in that run at which it dies
};
struct KillCase {
    const char *what;
    std::vector<Kill> kills;   // run by run
    bool appendAfterFirst;
    bool committed = true;     // the first run's rows were committed before it died
    // Stretches of the input (offset, length) a power cut after the last killed run took back to the
    // input's first bytes there: written by the copy but never written back, while later ones were.
    std::vector<std::pair<qint64, qint64>> lost = {};
};

}  // namespace

namespace {

using killtest::Clerk;
using killtest::unusedClerks;

}  // namespace

class KilledTakeIn : public TakeInFixture {
protected:
    void runKillTable(const std::vector<KillCase> &cases);
    void runClerkTable(const std::vector<struct ClerkCase> &cases);

    // The customer KA registered and an input of 300 lines: 100 deliveries of KA taken in among
    // 200 lines of a customer not registered (90 KB of lines kept); the input and those lines.
    std::pair<QByteArray, QByteArray> hundredAmongRefused()
    {
        env->setMyCompanyCode(QStringLiteral("OWN"));
        addCustomer(QStringLiteral("KA"));
        db->flush();
        QByteArray input, refused;
        for (int n = 0; n < 300; ++n) {
            const QByteArray line = deliveryLine(n, n % 3 == 0 ? "KA" : "KX");
            input += line;
            if (n % 3 != 0)
                refused += line;
        }
        return {input, refused};
    }

    // Work files and records left in the shared folder and in the clerk's own.
    QStringList leftFiles() const
    {
        return QDir(folder.path()).entryList({QStringLiteral("_TakeIn.wrk*")}, QDir::Files | QDir::Hidden)
               + QDir(workFolder()).entryList({QStringLiteral("_TakeIn.wrk*")}, QDir::Files | QDir::Hidden);
    }
    static QStringList deliveriesOf(dao::Database &d) { return killtest::deliveriesOf(d); }
    // The folder the clerks share, open to every account, with the database (a copy of base, made
    // here) and the input in it, and where a clerk's child writes what it showed.
    struct Office {
        QString folder, base, database, input, said;
    };
    Office makeOffice()
    {
        Office o;
        o.folder = folder.file(QStringLiteral("office"));
        EXPECT_TRUE(QDir().mkpath(o.folder));
        ::chmod(QFile::encodeName(o.folder).constData(), 0777);
        ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
        o.base = folder.file(QStringLiteral("base.mdb"));
        copyOver(tdb.path(), o.base);
        o.database = o.folder + QStringLiteral("/Nalo5.MDB");
        o.input = o.folder + QStringLiteral("/delivery.dat");
        o.said = o.folder + QStringLiteral("/said.txt");
        return o;
    }
    // The office's database its base again, and the input holding input, both open to every account.
    static void freshOffice(const Office &o, const QByteArray &input)
    {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(o.database + QLatin1String(suffix));
        ASSERT_TRUE(QFile::copy(o.base, o.database));
        ::chmod(QFile::encodeName(o.database).constData(), 0666);
        QFile::remove(o.input);
        QFile f(o.input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(input), input.size());
        f.close();
        ::chmod(QFile::encodeName(o.input).constData(), 0666);
    }
    // The first stretch of the input, written by a killed copy, torn as a power cut leaves it: 4 KB of
    // it back as it was. What the input then holds.
    static QByteArray tearFirstStretch(const QString &path, const QByteArray &input, const QByteArray &refused)
    {
        {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            EXPECT_TRUE(f.seek(8192) && f.write(input.mid(8192, 4096)) == 4096);
        }
        const QByteArray torn = readFile(path);
        EXPECT_NE(torn.left(65536), refused.left(65536));
        EXPECT_NE(torn.left(65536), input.left(65536));
        return torn;
    }
    static QString shownIn(const QString &said)
    {
        QFile f(said);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A take-in of input over database as the clerk, in a child, office the folder the clerks share,
    // the clerk's own folder under home-<name> of the test's folder (made for the clerk when
    // missing): killed at the occurrence of step (none: to its end); what it showed is written to
    // said. True when it was killed.
    bool takeInAs(const Clerk &clerk, const QString &office, const QString &database, const QString &input,
                  std::optional<CopyStep> step, int occurrence, const QString &said)
    {
        return killtest::takeInAs(clerk, folder.file(QStringLiteral("home-") + clerk.name), office, database, input, step, occurrence,
                                  said, dialogs, *env, *customs);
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
            killtest::takeInWithTookDelete(folder.path(), runIn);
            EXPECT_EQ(deliveriesOf(*d), reference);
            EXPECT_EQ(readFile(runIn), rewritten);
            // The killed run's work file went with the next run.
            EXPECT_EQ(leftFiles(), QStringList());
        }
        env->setDbNalo(db);
        customs->setDbNalo(db);
    }
    EXPECT_GT(killed, 0);
    EXPECT_TRUE(dialogs.boxes().empty());
}

// Runs each case: the first run killed at its step, a clerk's edits of every row taken in, a
// receiver's lines appended, the further runs killed at theirs, then one run to the end. Rows the
// first run committed are never written again: each keeps the quantity and the print date a clerk
// gave it after the kill. The input ends holding exactly the lines not taken in and those a receiver
// appended after the kill, once each; no pending rewrite and no work file is left, nothing is shown.
void KilledTakeIn::runKillTable(const std::vector<KillCase> &cases)
{
    KilledTakeIn &t = *this;
    const auto [input, refused] = hundredAmongRefused();
    ASSERT_GT(refused.size(), 65536);   // more than one stretch of the copy
    QByteArray late;
    for (int n = 300; n < 303; ++n)
        late += deliveryLine(n, "KX");
    const QString base = t.folder.file(QStringLiteral("base.mdb"));
    copyOver(t.tdb.path(), base);
    const QString runDb = t.folder.file(QStringLiteral("run.mdb"));
    const QString runIn = t.folder.file(QStringLiteral("run.dat"));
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
            ASSERT_TRUE(t.runChildKilledAt(runDb, runIn, c.kills[k].step, c.kills[k].occurrence)) << "run " << k + 1;
            if (k + 1 == c.kills.size() && !c.lost.empty()) {
                QFile f(runIn);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                for (const auto &[at, length] : c.lost)
                    ASSERT_TRUE(f.seek(at) && f.write(input.mid(at, length)) == length);
            }
            if (k > 0)
                continue;
            // Between the runs: a clerk edits every row taken in; a receiver appends lines.
            auto d = dao::Database::open(runDb);
            d->execute(QStringLiteral("UPDATE T_DeliveryQTY SET Quantity = 777"));
            d->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = ?"), {stamp});
            before = KilledTakeIn::deliveriesOf(*d);
            ASSERT_EQ(before.size(), c.committed ? 100 : 0);
            d->close();
            if (c.appendAfterFirst) {
                QFile f(runIn);
                ASSERT_TRUE(f.open(QIODevice::Append));
                ASSERT_EQ(f.write(late), late.size());
            }
        }
        auto d = dao::Database::open(runDb);
        t.env->setDbNalo(d);
        t.customs->setDbNalo(d);
        killtest::takeInWithTookDelete(t.folder.path(), runIn);
        if (c.committed) {
            EXPECT_EQ(KilledTakeIn::deliveriesOf(*d), before);
            EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_DeliveryQTY WHERE Quantity <> 777")).toInt(), 0);
            EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_Delivery WHERE DateDeliveryPrint IS NULL")).toInt(), 0);
        } else {
            EXPECT_EQ(KilledTakeIn::deliveriesOf(*d).size(), 100);   // taken in once, by the next run
        }
        EXPECT_EQ(readFile(runIn), c.appendAfterFirst ? refused + late : refused);
        EXPECT_EQ(rewriteMarkOf(runIn), QByteArray());
        // A row whose mark went before it could be deleted goes with the next take-in too.
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_TakeInRewrite")).toInt(), 0);
        EXPECT_EQ(t.leftFiles(), QStringList());
        EXPECT_TRUE(t.dialogs.boxes().empty());
        d->close();
        t.env->setDbNalo(t.db);
        t.customs->setDbNalo(t.db);
    }
}

// A kill at each step of a run's own rewrite of its input (TookDelete), before and after its commit,
// then one run to the end. The copy's lines span two stretches, so a kill also falls between them.
// The table is cut in parts, each well within a test's time on a busy machine.
TEST_F(KilledTakeIn, aKillBeforeTheCopyIsFinishedByTheNextRun)
{
    runKillTable({
        {"marked, not committed", {{CopyStep::Marked, 1}}, false, false},
        {"committed, nothing written", {{CopyStep::Committed, 1}}, false},
        {"committed, nothing written, lines appended after", {{CopyStep::Committed, 1}}, true},
        {"mark removed, row not yet", {{CopyStep::Unmarked, 1}}, false},
    });
}

TEST_F(KilledTakeIn, aKillInTheCopyIsFinishedByTheNextRun)
{
    runKillTable({
        {"first stretch written", {{CopyStep::Written, 1}}, false},
        {"all written, not cut", {{CopyStep::Written, 2}}, false},
        {"first stretch written, lines appended after", {{CopyStep::Written, 1}}, true},
        {"first stretch written, its first block lost to a power cut", {{CopyStep::Written, 1}}, false, true, {{0, 4096}}},
        {"all written, blocks here and there lost to a power cut", {{CopyStep::Written, 2}}, false, true, {{4096, 4096}, {65536, 8192}}},
    });
}

TEST_F(KilledTakeIn, aKillAtTheCutIsFinishedByTheNextRun)
{
    runKillTable({
        {"about to cut", {{CopyStep::Cutting, 1}}, false},
        {"cut, mark still on", {{CopyStep::Cut, 1}}, false},
        {"cut, lines appended after", {{CopyStep::Cut, 1}}, true},
    });
}

// A kill at each step of the next run's finishing of a killed rewrite (with lines appended after the
// first kill, which the repair keeps in the row before it moves them), and of a repair of that repair.
TEST_F(KilledTakeIn, aKillWhileTheRepairKeepsAppendedLinesIsFinishedByTheRunAfter)
{
    runKillTable({
        {"repair: appended lines being kept", {{CopyStep::Written, 1}, {CopyStep::Tail, 1}}, true},
        {"repair: appended lines kept in the row, not yet named by the mark", {{CopyStep::Written, 1}, {CopyStep::TailKept, 1}}, true},
        {"repair: mark removed", {{CopyStep::Committed, 1}, {CopyStep::Unmarked, 1}}, true},
    });
}

TEST_F(KilledTakeIn, aKillInTheRepairsCopyIsFinishedByTheRunAfter)
{
    runKillTable({
        {"repair of a copy about to be cut: first stretch written", {{CopyStep::Cutting, 1}, {CopyStep::Written, 1}}, true},
        {"repair: first stretch written", {{CopyStep::Written, 1}, {CopyStep::Written, 1}}, true},
        {"repair: all written, not cut", {{CopyStep::Written, 2}, {CopyStep::Written, 2}}, true},
        {"repair: all written, a stretch before the appended lines lost to a power cut", {{CopyStep::Written, 1}, {CopyStep::Written, 2}}, true,
         true, {{65536, 4096}}},
    });
}

TEST_F(KilledTakeIn, aKillAtTheRepairsCutOrAtARepairOfARepairIsFinishedByTheRunAfter)
{
    runKillTable({
        {"repair: about to cut", {{CopyStep::Written, 1}, {CopyStep::Cutting, 1}}, true},
        {"repair: cut", {{CopyStep::Written, 1}, {CopyStep::Cut, 1}}, true},
        {"repair of a repair", {{CopyStep::Written, 1}, {CopyStep::Written, 1}, {CopyStep::Written, 2}}, true},
    });
}

// The disk of the shared folder comes back under another device number after the run was killed (a
// loop device or a network share mounted again after a power cut, a volume found in another order at
// the start): the input is the same file, its rewrite committed before the kill is finished by the
// next run, and nothing is taken in again. Needs root, loop devices and mkfs.ext4.
TEST_F(KilledTakeIn, aRewriteIsFinishedOnADiskMountedAgainUnderAnotherDevice)
{
    if (::geteuid() != 0 || ::access("/dev/loop-control", F_OK) != 0)
        GTEST_SKIP() << "needs root and loop devices";
    const QString image = folder.file(QStringLiteral("disk.img")), mnt = folder.file(QStringLiteral("mnt"));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(64LL << 20));
    }
    ASSERT_TRUE(QDir().mkpath(mnt));
    if (QProcess::execute(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image}) != 0)
        GTEST_SKIP() << "mkfs.ext4 (e2fsprogs) missing or failed";
    nalotest::LoopDisk disk(image, mnt);
    const auto attachAndMount = [&]() -> quint64 {
        struct stat st {};
        if (!disk.attachAndMount() || ::stat(QFile::encodeName(mnt).constData(), &st) != 0)
            return 0;
        return st.st_dev;
    };
    quint64 first = attachAndMount();
    if (first == 0)
        GTEST_SKIP() << "the image cannot be mounted on a loop device here: " << disk.error().toStdString();

    const auto [input, refused] = hundredAmongRefused();
    const QString runDb = folder.file(QStringLiteral("run.mdb"));
    const QString runIn = mnt + QStringLiteral("/run.dat");
    copyOver(tdb.path(), runDb);
    const QString stamp = QStringLiteral("2026-12-01 10:00:00");
    const struct {
        const char *what;
        CopyStep killedAt;
    } cases[] = {{"committed, nothing written", CopyStep::Committed}, {"first stretch written", CopyStep::Written}};
    for (const auto &[what, killedAt] : cases) {
        SCOPED_TRACE(what);
        copyOver(tdb.path(), runDb);
        {
            QFile::remove(runIn);
            QFile f(runIn);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(input), input.size());
        }
        ASSERT_TRUE(runChildKilledAt(runDb, runIn, killedAt, 1));
        QStringList before;
        {
            auto d = dao::Database::open(runDb);
            d->execute(QStringLiteral("UPDATE T_DeliveryQTY SET Quantity = 777"));
            d->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = ?"), {stamp});
            before = deliveriesOf(*d);
            ASSERT_EQ(before.size(), 100);
        }
        // Unmounted, and mounted again through another loop device (the first stays attached).
        ASSERT_TRUE(disk.unmount()) << disk.error().toStdString();
        const quint64 second = attachAndMount();
        ASSERT_NE(second, 0u) << disk.error().toStdString();
        ASSERT_NE(second, first);

        auto d = dao::Database::open(runDb);
        env->setDbNalo(d);
        customs->setDbNalo(d);
        EXPECT_EQ(killtest::takeInWithTookDelete(folder.path(), runIn), 0);
        EXPECT_EQ(deliveriesOf(*d), before);
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_DeliveryQTY WHERE Quantity <> 777")).toInt(), 0);
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_TakeInRewrite")).toInt(), 0);
        EXPECT_EQ(readFile(runIn), refused);
        EXPECT_EQ(rewriteMarkOf(runIn), QByteArray());
        EXPECT_TRUE(dialogs.boxes().empty());
        d->close();
        env->setDbNalo(db);
        customs->setDbNalo(db);
        // Back on the first device for the next case.
        ASSERT_TRUE(disk.unmount() && disk.detachAll()) << disk.error().toStdString();
        first = attachAndMount();
        ASSERT_NE(first, 0u) << disk.error().toStdString();
        dialogs.clear();
    }
}


// Two clerks of one office, each with an account of their own and a folder of work files of their
// own, sharing the database's folder: clerk A's rewrite of the input is killed at each of its steps;
// clerk B's take-in of the same file finishes it from the database's pending row before it reads a
// byte, or, where B may not write the input, refuses the file and says who must take it in, and A's
// next take-in finishes it. Then A takes the file in again. The input ends holding each refused line
// once, nothing torn, and no row is taken in twice (each keeps what a clerk gave it after the kill).
struct ClerkCase {
    const char *what;
    CopyStep step;
    int occurrence;
    bool writableByB;   // else the input is A's, closed to B for writing
};

void KilledTakeIn::runClerkTable(const std::vector<ClerkCase> &cases)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the clerks' take-ins run under two accounts of their own";
    const std::vector<Clerk> clerks = unusedClerks(2);
    ASSERT_EQ(clerks.size(), 2u) << "no two unused account ids";
    const Clerk *a = &clerks[0], *b = &clerks[1];
    const auto [input, refused] = hundredAmongRefused();
    const Office o = makeOffice();
    const QString &office = o.folder, &runDb = o.database, &runIn = o.input, &said = o.said;
    const auto runAs = [&](const Clerk &clerk, std::optional<CopyStep> step, int occurrence) {
        return takeInAs(clerk, office, runDb, runIn, step, occurrence, said);
    };
    const auto shown = [&] { return shownIn(said); };

    const QString stamp = QStringLiteral("2026-12-01 10:00:00");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(freshOffice(o, input));
        ASSERT_TRUE(runAs(*a, c.step, c.occurrence));
        ASSERT_FALSE(rewriteMarkOf(runIn).isEmpty());
        QStringList before;
        {
            auto d = dao::Database::open(runDb);
            d->execute(QStringLiteral("UPDATE T_DeliveryQTY SET Quantity = 777"));
            d->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = ?"), {stamp});
            before = deliveriesOf(*d);
            ASSERT_EQ(before.size(), 100);
        }
        const QByteArray halfWritten = readFile(runIn);
        if (!c.writableByB) {
            ASSERT_EQ(::chown(QFile::encodeName(runIn).constData(), a->uid, a->gid), 0);
            ::chmod(QFile::encodeName(runIn).constData(), 0644);
        }

        EXPECT_FALSE(runAs(*b, std::nullopt, 0));
        if (c.writableByB) {
            EXPECT_EQ(readFile(runIn), refused);
            EXPECT_EQ(shown(), QString());
        } else {
            EXPECT_EQ(readFile(runIn), halfWritten);
            EXPECT_TRUE(shown().contains(QStringLiteral("この ﾌｧｲﾙ に書き込める利用者が取り込み処理を行ってください"))) << shown().toStdString();
        }
        EXPECT_FALSE(runAs(*a, std::nullopt, 0));
        EXPECT_EQ(readFile(runIn), refused);
        EXPECT_EQ(rewriteMarkOf(runIn), QByteArray());
        auto d = dao::Database::open(runDb);
        EXPECT_EQ(deliveriesOf(*d), before);
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_DeliveryQTY WHERE Quantity <> 777")).toInt(), 0);
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_TakeInRewrite")).toInt(), 0);
        EXPECT_EQ(QDir(office).entryList({QStringLiteral("_TakeIn.wrk*")}, QDir::Files | QDir::Hidden), QStringList());
        for (const Clerk *k : {a, b}) {
            const QString own = folder.file(QStringLiteral("home-") + k->name + QStringLiteral("/Nalo5"));
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, k->uid);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_EQ(QDir(own).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }
}

TEST_F(KilledTakeIn, anotherClerkFinishesAKilledClerksCopy)
{
    runClerkTable({
        {"committed, nothing written", CopyStep::Committed, 1, true},
        {"first stretch written", CopyStep::Written, 1, true},
        {"all written, not cut", CopyStep::Written, 2, true},
    });
}

TEST_F(KilledTakeIn, anotherClerkFinishesAKilledClerksCutOrWaitsForIt)
{
    runClerkTable({
        {"about to cut", CopyStep::Cutting, 1, true},
        {"cut, mark still on", CopyStep::Cut, 1, true},
        {"first stretch written, input closed to B", CopyStep::Written, 1, false},
    });
}

// Three clerks sharing the database's folder; the input is clerk A's, open to A's group (B's, not
// C's) for reading and writing. A's take-in is killed during its copy and the batch being written is
// torn (part of the first stretch back as it was, as a power cut leaves it): finishing needs the old
// bytes A's run set aside. C, who may not read the input, is refused it, may not open what A's run
// set aside, and learns none of its lines; B finishes the copy from them: the input holds exactly the
// lines not taken in, and no file of the rewrite is left. Where the input is gone instead, C keeps
// nothing and the row waits; B's next take-in keeps the lines in B's own folder and says where.
TEST_F(KilledTakeIn, aClerkWhoMayWriteTheInputFinishesACopyAnotherClerkBeganAndNoOtherReadsIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the clerks' take-ins run under three accounts of their own";
    std::vector<Clerk> clerks = unusedClerks(4);
    ASSERT_EQ(clerks.size(), 4u) << "no four unused account ids";
    const gid_t group = clerks[3].gid;   // the group of A and B
    clerks[0].groups = clerks[1].groups = {group};
    const Clerk &a = clerks[0], &b = clerks[1], &c = clerks[2];
    const auto [input, refused] = hundredAmongRefused();
    ASSERT_GT(refused.size(), 65536);
    const Office o = makeOffice();
    const QString &office = o.folder, &runDb = o.database, &runIn = o.input, &said = o.said;
    const QString other = office + QStringLiteral("/other.dat");
    const auto shown = [&] { return shownIn(said); };
    const auto rewriteFiles = [&] {
        return QDir(office).entryList({QStringLiteral("_TakeIn.wrk*")}, QDir::Files | QDir::Hidden);
    };
    const auto ownFiles = [&](const Clerk &k) {
        return QDir(folder.file(QStringLiteral("home-") + k.name + QStringLiteral("/Nalo5"))).entryList(QDir::Files | QDir::Hidden);
    };
    // What C's account may open of the files A's run set aside: the errno of each open, by name.
    const auto openedByC = [&] {
        QStringList errors;
        const std::optional<QString> got = nalotest::inChild([] { return true; }, [&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(c.gid) != 0 || ::setuid(c.uid) != 0)
                return QStringLiteral("cannot become C");
            QStringList out;
            for (const QString &name : QDir(office).entryList({QStringLiteral("_TakeIn.wrk*")}, QDir::Files | QDir::Hidden)) {
                const int fd = ::open(QFile::encodeName(office + u'/' + name).constData(), O_RDONLY);
                out << name + u' ' + QString::number(fd < 0 ? errno : 0);
                if (fd >= 0)
                    ::close(fd);
            }
            return out.join(u',');
        });
        return got.value_or(QStringLiteral("no child"));
    };
    const auto fresh = [&] {
        ASSERT_NO_FATAL_FAILURE(freshOffice(o, input));
        ASSERT_EQ(::chown(QFile::encodeName(runIn).constData(), a.uid, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(runIn).constData(), 0660), 0);
    };

    {
        SCOPED_TRACE("torn batch, finished by B");
        fresh();
        ASSERT_TRUE(takeInAs(a, office, runDb, runIn, CopyStep::Written, 1, said));
        QByteArray torn;
        ASSERT_NO_FATAL_FAILURE(torn = tearFirstStretch(runIn, input, refused));
        // The files set aside beside the database, with the input's group and its read rights.
        const QStringList aside = rewriteFiles();
        EXPECT_EQ(aside.size(), 2) << aside.join(u' ').toStdString();
        for (const QString &name : aside) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(office + u'/' + name).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, a.uid) << name.toStdString();
            EXPECT_EQ(st.st_gid, group) << name.toStdString();
            EXPECT_EQ(st.st_mode & 0777, 0640u) << name.toStdString();
        }

        EXPECT_FALSE(takeInAs(c, office, runDb, runIn, std::nullopt, 0, said));
        EXPECT_EQ(readFile(runIn), torn);
        EXPECT_TRUE(shown().contains(QStringLiteral("ﾌｧｲﾙ [") + runIn + QStringLiteral("] "))) << shown().toStdString();
        EXPECT_FALSE(shown().contains(QString::fromLatin1(refused.left(30)))) << shown().toStdString();
        EXPECT_EQ(ownFiles(c), QStringList());
        QStringList refusedToC;
        for (const QString &name : aside)
            refusedToC << name + u' ' + QString::number(EACCES);
        EXPECT_EQ(openedByC(), refusedToC.join(u','));

        EXPECT_FALSE(takeInAs(b, office, runDb, runIn, std::nullopt, 0, said));
        EXPECT_EQ(readFile(runIn), refused);
        EXPECT_EQ(shown(), QString());
        EXPECT_EQ(rewriteMarkOf(runIn), QByteArray());
        EXPECT_EQ(rewriteFiles(), QStringList());
        EXPECT_EQ(ownFiles(b), QStringList());
        auto d = dao::Database::open(runDb);
        EXPECT_EQ(deliveriesOf(*d).size(), 100);
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_TakeInRewrite")).toInt(), 0);
    }
    {
        SCOPED_TRACE("input gone, lines kept by B");
        fresh();
        {
            QFile f(other);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(refused.left(refused.indexOf('\n') + 1)), refused.indexOf('\n') + 1);
        }
        ::chmod(QFile::encodeName(other).constData(), 0666);
        ASSERT_TRUE(takeInAs(a, office, runDb, runIn, CopyStep::Written, 1, said));
        ASSERT_TRUE(QFile::remove(runIn));

        EXPECT_FALSE(takeInAs(c, office, runDb, other, std::nullopt, 0, said));
        EXPECT_FALSE(shown().contains(runIn)) << shown().toStdString();
        EXPECT_EQ(ownFiles(c), QStringList());
        EXPECT_EQ(rewriteFiles().size(), 2);
        {
            auto d = dao::Database::open(runDb);
            EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_TakeInRewrite")).toInt(), 1);
        }

        EXPECT_FALSE(takeInAs(b, office, runDb, other, std::nullopt, 0, said));
        const QStringList kept = ownFiles(b);
        ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
        const QString keptPath = folder.file(QStringLiteral("home-") + b.name + QStringLiteral("/Nalo5/") + kept[0]);
        EXPECT_EQ(readFile(keptPath), refused);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(keptPath).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, b.uid);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(shown().contains(QStringLiteral("ﾌｧｲﾙ [") + runIn + QStringLiteral("] は前回の取り込みが中断された後に削除されたため、書き換えられません。")
                                     + QStringLiteral("取り込まなかった行は [") + keptPath + QStringLiteral("] に残しています")))
            << shown().toStdString();
        EXPECT_EQ(rewriteFiles(), QStringList());
        auto d = dao::Database::open(runDb);
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_TakeInRewrite")).toInt(), 0);
    }
}

// Another program changes a line of the input after a copy over it was killed: in the stretch the
// copy had written, in the next stretch, where the kill left off (the old bytes there were not yet
// overwritten), and in the old bytes behind the lines, also once every line was written and the cut
// was about to come (those bytes are not taken for bytes appended after a cut). The next run compares
// every byte with the pending row, so each change is seen: the input is left as it is (here read
// without TookDelete), its mark removed, the lines not taken in kept in the clerk's own folder (mode
// 0600) and named, and the row deleted. A file made anew under its name (no mark on it, whatever its
// device and inode) is taken in as it is, and the lines only the row held are kept and named too.
TEST_F(KilledTakeIn, aChangeAnywhereAfterAKillIsKeptAndNamed)
{
    const auto [input, refused] = hundredAmongRefused();
    ASSERT_GT(refused.size(), 65536 + 4096);
    const QString base = folder.file(QStringLiteral("base.mdb"));
    copyOver(tdb.path(), base);
    const QString runDb = folder.file(QStringLiteral("run.mdb"));
    const QString runIn = folder.file(QStringLiteral("run.dat"));
    const struct {
        const char *what;
        CopyStep step;   // where the copy was killed (its first occurrence)
        qint64 at;       // where the other program writes
        bool anew;       // the file made anew instead, with the input's device and inode
    } cases[] = {
        {"in the stretch written", CopyStep::Written, 1000, false},
        {"in the stretch the kill left off before", CopyStep::Written, 65536 + 2000, false},
        {"in the old bytes behind the lines", CopyStep::Written, qint64(refused.size()) + 500, false},
        {"in the old bytes behind the lines, all written before the cut", CopyStep::Cutting, qint64(refused.size()) + 500, false},
        {"a file made anew under its name, with its device and inode", CopyStep::Written, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        copyOver(base, runDb);
        {
            QFile::remove(runIn);
            QFile f(runIn);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(input), input.size());
        }
        ASSERT_TRUE(runChildKilledAt(runDb, runIn, c.step, 1));
        if (c.anew) {
            // As a new file is: no attribute, other bytes.
            ASSERT_EQ(::removexattr(QFile::encodeName(runIn).constData(), "user.nalo5.rewrite"), 0);
            QFile f(runIn);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write("NEW DELIVERY\r\n"), 14);
        } else {
            QFile f(runIn);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(c.at));
            ASSERT_EQ(f.write("NEW DELIVERY"), 12);
        }
        const QByteArray changed = readFile(runIn);
        auto d = dao::Database::open(runDb);
        env->setDbNalo(d);
        customs->setDbNalo(d);
        dialogs.clear();
        {
            TakeInContext again(folder.path());
            again.establish().TookDelete = false;
            again.writers.setWriter(RecordKind::DeliveryInfo1D, killtest::writer());
            TakeInFile(again, runIn, true, QStringLiteral("again"));
        }
        EXPECT_EQ(readFile(runIn), changed);
        EXPECT_EQ(rewriteMarkOf(runIn), QByteArray());
        const QStringList kept = QDir(workFolder()).entryList({QStringLiteral("_TakeIn.wrk.*.txt")}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(kept.size(), 1);
        const QString keptPath = workFolder() + u'/' + kept[0];
        EXPECT_EQ(readFile(keptPath), refused);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(keptPath).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_FALSE(dialogs.boxes().empty());
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("ﾌｧｲﾙ [") + runIn
                                               + (c.anew ? QStringLiteral("] は前回の取り込みが中断された後に書き換え中の印が消されたため、書き換えられません。")
                                                         : QStringLiteral("] は前回の取り込みが中断された後に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残します。"))
                                               + QStringLiteral("取り込まなかった行は [") + keptPath + QStringLiteral("] に残しています"));
        QFile::remove(keptPath);
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_TakeInRewrite")).toInt(), 0);
        EXPECT_EQ(leftFiles(), QStringList());
        d->close();
        env->setDbNalo(db);
        customs->setDbNalo(db);
    }
}

// A stretch the killed copy had written, torn as a power cut tears it (part of it back to the bytes
// it held before): the next run proves each of its bytes the old one (kept aside in the clerk's
// ".old" file before the batch was written) or the copy's, and finishes the copy. Where the old bytes
// kept aside are gone or do not prove (one byte changed), the stretch is not known to be the copy's:
// the input is left as it is, its lines not taken in are kept in the clerk's folder and named, and no
// row or work file is left.
TEST_F(KilledTakeIn, aTornStretchIsFinishedFromTheOldBytesKeptAsideOrLeftWhenTheyDoNotProve)
{
    const auto [input, refused] = hundredAmongRefused();
    ASSERT_GT(refused.size(), 65536);
    const QString base = folder.file(QStringLiteral("base.mdb"));
    copyOver(tdb.path(), base);
    const QString runDb = folder.file(QStringLiteral("run.mdb"));
    const QString runIn = folder.file(QStringLiteral("run.dat"));
    enum Old { Kept, Removed, Changed };
    for (const Old old : {Kept, Removed, Changed}) {
        SCOPED_TRACE(int(old));
        copyOver(base, runDb);
        {
            QFile::remove(runIn);
            QFile f(runIn);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(input), input.size());
        }
        ASSERT_TRUE(runChildKilledAt(runDb, runIn, CopyStep::Written, 1));
        QByteArray torn;
        ASSERT_NO_FATAL_FAILURE(torn = tearFirstStretch(runIn, input, refused));
        // Set aside beside the database.
        const QStringList oldFiles = QDir(folder.path()).entryList({QStringLiteral("_TakeIn.wrk.*.old")}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(oldFiles.size(), 1);
        const QString oldPath = folder.file(oldFiles[0]);
        if (old == Removed) {
            ASSERT_TRUE(QFile::remove(oldPath));
        }
        if (old == Changed) {
            QFile f(oldPath);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(100) && f.write("#") == 1);
        }
        auto d = dao::Database::open(runDb);
        env->setDbNalo(d);
        customs->setDbNalo(d);
        dialogs.clear();
        {
            TakeInContext again(folder.path());
            again.establish().TookDelete = false;
            again.writers.setWriter(RecordKind::DeliveryInfo1D, killtest::writer());
            TakeInFile(again, runIn, true, QStringLiteral("again"));
        }
        EXPECT_EQ(KilledTakeIn::deliveriesOf(*d).size(), 100);   // nothing taken in twice
        EXPECT_EQ(rewriteMarkOf(runIn), QByteArray());
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_TakeInRewrite")).toInt(), 0);
        if (old == Kept) {
            EXPECT_EQ(readFile(runIn), refused);
            EXPECT_TRUE(dialogs.boxes().empty());
        } else {
            EXPECT_EQ(readFile(runIn), torn);
            const QStringList kept = QDir(workFolder()).entryList({QStringLiteral("_TakeIn.wrk.*.txt")}, QDir::Files | QDir::Hidden);
            ASSERT_EQ(kept.size(), 1);
            const QString keptPath = workFolder() + u'/' + kept[0];
            EXPECT_EQ(readFile(keptPath), refused);
            ASSERT_FALSE(dialogs.boxes().empty());
            EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("ﾌｧｲﾙ [") + runIn
                                                   + QStringLiteral("] は前回の取り込みが中断された後に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残します。")
                                                   + QStringLiteral("取り込まなかった行は [") + keptPath + QStringLiteral("] に残しています"));
            QFile::remove(keptPath);
        }
        EXPECT_EQ(leftFiles(), QStringList());
        d->close();
        env->setDbNalo(db);
        customs->setDbNalo(db);
    }
}
