// A take-in that rewrites its input (取込後削除) when the power goes, or a disk fails, at a step of the
// rewrite. The input and the database each lie on a disk of their own (testing/PowerCut.h); one disk,
// the other or both lose their power (their journal flushed and their data not, or nothing flushed)
// while a take-in in a child process is at the step, and the child dies with them; or the disks fail
// there (every later call on them fails) and the take-in goes on to its end. When the power is back,
// a clerk edits the rows that lasted, and the next take-in runs as the program's start runs it.
// What the clerk then sees: every delivery of the input taken in once and whole; each line not taken
// in still there, in the input or in a file of the clerk's own folder that a message named; a line
// kept twice, or a row that lasted taken in again (the clerk's edits undone), only with a message;
// no mark on the input and no rewrite pending. A take-in that failed without a word holds all that
// already before the next one. Needs root, loop devices and mkfs.ext4; skipped with the reason
// otherwise.
#include "TakeInFixture.h"
#include "KillWriter.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "SUBMODULE/takein/frame/TakeInInput.h"
#include "testing/PowerCut.h"
#include <QDir>
#include <QFile>
#include <QMap>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace Jorv_GetData;
using killtest::deliveryLine;
using Cut = nalotest::PowerCutDisk::Cut;

namespace {

// The disks a take-in writes: the input's, the database's, and the clerk's own folder's (the run's work
// file, the lines kept for the clerk), which lies beside the test's other files unless a test gives it
// a disk of its own.
enum Disks { InputDisk = 1, DatabaseDisk = 2, BothDisks = 3, ClerksDisk = 4 };

std::string disksName(int disks)
{
    return disks == InputDisk ? "the input's disk" : disks == DatabaseDisk ? "the database's disk" : disks == ClerksDisk ? "the clerk's disk" : "both disks";
}

// Where the disks go: the nth time the rewrite reaches step, or (atCommit) the commit of the run's
// last rows after its input was marked, before the database is flushed to its disk. writtenBack:
// the disks write back what they hold in memory just before. appendFirst: a receiver appends lines
// to the input (and syncs them) as the copy writes its first stretch. Instead of a step: afterLastRead,
// right after the run's last read of its input and of its work file, before its rewrite is prepared;
// atLine, once that line of the input was handled.
struct Where {
    const char *what;
    CopyStep step;
    int nth = 1;
    bool atCommit = false;
    bool writtenBack = false;
    bool appendFirst = false;
    bool afterLastRead = false;
    int atLine = 0;
};

const std::vector<Where> &rewriteSteps()
{
    static const std::vector<Where> steps = {
        {"input marked, nothing committed", CopyStep::Marked},
        {"rows and rewrite committed, not yet flushed", CopyStep::Marked, 1, true},
        {"committed and flushed, nothing written", CopyStep::Committed},
        {"first stretch written", CopyStep::Written, 1},
        {"second stretch written and written back", CopyStep::Written, 2, false, true},
        {"all written, nothing synced", CopyStep::Written, 3},
        {"about to cut", CopyStep::Cutting},
        {"cut, mark still on", CopyStep::Cut},
        {"mark removed, rewrite not yet deleted", CopyStep::Unmarked},
        {"lines appended during the copy, about to be kept", CopyStep::Tail, 1, false, false, true},
        {"lines appended during the copy, kept, not yet named by the mark", CopyStep::TailKept, 1, false, false, true},
    };
    return steps;
}

QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> out;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype end = bytes.indexOf("\r\n", at);
        if (end < 0) {
            out << bytes.mid(at);
            break;
        }
        out << bytes.mid(at, end - at + 2);
        at = end + 2;
    }
    return out;
}

bool syncDisk(const QString &mountPoint)
{
    const int fd = ::open(QFile::encodeName(mountPoint).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return synced;
}

}  // namespace

class TakeInPowerCut : public TakeInFixture {
protected:
    void SetUp() override
    {
        TakeInFixture::SetUp();
        m_input.emplace(disks.path(), QStringLiteral("input"), 128LL << 20);
        if (!m_input->unavailable().isEmpty())
            GTEST_SKIP() << m_input->unavailable().toStdString();
        m_database.emplace(disks.path(), QStringLiteral("database"), 128LL << 20);
        if (!m_database->unavailable().isEmpty())
            GTEST_SKIP() << m_database->unavailable().toStdString();
        m_inPath = QDir(m_input->mountPoint()).filePath(QStringLiteral("edi.dat"));
        m_dbPath = QDir(m_database->mountPoint()).filePath(QStringLiteral("Nalo5.mdb"));
        env->setMyCompanyCode(QStringLiteral("OWN"));
        addCustomer(QStringLiteral("KA"));
        db->flush();
        inputOf(600);
        for (int n = 5000; n < 5003; ++n)
            m_late += deliveryLine(n, "KX");
    }

    // An input of `lines` lines, every third a delivery of KA taken in among lines of a customer not
    // registered: 600 lines keep 180 KB (three stretches of the copy); 3000 lines are read in more
    // than one commit.
    void inputOf(int lines)
    {
        m_original.clear();
        m_taken.clear();
        m_refused.clear();
        m_reference.clear();
        for (int n = 0; n < lines; ++n) {
            const QByteArray line = deliveryLine(n, n % 3 == 0 ? "KA" : "KX");
            m_original += line;
            (n % 3 == 0 ? m_taken : m_refused) += line;
            if (n % 3 == 0)
                m_reference << QStringLiteral("O%1/K%2:3").arg(n / 3).arg(n);
        }
        m_reference.sort();
    }
    void TearDown() override
    {
        TakeInSeams::copyStep() = {};
        TakeInSeams::afterLastRead() = {};
        m_clerk.reset();
        m_database.reset();
        m_input.reset();
        TakeInFixture::TearDown();
    }

    // The clerk's own folder on a disk of its own; false (the test skips) where there is none.
    bool clerkOnADiskOfItsOwn()
    {
        m_clerk.emplace(disks.path(), QStringLiteral("clerk"), 64LL << 20);
        if (!m_clerk->unavailable().isEmpty())
            return false;
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_clerk->mountPoint()));
        return true;
    }
    QString clerkFolder() const { return m_clerk ? m_clerk->mountPoint() + QStringLiteral("/Nalo5") : workFolder(); }

    // A fresh database and input on their disks, on the disks; nothing kept for the clerk yet.
    void freshCase()
    {
        killtest::copyOver(tdb.path(), m_dbPath);
        QFile::remove(m_inPath);
        QFile f(m_inPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(m_original), m_original.size());
        f.close();
        for (const QString &name : QDir(clerkFolder()).entryList({QStringLiteral("_TakeIn.wrk*")}, QDir::Files | QDir::Hidden))
            QFile::remove(QDir(clerkFolder()).filePath(name));
        ASSERT_TRUE(syncDisk(m_input->mountPoint()) && syncDisk(m_database->mountPoint()));
        ASSERT_TRUE(!m_clerk || syncDisk(m_clerk->mountPoint()));
        dialogs.clear();
    }

    void cutDisks(int which, Cut how) const
    {
        if (which & InputDisk)
            m_input->cut(how);
        if (which & DatabaseDisk)
            m_database->cut(how);
        if ((which & ClerksDisk) && m_clerk)
            m_clerk->cut(how);
    }

    // A take-in of the input with 取込後削除 over a connection of its own. At where, the disks
    // `which` lose their power (how) and the take-in dies with them (kill), or they fail and it goes
    // on. Run in a child process, which writes the messages the clerk saw to told. True when it
    // died at where (kill), or ended by itself (not kill).
    bool runTakeIn(const Where &where, int which, Cut how, bool kill, const QString &told)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            int status = 4;
            try {
                auto d = dao::Database::open(m_dbPath);
                env->setDbNalo(d);
                customs->setDbNalo(d);
                dialogs.clear();
                TakeInContext c(folder.path());
                c.establish().TookDelete = true;
                c.writers.setWriter(RecordKind::DeliveryInfo1D, killtest::writer());
                const auto goNow = [&] {
                    if (where.writtenBack) {
                        syncDisk(m_input->mountPoint());
                        syncDisk(m_database->mountPoint());
                    }
                    cutDisks(which, how);
                    if (kill)
                        std::raise(SIGKILL);
                };
                struct LineView : TakeInView {
                    std::function<void()> onPass;
                    void processEvents() override { onPass(); }
                } view;
                view.onPass = [&] {
                    if (where.atLine > 0 && c.CurrentRecordNo == where.atLine) {
                        c.view = nullptr;
                        goNow();
                    }
                };
                c.view = &view;
                TakeInSeams::afterLastRead() = [&] {
                    if (where.afterLastRead)
                        goNow();
                };
                bool armed = false;
                d->addCommitListener([&] {
                    if (armed) {
                        armed = false;
                        goNow();
                    }
                });
                int seen = 0, written = 0;
                TakeInSeams::copyStep() = [&](CopyStep s, qint64) {
                    if (where.appendFirst && s == CopyStep::Written && ++written == 1) {
                        // The receiver's lines on the disk before the power goes.
                        QFile f(m_inPath);
                        if (f.open(QIODevice::Append) && f.write(m_late) == m_late.size() && f.flush())
                            ::fsync(f.handle());
                    }
                    if (s == where.step && ++seen == where.nth) {
                        if (where.atCommit)
                            armed = true;
                        else
                            goNow();
                    }
                    return 0;
                };
                // A failure the take-in raises is shown by its caller, the take-in window.
                QString raised;
                try {
                    TakeInFile(c, m_inPath, true, QStringLiteral("power"));
                } catch (const std::exception &e) {
                    raised = QString::fromUtf8(e.what());
                }
                d->close();
                QFile out(told);
                if (out.open(QIODevice::WriteOnly)) {
                    for (const auto &box : dialogs.boxes())
                        out.write(box.text.toUtf8() + '\n');
                    if (!raised.isEmpty())
                        out.write(raised.toUtf8() + '\n');
                }
                status = 0;
            } catch (...) {
            }
            _exit(status);
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        if (kill)
            return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        EXPECT_FALSE(WIFSIGNALED(status)) << "the take-in died by signal " << WTERMSIG(status);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    ::testing::AssertionResult powerBack(int which)
    {
        if ((which & InputDisk) && !m_input->remount())
            return ::testing::AssertionFailure() << "the input's disk: " << m_input->error().toStdString();
        if ((which & DatabaseDisk) && !m_database->remount())
            return ::testing::AssertionFailure() << "the database's disk: " << m_database->error().toStdString();
        if ((which & ClerksDisk) && m_clerk && !m_clerk->remount())
            return ::testing::AssertionFailure() << "the clerk's disk: " << m_clerk->error().toStdString();
        return ::testing::AssertionSuccess();
    }

    // The lines kept for the clerk in the clerk's own folder.
    QByteArray keptLines() const
    {
        QByteArray all;
        const QDir dir(clerkFolder());
        for (const QString &name : dir.entryList({QStringLiteral("_TakeIn.wrk.*.txt")}, QDir::Files | QDir::Hidden))
            all += readFile(dir.filePath(name));
        return all;
    }

    // What the clerk has after the disks came back and the next take-in ran; toldBefore: what the
    // take-ins before it showed. Rows that lasted are taken in again only where the clerk was told
    // that the file still holds lines already taken in, or (killedBeforeLastCommit) where a run died
    // after an earlier commit of its own, before its last one.
    void checkNextTakeIn(bool appended, const QString &toldBefore, bool killedBeforeLastCommit = false)
    {
        auto d = dao::Database::open(m_dbPath);
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const QStringList lasted = killtest::deliveriesOf(*d);
        for (const QString &row : lasted)
            EXPECT_TRUE(row.endsWith(QStringLiteral(":3"))) << "a delivery without its packages: " << row.toStdString();
        // The clerk's edits of the rows that lasted.
        const QString stamp = QStringLiteral("2026-12-01 10:00:00");
        d->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = ?"), {stamp});
        env->setDbNalo(d);
        customs->setDbNalo(d);
        dialogs.clear();
        killtest::takeInWithTookDelete(folder.path(), m_inPath);
        QStringList texts;
        for (const auto &box : dialogs.boxes())
            texts << box.text;
        const bool told = !toldBefore.isEmpty() || !texts.isEmpty();
        const bool toldTakenInRemain = (toldBefore + texts.join(QString())).contains(QStringLiteral("取り込み済みの行"));
        SCOPED_TRACE("told: " + texts.join(QStringLiteral(" / ")).toStdString());

        EXPECT_EQ(killtest::deliveriesOf(*d), m_reference);
        const qint64 takenAgain =
            lasted.size() - nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_Delivery WHERE DateDeliveryPrint = ?"), {stamp}).toLongLong();
        if (!toldTakenInRemain && !killedBeforeLastCommit) {
            EXPECT_EQ(takenAgain, 0) << "rows that lasted taken in again, the clerk not told the file still held them";
        }

        const QByteArray input = readFile(m_inPath), kept = keptLines();
        const QByteArray expected = appended ? m_refused + m_late : m_refused;
        QMap<QByteArray, int> seen;
        for (const QByteArray &line : linesOf(input) + linesOf(kept))
            ++seen[line];
        for (const QByteArray &line : linesOf(expected)) {
            EXPECT_GE(seen.value(line), 1) << "a line not taken in is lost: " << line.mid(32, 10).trimmed().toStdString();
            if (seen.value(line) > 1) {
                EXPECT_TRUE(told) << "a line kept twice without a word: " << line.mid(32, 10).trimmed().toStdString();
            }
        }
        for (const QByteArray &line : linesOf(m_taken))
            EXPECT_FALSE(input.contains(line)) << "a line taken in is still in the input: " << line.mid(32, 10).trimmed().toStdString();
        EXPECT_EQ(input.size(), expected.size()) << "lines in the input besides those not taken in";
        if (!kept.isEmpty()) {
            EXPECT_TRUE(told) << "lines kept in the clerk's folder without a word";
        }
        EXPECT_EQ(killtest::rewriteMarkOf(m_inPath), QByteArray());
        EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_TakeInRewrite")).toInt(), 0);
        EXPECT_TRUE(QDir(clerkFolder()).entryList({QStringLiteral("*.run")}, QDir::Files | QDir::Hidden).isEmpty());
        d->close();
        env->setDbNalo(db);
        customs->setDbNalo(db);
    }

    // Each step of the rewrite with the power of `which` cut there, its journal flushed or not (each
    // kind of cut a test of its own: every case takes the input in twice).
    void cutAtEachStep(int which, Cut how)
    {
        int n = 0;
        {
            for (const Where &where : rewriteSteps()) {
                SCOPED_TRACE(disksName(which) + ", " + where.what + (how == Cut::NothingFlushed ? ", nothing flushed" : ", journal flushed"));
                freshCase();
                const QString told = folder.file(QStringLiteral("told%1").arg(++n));
                ASSERT_TRUE(runTakeIn(where, which, how, true, told)) << "the take-in did not reach the step";
                ASSERT_TRUE(powerBack(which));
                checkNextTakeIn(where.appendFirst, QString());
            }
        }
    }

    // Each step of the rewrite with `which` failing there: the take-in goes on and ends. One that
    // said nothing left the input and the database as a finished rewrite leaves them.
    void failAtEachStep(int which, const std::vector<Where> &steps = rewriteSteps())
    {
        int n = 0;
        for (const Where &where : steps) {
            SCOPED_TRACE(disksName(which) + " failing, " + where.what);
            freshCase();
            const QString told = folder.file(QStringLiteral("failed%1").arg(++n));
            ASSERT_TRUE(runTakeIn(where, which, Cut::JournalFlushed, false, told)) << "the take-in did not end by itself";
            const QByteArray texts = readFile(told);
            ASSERT_TRUE(powerBack(which));
            if (texts.isEmpty()) {
                auto d = dao::Database::open(m_dbPath);
                EXPECT_EQ(killtest::deliveriesOf(*d), m_reference) << "rows reported taken in are not on the disk";
                d->close();
                EXPECT_EQ(readFile(m_inPath), where.appendFirst ? m_refused + m_late : m_refused)
                    << "the input reported rewritten does not hold the lines not taken in";
            }
            SCOPED_TRACE("the failed take-in told: " + texts.toStdString());
            checkNextTakeIn(where.appendFirst, QString::fromUtf8(texts));
        }
    }

public:
    // The power cut again in the run after: each case's runs each stopped at theirs (the disks each
    // names lose their power, or fail and the run goes on), one of them finishing what the cut before
    // left; a receiver's lines appended after the first.
    struct Stop {
        int disks;
        Where where;
        bool kill = true;
    };
    struct Again {
        const char *what;
        std::vector<Stop> stops;   // run by run
        bool appendAfterFirst = false;
    };
protected:
    void cutAgainAfterEachCut(const std::vector<Again> &cases, Cut how)
    {
        int n = 0;
        {
            for (const Again &c : cases) {
                SCOPED_TRACE(std::string(c.what) + (how == Cut::NothingFlushed ? ", nothing flushed" : ", journal flushed"));
                freshCase();
                bool appended = false;
                QString told;
                for (std::size_t k = 0; k < c.stops.size(); ++k) {
                    const Stop &stop = c.stops[k];
                    const Where &where = stop.where;
                    const QString texts = folder.file(QStringLiteral("again%1").arg(++n));
                    ASSERT_TRUE(runTakeIn(where, stop.disks, how, stop.kill, texts)) << "run " << k + 1 << " did not stop at its step";
                    if (!stop.kill) {
                        // A failing disk is told.
                        EXPECT_FALSE(readFile(texts).isEmpty()) << "run " << k + 1 << " failed without a word";
                        told += QString::fromUtf8(readFile(texts));
                    }
                    ASSERT_TRUE(powerBack(stop.disks));
                    appended = appended || where.appendFirst;
                    if (k == 0 && c.appendAfterFirst) {
                        QFile f(m_inPath);
                        ASSERT_TRUE(f.open(QIODevice::Append) && f.write(m_late) == m_late.size() && f.flush());
                        ASSERT_EQ(::fsync(f.handle()), 0);
                        appended = true;
                    }
                }
                checkNextTakeIn(appended, told);
            }
        }
    }

    nalotest::TempDir disks;
    std::optional<nalotest::PowerCutDisk> m_input, m_database, m_clerk;
    QString m_inPath, m_dbPath;
    QByteArray m_original, m_taken, m_refused, m_late;
    QStringList m_reference;
};

TEST_F(TakeInPowerCut, aPowerCutOfTheInputsDiskAtEachStepOfTheRewriteLosesNoLine)
{
    cutAtEachStep(InputDisk, Cut::JournalFlushed);
}

TEST_F(TakeInPowerCut, aPowerCutOfTheInputsDiskFlushingNothingAtEachStepOfTheRewriteLosesNoLine)
{
    cutAtEachStep(InputDisk, Cut::NothingFlushed);
}

TEST_F(TakeInPowerCut, aPowerCutOfTheDatabasesDiskAtEachStepOfTheRewriteLosesNoLine)
{
    cutAtEachStep(DatabaseDisk, Cut::JournalFlushed);
}

TEST_F(TakeInPowerCut, aPowerCutOfTheDatabasesDiskFlushingNothingAtEachStepOfTheRewriteLosesNoLine)
{
    cutAtEachStep(DatabaseDisk, Cut::NothingFlushed);
}

TEST_F(TakeInPowerCut, aPowerCutOfBothDisksAtEachStepOfTheRewriteLosesNoLine)
{
    cutAtEachStep(BothDisks, Cut::JournalFlushed);
}

TEST_F(TakeInPowerCut, aPowerCutOfBothDisksFlushingNothingAtEachStepOfTheRewriteLosesNoLine)
{
    cutAtEachStep(BothDisks, Cut::NothingFlushed);
}

// The run after a power cut finishes the rewrite it left (or, where the commit was lost, takes the
// input in again) and loses the power itself on the way.
std::vector<TakeInPowerCut::Again> cutWhileFinishing()
{
    const auto at = [](CopyStep step, int nth = 1, bool writtenBack = false) { return Where{"", step, nth, false, writtenBack}; };
    return {
        {"first stretch written; the repair's first stretch written", {{InputDisk, at(CopyStep::Written)}, {InputDisk, at(CopyStep::Written)}}},
        {"all written; the repair about to cut", {{InputDisk, at(CopyStep::Written, 3)}, {BothDisks, at(CopyStep::Cutting)}}},
        {"about to cut; the repair cut, its mark still on", {{BothDisks, at(CopyStep::Cutting)}, {BothDisks, at(CopyStep::Cut)}}},
        {"second stretch written back, lines appended after; the repair keeping them in the row",
         {{InputDisk, at(CopyStep::Written, 2, true)}, {BothDisks, at(CopyStep::TailKept)}},
         true},
        {"first stretch written, lines appended after; the repair's mark removed",
         {{BothDisks, at(CopyStep::Written)}, {BothDisks, at(CopyStep::Unmarked)}},
         true},
        {"committed, not flushed; the next run's first stretch written",
         {{DatabaseDisk, Where{"", CopyStep::Marked, 1, true}}, {BothDisks, at(CopyStep::Written)}}},
        {"three runs cut in the copy", {{InputDisk, at(CopyStep::Written)}, {InputDisk, at(CopyStep::Written, 2)}, {BothDisks, at(CopyStep::Written, 3)}}},
    };
}

TEST_F(TakeInPowerCut, aPowerCutWhileTheNextRunFinishesTheRewriteLosesNoLine)
{
    cutAgainAfterEachCut(cutWhileFinishing(), Cut::JournalFlushed);
}

TEST_F(TakeInPowerCut, aPowerCutFlushingNothingWhileTheNextRunFinishesTheRewriteLosesNoLine)
{
    cutAgainAfterEachCut(cutWhileFinishing(), Cut::NothingFlushed);
}

// The run after a power cut meets a failing disk while it finishes the rewrite: it says so, and the
// run after the disks came back finishes it.
std::vector<TakeInPowerCut::Again> failingWhileFinishing()
{
    const auto at = [](CopyStep step, int nth = 1) { return Where{"", step, nth}; };
    return {
        {"first stretch written; the input's disk failing in the repair's copy", {{InputDisk, at(CopyStep::Written)}, {InputDisk, at(CopyStep::Written), false}}},
        {"about to cut; the input's disk failing at the repair's cut", {{BothDisks, at(CopyStep::Cutting)}, {InputDisk, at(CopyStep::Cutting), false}}},
        {"first stretch written, lines appended after; the database's disk failing as the repair keeps them",
         {{InputDisk, at(CopyStep::Written)}, {DatabaseDisk, at(CopyStep::Tail), false}},
         true},
        {"first stretch written; both disks failing in the repair's copy", {{BothDisks, at(CopyStep::Written)}, {BothDisks, at(CopyStep::Written, 2), false}}},
    };
}

TEST_F(TakeInPowerCut, aDiskFailingWhileTheNextRunFinishesTheRewriteIsTold)
{
    cutAgainAfterEachCut(failingWhileFinishing(), Cut::JournalFlushed);
}

TEST_F(TakeInPowerCut, aDiskFailingWhileTheNextRunFinishesAPowerCutFlushingNothingIsTold)
{
    cutAgainAfterEachCut(failingWhileFinishing(), Cut::NothingFlushed);
}

TEST_F(TakeInPowerCut, theInputsDiskFailingAtEachStepOfTheRewriteIsToldOrHarmless)
{
    failAtEachStep(InputDisk);
}

// Right after the run's last read, before its rewrite is prepared: the preparation's one pass over the
// input (and the work file beside it) meets a disk whose every read fails.
TEST_F(TakeInPowerCut, aDiskFailingRightAfterTheLastReadIsToldOrHarmless)
{
    Where afterRead{"the input read, its rewrite not yet prepared", CopyStep::Marking, 1000};
    afterRead.afterLastRead = true;
    for (const int which : {InputDisk, BothDisks})
        failAtEachStep(which, {afterRead});
}

TEST_F(TakeInPowerCut, theDatabasesDiskFailingAtEachStepOfTheRewriteIsToldOrHarmless)
{
    failAtEachStep(DatabaseDisk);
}

TEST_F(TakeInPowerCut, bothDisksFailingAtEachStepOfTheRewriteIsToldOrHarmless)
{
    failAtEachStep(BothDisks);
}

// The clerk's own folder (the run's work file) fails, or loses its power, once the input's last line
// was handled (the lines not taken in before the run's last commit cannot be written nor read back:
// no rewrite is prepared), or right after they were read back (the rewrite prepared and committed, the
// work file's last writes failing after). The run tells what the clerk's file holds then, and the next
// take-in, the disk back, ends as one run would. One case a test: each reads an input of more than one
// commit twice.
class TakeInPowerCutOfTheClerksFolder : public TakeInPowerCut {
protected:
    void atTheEndOfTheRun(bool afterReadBack, bool kill)
    {
        if (!clerkOnADiskOfItsOwn())
            GTEST_SKIP() << m_clerk->unavailable().toStdString();
        inputOf(3000);
        ASSERT_GT(m_original.size(), TakeInDurableBytes);
        Where where{"the last line handled", CopyStep::Marking, 1000};
        if (afterReadBack) {
            where.what = "the work file read back";
            where.afterLastRead = true;
        } else {
            where.atLine = 3000;
        }
        SCOPED_TRACE(std::string(where.what) + (kill ? ", power cut" : ", failing"));
        freshCase();
        const QString told = folder.file(QStringLiteral("clerk"));
        ASSERT_TRUE(runTakeIn(where, ClerksDisk, Cut::JournalFlushed, kill, told));
        const QString texts = QString::fromUtf8(readFile(told));
        SCOPED_TRACE("the failed take-in told: " + texts.toStdString());
        ASSERT_TRUE(powerBack(ClerksDisk));
        if (!kill) {
            EXPECT_FALSE(texts.isEmpty());
            // A file carrying a rewrite the next take-in carries out is not "left as it was".
            if (!killtest::rewriteMarkOf(m_inPath).isEmpty()) {
                EXPECT_TRUE(texts.contains(QStringLiteral("次の取り込み処理の初めに書き換え"))) << "the rewrite left for the next take-in is not told";
            }
        }
        checkNextTakeIn(false, texts, kill);
    }
};

TEST_F(TakeInPowerCutOfTheClerksFolder, failingOnceTheLastLineWasHandledIsToldAsItIs)
{
    atTheEndOfTheRun(false, false);
}

TEST_F(TakeInPowerCutOfTheClerksFolder, losingItsPowerOnceTheLastLineWasHandledLosesNoLine)
{
    atTheEndOfTheRun(false, true);
}

TEST_F(TakeInPowerCutOfTheClerksFolder, failingOnceTheWorkFileWasReadBackIsToldAsItIs)
{
    atTheEndOfTheRun(true, false);
}

TEST_F(TakeInPowerCutOfTheClerksFolder, losingItsPowerOnceTheWorkFileWasReadBackLosesNoLine)
{
    atTheEndOfTheRun(true, true);
}

// A power cut in the copy, then a receiver renames its new file over the input (as receivers that
// write one fixed name do each day): the lines not taken in live only in the killed run's work file,
// which the pending rewrite names. The next take-in meets the clerk's folder failing: it is told its
// failure and the row stays; the take-in after, the disk back, keeps the lines for the clerk, says
// where, and takes the new file in.
TEST_F(TakeInPowerCut, linesOfARewriteWhoseInputWasReplacedWaitWhileTheClerksFolderFails)
{
    if (!clerkOnADiskOfItsOwn())
        GTEST_SKIP() << m_clerk->unavailable().toStdString();
    freshCase();
    ASSERT_TRUE(runTakeIn(Where{"first stretch written", CopyStep::Written}, InputDisk, Cut::JournalFlushed, true, folder.file(QStringLiteral("cut"))));
    ASSERT_TRUE(powerBack(InputDisk));
    QByteArray fresh, freshRefused;
    QStringList reference = m_reference;
    for (int n = 900; n < 906; ++n) {
        const QByteArray line = deliveryLine(n, n % 3 == 0 ? "KA" : "KX");
        fresh += line;
        if (n % 3 == 0)
            reference << QStringLiteral("O%1/K%2:3").arg(n / 3).arg(n);
        else
            freshRefused += line;
    }
    reference.sort();
    {
        const QString next = m_inPath + QStringLiteral(".new");
        QFile f(next);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(fresh) == fresh.size() && f.flush());
        ASSERT_EQ(::fsync(f.handle()), 0);
        f.close();
        ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(m_inPath).constData()), 0);
        ASSERT_TRUE(syncDisk(m_input->mountPoint()));
    }
    // The clerk's disk failing from the next take-in's start.
    ASSERT_TRUE(m_clerk->cut(Cut::JournalFlushed));
    const QString told = folder.file(QStringLiteral("failing"));
    ASSERT_TRUE(runTakeIn(Where{"never", CopyStep::Marking, 1000}, ClerksDisk, Cut::JournalFlushed, false, told));
    const QByteArray texts = readFile(told);
    // The lines of the earlier run are in its work file on that failing disk: the take-in is told
    // its failure, and nothing of the earlier run is settled or lost.
    EXPECT_FALSE(texts.isEmpty());
    ASSERT_TRUE(powerBack(ClerksDisk));

    auto d = dao::Database::open(m_dbPath);
    EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_TakeInRewrite")).toInt(), 1) << "the row went, its lines unkept";
    env->setDbNalo(d);
    customs->setDbNalo(d);
    dialogs.clear();
    killtest::takeInWithTookDelete(folder.path(), m_inPath);
    ASSERT_FALSE(dialogs.boxes().empty());
    EXPECT_TRUE(dialogs.boxes().front().text.contains(QStringLiteral("取り込まなかった行は ["))) << dialogs.boxes().front().text.toStdString();
    EXPECT_EQ(keptLines(), m_refused);
    EXPECT_EQ(readFile(m_inPath), freshRefused);
    EXPECT_EQ(killtest::deliveriesOf(*d), reference);
    EXPECT_EQ(nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_TakeInRewrite")).toInt(), 0);
    d->close();
    env->setDbNalo(db);
    customs->setDbNalo(db);
}

// The input's disk fails right after the cut (the copy and the cut on the disk): the read-back of the
// lines fails. The file holds exactly the lines not taken in, and the message says what it holds.
TEST_F(TakeInPowerCut, aReadBackFailingAfterTheCutIsToldAsTheFileStands)
{
    freshCase();
    const QString told = folder.file(QStringLiteral("readback"));
    ASSERT_TRUE(runTakeIn(Where{"cut", CopyStep::Cut}, InputDisk, Cut::JournalFlushed, false, told));
    const QString texts = QString::fromUtf8(readFile(told));
    ASSERT_TRUE(powerBack(InputDisk));
    ASSERT_EQ(readFile(m_inPath), m_refused);
    EXPECT_FALSE(texts.contains(QStringLiteral("その後に取り込み済みの行を含んでいます"))) << texts.toStdString();
    checkNextTakeIn(false, texts);
}
