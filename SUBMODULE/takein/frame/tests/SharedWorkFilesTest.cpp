// The files of a pending rewrite beside the database, where every clerk may write: who may read and
// write them, who may finish the rewrite with them, and what another account can do to them.
#include "TakeInFixture.h"
#include "KillWriter.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "SUBMODULE/takein/frame/TakeInInput.h"
#include <QCryptographicHash>
#include <QDir>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Jorv_GetData;
using killtest::Clerk;

class SharedWorkFiles : public TakeInFixture {
protected:
    void SetUp() override
    {
        TakeInFixture::SetUp();
        env->setMyCompanyCode(QStringLiteral("OWN"));
        addCustomer(QStringLiteral("KA"));
        db->flush();
        for (int n = 0; n < 240; ++n) {
            const QByteArray line = killtest::deliveryLine(n, n % 4 == 0 ? "KA" : "KX");
            input += line;
            if (n % 4 != 0)
                refused += line;
        }
        office = folder.file(QStringLiteral("office"));
        ASSERT_TRUE(QDir().mkpath(office));
        ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
        base = folder.file(QStringLiteral("base.mdb"));
        killtest::copyOver(tdb.path(), base);
        runDb = office + QStringLiteral("/Nalo5.MDB");
        said = office + QStringLiteral("/said.txt");   // written by each clerk
    }
    // The database folder with mode (every clerk may write it), a fresh database in it, and the input
    // written anew at path, the clerk's, in group, with mode.
    void fresh(mode_t officeMode, const QString &path, const Clerk &owner, gid_t group, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(office).constData(), officeMode), 0);
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(runDb + QLatin1String(suffix));
        ASSERT_TRUE(QFile::copy(base, runDb));
        ASSERT_EQ(::chmod(QFile::encodeName(runDb).constData(), 0666), 0);
        QFile::remove(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(input), input.size());
        f.close();
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner.uid, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    bool takeInAs(const Clerk &clerk, const QString &path, std::optional<CopyStep> step = std::nullopt, int occurrence = 0)
    {
        return killtest::takeInAs(clerk, folder.file(QStringLiteral("home-") + clerk.name), office, runDb, path, step, occurrence, said,
                                  dialogs, *env, *customs);
    }
    // The texts the last take-in showed; a run that wrote none (it could not) shows as such.
    QString shown() const { return QFile::exists(said) ? QString::fromUtf8(readFile(said)) : QStringLiteral("<no text written>"); }
    // The files of a rewrite beside the database.
    QStringList rewriteFiles() const { return QDir(office).entryList({QStringLiteral("_TakeIn.wrk*")}, QDir::Files | QDir::Hidden); }
    qint64 pendingRows() const
    {
        auto d = dao::Database::open(runDb);
        return nalotest::scalar(*d, QStringLiteral("SELECT count(*) FROM T_TakeInRewrite")).toLongLong();
    }
    // The errno of each open for reading of the rewrite's files by the clerk (0: opened), by name.
    QString openedBy(const Clerk &clerk) const
    {
        const std::optional<QString> got = nalotest::inChild([] { return true; }, [&] {
            if (::setgroups(clerk.groups.size(), clerk.groups.data()) != 0 || ::setgid(clerk.gid) != 0 || ::setuid(clerk.uid) != 0)
                return QStringLiteral("cannot become the clerk");
            QStringList out;
            for (const QString &name : rewriteFiles()) {
                const int fd = ::open(QFile::encodeName(office + u'/' + name).constData(), O_RDONLY | O_NOFOLLOW);
                out << name + u' ' + QString::number(fd < 0 ? errno : 0);
                if (fd >= 0)
                    ::close(fd);
            }
            return out.join(u',');
        });
        return got.value_or(QStringLiteral("no child"));
    }
    // The input's path, in a folder all may pass.
    QString inputPath() const
    {
        const QString in = folder.file(QStringLiteral("in"));
        QDir().mkpath(in);
        ::chmod(QFile::encodeName(in).constData(), 0755);
        return in + QStringLiteral("/delivery.dat");
    }
    QByteArray tornThenTakenInByB(mode_t atRun, mode_t atFinish);
    // The input's path in a folder only clerk A may pass.
    QString privateInputOfA()
    {
        const QString inputFolder = folder.file(QStringLiteral("private"));
        EXPECT_TRUE(QDir().mkpath(inputFolder));
        EXPECT_EQ(::chown(QFile::encodeName(inputFolder).constData(), a.uid, a.gid), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(inputFolder).constData(), 0700), 0);
        return inputFolder + QStringLiteral("/delivery.dat");
    }
    // Clerks A and B, of one group (the input's), and C, in none of theirs: accounts of their own.
    void makeClerks()
    {
        const std::vector<Clerk> clerks = killtest::unusedClerks(4);
        ASSERT_EQ(clerks.size(), 4u) << "no four unused account ids";
        group = clerks[3].gid;
        a = clerks[0];
        b = clerks[1];
        c = clerks[2];
        a.groups = b.groups = {group};
    }
    QByteArray input, refused;
    QString office, base, runDb, said;
    Clerk a, b, c;
    gid_t group = 0;
};

// The input lies in a folder of clerk A's that another clerk cannot pass (a home folder of 0700 or
// 0750, as a clerk's files lie, with the file itself 0644 as the usual umask leaves it): whoever
// cannot reach the input cannot read it, so the files of A's rewrite beside the database, which hold
// its lines and old bytes, give no one the rights the file's own bits give. Where the folders let
// them through, the file's read bits stand (no other account may write them). A's take-in is stopped after its commit, the files left.
TEST_F(SharedWorkFiles, theRightsOfTheFilesSetAsideAreOnlyThoseOfTheClerksWhoMayReachTheInput)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the clerks' take-ins run under accounts of their own";
    ASSERT_NO_FATAL_FAILURE(makeClerks());
    struct Case {
        const char *what;
        mode_t folderMode;
        bool folderInGroup;   // the folder above the input is in the input's group (else in A's own)
        mode_t inputMode;
        mode_t expected;      // the rights of the files set aside (read rights only: no other account writes them)
        bool ofCsGroup = false;   // the input in C's group, which A may not give (the files stay in the folder's)
    };
    const Case cases[] = {
        {"a private folder of A's, the file open to all", 0700, false, 0644, 0600},
        {"a folder A's group may pass, the file open to all", 0750, true, 0664, 0640},
        {"a folder only A's own group may pass, the file's group another", 0750, false, 0664, 0600},
        {"a folder all may pass but not list", 0711, false, 0664, 0644},
        {"a folder all may pass", 0755, false, 0644, 0644},
        // The members of the input's group, refused by it, would read the files as others.
        {"a folder all may pass, the file of C's group, refused to that group", 0755, false, 0604, 0600, true},
        {"a folder all may pass, the file of C's group, open to all", 0755, false, 0644, 0604, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QString inputFolder = folder.file(QStringLiteral("in-a"));
        ASSERT_TRUE(QDir(inputFolder).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(inputFolder));
        ASSERT_EQ(::chown(QFile::encodeName(inputFolder).constData(), a.uid, k.folderInGroup ? group : a.gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(inputFolder).constData(), k.folderMode), 0);
        const QString path = inputFolder + QStringLiteral("/delivery.dat");
        fresh(0777, path, a, k.ofCsGroup ? c.gid : group, k.inputMode);
        ASSERT_TRUE(takeInAs(a, path, CopyStep::Committed, 1));
        const QStringList aside = rewriteFiles();
        ASSERT_EQ(aside.size(), 2) << aside.join(u' ').toStdString();
        QStringList refusedToC;
        for (const QString &name : aside) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(office + u'/' + name).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, k.expected) << name.toStdString();
            refusedToC << name + u' ' + QString::number(k.expected & 0004 ? 0 : EACCES);
        }
        // C, in no group of the input's, reads them only where C may reach the input.
        EXPECT_EQ(openedBy(c).toStdString(), refusedToC.join(u',').toStdString());
        // A finishes it; nothing is left beside the database.
        EXPECT_FALSE(takeInAs(a, path));
        EXPECT_EQ(readFile(path), refused);
        EXPECT_EQ(rewriteFiles(), QStringList());
        EXPECT_EQ(pendingRows(), 0);
    }
}

// Clerk A's take-in is killed in its copy and the batch being written is torn (part of the first
// stretch back as it was, as a power cut leaves it): finishing needs the old bytes A's run set aside.
// In a folder beside the database with the sticky bit (as /tmp), clerk B, who may write the input,
// finishes the copy with A's files, which B may not remove there: they stay for A's next take-in,
// which removes them. In a folder without it, clerk C, who may not read the input, moves A's files
// aside and puts files of C's own under their names, with the marks the rewrite's files carry and
// bytes of C's: B takes no byte of C's, leaves the input as it is and removes none of C's files;
// A's files put back, B finishes.
TEST_F(SharedWorkFiles, aClerkFinishesWithTheFilesOfTheRewriteAloneWhateverAnotherAccountPutsBesideThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the clerks' take-ins run under accounts of their own";
    ASSERT_NO_FATAL_FAILURE(makeClerks());
    const QString inputFolder = folder.file(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(inputFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(inputFolder).constData(), 0755), 0);
    const QString path = inputFolder + QStringLiteral("/delivery.dat");
    const QString other = inputFolder + QStringLiteral("/other.dat");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.write(killtest::deliveryLine(1000, "KX")) > 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0666), 0);
    // A's take-in killed as its first batch is written, the batch then torn.
    const auto killedAndTorn = [&](mode_t officeMode) {
        fresh(officeMode, path, a, group, 0660);
        ASSERT_TRUE(takeInAs(a, path, CopyStep::Written, 1));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(8192) && f.write(input.mid(8192, 4096)) == 4096);
        f.close();
        ASSERT_EQ(rewriteFiles().size(), 2);
    };

    {
        SCOPED_TRACE("a folder with the sticky bit");
        killedAndTorn(01777);
        EXPECT_FALSE(takeInAs(b, path));
        EXPECT_EQ(shown(), QString());
        EXPECT_EQ(readFile(path), refused);
        EXPECT_EQ(killtest::rewriteMarkOf(path), QByteArray());
        EXPECT_EQ(pendingRows(), 0);
        EXPECT_FALSE(takeInAs(a, other));
        EXPECT_EQ(rewriteFiles(), QStringList());
    }
    {
        SCOPED_TRACE("files of another account under the names of the rewrite's");
        killedAndTorn(0777);
        const QByteArray torn = readFile(path);
        QByteArray planted;
        for (int n = 500; n < 700; ++n)
            planted += killtest::deliveryLine(n, "KC");
        const QString aside = folder.file(QStringLiteral("aside"));
        ASSERT_TRUE(QDir().mkpath(aside));
        QStringList names = rewriteFiles();
        for (const QString &name : names) {
            const QByteArray at = QFile::encodeName(office + u'/' + name);
            const QByteArray kept = QFile::encodeName(aside + u'/' + name);
            ASSERT_EQ(::rename(at.constData(), kept.constData()), 0);
            QFile f(office + u'/' + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(planted), planted.size());
            f.close();
            for (const char *attr : {"user.nalo5.workfile", "user.nalo5.rewritefor"}) {
                char value[4096];
                const ssize_t n = ::getxattr(kept.constData(), attr, value, sizeof value);
                if (n >= 0) {
                    ASSERT_EQ(::setxattr(at.constData(), attr, value, std::size_t(n), 0), 0);
                }
            }
            ASSERT_EQ(::chown(at.constData(), c.uid, group), 0);
            ASSERT_EQ(::chmod(at.constData(), 0660), 0);
        }
        EXPECT_FALSE(takeInAs(b, path));
        EXPECT_EQ(readFile(path), torn);
        EXPECT_TRUE(shown().contains(QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] "))) << shown().toStdString();
        EXPECT_EQ(rewriteFiles(), names);
        for (const QString &name : names)
            EXPECT_EQ(readFile(office + u'/' + name), planted) << name.toStdString();
        EXPECT_EQ(pendingRows(), 1);
        // A's files back: B finishes.
        for (const QString &name : names)
            ASSERT_EQ(::rename(QFile::encodeName(aside + u'/' + name).constData(), QFile::encodeName(office + u'/' + name).constData()), 0);
        EXPECT_FALSE(takeInAs(b, path));
        EXPECT_EQ(shown(), QString());
        EXPECT_EQ(readFile(path), refused);
        EXPECT_EQ(rewriteFiles(), QStringList());
        EXPECT_EQ(pendingRows(), 0);
    }
}

// The input (in a folder all may pass) written anew with the given rights, A's take-in of it killed
// as its first batch is written, the batch then torn (part of the first stretch back as it was, as a
// power cut leaves it), its rights then made atFinish; B's take-in of it. The input's bytes before
// B's take-in.
QByteArray SharedWorkFiles::tornThenTakenInByB(mode_t atRun, mode_t atFinish)
{
    const QString path = inputPath();
    fresh(0777, path, a, group, atRun);
    EXPECT_TRUE(takeInAs(a, path, CopyStep::Written, 1));
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.seek(8192) && f.write(input.mid(8192, 4096)) == 4096);
    }
    const QByteArray torn = readFile(path);
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), atFinish), 0);
    EXPECT_FALSE(takeInAs(b, path));
    return torn;
}

// The input's rights change between A's killed run (its batch torn) and the finish: made A's alone,
// clerk B may not open it and is told so; shared with B's group only after the files were set aside
// (A's alone then), B may not use them and is told that A must take it in. Either way the input
// stays as it is until A's take-in finishes it with every line kept.
TEST_F(SharedWorkFiles, rightsOfTheInputChangedBeforeTheFinishLeaveItToAClerkWhoMayFinishIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the clerks' take-ins run under accounts of their own";
    ASSERT_NO_FATAL_FAILURE(makeClerks());
    const QString path = inputPath();
    struct Case {
        const char *what;
        mode_t atRun, atFinish;
        mode_t aside;          // the rights of the files set aside
        const char *toldToB;   // a part of what B is told
    };
    const Case cases[] = {
        {"made A's alone", 0660, 0600, 0640, "(70)"},
        {"shared with B's group afterwards", 0600, 0660, 0600, "前回取り込んだ利用者が取り込み処理を行ってください"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QByteArray torn = tornThenTakenInByB(k.atRun, k.atFinish);
        EXPECT_TRUE(shown().contains(QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] ")) && shown().contains(QString::fromUtf8(k.toldToB)))
            << shown().toStdString();
        EXPECT_EQ(readFile(path), torn);
        const QStringList aside = rewriteFiles();
        EXPECT_EQ(aside.size(), 2);
        for (const QString &name : aside) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(office + u'/' + name).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, k.aside) << name.toStdString();
        }
        EXPECT_EQ(pendingRows(), 1);
        EXPECT_FALSE(takeInAs(a, path));
        EXPECT_EQ(shown(), QString());
        EXPECT_EQ(readFile(path), refused);
        EXPECT_EQ(rewriteFiles(), QStringList());
        EXPECT_EQ(pendingRows(), 0);
    }
}

// A clerk who may write the input but not use the files A's run set aside (A's alone) meets a batch
// torn by a power cut: the stretch proves neither way without the old bytes kept aside, so nothing
// says another program wrote it. B is to be told that the clerk who began the rewrite must finish it,
// not that another program rewrote the file.
TEST_F(SharedWorkFiles, aTornBatchAClerkCannotJudgeIsNotToldAsAnotherProgramsRewrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the clerks' take-ins run under accounts of their own";
    ASSERT_NO_FATAL_FAILURE(makeClerks());
    tornThenTakenInByB(0600, 0660);
    EXPECT_TRUE(shown().contains(QStringLiteral("前回取り込んだ利用者が取り込み処理を行ってください"))) << shown().toStdString();
    EXPECT_FALSE(shown().contains(QStringLiteral("他の ﾌﾟﾛｸﾞﾗﾑ"))) << shown().toStdString();
}

// Clerk A's input lies in a folder only A may pass; A's take-in is killed in its copy. Another account
// (C), who may write the database's folder, removes the rewrite's files there and puts files of its
// own under their names, carrying the marks a rewrite's files carry, writable by everyone. A's next
// take-in writes no byte into them (neither the lines nor the input's old bytes), finishes the
// rewrite with files of its own run, and the input ends holding exactly the lines not taken in.
TEST_F(SharedWorkFiles, filesAnotherAccountPutUnderTheRewritesNamesAreNeverWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the clerks' take-ins run under accounts of their own";
    ASSERT_NO_FATAL_FAILURE(makeClerks());
    QString path;
    ASSERT_NO_FATAL_FAILURE(path = privateInputOfA());
    for (const mode_t mode : {mode_t(0666), mode_t(0644)}) {
        SCOPED_TRACE("planted with mode " + std::to_string(mode));
        fresh(0777, path, a, a.gid, 0600);
        ASSERT_TRUE(takeInAs(a, path, CopyStep::Written, 1));
        const QStringList names = rewriteFiles();
        ASSERT_EQ(names.size(), 2);
        const QString aside = folder.file(QStringLiteral("planted"));
        QDir(aside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(aside));
        QByteArray planted;
        for (int n = 500; n < 520; ++n)
            planted += killtest::deliveryLine(n, "KC");
        for (const QString &name : names) {
            const QByteArray at = QFile::encodeName(office + u'/' + name);
            char values[2][4096];
            ssize_t sizes[2];
            const char *attrs[2] = {"user.nalo5.workfile", "user.nalo5.rewritefor"};
            for (int k = 0; k < 2; ++k)
                sizes[k] = ::getxattr(at.constData(), attrs[k], values[k], sizeof values[k]);
            ASSERT_EQ(::unlink(at.constData()), 0);
            QFile f(office + u'/' + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(planted), planted.size());
            f.close();
            for (int k = 0; k < 2; ++k)
                if (sizes[k] >= 0) {
                    ASSERT_EQ(::setxattr(at.constData(), attrs[k], values[k], std::size_t(sizes[k]), 0), 0);
                }
            ASSERT_EQ(::chown(at.constData(), c.uid, c.gid), 0);
            ASSERT_EQ(::chmod(at.constData(), mode), 0);
            // Another name of the same file, to look at it once it is gone from the folder.
            ASSERT_EQ(::link(at.constData(), QFile::encodeName(aside + u'/' + name).constData()), 0);
        }
        EXPECT_FALSE(takeInAs(a, path));
        EXPECT_EQ(shown(), QString()) << shown().toStdString();
        EXPECT_TRUE(readFile(path) == refused);
        EXPECT_EQ(killtest::rewriteMarkOf(path), QByteArray());
        EXPECT_EQ(pendingRows(), 0);
        for (const QString &name : names) {
            EXPECT_EQ(readFile(aside + u'/' + name), planted) << "written into: " << name.toStdString();
        }
        EXPECT_EQ(rewriteFiles(), QStringList());
    }
}

// Clerk A's input lies in a folder only A may pass (the file A's alone); A's take-in is killed in its
// copy, its rewrite's files left beside the database. Clerk B, who may write the database and drop
// files in the folder files are received in, copies A's pending row onto a file of his own there (A's
// token, work files, where the lines lie and their digests; his file's identity and bytes) and marks
// his file for it. A's take-in of B's file copies none of A's lines into it and removes none of A's
// files, beside a database in a folder with the sticky bit and without, and A is told that the row is
// obeyed by no one. The planted row gone (as an administrator removes it), A's input is finished.
TEST_F(SharedWorkFiles, aRowAnotherClerkCopiesHandsNoneOfTheClerksLinesToHisFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the clerks' take-ins run under accounts of their own";
    ASSERT_NO_FATAL_FAILURE(makeClerks());
    QString path;
    ASSERT_NO_FATAL_FAILURE(path = privateInputOfA());
    const QString receive = folder.file(QStringLiteral("receive"));
    ASSERT_TRUE(QDir().mkpath(receive));
    const QString his = receive + QStringLiteral("/his.dat");
    QByteArray hisLines;
    for (int n = 900; n < 960; ++n)
        hisLines += killtest::deliveryLine(n, "KB");
    for (const mode_t officeMode : {mode_t(01777), mode_t(0777)}) {
        SCOPED_TRACE(officeMode & 01000 ? "folders with the sticky bit" : "folders without it");
        fresh(officeMode, path, a, a.gid, 0600);
        ASSERT_EQ(::chmod(QFile::encodeName(receive).constData(), officeMode), 0);
        ASSERT_TRUE(takeInAs(a, path, CopyStep::Written, 1));
        const QStringList names = rewriteFiles();
        ASSERT_EQ(names.size(), 2);
        QStringList before;
        for (const QString &name : names)
            before << name + u' ' + QString::fromLatin1(QCryptographicHash::hash(readFile(office + u'/' + name), QCryptographicHash::Sha1).toHex());
        const QByteArray inputBefore = readFile(path);
        qint64 row = 0;
        {
            auto d = dao::Database::open(runDb);
            row = nalotest::scalar(*d, QStringLiteral("SELECT max(IDRewrite) FROM T_TakeInRewrite")).toLongLong();
        }
        // B's file and row, made as B.
        QFile::remove(his);
        const std::optional<QString> planted = nalotest::inChild([] { return true; }, [&] {
            if (::setgroups(b.groups.size(), b.groups.data()) != 0 || ::setgid(b.gid) != 0 || ::setuid(b.uid) != 0)
                return QStringLiteral("cannot become the clerk");
            QFile f(his);
            if (!f.open(QIODevice::WriteOnly) || f.write(hisLines) != hisLines.size())
                return QStringLiteral("cannot write his file");
            f.close();
            ::chmod(QFile::encodeName(his).constData(), 0666);
            auto d = dao::Database::open(runDb);
            return QString::number(killtest::plantRowFor(*d, row, his, {}));
        });
        ASSERT_TRUE(planted && planted->toLongLong() > 0) << planted.value_or(QStringLiteral("no child")).toStdString();
        EXPECT_FALSE(takeInAs(a, his));
        const QByteArray hisNow = readFile(his);
        for (qsizetype at = 0; at < refused.size(); at += 452)
            EXPECT_FALSE(hisNow.contains(refused.mid(at, 452))) << "A's line in B's file\n" << shown().toStdString();
        QStringList after;
        for (const QString &name : rewriteFiles())
            after << name + u' ' + QString::fromLatin1(QCryptographicHash::hash(readFile(office + u'/' + name), QCryptographicHash::Sha1).toHex());
        EXPECT_EQ(after, before) << "A's files removed or changed\n" << shown().toStdString();
        EXPECT_EQ(readFile(path), inputBefore);
        EXPECT_TRUE(shown().contains(QStringLiteral("どの記録にも従いません"))) << shown().toStdString();
        {
            auto d = dao::Database::open(runDb);
            d->execute(QStringLiteral("DELETE FROM T_TakeInRewrite WHERE IDRewrite = ?"), {planted->toLongLong()});
        }
        EXPECT_FALSE(takeInAs(a, path));
        EXPECT_TRUE(readFile(path) == refused) << shown().toStdString();
        EXPECT_EQ(pendingRows(), 0);
        EXPECT_EQ(rewriteFiles(), QStringList());
    }
}
