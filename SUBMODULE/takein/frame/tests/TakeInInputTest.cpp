// The take-in's files besides the database: the work file of each run, the inputs refused unopened,
// and the replacement of an input by the lines not taken in (what it keeps, full disks, readers
// holding the database, names of any bytes).
#include "DriverFixture.h"
#include "KillWriter.h"
#include "platform/files/FileSteps.h"
#include "platform/files/Sha1.h"
#include "platform/registry/RegistryStore.h"
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>
#include <QMap>
#include <QSet>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <grp.h>
#include <unistd.h>

namespace {

// Told where a run's rows were committed but the input was left whole: the next take-in reads
// those lines again.
QString takenInLinesRemain()
{
    return QStringLiteral("\r\nﾌｧｲﾙ には取り込み済みの行も残っています。次の取り込み処理でそれらの行も取り込み直されます");
}

// Told of a marked file whose row (number id) is in the database but not as its mark vouches for it.
QString rowDiffers(qint64 id)
{
    return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ の書き換えの記録 (番号 ") + QString::number(id)
           + QStringLiteral(") が、この ﾌｧｲﾙ の書き換え中の印と一致しません。記録が書き換えられたか、この ﾌｧｲﾙ は書き換え中の ﾌｧｲﾙ の写しです。"
                            "ﾌｧｲﾙ と記録はそのまま残します。写しであれば元の ﾌｧｲﾙ を取り込んでください。そうでなければ管理者に連絡して、記録を書き換え前の内容に戻してください");
}

// Runs f in a child process with a mount namespace of its own, where a small file system (tmpfs of
// the given size) sits on dir, and hands back what f returned; nothing when the child cannot mount
// one (it needs root). The file system goes with the child.
std::optional<QString> inChildWithSmallFileSystem(const QString &dir, int kilobytes, const std::function<QString()> &f)
{
    return nalotest::inChildWithOwnMounts(
        [&] {
            const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
            return ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) == 0;
        },
        f);
}

void writeBytes(const QByteArray &name, const QByteArray &bytes, int flags = O_WRONLY | O_CREAT | O_TRUNC)
{
    const int fd = ::open(name.constData(), flags | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        throw std::runtime_error("cannot write " + name.toStdString());
    ::close(fd);
}

QByteArray rewriteMark(const QString &path)
{
    char value[4096];
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), "user.nalo5.rewrite", value, sizeof value);
    return n < 0 ? QByteArray() : QByteArray(value, int(n));
}

// Runs f in a child process; true when it died by SIGKILL.
bool diesInChild(const std::function<void()> &f)
{
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            f();
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A seam set for one test and emptied after it.
template <typename Seam>
struct SeamSet {
    Seam &seam;
    SeamSet(Seam &s, Seam value) : seam(s) { seam = std::move(value); }
    ~SeamSet() { seam = nullptr; }
};

// A point of a rewrite where another program acts: right after the run's last read (Marking), before
// the nth read of the input by the rewrite, or the nth time a step is reached.
struct RewritePoint {
    bool read;
    CopyStep step;
    int nth;
    std::string name() const { return std::string(read ? "read " : "step ") + std::to_string(read ? 0 : int(step)) + " #" + std::to_string(nth); }
};

// Every such point of an undisturbed run, which counts its reads and steps.
std::vector<RewritePoint> rewritePoints(const std::function<void()> &undisturbed)
{
    int reads = 0;
    QMap<int, int> steps;
    {
        const SeamSet onRead(TakeInSeams::inputRead(), std::function<void(qint64)>([&](qint64) { ++reads; }));
        const SeamSet atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
            ++steps[int(s)];
            return 0;
        }));
        undisturbed();
    }
    std::vector<RewritePoint> points{{false, CopyStep::Marking, 1}};
    for (int n = 1; n <= reads; ++n)
        points.push_back({true, CopyStep::Marking, n});
    for (const CopyStep s : {CopyStep::Marked, CopyStep::Committed, CopyStep::Written, CopyStep::Cutting, CopyStep::Cut})
        for (int n = 1; n <= steps.value(int(s)); ++n)
            points.push_back({false, s, n});
    return points;
}

// While it lives, act is called at point of a run.
class AtRewritePoint {
public:
    AtRewritePoint(const RewritePoint &point, std::function<void()> act)
        : m_point(point), m_act(std::move(act)),
          m_afterRead(TakeInSeams::afterLastRead(), std::function<void()>([this] {
              if (!m_point.read && m_point.step == CopyStep::Marking)
                  m_act();
          })),
          m_onRead(TakeInSeams::inputRead(), std::function<void(qint64)>([this](qint64) {
              if (m_point.read && ++m_reads == m_point.nth)
                  m_act();
          })),
          m_atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([this](CopyStep s, qint64) {
              if (!m_point.read && s == m_point.step && m_point.step != CopyStep::Marking && ++m_seen == m_point.nth)
                  m_act();
              return 0;
          }))
    {
    }

private:
    RewritePoint m_point;
    std::function<void()> m_act;
    int m_reads = 0, m_seen = 0;
    SeamSet<std::function<void()>> m_afterRead;
    SeamSet<std::function<void(qint64)>> m_onRead;
    SeamSet<std::function<int(CopyStep, qint64)>> m_atStep;
};

// A take-in of path with TookDelete whose calls of the file module go through fault. A work file that
// cannot be made ends the run before it reads (its caller tells the clerk).
void takeInWithFaults(TakeInContext &ctx, const QString &path, safefile::FaultHook fault)
{
    safefile::setFaultHook(std::move(fault));
    ctx.establish().TookDelete = true;
    try {
        TakeInFile(ctx, path, true, QStringLiteral("s"));
    } catch (const NlError &) {
    }
    safefile::setFaultHook(nullptr);
}

// Writes into dir until its file system has no room left.
void fillUp(const QString &dir)
{
    QFile filler(dir + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(512, 'f');
    while (filler.write(block) == block.size()) {
    }
}

}  // namespace

// A file copied from a Windows share keeps its Shift-JIS name: it is read and, with TookDelete,
// rewritten under that very name (no second file beside it).
TEST_F(Driver, aFileNamedInShiftJisIsTakenInAndRewrittenInPlace)
{
    const QByteArray raw = QFile::encodeName(folder.path()) + "/\x94\x5b\x95\x69.txt";   // 納品.txt
    const QByteArray input = lines({delivery1D("KA"), delivery1D("KA")});
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, input.constData(), size_t(input.size())), input.size());
    ::close(fd);
    const QStringList before = QDir(folder.path()).entryList(QDir::Files);

    ctx->establish().TookDelete = true;
    const QString path = filenames::decodeName(raw);
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 2) << shownBoxes();
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
    EXPECT_EQ(deliveries(), 2);
    EXPECT_EQ(filenames::regularFileSize(path), 0);   // everything taken in: the input is left empty
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), before);
}

TEST_F(Driver, aWorkFileOnAFullDiskLeavesTheInputAsItWas)
{
    // The clerk's own folder, where the work file is made, is on a full file system; the refused lines
    // are fewer than the file's buffer holds (the failure shows only when it is flushed at the end)
    // and more (a write fails during the run).
    const QString program = folder.file(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(program));
    ctx->establish().TookDelete = true;
    db->flush();
    QStringList inputs;
    std::vector<QByteArray> contents;
    for (const int refused : {10, 60}) {
        QByteArray input;   // 20 lines taken in, among them `refused` lines of a customer not registered
        for (int i = 0; i < std::max(refused, 20); ++i)
            input += (i < refused ? lines({delivery1D("KX")}) : QByteArray()) + (i < 20 ? lines({delivery1D("KA")}) : QByteArray());
        inputs << writeInput(input, QStringLiteral("in%1.dat").arg(refused));
        contents.push_back(input);
    }
    const std::optional<QString> shown = inChildWithSmallFileSystem(program, 64, [&] {
        reopenInChild(program);
        qputenv("XDG_STATE_HOME", QFile::encodeName(program));
        QDir().mkpath(program + u("/Nalo5"));
        ctx->establish().TookDelete = true;
        fillUp(program);
        QStringList out;
        for (const QString &path : inputs) {
            dialogs.clear();
            ctx->ResultText.clear();
            out << QString::number(TakeInFile(*ctx, path, true, u("s"))) << report();
        }
        out << (filesIn(program) + filesIn(program + u("/Nalo5"))).join(u',');
        return out.join(QChar(0x1e));
    });
    if (!shown)
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    const QStringList runs = shown->split(QChar(0x1e));
    ASSERT_EQ(runs.size(), 5);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(inputs[i].toStdString());
        EXPECT_EQ(runs[2 * i], u("0"));
        EXPECT_EQ(readFile(inputs[i]), contents[std::size_t(i)]);   // byte for byte
        EXPECT_TRUE(killtest::rewriteMarkOf(inputs[i]).isEmpty());    // no rewrite without its lines on the disk
        const QStringList parts = runs[2 * i + 1].split(QChar(0x1f));
        ASSERT_EQ(parts.size(), 2) << runs[2 * i + 1].toStdString();   // one box, then the result
        const QString box = parts[0].section(u'|', 1);
        EXPECT_EQ(parts[0].section(u'|', 0, 0), u("取り込み処理....."));
        // The folder where the lines found no room, and the input left as it was, are named; the rewrite
        // needs those lines on the disk before the rows' commit, so none was committed: the clerk is
        // told that the file still holds the lines of the rows taken in.
        EXPECT_EQ(box, u("ﾌｫﾙﾀﾞ [") + program + u("/Nalo5] に取り込まなかった行を書き込めません: ディスクがいっぱいです。ﾌｧｲﾙ [") + inputs[i]
                           + u("] は元のまま残します(61)") + takenInLinesRemain())
            << box.toStdString();
        EXPECT_TRUE(parts[1].endsWith(u("\r\n<< ") + box + u(" >>\r\n"))) << parts[1].toStdString();
    }
    // The rows of the lines taken in stay (the input still holds those lines as well); the failed
    // runs' work files are gone.
    EXPECT_EQ(deliveries(), 40);
    EXPECT_EQ(runs[4], u("filler"));
}

// The input rewritten in place needs no room where it is: on a full file system it gets its 10 refused
// lines (4,520 bytes, fewer than a buffered write holds back). (The lines a rewrite keeps are in the
// database; a full disk where lines must be kept for the clerk: linesThatCannotBeKeptStayInTheDatabaseAndAreNamed.)
TEST_F(Driver, aReplacementOnAFullDiskLeavesTheInputAsItWas)
{
    const QString full = folder.file(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(full));
    db->flush();
    const struct {
        const char *what;
        bool inputOnFullDisk;   // else the program folder is there, filled after the last read
    } cases[] = {{"the input on a full file system", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray input, refused;
        for (int i = 0; i < 30; ++i) {
            if (i % 3 != 2)
                input += lines({delivery1D("KA")});
            else if (c.inputOnFullDisk)
                refused += lines({delivery1D("KX")});
        }
        if (!c.inputOnFullDisk)
            refused = lines({QByteArray(8190, 'x')});   // a line of no kind, two pages with its line break
        input += refused;
        const QString path = c.inputOnFullDisk ? full + u("/in.dat") : folder.file(u("outside.dat"));
        const std::optional<QString> shown = inChildWithSmallFileSystem(full, 64, [&] {
            reopenInChild(c.inputOnFullDisk ? folder.path() : full);
            ctx->establish().TookDelete = true;
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(input) != input.size())
                return QStringLiteral("no input");
            f.close();
            if (c.inputOnFullDisk)
                fillUp(full);
            else
                TakeInSeams::afterLastRead() = [&] { fillUp(full); };
            const qint32 n = TakeInFile(*ctx, path, true, u("s"));
            const QByteArray now = readFile(path);
            return QString::number(n) + QChar(0x1e) + (now == input ? u("kept") : now == refused ? u("refused") : u("changed"))
                   + QChar(0x1e) + filesIn(full).join(u',') + QChar(0x1e) + report();
        });
        if (!shown)
            GTEST_SKIP() << "cannot mount a small file system here (needs root)";
        const QStringList parts = shown->split(QChar(0x1e));
        ASSERT_EQ(parts.size(), 4) << shown->toStdString();
        EXPECT_EQ(parts[0], u("20"));
        EXPECT_EQ(parts[1], c.inputOnFullDisk ? u("refused") : u("kept"));
        EXPECT_EQ(parts[2], c.inputOnFullDisk ? u("filler,in.dat") : u("filler"));   // nothing left beside it
        const QStringList shownParts = parts[3].split(QChar(0x1f));
        if (c.inputOnFullDisk) {
            EXPECT_EQ(shownParts.size(), 1) << parts[3].toStdString();
            continue;
        }
        ADD_FAILURE() << "every case has its input on the full file system";
    }
    EXPECT_EQ(deliveries(), 20);
}

// Another program reads the database through the whole take-in, so the rows taken in cannot be
// written out of the database's log before the input would be rewritten: the rows stay, the input
// is left whole, and the run ends as a take-in that says why in the system's words.
TEST_F(Driver, aReaderHoldingTheDatabaseLeavesTheInputWholeAndTheRunSaysWhy)
{
    dao::DatabasePtr other = dao::Database::open(tdb.path());
    const dao::RecordsetPtr reading = other->openRecordset(QStringLiteral("SELECT * FROM M_CompanyGroup"),
                                                            dao::RecordsetType::ForwardOnly);
    ASSERT_FALSE(reading->eof());
    ctx->db()->setBusyTimeout(50);
    ctx->establish().TookDelete = true;
    const QByteArray input = lines({delivery1D("KA"), delivery1D("KX"), delivery1D("KA")});
    const QString path = writeInput(input);
    qint32 n = -1;
    EXPECT_NO_THROW(n = TakeInFile(*ctx, path, true, u("s")));
    reading->close();
    other->close();
    EXPECT_EQ(n, 2);
    EXPECT_EQ(deliveries(), 2);
    EXPECT_EQ(readFile(path), input);
    ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
    const QString why = u("ﾃﾞｰﾀﾍﾞｰｽ を他の ﾌﾟﾛｸﾞﾗﾑ が使用中のため、取り込んだ ﾃﾞｰﾀ を ﾃﾞｨｽｸ に書き終えられません。ﾌｧｲﾙ [")
                        + path + u("] は元のまま残します(3260)\r\n次の取り込み処理の初めに書き換えます");
    EXPECT_EQ(dialogs.boxes()[0].text, why);
    EXPECT_TRUE(ctx->ResultText.contains(u("書込みﾚｺｰﾄﾞ数\t:\t2")));
    EXPECT_TRUE(ctx->ResultText.endsWith(u("\r\n<< ") + why + u(" >>\r\n"))) << ctx->ResultText.toStdString();
    // The lines not taken in wait in the clerk's own folder for the rewrite.
    const QString left = leftRewriteFiles();
    ASSERT_FALSE(left.isEmpty()) << workFiles().join(QLatin1Char(32)).toStdString();
    EXPECT_EQ(readFile(left), lines({delivery1D("KX")}));
    // The rows and the rewrite are committed: the next run, even without TookDelete, finishes the
    // rewrite before it reads, and takes nothing in again.
    dialogs.clear();
    ctx->establish().TookDelete = false;
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
    EXPECT_EQ(deliveries(), 2);
    EXPECT_EQ(readFile(path), lines({delivery1D("KX")}));
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
    EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
    EXPECT_EQ(workFiles(), QStringList());
}

// Two programs sharing one program folder, each with its own settings and database, take in their
// own files at the same moment: each input keeps exactly its own refused lines.
TEST_F(Driver, twoRunsFromOneProgramFolderEachKeepTheirOwnLines)
{
    // Refused lines (a customer not registered) that tell the two files apart, among lines taken in;
    // long enough for a durable point inside the file, where the lines read so far reach the work file.
    constexpr int Lines = 3000;
    static_assert(Lines * 452 > TakeInDurableBytes + TakeInBlockBytes);
    const auto file = [&](char who, QByteArray *refused) {
        QByteArray input;
        for (int i = 0; i < Lines; ++i) {
            if (i % 4 == 1) {
                const QByteArray line = lines({refusedLine((QByteArray(1, who) + QByteArray::number(i)).constData())});
                *refused += line;
                input += line;
            } else {
                input += lines({delivery1D("KA")});
            }
        }
        return input;
    };
    QByteArray mine, theirs;
    const QString myPath = writeInput(file('P', &mine), u("parent.dat"));
    const QString theirPath = writeInput(file('C', &theirs), u("child.dat"));
    db->flush();
    const QString theirDatabase = folder.file(u("child.mdb"));
    // Copied by another process: closing a descriptor of the database file here would drop this
    // process's locks on it.
    ASSERT_TRUE(nalotest::inOtherProcess([&] {
        if (!QFile::copy(tdb.path(), theirDatabase))
            throw std::runtime_error("no copy");
    }));

    // Each run waits, past its first durable point, until the other has come as far: both have lines
    // in their work files, and more to write.
    struct Meet : TakeInView {
        QString here, there;
        int passes = 0;
        void processEvents() override
        {
            if (++passes != Lines - 20)
                return;
            QFile(here).open(QIODevice::WriteOnly);
            for (int i = 0; i < 2000 && !QFile::exists(there); ++i)
                ::usleep(10000);
        }
    };
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 1;
        try {
            new dao::DatabasePtr(db);
            (void)ctx.release();
            auto d = dao::Database::open(theirDatabase);
            env->setDbNalo(d);
            customs->setDbNalo(d);
            TakeInContext c(folder.path());
            c.establish().TookDelete = true;
            c.writers.setWriter(RecordKind::DeliveryInfo1D, [](const QByteArray &, const nlCustomPtr &, bool, TakeInContext &) { return 1; });
            Meet meet;
            meet.here = folder.file(u("child.ready"));
            meet.there = folder.file(u("parent.ready"));
            c.view = &meet;
            status = TakeInFile(c, theirPath, true, u("c")) == Lines * 3 / 4 && dialogs.boxes().empty() ? 0 : 2;
        } catch (...) {
        }
        ::_exit(status);
    }
    ASSERT_GT(child, 0);
    Meet meet;
    meet.here = folder.file(u("parent.ready"));
    meet.there = folder.file(u("child.ready"));
    ctx->view = &meet;
    ctx->establish().TookDelete = true;
    EXPECT_EQ(TakeInFile(*ctx, myPath, true, u("p")), Lines * 3 / 4) << shownBoxes();
    ctx->view = nullptr;
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(QFile::exists(folder.file(u("child.ready"))));
    EXPECT_EQ(readFile(myPath), mine);
    EXPECT_EQ(readFile(theirPath), theirs);
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
    EXPECT_EQ(workFiles(), QStringList());
}

// A work file given as input, under its name or another (a link), this run's name or one a killed
// run left: refused without being opened, and left byte for byte.
TEST_F(Driver, aWorkFileAsInputIsRefusedAndKept)
{
    ctx->establish().TookDelete = true;
    QByteArray records;
    for (int i = 0; i < 200; ++i)
        records += lines({delivery1D("KA")});
    ASSERT_TRUE(QDir().mkpath(workFolder()));
    const QString left = workFolder() + u("/_TakeIn.wrk.Ab12Cd");
    writeBytes(QFile::encodeName(left), records);
    ASSERT_TRUE(QFile::link(left, folder.file(u("link.dat"))));
    ASSERT_EQ(::link(QFile::encodeName(left).constData(), QFile::encodeName(folder.file(u("other.dat"))).constData()), 0);
    QDir().mkpath(folder.file(u("elsewhere")));
    const QStringList inputs = {
        writeInput(records, u("_TakeIn.wrk")),
        writeInput(records, u("elsewhere/_takein.WRK")),
        left,
        folder.file(u("link.dat")),
        folder.file(u("other.dat")),   // another name of a left-over work file
    };
    for (const QString &path : inputs) {
        SCOPED_TRACE(path.toStdString());
        dialogs.clear();
        ctx->ResultText.clear();
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
        EXPECT_EQ(readFile(path), records);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        const QString refusal = u("ﾌｧｲﾙ [") + path + u("] は取り込みの作業ﾌｧｲﾙのため取り込めません");
        EXPECT_EQ(dialogs.boxes()[0].text, refusal);
        EXPECT_EQ(dialogs.boxes()[0].title, u("GetData - TakeIn"));
        EXPECT_TRUE(ctx->ResultText.endsWith(u("\r\n") + path + u("\r\n<< ") + refusal + u(" >>\r\n")));
    }
    EXPECT_EQ(deliveries(), 0);
}

// The database and its companion files are the database engine's alone: a take-in of any of them is
// refused without opening it, so the engine's hold on them (the shared lock on the -shm file that
// tells other programs the database is in use) stays, and not a byte changes.
TEST_F(Driver, theDatabaseAndItsCompanionFilesAreRefusedUnopened)
{
    ctx->establish().TookDelete = true;
    // A read lock that this process holds on the -shm file, as another process sees it.
    const auto shmReadLockHeld = [&] {
        const QByteArray shm = QFile::encodeName(tdb.path() + u("-shm"));
        const pid_t parent = ::getpid();
        return nalotest::inOtherProcess([&] {
            const int fd = ::open(shm.constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                throw std::runtime_error("no -shm");
            struct flock probe {};
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            probe.l_start = 128;   // the byte every connection holds a read lock on while it is open
            probe.l_len = 1;
            const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_RDLCK && probe.l_pid == parent;
            ::close(fd);
            if (!held)
                throw std::runtime_error("no lock");
        });
    };
    ASSERT_TRUE(shmReadLockHeld());
    const QString link = folder.file(u("mdb-link.txt"));
    ASSERT_TRUE(QFile::link(tdb.path() + u("-wal"), link));
    // Looked at without being opened.
    const auto stamp = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(tdb.path()).constData(), &st);
        return QString::number(st.st_size) + u'.' + QString::number(st.st_mtim.tv_sec) + u'.' + QString::number(st.st_mtim.tv_nsec);
    };
    for (const QString &path : {tdb.path(), tdb.path() + u("-wal"), tdb.path() + u("-shm"), link}) {
        SCOPED_TRACE(path.toStdString());
        dialogs.clear();
        const QString before = stamp();
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, u("ﾌｧｲﾙ [") + path + u("] は ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ のため取り込めません"));
        EXPECT_TRUE(shmReadLockHeld());
        EXPECT_EQ(stamp(), before);
    }
    EXPECT_EQ(db->openRecordset(QStringLiteral("PRAGMA integrity_check"), dao::RecordsetType::Snapshot)->field(0).toString(), u("ok"));
}

// With TookDelete, an ordinary user's take-in rewrites an input so that it stays what it was: its
// owner, group and mode (set-group-id included), its other names and its symbolic link, also where a
// file renamed over it could not be made (a read-only or sticky folder, a long name). A file the
// clerk may not write is kept byte for byte, and the run says so. Each gets exactly its refused lines.
TEST_F(Driver, aReplacedInputKeepsWhatItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the files their owners";
    constexpr uid_t Nobody = 65534, Other = 40001;
    const QByteArray refusedA = delivery1D("KX"), refusedB = refusedLine("B");
    const QByteArray refused = lines({refusedA, refusedB});
    const QByteArray input = lines({delivery1D("KA"), refusedA, delivery1D("KA"), refusedB});
    const QByteArray dir = QFile::encodeName(folder.file(u("keep")));
    struct Case {
        const char *what;
        QByteArray name;   // the input's name; a symbolic link leads to <dir>/target.txt
        uid_t uid;
        gid_t gid;
        mode_t mode;
        bool replaced;
    };
    const Case cases[] = {
        {"own file", dir + "/own.txt", Nobody, Nobody, 0640, true},
        {"group-shared, set-group-id", dir + "/shared.txt", Other, Nobody, 02664, true},
        {"another user's", dir + "/other.txt", Other, Other, 0666, true},
        {"second hard link", dir + "/linked.txt", Nobody, Nobody, 0644, true},
        {"symbolic link named in Shift-JIS", dir + "/\x83\x8a\x83\x93\x83\x4e.txt", Nobody, Nobody, 0644, true},   // リンク.txt
        {"read-only folder", dir + "/ro/in.txt", Nobody, Nobody, 0644, true},
        {"sticky drop folder", dir + "/drop/in.txt", Other, Other, 0666, true},
        {"long name", dir + "/" + QByteArray(246, 'n') + ".txt", Nobody, Nobody, 0644, true},
        {"read-only, named in Shift-JIS", dir + "/\x94\x5b\x95\x69.txt", Nobody, Nobody, 0444, false},   // 納品.txt
    };
    const QByteArray target = dir + "/target.txt";
    const auto fileOf = [&](const Case &c) { return QByteArray(c.what).startsWith("symbolic") ? target : c.name; };
    ASSERT_EQ(::mkdir(dir.constData(), 0777), 0);
    ASSERT_EQ(::mkdir((dir + "/ro").constData(), 0777), 0);
    ASSERT_EQ(::mkdir((dir + "/drop").constData(), 0777), 0);
    ::chmod(dir.constData(), 0777);
    ::chmod((dir + "/drop").constData(), 01777);
    for (const Case &c : cases) {
        const int fd = ::open(fileOf(c).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << c.what;
        ASSERT_EQ(::write(fd, input.constData(), size_t(input.size())), input.size());
        ASSERT_EQ(::fchown(fd, c.uid, c.gid), 0);
        ASSERT_EQ(::fchmod(fd, c.mode), 0);
        ::close(fd);
    }
    ASSERT_EQ(::link((dir + "/linked.txt").constData(), (dir + "/linked-2.txt").constData()), 0);
    ASSERT_EQ(::symlink("target.txt", cases[4].name.constData()), 0);
    ::chmod((dir + "/ro").constData(), 0555);
    shareWithOrdinaryUser();

    const QStringList shown = nalotest::inProcessOfOrdinaryUser([&] {
        reopenInChild(folder.path());
        ctx->establish().TookDelete = true;
        QStringList out;
        for (const Case &c : cases) {
            dialogs.clear();
            ctx->ResultText.clear();
            const qint32 n = TakeInFile(*ctx, filenames::decodeName(c.name), true, u("s"));
            out << QString::number(n) + QChar(0x1f) + report();
        }
        return out.join(QChar(0x1e));
    }).split(QChar(0x1e));
    ::chmod((dir + "/ro").constData(), 0755);
    ASSERT_EQ(shown.size(), qsizetype(std::size(cases)));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const QStringList parts = shown[qsizetype(i)].split(QChar(0x1f));
        ASSERT_GE(parts.size(), 2);
        EXPECT_EQ(parts[0], u("2"));
        const QString path = filenames::decodeName(c.name);
        QFile file;
        ASSERT_TRUE(filenames::openFile(file, path, QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.replaced ? refused : input);
        struct stat st {};
        ASSERT_EQ(::stat(fileOf(c).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.replaced) {
            EXPECT_EQ(parts.size(), 2) << parts.join(u'\n').toStdString();   // no box
        } else {
            // As it came through the pipe (a name's lone bytes do not pass through UTF-8).
            const QString box = QString::fromUtf8((u("ﾌｧｲﾙ [") + path + u("] 書き込みできません。(70)") + takenInLinesRemain()).toUtf8());
            ASSERT_EQ(parts.size(), 3) << parts.join(u'\n').toStdString();
            EXPECT_EQ(parts[1], u("取り込み処理.....|") + box);
            EXPECT_TRUE(parts[2].endsWith(u("\r\n<< ") + box + u(" >>\r\n"))) << parts[2].toStdString();
        }
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/linked-2.txt").constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    QFile other(QFile::decodeName(dir + "/linked-2.txt"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), refused);
    ASSERT_EQ(::lstat(cases[4].name.constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(workFiles(), QStringList());
    EXPECT_EQ(QDir(folder.file(u("keep"))).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(u(".tmp-")), QStringList());
    for (const Case &c : cases)
        ::unlink(c.name.constData());   // names the temporary folder's clean-up cannot reach
}

// The lines a rewrite keeps are read back whole from the work file through the run's descriptor: a
// work file cut behind the run's back gives nothing (the input is then left whole), a whole one gives
// every line written.
TEST_F(Driver, aWorkFileGivesBackItsLinesWholeOrNothing)
{
    WorkFile work;
    ASSERT_TRUE(work.create(workFolder()));
    ASSERT_TRUE(work.writeLine("KEPT") && work.writeLine("MORE"));
    const std::optional<QByteArray> whole = work.lines();
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, QByteArray("KEPT\r\nMORE\r\n"));
    ASSERT_EQ(::truncate(QFile::encodeName(work.path()).constData(), 6), 0);
    EXPECT_FALSE(work.lines());
    work.remove();
    EXPECT_EQ(workFiles(), QStringList());
}

// Another program at the input between the run's last read and its replacement (TookDelete), without
// taking its lock, the input named directly or through a symbolic link: lines it appended are kept
// behind the refused lines; a file it renamed over the input, or other bytes it wrote into it (cut
// shorter, cut and written longer or as long), is left as it is and the result says so, the refused
// lines kept in the clerk's own folder (this account's alone) under the name it gives. The run judges by the bytes it read, not
// by the length or the times.
TEST_F(Driver, whatArrivesInTheInputDuringARunIsKept)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray refusedB = refusedLine("B");
    const QByteArray input = lines({delivery1D("KA"), refusedA, delivery1D("KA"), refusedB});
    const QByteArray refused = lines({refusedA, refusedB});
    const QByteArray appended = lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "NEW1"}}), record(450, {{11, "KA"}, {53, "OWN1"}, {100, "NEW2"}})});
    const QByteArray batch = lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "BATCH"}})});
    // Another file written into the same file: longer than the one read, and as long (one byte differs).
    QByteArray longer;
    for (int i = 0; i < 7; ++i)
        longer += lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, QByteArray("LONG" + QByteArray::number(i)).constData()}})});
    QByteArray sameLength = input;
    sameLength[sameLength.size() - 10] = 'Z';
    enum Act { Append, RenameOver, Shorten, Longer, SameLength };
    const struct {
        const char *what;
        Act act;
        QByteArray written;   // the input afterwards, when it is left as the other program made it
    } acts[] = {
        {"appended", Append, {}},
        {"renamed in", RenameOver, batch},
        {"shortened", Shorten, input.left(452)},
        {"cut and written longer", Longer, longer},
        {"cut and written as long", SameLength, sameLength},
    };
    ctx->establish().TookDelete = true;
    QByteArray name;
    Act act = Append;
    const SeamSet seam(TakeInSeams::afterLastRead(), std::function<void()>([&] {
        ASSERT_TRUE(nalotest::inOtherProcess([&] {
            if (act == Append) {
                writeBytes(name, appended, O_WRONLY | O_APPEND);
            } else if (act == RenameOver) {
                writeBytes(name + ".new", batch);
                if (::rename((name + ".new").constData(), name.constData()) != 0)
                    throw std::runtime_error("no rename");
            } else if (act == Shorten) {
                if (::truncate(name.constData(), 452) != 0)
                    throw std::runtime_error("no truncate");
            } else {
                writeBytes(name, act == Longer ? longer : sameLength);   // the same file, cut and written
            }
        }));
    }));
    for (const bool viaLink : {false, true}) {
        for (const auto &c : acts) {
            SCOPED_TRACE(std::string(c.what) + (viaLink ? ", through a link" : ""));
            dialogs.clear();
            ctx->ResultText.clear();
            const QString path = writeInput(input, viaLink ? u("target.dat") : u("in.dat"));
            name = QFile::encodeName(path);
            if (viaLink) {
                name = QFile::encodeName(folder.file(u("link.dat")));
                ::unlink(name.constData());
                ASSERT_EQ(::symlink("target.dat", name.constData()), 0);
            }
            act = c.act;
            const qint64 before = deliveries();
            // Appended behind what was read: taken in as read. Otherwise the rows are rolled back
            // before the commit and every line read is kept.
            EXPECT_EQ(TakeInFile(*ctx, QFile::decodeName(name), true, u("s")), c.act == Append ? 2 : 0);
            EXPECT_EQ(deliveries(), before + (c.act == Append ? 2 : 0));
            const QByteArray now = readFile(QFile::decodeName(name));
            const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
            if (c.act == Append) {
                EXPECT_EQ(now, refused + appended);
                EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
                EXPECT_EQ(kept, QStringList());
                continue;
            }
            EXPECT_EQ(now, c.written);
            ASSERT_EQ(kept.size(), 1) << filesIn(workFolder()).join(u' ').toStdString();
            const QString keptPath = workFolder() + u'/' + kept[0];
            EXPECT_EQ(readFile(keptPath), input);
            EXPECT_EQ(QFileInfo(keptPath).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
            const QString box = u("ﾌｧｲﾙ [") + QFile::decodeName(name)
                                + (c.act == RenameOver ? u("] は読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が置き換えたため、取り込みを中止し、そのまま残します")
                                                       : u("] は読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、取り込みを中止し、そのまま残します"))
                                + u("。取り込んだ 2 件の ﾚｺｰﾄﾞ を取り消しました。読み込んだ行は [") + keptPath + u("] に残しています");
            ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
            EXPECT_EQ(dialogs.boxes()[0].text, box);
            EXPECT_EQ(dialogs.boxes()[0].title, u("取り込み処理....."));
            EXPECT_TRUE(ctx->ResultText.endsWith(u("<< ") + box + u(" >>\r\n"))) << ctx->ResultText.toStdString();
            QFile::remove(keptPath);
        }
    }
    EXPECT_EQ(workFiles(), QStringList());
}

// Under a file-size limit a write past it fails (the program ignores SIGXFSZ): the run ends with
// error 75 telling the limit and naming the folder and the input, the input byte for byte, no file left.
TEST_F(Driver, aFileSizeLimitIsAWriteErrorNotTheEnd)
{
    constexpr rlim_t Limit = 256 * 1024;
    QByteArray input;
    for (int i = 0; i < 1200; ++i)   // about 540 KB of refused lines around two taken in
        input += lines({i % 600 == 0 ? delivery1D("KA") : refusedLine(QByteArray::number(i).constData())});
    const QString path = writeInput(input);
    const QString program = folder.file(u("program"));
    ASSERT_TRUE(QDir().mkpath(program));
    db->flush();
    const std::optional<QString> shown = nalotest::inChild(
        [] {
            std::signal(SIGXFSZ, SIG_IGN);   // as the program's start does
            const struct rlimit limit {Limit, Limit};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [&] {
            reopenInChild(program);
            qputenv("XDG_STATE_HOME", QFile::encodeName(program));
            ctx->establish().TookDelete = true;
            const qint32 n = TakeInFile(*ctx, path, true, u("s"));
            return QString::number(n) + QChar(0x1e) + report();
        });
    ASSERT_TRUE(shown);
    const QStringList parts = shown->split(QChar(0x1e));
    ASSERT_EQ(parts.size(), 2) << shown->toStdString();
    EXPECT_EQ(parts[0], u("0"));
    // The lines not taken in go to the work file before the last commit (the rewrite is made from
    // it): the work file meets the limit first; the run ends by that error, its rows stay, no rewrite
    // is committed, and the clerk is told that the file still holds their lines.
    const QStringList boxAndResult = parts[1].split(QChar(0x1f));
    ASSERT_EQ(boxAndResult.size(), 2) << parts[1].toStdString();
    const QString box = boxAndResult[0].section(u'|', 1);
    // The limit, in its own words, and the input left as it was; no work file is named, it is gone.
    EXPECT_EQ(box, u("ﾌｫﾙﾀﾞ [") + program + u("/Nalo5] に取り込まなかった行を書き込めません: ﾌｧｲﾙ の大きさがこの ﾌﾟﾛｸﾞﾗﾑ に許された上限 (262144 ﾊﾞｲﾄ) を超えます。ﾌｧｲﾙ [")
                       + path + u("] は元のまま残します(61)") + takenInLinesRemain());
    EXPECT_EQ(readFile(path), input);
    EXPECT_EQ(deliveries(), 2);   // ended by an error: its rows stay, its input whole
    EXPECT_EQ(filesIn(program + u("/Nalo5")).filter(u("_TakeIn.wrk")), QStringList());
    EXPECT_EQ(filesIn(folder.path()).filter(u(".tmp-")), QStringList());
}

// A take-in killed around its rewrite of its input (named through a symbolic link), after its commit:
// before the copy, in it (the lines written over the input's start, not yet cut) and after the cut.
// The next run finishes the copy before it reads: the input holds exactly the refused lines (and what
// was appended to it since), nothing is taken in twice, and no work file is left. Other bytes written
// into the input after the kill are another program's: the input is left as it is, the lines kept in
// the clerk's own folder and named. Another file renamed over the input carries no mark: it is taken
// in as it is (the pending row keeps the lines). A work file whose run still lives is not touched.
TEST_F(Driver, aCopyCutOffByAKillIsCompletedByTheNextRun)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray refusedB = refusedLine("B");
    QByteArray input;
    for (int i = 0; i < 20; ++i)
        input += lines({delivery1D("KA")});
    input += lines({refusedA}) + lines({delivery1D("KA"), refusedB});
    const QByteArray refused = lines({refusedA, refusedB});
    const QByteArray later = lines({refusedLine("LATER")});
    // Another file of the same length as the one read, written into it after the kill.
    QByteArray sameLength;
    while (sameLength.size() < input.size())
        sameLength += later;
    sameLength.truncate(input.size());
    enum Phase { BeforeCopy, InCopy, AfterCut };
    const struct {
        const char *what;
        Phase phase;
        bool appendAfter, replaceAfter, overwriteAfter;
        QByteArray expected;
    } cases[] = {
        {"before the copy", BeforeCopy, false, false, false, refused},
        {"in the copy", InCopy, false, false, false, refused},
        {"after the cut", AfterCut, false, false, false, refused},
        {"in the copy, lines appended after the kill", InCopy, true, false, false, refused + later},
        {"after the cut, lines appended after the kill", AfterCut, true, false, false, refused + later},
        {"in the copy, another file renamed over it after the kill", InCopy, false, true, false, later},
        {"in the copy, written anew as long after the kill", InCopy, false, false, true, sameLength},
        {"before the copy, written anew as long after the kill", BeforeCopy, false, false, true, sameLength},
    };
    // A run that lives on in this process, its work file holding lines.
    WorkFile live;
    ASSERT_TRUE(live.create(workFolder()));
    ASSERT_TRUE(live.writeLine("LIVE") && live.flush());
    const QString target = folder.file(u("target.dat"));
    const QString link = folder.file(u("link.dat"));
    ASSERT_EQ(::symlink("target.dat", QFile::encodeName(link).constData()), 0);
    db->flush();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        ctx->ResultText.clear();
        writeInput(input, u("target.dat"));
        const qint64 before = deliveries();
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                reopenInChild(folder.path());
                ctx->establish().TookDelete = true;
                TakeInSeams::copyStep() = [&](CopyStep s, qint64) {
                    if (s == (c.phase == BeforeCopy ? CopyStep::Committed : c.phase == InCopy ? CopyStep::Written : CopyStep::Cut))
                        ::raise(SIGKILL);
                    return 0;
                };
                TakeInFile(*ctx, link, true, u("s"));
            } catch (...) {
            }
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(deliveries(), before + 21);
        if (c.appendAfter) {
            writeBytes(QFile::encodeName(target), later, O_WRONLY | O_APPEND);
        }
        if (c.replaceAfter) {
            writeInput(later, u("batch.dat"));
            ASSERT_EQ(::rename(QFile::encodeName(folder.file(u("batch.dat"))).constData(), QFile::encodeName(target).constData()), 0);
        }
        if (c.overwriteAfter)
            writeBytes(QFile::encodeName(target), sameLength);   // the same file, cut and written

        ctx->establish().TookDelete = true;
        EXPECT_EQ(TakeInFile(*ctx, link, true, u("s")), 0);
        EXPECT_EQ(deliveries(), before + 21);   // nothing taken in twice
        EXPECT_EQ(readFile(target), c.expected);
        const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
        struct stat st {};
        if (c.overwriteAfter) {
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(readFile(workFolder() + u'/' + kept[0]), refused);
            const QString told = u("ﾌｧｲﾙ [") + link + u("] は前回の取り込みが中断された後に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残します。")
                                 + u("取り込まなかった行は [") + workFolder() + QLatin1Char('/') + kept[0] + u("] に残しています");
            ASSERT_FALSE(dialogs.boxes().empty());
            EXPECT_EQ(dialogs.boxes()[0].text, told);
            EXPECT_TRUE(ctx->ResultText.startsWith(u("\r\n<< ") + told + u(" >>\r\n"))) << ctx->ResultText.toStdString();
            QFile::remove(workFolder() + u'/' + kept[0]);
            EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        } else if (c.replaceAfter) {
            // Another file, which carries no mark: taken in as it is; the lines only the killed run's
            // row held are kept in the clerk's own folder and named, and the row goes.
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(readFile(workFolder() + u'/' + kept[0]), refused);
            const QString told = u("ﾌｧｲﾙ [") + link + u("] は前回の取り込みが中断された後に他の ﾌｧｲﾙ に置き換えられたため、書き換えられません。")
                                 + u("取り込まなかった行は [") + workFolder() + QLatin1Char('/') + kept[0] + u("] に残しています");
            ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
            EXPECT_EQ(dialogs.boxes()[0].text, told);
            EXPECT_EQ(::stat(QFile::encodeName(workFolder() + u'/' + kept[0]).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_TRUE(ctx->ResultText.contains(u("<< ") + told + u(" >>"))) << ctx->ResultText.toStdString();
            QFile::remove(workFolder() + u'/' + kept[0]);
            EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        } else {
            EXPECT_EQ(kept, QStringList());
            EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
            EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        }
        EXPECT_EQ(workFiles(), QStringList(QFileInfo(live.path()).fileName()));
    }
    EXPECT_EQ(readFile(live.path()), QByteArray("LIVE\r\n"));
}


// The lines a rewrite writes are in the clerk's ".rw" work file; a stale one (the clerk's folder put
// back from a backup taken while the rewrite was pending, or a disk that lost its last writes) is
// never taken for the lines: the copy takes them from the input as read, and where the input is
// another program's now, no file is named as holding the lines unless it holds exactly them.
TEST_F(Driver, aStaleWorkFileOfAPendingRewriteIsNeverTakenForItsLines)
{
    // The killed child's take-in and the runs here use one folder of work files, as one clerk's do.
    if (::geteuid() != 0)
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()) + "/uid-" + QByteArray::number(::geteuid()));
    const QString works = TakeInContext::workFolder();
    const QByteArray refusedA = refusedLine("A");
    const QByteArray refusedB = refusedLine("B");
    QByteArray input;
    for (int i = 0; i < 20; ++i)
        input += lines({delivery1D("KA")});
    input += lines({refusedA}) + lines({delivery1D("KA"), refusedB});
    const QByteArray refused = lines({refusedA, refusedB});
    QByteArray sameLength;
    while (sameLength.size() < input.size())
        sameLength += lines({refusedLine("LATER")});
    sameLength.truncate(input.size());
    const struct {
        const char *what;
        QByteArray rw;            // what the ".rw" file holds after the kill
        bool overwriteAfter;      // the input written anew by another program after the kill
    } cases[] = {
        {"shorter", refused.left(refused.size() / 2), false},
        {"other lines as long", QByteArray(refused.size(), 'Z'), false},
        {"shorter, the input written anew", refused.left(refused.size() / 2), true},
        {"other lines as long, the input written anew", QByteArray(refused.size(), 'Z'), true},
    };
    const QString target = folder.file(u("target.dat"));
    db->flush();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        ctx->ResultText.clear();
        writeInput(input, u("target.dat"));
        const qint64 before = deliveries();
        ASSERT_TRUE(diesInChild([&] { takeInKilledAt(target, CopyStep::Committed); }));
        ASSERT_EQ(deliveries(), before + 21);
        // Beside the database.
        const QStringList rws = filesIn(databaseFolder()).filter(QRegularExpression(u("\\.rw$")));
        ASSERT_EQ(rws.size(), 1);
        const QString rw = databaseFolder() + u'/' + rws[0];
        ASSERT_EQ(readFile(rw).left(refused.size()), refused);
        writeBytes(QFile::encodeName(rw), c.rw);
        if (c.overwriteAfter)
            writeBytes(QFile::encodeName(target), sameLength);

        ctx->establish().TookDelete = true;
        TakeInFile(*ctx, target, true, u("s"));
        EXPECT_EQ(deliveries(), before + 21);   // nothing taken in twice
        const QStringList kept = filesIn(works).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
        if (!c.overwriteAfter) {
            // The input as read proves the lines: the copy is finished from it.
            EXPECT_EQ(readFile(target), refused);
            EXPECT_EQ(kept, QStringList()) << shownBoxes();
            EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        } else {
            EXPECT_EQ(readFile(target), sameLength);
            // A file named to the clerk as holding the lines holds exactly them.
            for (const QString &k : kept)
                EXPECT_EQ(readFile(works + u'/' + k), refused) << shownBoxes();
            for (const auto &box : dialogs.boxes())
                EXPECT_FALSE(box.text.contains(u("に残しています"))) << box.text.toStdString();
        }
        for (const QString &k : kept)
            QFile::remove(works + u'/' + k);
        for (const QString &f : filesIn(databaseFolder()).filter(QRegularExpression(u("\\.(rw|old)$"))))
            QFile::remove(databaseFolder() + u'/' + f);
        db->execute(u("DELETE FROM T_TakeInRewrite"));
        if (c.overwriteAfter) {
            // the input keeps its mark while its row stays: taken off for the next case
            ::removexattr(QFile::encodeName(target).constData(), "user.nalo5.rewrite");
        }
    }
}
// A take-in killed after its commit leaves lines that only its pending row holds once its input is
// removed or its mark taken off: the next take-in of any file keeps them in the clerk's own folder
// (readable by the clerk alone), says where and why, and removes the row. A row whose input holds
// exactly its lines (the run killed between the mark's removal and the row's delete) goes without a
// word. No row is left.
TEST_F(Driver, linesOnlyAPendingRowHoldsAreKeptForTheNextTakeIn)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    const QString other = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "OTHER"}})}), u("other.dat"));
    enum After { Removed, Unmarked, Nothing };
    const struct {
        const char *what;
        CopyStep killedAt;
        After after;
        QString why;   // empty: the row goes without a word
    } cases[] = {
        {"the input removed after a kill in the copy", CopyStep::Written, Removed,
         u("は前回の取り込みが中断された後に削除されたため、書き換えられません。")},
        {"the input removed after a kill before the copy", CopyStep::Committed, Removed,
         u("は前回の取り込みが中断された後に削除されたため、書き換えられません。")},
        {"the input's mark taken off after a kill in the copy", CopyStep::Written, Unmarked,
         u("は前回の取り込みが中断された後に書き換え中の印が消されたため、書き換えられません。")},
        {"a kill between the mark's removal and the row's delete", CopyStep::Unmarked, Nothing, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeInput(input);
        db->flush();
        ASSERT_TRUE(diesInChild([&] { takeInKilledAt(path, c.killedAt); }));
        ASSERT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 1);
        if (c.after == Removed) {
            ASSERT_TRUE(QFile::remove(path));
        }
        if (c.after == Unmarked) {
            ASSERT_EQ(::removexattr(QFile::encodeName(path).constData(), "user.nalo5.rewrite"), 0);
        }
        dialogs.clear();
        ctx->ResultText.clear();
        ctx->establish().TookDelete = false;
        EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
        if (c.why.isEmpty()) {
            EXPECT_EQ(kept, QStringList());
            EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
            continue;
        }
        ASSERT_EQ(kept.size(), 1);
        const QString keptPath = workFolder() + u'/' + kept[0];
        EXPECT_EQ(readFile(keptPath), lines({refusedA}));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(keptPath).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const QString told = u("ﾌｧｲﾙ [") + path + u("] ") + c.why + u("取り込まなかった行は [") + keptPath + u("] に残しています");
        ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
        EXPECT_EQ(dialogs.boxes()[0].text, told);
        EXPECT_TRUE(ctx->ResultText.contains(u("<< ") + told + u(" >>"))) << ctx->ResultText.toStdString();
        QFile::remove(keptPath);
    }
}


// A run, or the next run finishing a killed one, killed between the input's mark's removal and its
// row's delete: the input holds exactly the lines not taken in. Then the input is left as it is, lines
// are appended to it, it is renamed in its folder (and a receiver's new file put under its name), or,
// where nothing can prove it finished, it is removed, or renamed with a byte of its lines changed. The
// next take-in of another file sees a finished rewrite where the input, under its name or renamed,
// proves to hold exactly the row's lines (by their digests): the row goes without a word and no
// second copy of the lines is kept. Otherwise it keeps the lines for the clerk as before and says so.
TEST_F(Driver, aRowWhoseInputHoldsExactlyItsLinesGoesWithoutASecondCopy)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray many = numberedRefusedLines(200);
    const struct {
        const char *what;
        QByteArray input, refused;
    } inputs[] = {
        {"one stretch", oneRefusedBetweenTakenLines(refusedA), lines({refusedA})},
        {"two stretches", takenLines(10) + many + takenLines(100), many},
    };
    enum After { AsItIs, Appended, Renamed, RenamedAndNewFile, Removed, RenamedAndChanged };
    const struct {
        const char *what;
        After after;
        bool proven;
    } afters[] = {
        {"left as it is", AsItIs, true},
        {"a line appended", Appended, true},
        {"renamed in its folder", Renamed, true},
        {"renamed, a new file under its name", RenamedAndNewFile, true},
        {"removed", Removed, false},
        {"renamed, a byte of its lines changed", RenamedAndChanged, false},
    };
    const struct {
        const char *what;
        std::vector<CopyStep> kills;
    } runs[] = {
        {"the run killed", {CopyStep::Unmarked}},
        {"the run killed in its copy, the next killed", {CopyStep::Written, CopyStep::Unmarked}},
    };
    const QString other = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "OTHER"}})}), u("other.dat"));
    const QByteArray late = lines({refusedLine("LATE")});
    for (const auto &in : inputs)
        for (const auto &r : runs)
            for (const auto &a : afters) {
                SCOPED_TRACE(std::string(in.what) + ", " + r.what + ", " + a.what);
                const QString path = writeInput(in.input);
                const QString aside = path + u(".done");
                db->flush();
                for (const CopyStep at : r.kills)
                    ASSERT_TRUE(diesInChild([&] { takeInKilledAt(path, at); }));
                ASSERT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 1);
                ASSERT_EQ(readFile(path), in.refused);
                ASSERT_EQ(rewriteMark(path), QByteArray());
                QByteArray stays = in.refused;   // what the input (or its new name) holds
                switch (a.after) {
                case AsItIs:
                    break;
                case Appended:
                    writeBytes(QFile::encodeName(path), late, O_WRONLY | O_APPEND);
                    stays += late;
                    break;
                case Renamed:
                case RenamedAndNewFile:
                case RenamedAndChanged:
                    ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()), 0);
                    if (a.after == RenamedAndNewFile)
                        writeBytes(QFile::encodeName(path), late);
                    if (a.after == RenamedAndChanged) {
                        stays[100] = 'Z';
                        writeBytes(QFile::encodeName(aside), stays, O_WRONLY);
                    }
                    break;
                case Removed:
                    ASSERT_TRUE(QFile::remove(path));
                    break;
                }
                dialogs.clear();
                ctx->establish().TookDelete = false;
                EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
                EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
                const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
                if (a.proven) {
                    EXPECT_EQ(kept, QStringList()) << "a second copy of the lines kept";
                    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
                } else {
                    ASSERT_EQ(kept.size(), 1);
                    EXPECT_EQ(readFile(workFolder() + u'/' + kept[0]), in.refused);
                    ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
                    EXPECT_TRUE(dialogs.boxes()[0].text.contains(workFolder() + u'/' + kept[0])) << shownBoxes();
                }
                EXPECT_EQ(readFile(a.after == Removed ? path : QFileInfo::exists(aside) ? aside : path), a.after == Removed ? QByteArray() : stays);
                for (const QString &k : kept)
                    QFile::remove(workFolder() + u'/' + k);
                EXPECT_EQ(workFiles(), QStringList());
                QFile::remove(aside);
            }
}

// A pending row whose input is gone has no mark to vouch for it. Another account that may write the
// shared database (not the clerk's folder) points its work file at another file of the clerk, or
// empties the row so that it looks finished: the clerk's next take-in neither cuts, renames nor
// removes a file that is not the rewrite's, and the rewrite's lines stay, in its work file or kept
// for the clerk.
TEST_F(Driver, aRowWithoutItsInputNeverLeadsToAnotherFileOfTheClerk)
{
    // The killed child's take-in and the runs here use one folder of work files, as one clerk's do.
    if (::geteuid() != 0)
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()) + "/uid-" + QByteArray::number(::geteuid()));
    const QString works = TakeInContext::workFolder();
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    const QString other = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "OTHER"}})}), u("other.dat"));
    // Files of the clerk's own that happen to end like work files.
    const QString mine = works + u("/notes");
    const QByteArray empty = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha1);
    const struct {
        const char *what;
        QStringList columns;
        QVariantList values;
    } cases[] = {
        {"the work file named at another file of the clerk", {u("WorkName")}, {mine}},
        {"the row emptied", {u("LinesLength"), u("CopyMap"), u("AfterDigests")}, {qint64(0), QByteArray(), empty}},
    };
    if (::geteuid() == 0)
        shareWithOrdinaryUser();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeInput(input);
        db->flush();
        ASSERT_TRUE(diesInChild([&] { takeInKilledAt(path, CopyStep::Committed); }));
        ASSERT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 1);
        const QString rw = nalotest::scalar(*db, u("SELECT WorkName FROM T_TakeInRewrite")).toString() + u(".rw");
        ASSERT_EQ(readFile(rw), lines({refusedA}));
        writeBytes(QFile::encodeName(mine + u(".rw")), "MINE RW");
        writeBytes(QFile::encodeName(mine + u(".old")), "MINE OLD");
        ASSERT_TRUE(QFile::remove(path));
        for (int i = 0; i < c.columns.size(); ++i) {
            const QString sql = u("UPDATE T_TakeInRewrite SET %1 = ?").arg(c.columns[i]);
            if (::geteuid() != 0) {
                db->execute(sql, {c.values[i]});
                continue;
            }
            EXPECT_EQ(nalotest::inProcessOfOrdinaryUser([&] {
                          if (::access(QFile::encodeName(works).constData(), W_OK) == 0)
                              return u("the clerk's folder is writable");
                          auto d = dao::Database::open(tdb.path());
                          return d->execute(sql, {c.values[i]}) == 1 ? u("changed") : u("not changed");
                      }),
                      u("changed"));
        }
        dialogs.clear();
        ctx->establish().TookDelete = false;
        EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
        EXPECT_EQ(readFile(mine + u(".rw")), QByteArray("MINE RW"));
        EXPECT_EQ(readFile(mine + u(".old")), QByteArray("MINE OLD"));
        // The lines: still in the rewrite's work file, or kept for the clerk, exactly.
        const QStringList kept = filesIn(works).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
        if (QFile::exists(rw)) {
            EXPECT_EQ(readFile(rw), lines({refusedA}));
        } else {
            ASSERT_EQ(kept.size(), 1) << shownBoxes();
            EXPECT_EQ(readFile(works + u'/' + kept[0]), lines({refusedA}));
        }
        for (const QString &k : kept)
            QFile::remove(works + u'/' + k);
        QFile::remove(rw);
        QFile::remove(rw.chopped(3) + u(".old"));
        db->execute(u("DELETE FROM T_TakeInRewrite"));
    }
}
// Files in a shared folder that only look like work files (a clerk's, another program's) are never
// looked at: a run's work files are in the clerk's own folder. There a left ".run" file that no run
// holds is a killed run's, marked or not (its mark may have failed), and is removed; lines kept for
// the clerk (".txt") stay; and a link there named like a work file is no work file: the file it
// leads to is taken in.
TEST_F(Driver, filesThatOnlyLookLikeWorkFilesAreLeftAsTheyAre)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } lookAlikes[] = {
        {"_TakeIn.wrk.Ab12Cd.run", "CLERK RUN\r\n"},
        {"_TakeIn.wrk.Zz99Yy.new", "CLERK NEW\r\n"},
        {"_TakeIn.wrk.Qq11Rr.run", ""},
    };
    for (const auto &l : lookAlikes)
        writeBytes(QFile::encodeName(folder.file(QString::fromLatin1(l.name))), l.bytes);
    ASSERT_TRUE(QDir().mkpath(workFolder()));
    const QString leftUnmarked = workFolder() + u("/_TakeIn.wrk.Un00Mk.run");
    const QString keptBefore = workFolder() + u("/_TakeIn.wrk.Kp00Tx.txt");
    writeBytes(QFile::encodeName(leftUnmarked), "KILLED RUN\r\n");
    writeBytes(QFile::encodeName(keptBefore), "KEPT\r\n");
    const QString path = writeInput(lines({delivery1D("KA")}));
    const QString link = workFolder() + u("/_TakeIn.wrk.Ln00Kk.run");
    ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    ctx->establish().TookDelete = true;
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 1);
    EXPECT_EQ(deliveries(), 1);
    EXPECT_EQ(readFile(path), QByteArray());
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
    for (const auto &l : lookAlikes) {
        SCOPED_TRACE(l.name);
        const QString name = folder.file(QString::fromLatin1(l.name));
        ASSERT_TRUE(QFileInfo::exists(name));
        EXPECT_EQ(readFile(name), l.bytes);
    }
    EXPECT_FALSE(QFileInfo::exists(leftUnmarked));
    EXPECT_EQ(readFile(keptBefore), QByteArray("KEPT\r\n"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// What is no file of data is refused, named for what it is, and a named pipe is not opened (a read
// would wait for a writer that never comes).
TEST_F(Driver, aPipeAFolderOrADeviceIsRefusedForWhatItIs)
{
    const QString fifo = folder.file(u("pipe.dat"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString dir = folder.file(u("folder.dat"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const struct {
        QString path;
        const char *what;
    } cases[] = {{fifo, "名前付きﾊﾟｲﾌﾟ"}, {dir, "ﾌｫﾙﾀﾞ"}, {u("/dev/null"), "ﾃﾞﾊﾞｲｽ"}};
    ctx->establish().TookDelete = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        ctx->ResultText.clear();
        EXPECT_EQ(TakeInFile(*ctx, c.path, true, u("s")), 0);
        const QString refusal = u("[") + c.path + u("] は ") + u(c.what) + u(" のため取り込めません");
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, refusal);
        EXPECT_EQ(dialogs.boxes()[0].title, u("GetData - TakeIn"));
        EXPECT_TRUE(ctx->ResultText.endsWith(u("<< ") + refusal + u(" >>\r\n")));
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(workFiles(), QStringList());
}

namespace {

// One line of a receiver: a delivery of a registered customer (taken in) or of one not registered
// (kept in the input), told apart by its key at byte 100.
QByteArray receiverLine(const char *customer, const QByteArray &key)
{
    return lines({record(450, {{11, customer}, {53, "OWN1"}, {100, key.constData()}})});
}

// Reads one byte from fd, waiting at most ms; false when none came.
bool readByte(int fd, int ms)
{
    struct pollfd p {fd, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, ms) == 1 && ::read(fd, &c, 1) == 1;
}

// A receiver's lock on the whole file, as such programs take it: flock, or a record lock of fcntl
// (held by the process), waiting for it; type F_UNLCK releases it.
bool lockAsReceiver(int fd, bool byFlock, short type)
{
    if (byFlock)
        return ::flock(fd, type == F_UNLCK ? LOCK_UN : LOCK_EX) == 0;
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, type == F_UNLCK ? F_SETLK : F_SETLKW, &whole) == 0;
}

void drain(int fd)
{
    struct pollfd p {fd, POLLIN, 0};
    char buffer[4096];
    while (::poll(&p, 1, 0) == 1 && ::read(fd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

// A receiver that writes the input during a take-in with TookDelete, locking it while it writes
// (flock, or a record lock of fcntl), opening it for each line or holding one descriptor open in
// append mode all along: it waits while the take-in reads and rewrites the file, and loses nothing.
// It is made to try a write while the take-in holds the file, between its last read and the
// rewrite. Every line it wrote is, after one more take-in, either taken in once or in the input, in
// its order.
TEST_F(Driver, aReceiverThatLocksTheInputLosesNothing)
{
    enum Lock { Flock, Fcntl };
    const struct {
        const char *what;
        Lock lock;
        bool holdsDescriptor;
    } cases[] = {
        {"flock, opened for each line", Flock, false},
        {"fcntl, opened for each line", Fcntl, false},
        {"flock, one descriptor held open", Flock, true},
        {"fcntl, one descriptor held open", Fcntl, true},
    };
    // The key of each delivery becomes its order number, so that a row taken in twice shows.
    ctx->writers.setWriter(RecordKind::DeliveryInfo1D, [this](const QByteArray &rec, const nlCustomPtr &customer, bool, TakeInContext &c) -> qint32 {
        db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00007) VALUES (?, ?)"),
                    {customer->CustomID(), QString::fromLatin1(rec.mid(99, 10)).trimmed()});
        c.TakeInCounters[0] += 1;
        return 1;
    });
    ctx->establish().TookDelete = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db->execute(QStringLiteral("DELETE FROM T_Delivery"));
        dialogs.clear();
        QByteArray input, kept;
        QStringList keys;
        for (int i = 0; i < 60; ++i) {
            const QByteArray key = "F" + QByteArray::number(i);
            const QByteArray line = receiverLine(i % 2 ? "KX" : "KA", key);
            input += line;
            if (i % 2)
                kept += line;
            else
                keys << QString::fromLatin1(key);
        }
        const QString path = writeInput(input);
        const QByteArray name = QFile::encodeName(path);
        int trying[2], stop[2], count[2];
        ASSERT_EQ(::pipe(trying), 0);
        ASSERT_EQ(::pipe(stop), 0);
        ASSERT_EQ(::pipe(count), 0);
        nalotest::OtherProcess receiver([&] {
            ::close(trying[0]);
            ::close(stop[1]);
            ::close(count[0]);
            int held = c.holdsDescriptor ? ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
            int n = 0;
            struct pollfd told {stop[0], POLLIN, 0};
            while (::poll(&told, 1, 0) == 0 && n < 20000) {
                if (::write(trying[1], "t", 1) != 1)
                    throw std::runtime_error("no pipe");
                const int fd = c.holdsDescriptor ? held : ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                if (fd < 0)
                    throw std::runtime_error("no input");
                if (!lockAsReceiver(fd, c.lock == Flock, F_WRLCK))
                    throw std::runtime_error("no lock");
                const QByteArray line = receiverLine(n % 2 ? "KX" : "KA", "R" + QByteArray::number(n));
                if (::write(fd, line.constData(), size_t(line.size())) != line.size())
                    throw std::runtime_error("no write");
                if (!lockAsReceiver(fd, c.lock == Flock, F_UNLCK))
                    throw std::runtime_error("no unlock");
                if (!c.holdsDescriptor)
                    ::close(fd);
                ++n;
            }
            const QByteArray written = QByteArray::number(n);
            if (::write(count[1], written.constData(), size_t(written.size())) != written.size())
                throw std::runtime_error("no count");
        });
        ::close(trying[1]);
        ::close(stop[0]);
        ::close(count[1]);
        // Between the last read and the rewrite: the receiver announced one more try than the lines it
        // wrote (all before the run locked the file), so it waits for the lock, or is about to.
        int announced = 0;
        const auto take = [&](int ms) {
            struct pollfd p {trying[0], POLLIN, 0};
            char buffer[4096];
            if (::poll(&p, 1, ms) != 1)
                return;
            const ssize_t n = ::read(trying[0], buffer, sizeof buffer);
            announced += n > 0 ? int(n) : 0;
        };
        bool met = false;
        const SeamSet seam(TakeInSeams::afterLastRead(), std::function<void()>([&] {
            const qint64 written = (QFileInfo(path).size() - input.size()) / 452;
            for (int i = 0; i < 3000 && !met; ++i) {
                take(10);
                met = announced > written;
            }
        }));
        EXPECT_GT(TakeInFile(*ctx, path, true, u("s")), 0) << shownBoxes();
        EXPECT_TRUE(met);
        ::close(stop[1]);
        drain(trying[0]);
        ASSERT_TRUE(receiver.wait());
        char buffer[32] = {};
        const ssize_t got = ::read(count[0], buffer, sizeof buffer - 1);
        ::close(count[0]);
        ::close(trying[0]);
        ASSERT_GT(got, 0);
        const int written = QByteArray(buffer, int(got)).toInt();
        EXPECT_GT(written, 0);
        // What arrived after the rewrite, taken in by one more run without a receiver.
        TakeInSeams::afterLastRead() = nullptr;
        TakeInFile(*ctx, path, true, u("s"));
        for (int n = 0; n < written; ++n) {
            const QByteArray key = "R" + QByteArray::number(n);
            if (n % 2)
                kept += receiverLine("KX", key);
            else
                keys << QString::fromLatin1(key);
        }
        EXPECT_EQ(readFile(path), kept);
        QStringList rows;
        auto rs = db->openRecordset(QStringLiteral("SELECT F00007 FROM T_Delivery ORDER BY IDData"), dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            rows << rs->field(0).toString();
        EXPECT_EQ(rows, keys);   // each once, in the order written
        EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
        EXPECT_EQ(workFiles(), QStringList());
    }
}

// The messages of an input that cannot be taken in as it is, in the system's words, the input byte for
// byte and nothing taken in: one the clerk may not read (the run time's permission text), one another
// program holds locked all the wait (TookDelete), and one whose read fails (the run time's text for 57,
// ending the run as an unexpected error does).
TEST_F(Driver, anInputThatCannotBeReadOrLockedSaysWhy)
{
    const QByteArray input = lines({delivery1D("KA"), delivery1D("KX")});
    // Not readable by the clerk.
    {
        const QString path = writeInput(input, u("secret.dat"));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0200), 0);
        shareWithOrdinaryUser();
        ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
        const auto run = [&] {
            reopenInChild(folder.path());
            ctx->establish().TookDelete = true;
            const qint32 n = TakeInFile(*ctx, path, true, u("s"));
            return QString::number(n) + QChar(0x1e) + report();
        };
        const QString shown = ::geteuid() == 0 ? nalotest::inProcessOfOrdinaryUser(run) : run();
        const QStringList parts = shown.split(QChar(0x1e));
        ASSERT_EQ(parts.size(), 2) << shown.toStdString();
        EXPECT_EQ(parts[0], u("0"));
        const QString box = u("ﾌｧｲﾙ [") + path + u("] 書き込みできません。(70)");
        EXPECT_TRUE(parts[1].startsWith(u("GetData - TakeIn|") + box + QChar(0x1f))) << parts[1].toStdString();
        EXPECT_TRUE(parts[1].endsWith(u("<< ") + box + u(" >>\r\n"))) << parts[1].toStdString();
        ::chmod(QFile::encodeName(path).constData(), 0644);
        EXPECT_EQ(readFile(path), input);
    }
    EXPECT_EQ(deliveries(), 0);

    // Locked by another program, by either kind of lock, all the wait.
    TakeInSeams::lockWaitMs() = 100;
    ctx->establish().TookDelete = true;
    for (const bool byFlock : {true, false}) {
        SCOPED_TRACE(byFlock ? "flock" : "fcntl");
        dialogs.clear();
        ctx->ResultText.clear();
        const QString path = writeInput(input, u("held.dat"));
        const QByteArray name = QFile::encodeName(path);
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        nalotest::OtherProcess holder([&] {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0 || !lockAsReceiver(fd, byFlock, F_WRLCK))
                throw std::runtime_error("no lock");
            if (::write(ready[1], "r", 1) != 1)
                throw std::runtime_error("no pipe");
            char c = 0;
            (void)::read(release[0], &c, 1);   // until the test closes its end
        });
        ::close(ready[1]);
        ::close(release[0]);
        ASSERT_TRUE(readByte(ready[0], 30000));
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
        ::close(release[1]);
        ::close(ready[0]);
        EXPECT_TRUE(holder.wait());
        const QString box = u("ﾌｧｲﾙ [") + path + u("] は他の ﾌﾟﾛｸﾞﾗﾑ が使用中のため取り込めません");
        ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
        EXPECT_EQ(dialogs.boxes()[0].text, box);
        EXPECT_EQ(dialogs.boxes()[0].title, u("GetData - TakeIn"));
        EXPECT_TRUE(ctx->ResultText.endsWith(u("<< ") + box + u(" >>\r\n")));
        EXPECT_EQ(readFile(path), input);
    }
    TakeInSeams::lockWaitMs() = 0;
    EXPECT_EQ(deliveries(), 0);

    // A read that fails.
    dialogs.clear();
    ctx->ResultText.clear();
    const QString path = writeInput(input, u("broken.dat"));
    {
        const SeamSet failing(TakeInSeams::readFailure(), std::function<int()>([] { return EIO; }));
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
    }
    const QString box = u("ﾌｧｲﾙ [") + path + u("] デバイス I/O エラーです。(57)");
    ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
    EXPECT_EQ(dialogs.boxes()[0].text, box);
    EXPECT_EQ(dialogs.boxes()[0].title, u("取り込み処理....."));
    EXPECT_TRUE(ctx->ResultText.endsWith(u("<< ") + box + u(" >>\r\n"))) << ctx->ResultText.toStdString();
    EXPECT_EQ(readFile(path), input);
    EXPECT_EQ(workFiles(), QStringList());

    // Readable, not writable by the clerk, while another reader holds a shared flock: the run only
    // reads it, so its own lock is shared too; the file is taken in and left whole (the clerk may not
    // rewrite it, which is told with its own number).
    const QString readOnly = writeInput(input, u("readonly.dat"));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const int reader = ::open(QFile::encodeName(readOnly).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    shareWithOrdinaryUser();
    dialogs.clear();
    ctx->ResultText.clear();
    const qint64 rowsBefore = deliveries();
    const auto readOnlyRun = [&] {
        reopenInChild(folder.path());
        TakeInSeams::lockWaitMs() = 100;
        ctx->establish().TookDelete = true;
        const qint32 n = TakeInFile(*ctx, readOnly, true, u("s"));
        return QString::number(n) + QChar(0x1e) + report();
    };
    const QString shown = ::geteuid() == 0 ? nalotest::inProcessOfOrdinaryUser(readOnlyRun) : readOnlyRun();
    ::close(reader);
    const QStringList parts = shown.split(QChar(0x1e));
    ASSERT_EQ(parts.size(), 2) << shown.toStdString();
    EXPECT_EQ(parts[0], u("1"));
    EXPECT_TRUE(parts[1].startsWith(u("取り込み処理.....|ﾌｧｲﾙ [") + readOnly + u("] 書き込みできません。(70)") + takenInLinesRemain() + QChar(0x1f)))
        << parts[1].toStdString();
    EXPECT_EQ(readFile(readOnly), input);
    EXPECT_EQ(deliveries(), rowsBefore + 1);
}

// A cut of the input that fails after the lines were written over its start: the clerk is told what
// the input now holds and what to do, the work file stays with the copy's record, and the next take-in
// completes the copy before it reads: the lines not taken in once, nothing taken in twice.
TEST_F(Driver, aFailedCutSaysWhatTheInputHoldsAndTheNextRunCompletesIt)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray refusedB = refusedLine("B");
    const QByteArray input = lines({delivery1D("KA"), refusedA, delivery1D("KA"), delivery1D("KA"), refusedB});
    const QByteArray refused = lines({refusedA, refusedB});
    const QString path = writeInput(input);
    ctx->establish().TookDelete = true;
    {
        const SeamSet failing(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([](CopyStep s, qint64) {
            return s == CopyStep::Cutting ? EIO : 0;
        }));
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 3);
    }
    EXPECT_EQ(deliveries(), 3);
    // The lines not taken in over its start, then the rest of what it held.
    EXPECT_EQ(readFile(path), refused + input.mid(refused.size()));
    // The lines not taken in wait in the clerk's own folder, named.
    const QString left = leftRewriteFiles();
    ASSERT_FALSE(left.isEmpty()) << workFiles().join(QLatin1Char(32)).toStdString();
    EXPECT_EQ(readFile(left), refused);
    EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 1);
    const QString box = u("ﾌｧｲﾙ [") + path + u("] デバイス I/O エラーです。(57)\r\n")
                        + u("ﾌｧｲﾙ は先頭に取り込まなかった行、その後に取り込み済みの行を含んでいます。\r\n")
                        + u("次の取り込み処理の初めに書き換えを完了しますので、ﾌｧｲﾙ を編集せずにもう一度取り込み処理を行ってください(取り込まなかった行は [")
                        + left + u("] にあります)");
    ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
    EXPECT_EQ(dialogs.boxes()[0].text, box);
    EXPECT_TRUE(ctx->ResultText.endsWith(u("<< ") + box + u(" >>\r\n"))) << ctx->ResultText.toStdString();

    dialogs.clear();
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
    EXPECT_EQ(deliveries(), 3);
    EXPECT_EQ(readFile(path), refused);
    EXPECT_EQ(workFiles(), QStringList());
    EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
}

// A sync of the rewrite that fails (a failing disk), at each sync from the commit on: of the old
// bytes set aside, of each batch of the copy, of the mark, of the cut, of the mark's removal. Over an
// input whose lines the copy moves, one whose lines already stand at its head (only the cut changes
// it) and one of several stretches. Whatever the clerk is told the file holds, it holds: the lines not
// taken in first and then lines already taken in, those lines alone, or what it held; told nothing,
// it holds the lines alone. The next take-in finishes it: the lines once, nothing taken in twice.
TEST_F(Driver, aFailedSyncAtAnyStepOfTheRewriteIsToldAsTheFileStands)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray many = numberedRefusedLines(300);
    const struct {
        const char *what;
        QByteArray input, refused;
        int taken;
    } inputs[] = {
        {"lines moved", oneRefusedBetweenTakenLines(refusedA), lines({refusedA}), 2},
        {"lines at the head", lines({refusedA, delivery1D("KA"), delivery1D("KA")}), lines({refusedA}), 2},
        {"three stretches", takenLines(20) + many + takenLines(200), many, 220},
    };
    const struct {
        const char *says;   // what a message says the file holds
        std::function<bool(const QByteArray &file, const QByteArray &input, const QByteArray &refused)> holds;
    } statements[] = {
        {"ﾌｧｲﾙ は先頭に取り込まなかった行、その後に取り込み済みの行を含んでいます。",
         [](const QByteArray &file, const QByteArray &, const QByteArray &refused) { return file.startsWith(refused) && file.size() > refused.size(); }},
        {"ﾌｧｲﾙ は取り込まなかった行だけを含んでいます",
         [](const QByteArray &file, const QByteArray &, const QByteArray &refused) { return file == refused; }},
        {"は元のまま残します", [](const QByteArray &file, const QByteArray &input, const QByteArray &) { return file == input; }},
    };
    ctx->establish().TookDelete = true;
    for (const auto &in : inputs) {
        // First without a failure, counting the rewrite's syncs; then each of them failing.
        int reached = 0, syncs = 0;
        for (int nth = 0; nth <= syncs; ++nth) {
            SCOPED_TRACE(std::string(in.what) + ", sync " + std::to_string(nth) + " failing");
            db->execute(u("DELETE FROM T_Delivery"));
            const QString path = writeInput(in.input);
            dialogs.clear();
            reached = 0;
            {
                const SeamSet failing(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
                    if (s == CopyStep::Committed)
                        safefile::setFaultHook([&](safefile::Step step) { return step == safefile::Step::Sync && ++reached == nth ? EIO : 0; });
                    return 0;
                }));
                EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), in.taken);
                safefile::setFaultHook(nullptr);
            }
            if (nth == 0)
                syncs = reached;
            const QByteArray file = readFile(path);
            if (dialogs.boxes().empty()) {
                EXPECT_EQ(file, in.refused);
            } else {
                ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
                const QString text = dialogs.boxes()[0].text;
                int said = 0;
                for (const auto &st : statements) {
                    if (!text.contains(u(st.says)))
                        continue;
                    ++said;
                    EXPECT_TRUE(st.holds(file, in.input, in.refused)) << "told \"" << st.says << "\", the file holds " << file.size() << " bytes";
                }
                EXPECT_EQ(said, 1) << "what the file holds is not told once: " << text.toStdString();
            }
            dialogs.clear();
            EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
            EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
            EXPECT_EQ(readFile(path), in.refused);
            EXPECT_EQ(deliveries(), in.taken);
            EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
            EXPECT_EQ(workFiles(), QStringList());
        }
        EXPECT_GT(syncs, 3) << "the rewrite's syncs were not reached";
    }
}

// The copy's first write fails (a failing disk): the input is unchanged, and the clerk is told so and
// that the next take-in rewrites it, which it does.
TEST_F(Driver, aFailedFirstWriteOfTheCopySaysTheInputIsUnchanged)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    const QString path = writeInput(input);
    ctx->establish().TookDelete = true;
    {
        const SeamSet failing(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([](CopyStep s, qint64) {
            if (s == CopyStep::Committed)
                safefile::setFaultHook([](safefile::Step step) { return step == safefile::Step::Write ? EIO : 0; });
            return 0;
        }));
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 2);
        safefile::setFaultHook(nullptr);
    }
    EXPECT_EQ(readFile(path), input);
    ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
    EXPECT_EQ(dialogs.boxes()[0].text, u("デバイス I/O エラーです。ﾌｧｲﾙ [") + path + u("] は元のまま残します(57)\r\n次の取り込み処理の初めに書き換えます"));
    dialogs.clear();
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
    EXPECT_EQ(readFile(path), lines({refusedA}));
    EXPECT_EQ(deliveries(), 2);
    EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
}

// A rewrite killed in its copy, its input then renamed: the mark goes with the file, and the pending
// row names the file by its identity, not its name, so a take-in under the new name finishes it before
// it reads (nothing taken in twice) and clears the mark.
TEST_F(Driver, aRenamedInputIsFinishedUnderItsNewName)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    const QString path = writeInput(input);
    db->flush();
    ASSERT_TRUE(diesInChild([&] { takeInKilledAt(path, CopyStep::Written); }));
    EXPECT_EQ(deliveries(), 2);
    const QString renamed = folder.file(u("renamed.dat"));
    ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(renamed).constData()), 0);
    ctx->establish().TookDelete = false;
    EXPECT_EQ(TakeInFile(*ctx, renamed, true, u("s")), 0);
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
    EXPECT_EQ(deliveries(), 2);
    EXPECT_EQ(readFile(renamed), lines({refusedA}));
    EXPECT_EQ(rewriteMark(renamed), QByteArray());
    EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
}

// A copy cut off by a kill whose input another program holds locked when the next take-in begins: the
// run waits for it no longer than the lock wait (even without TookDelete: every run locks what it
// reads) and the input is refused meanwhile (its bytes are part lines not taken in, part lines taken
// in). Once the lock is gone the next take-in completes it: nothing taken in twice.
TEST_F(Driver, aRepairOfALockedInputWaitsAndItsInputIsRefusedMeanwhile)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    const QString path = writeInput(input);
    const QByteArray name = QFile::encodeName(path);
    db->flush();
    ASSERT_TRUE(diesInChild([&] { takeInKilledAt(path, CopyStep::Written); }));
    EXPECT_EQ(deliveries(), 2);
    EXPECT_EQ(readFile(path), lines({refusedA}) + input.mid(452));   // written over its start, not cut

    const int held = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);   // another open of the file: its lock keeps the run's out
    TakeInSeams::lockWaitMs() = 100;
    ctx->establish().TookDelete = false;
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
    const QString refusal = u("ﾌｧｲﾙ [") + path + u("] は他の ﾌﾟﾛｸﾞﾗﾑ が使用中のため取り込めません");
    ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
    EXPECT_EQ(dialogs.boxes()[0].text, refusal);
    EXPECT_EQ(dialogs.boxes()[0].title, u("GetData - TakeIn"));
    EXPECT_TRUE(ctx->ResultText.endsWith(u("<< ") + refusal + u(" >>\r\n"))) << ctx->ResultText.toStdString();
    EXPECT_EQ(deliveries(), 2);
    EXPECT_EQ(readFile(path), lines({refusedA}) + input.mid(452));
    ::close(held);
    TakeInSeams::lockWaitMs() = 0;

    dialogs.clear();
    ctx->establish().TookDelete = true;
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
    EXPECT_EQ(deliveries(), 2);
    EXPECT_EQ(readFile(path), lines({refusedA}));
    EXPECT_EQ(workFiles(), QStringList());
}

// A receiver that appends to the input without a lock all through the copy, past ten rounds: every
// byte the run saw is followed, kept in the pending row and written behind the lines, none cut. It
// appends after each stretch written, and also just as the row takes what was appended, after the
// copy last looked at the input's length, and once the input is marked for its cut (after the copy
// judged what the cut drops).
TEST_F(Driver, aReceiverAppendingThroughTheCopyLosesNothing)
{
    const struct {
        const char *what;
        std::vector<CopyStep> when;   // the steps after which the receiver appends a line
    } cases[] = {
        {"after each stretch written", {CopyStep::Written}},
        {"after each stretch written and as appended lines are kept in the row", {CopyStep::Written, CopyStep::Tail}},
        {"each time the input is marked for its cut", {CopyStep::Cutting}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        ctx->establish().TookDelete = true;
        const QByteArray refused = lines({delivery1D("KX"), delivery1D("KX")});
        const QString path = writeInput(lines({delivery1D("KA"), delivery1D("KA")}) + refused);
        constexpr int Rounds = 14;
        QByteArray late;
        int appended = 0;
        const SeamSet appending(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
            if (std::find(c.when.begin(), c.when.end(), s) != c.when.end() && appended < Rounds) {
                const QByteArray line = lines({delivery1D("KX", QByteArray("LATE").append(QByteArray::number(appended)).constData())});
                writeBytes(QFile::encodeName(path), line, O_WRONLY | O_APPEND);
                late += line;
                ++appended;
            }
            return 0;
        }));
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 2);
        EXPECT_EQ(appended, Rounds);
        EXPECT_EQ(readFile(path), refused + late);
        EXPECT_EQ(rewriteMark(path), QByteArray());
        EXPECT_EQ(workFiles(), QStringList());
        EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
    }
}

// Only a mark on the input and the committed row it names, together, are obeyed. A row alone (planted
// in the shared database for this very file) is never acted on; a mark whose row was never committed
// is judged by the bytes it names: the file untouched, the mark goes and the file is taken in as
// usual; other bytes, or a mark of another form (an earlier version's), refuse the file, which stays
// as it is with its row. A mark naming the row of another file (as a copy of a marked input carries) is no mark of
// this file's. A mark that cannot be set leaves the input whole, its rows committed.
TEST_F(Driver, aPlantedMarkOrRowIsNeverObeyed)
{
    db->flush();
    const QByteArray victimBytes = lines({delivery1D("KA"), delivery1D("KX"), delivery1D("KX")});
    const QString victim = writeInput(victimBytes, u("victim.dat"));
    const QByteArray name = QFile::encodeName(victim);
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    const auto plantRow = [&](qint64 id, quint64 device, quint64 inode, const QByteArray &token, const QByteArray &keep) {
        db->execute(u("INSERT INTO T_TakeInRewrite (IDRewrite, Token, Device, Inode, InputName, ReadLength, Lines, OldBytes, RestDigest) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {id, QString::fromLatin1(token), qint64(device), qint64(inode), victim, qint64(victimBytes.size()), keep,
                     victimBytes.left(keep.size()), QString::fromLatin1(digestOfBytes(victimBytes.mid(keep.size())))});
        return id;
    };
    const QByteArray nothing = "";
    const qint64 rowOfThis = 1001, rowOfOther = 1002;
    const auto plantRows = [&] {
        db->execute(u("DELETE FROM T_TakeInRewrite"));
        plantRow(rowOfThis, st.st_dev, st.st_ino, "00000000000000aa", nothing);
        plantRow(rowOfOther, st.st_dev, st.st_ino + 1, "00000000000000bb", nothing);
    };
    const auto mark = [&](qint64 id, const QByteArray &token, qint64 length, const QByteArray &digest) {
        return "6 " + QByteArray::number(id) + ' ' + token + ' ' + QByteArray::number(length) + ' ' + digest + ' ' + QByteArray(40, '0')
               + " 0 c -";
    };
    const QString otherForm = u("この書き換えの印は、この版の ﾌﾟﾛｸﾞﾗﾑ が扱わない形式です。ﾌｧｲﾙ と書き換えの記録はそのまま残します。管理者に連絡してください");
    const QString refused = u("ﾌｧｲﾙ [") + victim + u("] は前回中断された取り込みの書き換えが完了していないため取り込めません。");
    const struct {
        const char *what;
        QByteArray mark;   // set on the victim, when not empty
        bool takenIn;      // else refused with text
        QString text;
    } cases[] = {
        {"a row alone, naming this file", {}, true, {}},
        {"a mark whose row was never committed, the file untouched", mark(99999, "00000000000000cc", 0, digestOfBytes("")), true, {}},
        {"a mark whose row was never committed, other bytes", mark(99999, "00000000000000cc", 10, QByteArray(40, '0')), false,
         refused + u("その書き換えの記録がこの ﾃﾞｰﾀﾍﾞｰｽ にありません")},
        {"a mark naming the row of another file", mark(rowOfOther, "00000000000000bb", 0, QByteArray(40, '0')), false,
         refused + rowDiffers(rowOfOther)},
        {"a mark naming this file's row with another token", mark(rowOfThis, "00000000000000dd", 0, QByteArray(40, '0')), false,
         refused + u("その書き換えの記録がこの ﾃﾞｰﾀﾍﾞｰｽ にありません")},
        {"a mark of an earlier form", "1 0 " + QByteArray(40, '0') + " 2f746d70", false, refused + otherForm},
        {"a mark of the form \"4\"", "4 1 00000000000000aa 0 " + digestOfBytes("") + ' ' + digestOfBytes("") + " 0 " + digestOfBytes("") + " c",
         false, refused + otherForm},
        {"a mark of the form \"5\" naming this file's row", "5 1001 00000000000000aa 0 " + digestOfBytes("") + ' ' + QByteArray(40, '0') + " 0 c",
         false, refused + otherForm},
        {"a mark of this form cut short", "6 1 2", false, refused + u("書き換え中の印を読めません")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        plantRows();
        writeBytes(name, victimBytes);
        ::removexattr(name.constData(), "user.nalo5.rewrite");
        if (!c.mark.isEmpty()) {
            ASSERT_EQ(::setxattr(name.constData(), "user.nalo5.rewrite", c.mark.constData(), size_t(c.mark.size()), 0), 0);
        }
        dialogs.clear();
        ctx->establish().TookDelete = false;
        const qint64 before = deliveries();
        EXPECT_EQ(TakeInFile(*ctx, victim, true, u("s")), c.takenIn ? 1 : 0);
        EXPECT_EQ(deliveries(), before + (c.takenIn ? 1 : 0));
        EXPECT_EQ(readFile(victim), victimBytes);
        if (c.takenIn) {
            EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
            EXPECT_EQ(rewriteMark(victim), QByteArray());
        } else {
            ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
            EXPECT_EQ(dialogs.boxes()[0].text, c.text);
            EXPECT_EQ(rewriteMark(victim), c.mark);
        }
        // The planted rows (of a form this program finishes none of) are never obeyed nor acted on.
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 2);
    }
    ::removexattr(name.constData(), "user.nalo5.rewrite");
    db->execute(u("DELETE FROM T_TakeInRewrite"));

    // The input's mark cannot be set (a full disk): the copy does not start, the file stays whole and
    // the clerk is told; nothing is left to finish.
    writeBytes(name, victimBytes);
    dialogs.clear();
    const SeamSet noMark(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([](CopyStep s, qint64) {
        return s == CopyStep::Marking ? ENOSPC : 0;
    }));
    ctx->establish().TookDelete = true;
    EXPECT_EQ(TakeInFile(*ctx, victim, true, u("s")), 1);
    EXPECT_EQ(readFile(victim), victimBytes);
    EXPECT_EQ(rewriteMark(victim), QByteArray());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, u("ﾌｧｲﾙ [") + victim + u("] に書き換え中の印を付けられないため、元のまま残します。ディスクがいっぱいです。(61)") + takenInLinesRemain());
    EXPECT_EQ(workFiles(), QStringList());
    EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
}

// Another account that may write the shared database but not the input changes one field of the
// pending rewrite the input's mark names: where the lines lie (a run moved onto a line taken in), the
// length of the lines, the digests of the stretches as read or as the copy leaves them, the length
// read (alone, or with the digests made again to cover lines appended since), the tail's length and
// digest (to take the appended line for a tail), the work file's name, the input's device, inode or
// name (the input then looks gone to the settling of left rows, which keeps the row and its work
// files while the input carries their mark). The input is refused as one whose rewrite this database
// does not hold, none of its bytes change and no line is taken in again (the rows taken in, and a
// clerk's edits to them, stay); the row as the run wrote it finishes the rewrite.
TEST_F(Driver, aPendingRowChangedByAnotherAccountIsNeverCopied)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    const QString path = writeInput(input);
    const QString refused = u("ﾌｧｲﾙ [") + path + u("] は前回中断された取り込みの書き換えが完了していないため取り込めません。");
    db->flush();
    ASSERT_TRUE(diesInChild([&] { takeInKilledAt(path, CopyStep::Committed); }));
    const QByteArray marked = rewriteMark(path);
    ASSERT_FALSE(marked.isEmpty());
    const qsizetype kept = lines({refusedA}).size();
    const QByteArray appended = lines({delivery1D("KX", "LATE")});
    // The input is one stretch: its digests as read with the appended line, and as a copy would
    // leave it that keeps the appended line behind the lines.
    const auto raw = [](const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha1); };
    const QByteArray asRead = raw(input + appended);
    const QByteArray asCopied = raw(lines({refusedA}) + appended + input.mid(kept + appended.size()) + appended) + raw(lines({refusedA}) + appended);
    QByteArray firstLine(16, '\0');   // one run: the first line, which was taken in
    qToLittleEndian<qint64>(0, firstLine.data());
    qToLittleEndian<qint64>(kept, firstLine.data() + 8);
    const struct {
        const char *what;
        QStringList columns;
        QVariantList values;
    } cases[] = {
        {"where the lines lie", {u("CopyMap")}, {firstLine}},
        {"the length of the lines", {u("LinesLength")}, {qint64(kept + appended.size())}},
        {"the digests as read", {u("OldDigests")}, {asRead}},
        {"the digests as copied", {u("AfterDigests")}, {asCopied}},
        {"the length read", {u("ReadLength")}, {qint64(input.size() + appended.size())}},
        {"the length read and the digests over lines appended since", {u("ReadLength"), u("OldDigests")},
         {qint64(input.size() + appended.size()), asRead}},
        {"the appended line taken for a tail", {u("TailLength"), u("TailDigest"), u("OldDigests"), u("AfterDigests")},
         {qint64(appended.size()), QString::fromLatin1(digestOfBytes(appended)), asRead, asCopied}},
        {"the work file", {u("WorkName")}, {folder.file(u("elsewhere"))}},
        {"the device", {u("Device")}, {nalotest::scalar(*db, u("SELECT Device + 1 FROM T_TakeInRewrite"))}},
        {"the inode", {u("Inode")}, {nalotest::scalar(*db, u("SELECT Inode + 1 FROM T_TakeInRewrite"))}},
        {"the input's name, in its folder", {u("InputName")}, {folder.file(u("elsewhere.dat"))}},
        {"the input's name, in a folder that is not there", {u("InputName")}, {folder.file(u("gone/elsewhere.dat"))}},
    };
    writeBytes(QFile::encodeName(path), appended, O_WRONLY | O_APPEND);
    // As root the change is made by another account (nobody), which may write the shared database
    // but not the input; an ordinary user makes it itself.
    if (::geteuid() == 0)
        shareWithOrdinaryUser();
    const auto changeRow = [&](const QString &column, const QVariant &value) {
        const QString sql = u("UPDATE T_TakeInRewrite SET %1 = ?").arg(column);
        if (::geteuid() != 0) {
            db->execute(sql, {value});
            return;
        }
        EXPECT_EQ(nalotest::inProcessOfOrdinaryUser([&] {
                      if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
                          return u("the input is writable");
                      auto d = dao::Database::open(tdb.path());
                      return d->execute(sql, {value}) == 1 ? u("changed") : u("not changed");
                  }),
                  u("changed"));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QVariantList was;
        for (int i = 0; i < c.columns.size(); ++i) {
            was << nalotest::scalar(*db, u("SELECT %1 FROM T_TakeInRewrite").arg(c.columns[i]));
            changeRow(c.columns[i], c.values[i]);
        }
        dialogs.clear();
        ctx->establish().TookDelete = true;
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
        EXPECT_EQ(readFile(path), input + appended);
        EXPECT_EQ(rewriteMark(path), marked);
        EXPECT_EQ(deliveries(), 2);
        ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
        EXPECT_EQ(dialogs.boxes()[0].text, refused + rowDiffers(count(u("SELECT IDRewrite FROM T_TakeInRewrite"))));
        for (int i = 0; i < c.columns.size(); ++i)
            db->execute(u("UPDATE T_TakeInRewrite SET %1 = ?").arg(c.columns[i]), {was[i]});
    }
    // The row as the run wrote it: the rewrite is finished, the appended line kept behind the lines.
    dialogs.clear();
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
    EXPECT_EQ(readFile(path), lines({refusedA}) + appended);
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
}

// Another account that may write the shared database but not the input puts bytes of its own in the
// tail column an earlier version used, of a pending rewrite whose copy was killed with every line
// written and a receiver's line appended since: nothing reads them (the receiver's line is taken from
// the input itself). Where the mark names a tail (the receiver appended during the killed copy), a
// tail's digest changed in the row refuses the input unchanged, and the row as the run wrote it
// finishes the rewrite.
TEST_F(Driver, aTailPutInThePendingRowByAnotherAccountIsNeverWritten)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    const QByteArray late = lines({delivery1D("KX", "LATE")});
    const qsizetype kept = lines({refusedA}).size();
    // The next take-in finishes the rewrite: the lines not taken in, then the receiver's line.
    const auto finishes = [&](const QString &path) {
        dialogs.clear();
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
        EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
        EXPECT_EQ(readFile(path), lines({refusedA}) + late);
        EXPECT_EQ(rewriteMark(path), QByteArray());
        EXPECT_EQ(deliveries(), 2);
    };
    ctx->establish().TookDelete = true;
    {
        const QString path = writeInput(input);
        db->flush();
        ASSERT_TRUE(diesInChild([&] { takeInKilledAt(path, CopyStep::Written); }));
        writeBytes(QFile::encodeName(path), late, O_WRONLY | O_APPEND);
        db->execute(u("UPDATE T_TakeInRewrite SET Tail = ?"), {readFile(path).mid(kept, 1) + "EVIL EVIL EVIL"});
        finishes(path);
    }

    db->execute(u("DELETE FROM T_Delivery"));
    const QString path = writeInput(input);
    db->flush();
    ASSERT_TRUE(diesInChild([&] {
        reopenInChild(folder.path());
        ctx->establish().TookDelete = true;
        int written = 0;
        TakeInSeams::copyStep() = [&](CopyStep s, qint64) {
            if (s == CopyStep::Written && ++written == 1)
                writeBytes(QFile::encodeName(path), late, O_WRONLY | O_APPEND);
            else if (s == CopyStep::Written)
                ::raise(SIGKILL);
            return 0;
        };
        TakeInFile(*ctx, path, true, u("s"));
    }));
    ASSERT_EQ(nalotest::scalar(*db, u("SELECT TailLength FROM T_TakeInRewrite")).toLongLong(), late.size());
    const QVariant tail = nalotest::scalar(*db, u("SELECT TailDigest FROM T_TakeInRewrite"));
    ASSERT_EQ(tail.toString().toLatin1(), digestOfBytes(late));
    const QByteArray halfWritten = readFile(path);
    QByteArray evil = late;
    evil.replace(late.indexOf("LATE"), 4, "EVIL");
    db->execute(u("UPDATE T_TakeInRewrite SET TailDigest = ?"), {QString::fromLatin1(digestOfBytes(evil))});
    dialogs.clear();
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
    EXPECT_EQ(readFile(path), halfWritten);
    ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
    EXPECT_EQ(dialogs.boxes()[0].text, u("ﾌｧｲﾙ [") + path + u("] は前回中断された取り込みの書き換えが完了していないため取り込めません。")
                                           + rowDiffers(count(u("SELECT IDRewrite FROM T_TakeInRewrite"))));
    db->execute(u("UPDATE T_TakeInRewrite SET TailDigest = ?"), {tail});
    finishes(path);
}

// The run's check of what it read: the same for the same bytes however the reads cut them, another
// for a change of any one bit, for a NUL more or less at the end, for the same bytes in another order,
// and for the same bytes under another run's keys.
TEST(ReadCheck, tellsEveryChangeWhateverTheReadsSizes)
{
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += char(i * 7 + i / 13);
    const ReadCheck::Key key = ReadCheck::newKey();
    const auto checkOf = [&](const QByteArray &b, qsizetype piece) {
        ReadCheck c(key);
        for (qsizetype at = 0; at < b.size(); at += piece)
            c.add(b.constData() + at, std::min(piece, b.size() - at));
        return c.value();
    };
    const QPair<quint64, quint64> whole = checkOf(bytes, bytes.size());
    for (const qsizetype piece : {1, 3, 15, 16, 17, 64, 999})
        EXPECT_EQ(checkOf(bytes, piece), whole) << piece;
    for (const qsizetype at : {0, 1, 15, 16, 500, 998, 999})
        for (const int bit : {0, 7}) {
            QByteArray changed = bytes;
            changed[at] = char(changed[at] ^ (1 << bit));
            EXPECT_NE(checkOf(changed, 17), whole) << at << " " << bit;
        }
    EXPECT_NE(checkOf(bytes + '\0', 16), whole);
    EXPECT_NE(checkOf(bytes.chopped(1), 16), checkOf(bytes.chopped(1) + '\0', 16));
    EXPECT_NE(checkOf(bytes.mid(16) + bytes.left(16), 16), whole);
    EXPECT_NE(checkOf(QByteArray(), 1), checkOf(QByteArray(16, '\0'), 16));
    ReadCheck other(ReadCheck::newKey());
    other.add(bytes);
    EXPECT_NE(other.value(), whole);
}

// The check is the polynomial it says, computed exactly: keys drawn with their powers modulo
// 2^61 - 1, and for the largest keys and words (where a reduction that drops a carry would show) the
// value of Horner's rule over the input's 32-bit words (the last padded with NULs) and its length.
TEST(ReadCheck, isThePolynomialOfTheWordsAndLengthModuloTheMersennePrime)
{
    using U = unsigned __int128;
    constexpr quint64 P = (quint64(1) << 61) - 1;
    const auto mul = [](quint64 a, quint64 b) { return quint64(U(a) * b % P); };
    for (int i = 0; i < 50; ++i) {
        const ReadCheck::Key key = ReadCheck::newKey();
        for (int j = 0; j < 2; ++j) {
            ASSERT_TRUE(key.k[j] > 0 && key.k[j] < P);
            EXPECT_EQ(key.k2[j], mul(key.k[j], key.k[j]));
            EXPECT_EQ(key.k3[j], mul(key.k2[j], key.k[j]));
            EXPECT_EQ(key.k4[j], mul(key.k3[j], key.k[j]));
        }
    }
    QByteArray random(333, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char(QRandomGenerator::global()->generate());
    for (const quint64 k : {P - 1, P - 2, quint64(1) << 60, quint64(2)})
        for (const QByteArray &bytes : {QByteArray(1000, '\xff'), QByteArray(37, '\xff'), random}) {
            ReadCheck::Key key;
            for (int j = 0; j < 2; ++j) {
                key.k[j] = k;
                key.k2[j] = mul(k, k);
                key.k3[j] = mul(key.k2[j], k);
                key.k4[j] = mul(key.k3[j], k);
            }
            QByteArray padded = bytes;
            padded.append(QByteArray((16 - padded.size() % 16) % 16, '\0'));
            quint64 h = 0;
            for (qsizetype at = 0; at < padded.size(); at += 4) {
                quint32 w;
                std::memcpy(&w, padded.constData() + at, 4);
                h = quint64((U(h) * k + w) % P);
            }
            const quint64 expected = quint64((U(h) * k + quint64(bytes.size())) % P);
            ReadCheck c(key);
            for (qsizetype at = 0; at < bytes.size(); at += 7)
                c.add(bytes.constData() + at, std::min<qsizetype>(7, bytes.size() - at));
            EXPECT_EQ(c.value(), qMakePair(expected, expected)) << k << " " << bytes.size();
        }
}

// Between the run's commit and its copy, the input locked: another account rewrites the pending row
// (any clerk may write the shared database). The copy writes the lines the run committed, never the
// row read back.
TEST_F(Driver, theCopyWritesTheLinesItCommittedAndTheCutKnowsWhatItDrops)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    const qsizetype kept = lines({refusedA}).size();
    for (const char *column : {"Lines", "OldBytes"}) {
        SCOPED_TRACE(column);
        const QString path = writeInput(input);
        SeamSet<std::function<int(CopyStep, qint64)>> seam(TakeInSeams::copyStep(), [&](CopyStep s, qint64) {
            if (s == CopyStep::Committed)
                db->execute(u("UPDATE T_TakeInRewrite SET %1 = ?").arg(QLatin1String(column)), {QByteArray(kept, 'Z')});
            return 0;
        });
        dialogs.clear();
        ctx->establish().TookDelete = true;
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 2);
        EXPECT_EQ(readFile(path), lines({refusedA}));
        EXPECT_EQ(rewriteMark(path), QByteArray());
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
    }
}

// A program that takes no lock writes into the input after the run's last read: the same file cut and
// written anew, longer (a receiver's "cat new > input"), or a byte changed among the lines taken in,
// at any moment before the copy writes its first byte. The input is another program's file now: it is
// left exactly as it is, the lines not taken in are kept in the clerk's own folder and named, and no
// mark nor row is left behind.
TEST_F(Driver, aFileWrittenIntoAfterTheLastReadIsLeftExactlyAsItIs)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    QByteArray anew = lines({refusedA});
    for (int i = 0; i < 36; ++i)
        anew += lines({delivery1D("KA", QByteArray("NEW").append(QByteArray::number(i)).constData())});
    QByteArray oneByte = input;
    oneByte[10] = 'Q';
    // As long as the input: only its bytes tell it from the file read.
    const QByteArray sameLength = lines({refusedA, record(450, {{11, "KA"}, {53, "OWN1"}, {100, "NEW"}}), delivery1D("KA")});
    const struct {
        const char *what;
        std::optional<CopyStep> at;   // none: right after the last read
        QByteArray written;
        bool anew;                    // cut and written, else written in place
    } cases[] = {
        {"written anew after the last read", std::nullopt, anew, true},
        {"written anew as the input is marked", CopyStep::Marked, anew, true},
        {"written anew after the commit", CopyStep::Committed, anew, true},
        {"a byte changed among the lines taken in after the commit", CopyStep::Committed, oneByte, false},
        {"written anew after the copy, as long as the input", CopyStep::Written, sameLength, true},
        {"written anew as long as the input as the cut is marked", CopyStep::Cutting, sameLength, true},
        {"a byte changed among the lines taken in as the cut is marked", CopyStep::Cutting, oneByte, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db->execute(u("DELETE FROM T_Delivery"));
        const QString path = writeInput(input);
        const auto write = [&] { writeBytes(QFile::encodeName(path), c.written, c.anew ? O_WRONLY | O_TRUNC : O_WRONLY); };
        const SeamSet afterRead(TakeInSeams::afterLastRead(), std::function<void()>([&] {
            if (!c.at)
                write();
        }));
        const SeamSet atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
            if (c.at && s == *c.at)
                write();
            return 0;
        }));
        dialogs.clear();
        ctx->establish().TookDelete = true;
        // Before the commit (after the last read, as the input is marked): nothing committed, every
        // line read kept. After it: the rows stay, the lines not taken in are kept.
        const bool beforeCommit = !c.at || *c.at == CopyStep::Marked;
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), beforeCommit ? 0 : 2);
        EXPECT_EQ(deliveries(), beforeCommit ? 0 : 2);
        EXPECT_EQ(readFile(path), c.written);
        EXPECT_EQ(rewriteMark(path), QByteArray());
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
        ASSERT_EQ(kept.size(), 1);
        const QString keptPath = workFolder() + u'/' + kept[0];
        EXPECT_EQ(readFile(keptPath), beforeCommit ? input : lines({refusedA}));
        ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
        EXPECT_EQ(dialogs.boxes()[0].text,
                  beforeCommit ? u("ﾌｧｲﾙ [") + path + u("] は読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、取り込みを中止し、そのまま残します。取り込んだ 2 件の ﾚｺｰﾄﾞ を取り消しました。読み込んだ行は [")
                                     + keptPath + u("] に残しています")
                               : u("ﾌｧｲﾙ [") + path + u("] は取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残します。取り込まなかった行は [")
                                     + keptPath + u("] に残しています"));
        QFile::remove(keptPath);
    }
}

// The same over an input of several stretches, the lines not taken in reaching into its third: one
// byte changed by a program that takes no lock right after the commit (before anything is written),
// or once every line is written and the cut is marked, among the lines written, in the old bytes
// behind them in their last stretch, or in the stretches behind that, which the cut drops. Each is
// seen: the input is left exactly as the program left it, nothing cut, the lines kept and named.
// Untouched, the same input ends holding exactly the lines not taken in.
TEST_F(Driver, aByteChangedAnywhereInALongInputStopsTheCopyOrTheCut)
{
    const QByteArray refused = numberedRefusedLines(400), input = refused + takenLines(200);
    ASSERT_GT(refused.size(), 2 * 65536);
    ASSERT_LT(refused.size(), 3 * 65536);
    ASSERT_GT(input.size(), 3 * 65536 + 1000);
    const struct {
        const char *what;
        std::optional<CopyStep> at;   // none: left alone
        qint64 offset;
    } cases[] = {
        {"left alone", std::nullopt, 0},
        {"after the commit, in a stretch the cut drops", CopyStep::Committed, input.size() - 100},
        {"as the cut is marked, among the lines written", CopyStep::Cutting, 70000},
        {"as the cut is marked, behind the lines in their last stretch", CopyStep::Cutting, refused.size() + 100},
        {"as the cut is marked, in a stretch the cut drops", CopyStep::Cutting, input.size() - 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db->execute(u("DELETE FROM T_Delivery"));
        const QString path = writeInput(input);
        QByteArray changed;
        const SeamSet atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
            if (c.at && s == *c.at && changed.isEmpty()) {
                changed = readFile(path);
                changed[c.offset] = changed[c.offset] == 'Q' ? 'R' : 'Q';
                writeBytes(QFile::encodeName(path), changed, O_WRONLY);
            }
            return 0;
        }));
        dialogs.clear();
        ctx->establish().TookDelete = true;
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 200);
        EXPECT_EQ(deliveries(), 200);
        EXPECT_EQ(rewriteMark(path), QByteArray());
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        if (!c.at) {
            EXPECT_EQ(readFile(path), refused);
            EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
            continue;
        }
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_EQ(readFile(path), changed);
        const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
        ASSERT_EQ(kept.size(), 1);
        const QString keptPath = workFolder() + u'/' + kept[0];
        EXPECT_EQ(readFile(keptPath), refused);
        ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
        EXPECT_EQ(dialogs.boxes()[0].text, u("ﾌｧｲﾙ [") + path + u("] は取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残します。取り込まなかった行は [")
                                               + keptPath + u("] に残しています"));
        QFile::remove(keptPath);
    }
}

// An input another program wrote into while the lines not taken in cannot be kept in the clerk's
// folder (a file is where it should be): the pending row keeps them, the clerk is told so, and the
// next take-in keeps them in the folder before the row goes. No line is lost on the way.
TEST_F(Driver, linesThatCannotBeKeptForTheClerkStayInTheRowUntilTheNextTakeIn)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    // Not beginning with the lines kept: the next take-in cannot take it for a finished rewrite.
    const QByteArray anew = lines({delivery1D("KA", "NEW"), refusedA});
    const QString path = writeInput(input);
    QString blocked;
    const SeamSet atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
        if (s != CopyStep::Committed)
            return 0;
        writeBytes(QFile::encodeName(path), anew, O_WRONLY | O_TRUNC);
        // The clerk's folder moved aside and a file put in its place: the lines find no room there.
        const QStringList run = filesIn(databaseFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.rw$")));
        if (run.size() == 1 && QDir().rename(workFolder(), workFolder() + u(".aside"))) {
            blocked = databaseFolder() + u'/' + run[0];
            writeBytes(QFile::encodeName(workFolder()), "not a folder");
        }
        return 0;
    }));
    dialogs.clear();
    ctx->establish().TookDelete = true;
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 2);
    ASSERT_FALSE(blocked.isEmpty());
    EXPECT_EQ(readFile(path), anew);
    EXPECT_EQ(rewriteMark(path), QByteArray());
    EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 1);
    ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
    EXPECT_TRUE(dialogs.boxes()[0].text.contains(u("それらの行は [") + blocked + u("]"))) << shownBoxes();
    EXPECT_FALSE(dialogs.boxes()[0].text.contains(u("に残しています"))) << shownBoxes();
    ASSERT_TRUE(QFile::remove(workFolder()));
    ASSERT_TRUE(QDir().rename(workFolder() + u(".aside"), workFolder()));

    const QString other = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "OTHER"}})}), u("other.dat"));
    dialogs.clear();
    ctx->establish().TookDelete = false;
    EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
    EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
    const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(workFolder() + u'/' + kept[0]), lines({refusedA}));
    ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
    EXPECT_TRUE(dialogs.boxes()[0].text.contains(workFolder() + u'/' + kept[0])) << shownBoxes();
}

// Another program writes the input anew (shorter, or as long with other bytes) or renames its new file
// over it right after the run's last read, before the rewrite is prepared: the lines not taken in are
// then in the run's work file alone. The clerk's disk fails one step from then on (each step in turn:
// setting the rewrite's files aside, keeping the lines for the clerk: an attribute, a write, a sync, a
// rename, a folder's sync, a close). No line is lost: the clerk is told the input is left as the other
// program left it and where the lines are, kept, or where they wait (and those are there); the next
// take-in keeps waiting lines for the clerk and says where; in the end the clerk's folder keeps them
// once, and no work file nor row is left.
TEST_F(Driver, linesOfAnInputAnotherProgramWroteBeforeTheRewriteSurviveAFailingDisk)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    const QByteArray shorter = lines({delivery1D("KA", "NEW")});
    QByteArray sameLength = input;
    sameLength[sameLength.size() - 3] = 'Z';   // a byte of the last line, taken in
    const QString other = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "OTHER"}})}), u("other.dat"));
    enum How { Anew, Renamed };
    const struct {
        const char *what;
        How how;
        QByteArray bytes;
        const char *found;
    } changes[] = {
        {"written anew shorter", Anew, shorter, "書き換えた"},
        {"written anew as long", Anew, sameLength, "書き換えた"},
        {"another file renamed over it", Renamed, shorter, "置き換えた"},
    };
    const QRegularExpression named(u("\\[([^\\]]*_TakeIn\\.wrk\\.[^\\]]*)\\]"));
    ctx->establish().TookDelete = true;
    for (const auto &c : changes) {
        // First with no failure, counting the steps; then each of them failing.
        int reached = 0, steps = 0;
        for (int nth = 0; nth <= steps; ++nth) {
            SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(nth) + " failing");
            const QString path = writeInput(input);
            dialogs.clear();
            reached = 0;
            {
                const SeamSet changing(TakeInSeams::afterLastRead(), std::function<void()>([&] {
                    if (c.how == Anew) {
                        writeBytes(QFile::encodeName(path), c.bytes);
                    } else {
                        writeBytes(QFile::encodeName(path + u(".new")), c.bytes);
                        ::rename(QFile::encodeName(path + u(".new")).constData(), QFile::encodeName(path).constData());
                    }
                    safefile::setFaultHook([&](safefile::Step) { return ++reached == nth ? EIO : 0; });
                }));
                EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);   // rolled back: changed before the commit
                safefile::setFaultHook(nullptr);
            }
            if (nth == 0)
                steps = reached;
            EXPECT_EQ(readFile(path), c.bytes);
            // The change first; a failure of the disk that ended the run after it, told on its own.
            ASSERT_GE(dialogs.boxes().size(), 1u) << shownBoxes();
            ASSERT_LE(dialogs.boxes().size(), 2u) << shownBoxes();
            if (dialogs.boxes().size() == 2) {
                EXPECT_TRUE(dialogs.boxes()[1].text.endsWith(u("] は元のまま残します(57)"))) << shownBoxes();
            }
            const QString text = dialogs.boxes()[0].text;
            EXPECT_TRUE(text.startsWith(u("ﾌｧｲﾙ [") + path + u("] は読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が") + u(c.found) + u("ため、取り込みを中止し、そのまま残します"))) << text.toStdString();
            // The file the clerk is told holds the lines holds them.
            const QRegularExpressionMatch m = named.match(text);
            ASSERT_TRUE(m.hasMatch()) << text.toStdString();
            EXPECT_EQ(readFile(m.captured(1)), input) << text.toStdString();
            const bool waiting = text.contains(u("次の取り込み処理の初めに ﾌｫﾙﾀﾞ に残します"));
            EXPECT_NE(waiting, text.contains(u("に残しています"))) << text.toStdString();

            // The next choice of files (within one the file stays where the result names it).
            dialogs.clear();
            ctx->ResultText.clear();
            ctx->leftLinesFiles.clear();
            ctx->establish().TookDelete = false;
            EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
            ctx->establish().TookDelete = true;
            if (waiting) {
                ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
                const QString later = dialogs.boxes()[0].text;
                EXPECT_TRUE(later.startsWith(u("ﾌｧｲﾙ [") + path + u("] は取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が") + u(c.found) + u("ため、そのまま残しました。取り込まなかった行は [")))
                    << later.toStdString();
                const QRegularExpressionMatch k = named.match(later);
                ASSERT_TRUE(k.hasMatch()) << later.toStdString();
                EXPECT_EQ(readFile(k.captured(1)), input);
            } else {
                EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
            }
            QByteArray kept;
            for (const QString &f : filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")))) {
                kept += readFile(workFolder() + u'/' + f);
                QFile::remove(workFolder() + u'/' + f);
            }
            EXPECT_EQ(kept, input);
            EXPECT_EQ(workFiles(), QStringList());
            EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        }
        EXPECT_GT(steps, 3) << "the steps of keeping the lines were not reached";
    }
}

// The same, the clerk's disk refusing the rename that would keep the lines and the attribute that
// marks the run's file as holding them: the file then says so by its rights (its owner may not write
// it), and the next take-in keeps its lines and says where. Where the disk refuses that too, nothing
// can say it: the clerk is told where the lines are and that the next take-in removes the file, and
// that is true (this run leaves it).
TEST_F(Driver, linesThatCannotBeKeptNorMarkedByTheAttributeAreMarkedByTheirRightsOrToldToBeMoved)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);   // every line read is kept
    const QByteArray shorter = lines({delivery1D("KA", "NEW")});
    const QString other = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "OTHER"}})}), u("other.dat"));
    const QRegularExpression runFile(u("\\[([^\\]]*_TakeIn\\.wrk\\.\\w{6}\\.run)\\]"));
    const QRegularExpression keptFile(u("\\[([^\\]]*_TakeIn\\.wrk\\.\\w{6}\\.txt)\\]"));
    // The attribute steps once the input was written anew, of which the last is the kept-for mark's
    // when it is taken (counted with every rename refused).
    int attributes = 0;
    const auto takeIn = [&](const std::function<int(int)> &attributeFault) {
        const QString path = writeInput(oneRefusedBetweenTakenLines(refusedA));
        dialogs.clear();
        ctx->establish().TookDelete = true;
        int seen = 0;
        const SeamSet changing(TakeInSeams::afterLastRead(), std::function<void()>([&] {
            writeBytes(QFile::encodeName(path), shorter);
            safefile::setFaultHook([&](safefile::Step s) {
                if (s == safefile::Step::Attributes)
                    return attributeFault(++seen);
                return s == safefile::Step::Rename ? EIO : 0;
            });
        }));
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);   // rolled back: changed before the commit
        safefile::setFaultHook(nullptr);
        EXPECT_EQ(readFile(path), shorter);
        return seen;
    };
    attributes = takeIn([](int) { return 0; });
    ASSERT_GE(attributes, 1);
    const struct {
        const char *what;
        bool rightsTaken;
    } cases[] = {{"the attribute refused, the rights taken", true}, {"the attribute and the rights refused", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &f : filesIn(workFolder()))
            QFile::remove(workFolder() + u'/' + f);
        takeIn([&](int nth) { return nth == attributes || (!c.rightsTaken && nth > attributes) ? EIO : 0; });
        ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
        const QString text = dialogs.boxes()[0].text;
        const QRegularExpressionMatch m = runFile.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        EXPECT_EQ(readFile(m.captured(1)), input) << "the file named holds the lines";
        EXPECT_EQ(text.endsWith(u("次の取り込み処理の初めに ﾌｫﾙﾀﾞ に残します")), c.rightsTaken) << text.toStdString();
        EXPECT_EQ(text.endsWith(u("] にありますが、次の取り込み処理がその ﾌｧｲﾙ を削除します。その前に別の ﾌｫﾙﾀﾞ に移してください")), !c.rightsTaken)
            << text.toStdString();
        // The next choice of files (within one the file stays where the result names it).
        dialogs.clear();
        ctx->ResultText.clear();
        ctx->leftLinesFiles.clear();
        ctx->establish().TookDelete = false;
        EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
        if (c.rightsTaken) {
            ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
            const QString later = dialogs.boxes()[0].text;
            EXPECT_TRUE(later.startsWith(u("取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えた ﾌｧｲﾙ の取り込まなかった行を前回残せませんでした。取り込まなかった行は [")))
                << later.toStdString();
            const QRegularExpressionMatch k = keptFile.match(later);
            ASSERT_TRUE(k.hasMatch()) << later.toStdString();
            EXPECT_EQ(readFile(k.captured(1)), input);
            EXPECT_EQ(QFileInfo(k.captured(1)).permissions() & (QFile::ReadOwner | QFile::WriteOwner), QFile::ReadOwner | QFile::WriteOwner);
        } else {
            EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
        }
        EXPECT_FALSE(QFileInfo::exists(m.captured(1)));
        EXPECT_EQ(workFiles(), filesIn(workFolder()).filter(QRegularExpression(u("\\.txt$"))));
    }
}

// Several files chosen at once: the clerk reads the result only after the last one. The run's file of
// the first, whose lines could not be kept and which is marked by its rights or not at all, is neither
// kept nor removed by the take-ins of the other files of the choice, so that the result names it
// where it is and the clerk, told to move an unmarked one before the next take-in, had the time to;
// the first take-in of the next choice does what the clerk was told.
TEST_F(Driver, linesOfAFileThatCannotBeKeptStayWhereTheResultNamesThemWhileTheOtherFilesOfTheChoiceAreTakenIn)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);   // every line read is kept
    const QByteArray shorter = lines({delivery1D("KA", "NEW")});
    const QString other = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "OTHER"}})}), u("other.dat"));
    const QRegularExpression runFile(u("\\[([^\\]]*_TakeIn\\.wrk\\.\\w{6}\\.run)\\]"));
    const auto takeIn = [&](const std::function<int(int)> &attributeFault) {
        const QString path = writeInput(oneRefusedBetweenTakenLines(refusedA));
        ctx->establish().TookDelete = true;
        int seen = 0;
        const SeamSet changing(TakeInSeams::afterLastRead(), std::function<void()>([&] {
            writeBytes(QFile::encodeName(path), shorter);
            safefile::setFaultHook([&](safefile::Step s) {
                if (s == safefile::Step::Attributes)
                    return attributeFault(++seen);
                return s == safefile::Step::Rename ? EIO : 0;
            });
        }));
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);   // rolled back: changed before the commit
        safefile::setFaultHook(nullptr);
        ctx->establish().TookDelete = false;
        return seen;
    };
    const int attributes = takeIn([](int) { return 0; });
    ASSERT_GE(attributes, 1);
    const struct {
        const char *what;
        bool rightsTaken;
    } cases[] = {{"marked by its rights", true}, {"marked by nothing", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &f : filesIn(workFolder()))
            QFile::remove(workFolder() + u'/' + f);
        dialogs.clear();
        ctx->ResultText.clear();
        ctx->leftLinesFiles.clear();
        takeIn([&](int nth) { return nth == attributes || (!c.rightsTaken && nth > attributes) ? EIO : 0; });
        const QRegularExpressionMatch m = runFile.match(ctx->ResultText);
        ASSERT_TRUE(m.hasMatch()) << ctx->ResultText.toStdString();
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
        // What the clerk reads now.
        EXPECT_EQ(readFile(m.captured(1)), input) << ctx->ResultText.toStdString();
        EXPECT_EQ(ctx->ResultText.count(u("_TakeIn.wrk.")), 1) << ctx->ResultText.toStdString();
        // The next choice.
        dialogs.clear();
        ctx->ResultText.clear();
        ctx->leftLinesFiles.clear();
        EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
        EXPECT_FALSE(QFileInfo::exists(m.captured(1)));
        EXPECT_EQ(dialogs.boxes().size(), c.rightsTaken ? 1u : 0u) << shownBoxes();
        EXPECT_EQ(workFiles(), filesIn(workFolder()).filter(QRegularExpression(u("\\.txt$"))));
    }
}

// A file named like a run's work file that its owner may not write is kept for the clerk as one whose
// lines a run could not keep only where that run left it: not a killed run's file under a umask that
// takes the owner's write right (its lines are still in its input: it goes), nor one of this
// account's beside the database (no run marks its file there; it is left as it is).
TEST_F(Driver, readOnlyFilesNamedLikeARunsWorkFileThatNoRunMarkedAreNeitherKeptNorNamed)
{
    const QString other = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "OTHER"}})}), u("other.dat"));
    const QString planted = databaseFolder() + u("/_TakeIn.wrk.abc123.run");
    const struct {
        const char *what;
        bool killedUnderUmask;
    } cases[] = {{"a killed run's file under umask 0277", true}, {"this account's own beside the database", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeInput(oneRefusedBetweenTakenLines(refusedLine("A")));
        if (c.killedUnderUmask) {
            db->flush();
            ASSERT_TRUE(diesInChild([&] {
                reopenInChild(folder.path());
                qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));   // this clerk's own folder, as the parent's
                ::umask(0277);
                ctx->establish().TookDelete = true;
                TakeInSeams::afterLastRead() = [] { ::raise(SIGKILL); };
                TakeInFile(*ctx, path, true, u("s"));
            }));
            ASSERT_EQ(filesIn(workFolder()).filter(QRegularExpression(u("\\.run$"))).size(), 1) << workFiles().join(u' ').toStdString();
        } else {
            writeBytes(QFile::encodeName(planted), "PLANTED\r\n");
            ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0400), 0);
        }
        dialogs.clear();
        ctx->ResultText.clear();
        ctx->establish().TookDelete = false;
        EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
        EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
        EXPECT_FALSE(ctx->ResultText.contains(u("_TakeIn.wrk."))) << ctx->ResultText.toStdString();
        EXPECT_EQ(filesIn(workFolder()).filter(u("_TakeIn.wrk")), QStringList());
        if (!c.killedUnderUmask) {
            EXPECT_EQ(readFile(planted), QByteArray("PLANTED\r\n"));
            QFile::remove(planted);
        }
        EXPECT_EQ(workFiles(), QStringList());
    }
}

// A killed run's file that the clerk made read-only (chmod u-w) looks like one a run marked by its
// rights where the disk refused the attribute: the next take-in keeps its lines, which are still in
// the input, and tells the clerk that a run could not keep them. Disabled: nothing tells the two apart
// (the mark would need rights a clerk does not give, or a second mark the disk takes).
TEST_F(Driver, DISABLED_aKilledRunsFileTheClerkMadeReadOnlyIsNeitherKeptNorNamed)
{
    const QString other = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "OTHER"}})}), u("other.dat"));
    const QString path = writeInput(oneRefusedBetweenTakenLines(refusedLine("A")));
    db->flush();
    ASSERT_TRUE(diesInChild([&] {
        reopenInChild(folder.path());
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));   // this clerk's own folder, as the parent's
        ctx->establish().TookDelete = true;
        TakeInSeams::afterLastRead() = [] { ::raise(SIGKILL); };
        TakeInFile(*ctx, path, true, u("s"));
    }));
    const QStringList left = filesIn(workFolder()).filter(QRegularExpression(u("\\.run$")));
    ASSERT_EQ(left.size(), 1);
    ASSERT_EQ(::chmod(QFile::encodeName(workFolder() + u'/' + left[0]).constData(), 0400), 0);
    dialogs.clear();
    EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
    EXPECT_EQ(filesIn(workFolder()).filter(QRegularExpression(u("\\.txt$"))), QStringList());
}

// A receiver that renames its new file over the input while the rewrite copies (it needs no lock to
// do so): the new file is left as it is, and the lines not taken in, which now live only in the file
// the name no longer leads to, are kept in the clerk's own folder and named, at every step.
TEST_F(Driver, aFileRenamedOverTheInputDuringTheRewriteKeepsTheLines)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    const QByteArray arrived = lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "NEW"}})});
    for (const CopyStep at : {CopyStep::Marked, CopyStep::Committed, CopyStep::Written, CopyStep::Cutting, CopyStep::Cut}) {
        SCOPED_TRACE(int(at));
        db->execute(u("DELETE FROM T_Delivery"));
        const QString path = writeInput(input);
        const QByteArray beside = QFile::encodeName(path) + ".new";
        bool renamed = false;
        const SeamSet atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
            if (s == at && !renamed) {
                renamed = true;
                writeBytes(beside, arrived);
                EXPECT_EQ(::rename(beside.constData(), QFile::encodeName(path).constData()), 0);
            }
            return 0;
        }));
        dialogs.clear();
        ctx->establish().TookDelete = true;
        // As the input is marked, before the commit: nothing committed, every line read kept.
        const bool beforeCommit = at == CopyStep::Marked;
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), beforeCommit ? 0 : 2);
        EXPECT_TRUE(renamed);
        EXPECT_EQ(deliveries(), beforeCommit ? 0 : 2);
        EXPECT_EQ(readFile(path), arrived);
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
        ASSERT_EQ(kept.size(), 1) << shownBoxes();
        const QString keptPath = workFolder() + u'/' + kept[0];
        EXPECT_EQ(readFile(keptPath), beforeCommit ? input : lines({refusedA}));
        ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
        EXPECT_EQ(dialogs.boxes()[0].text,
                  beforeCommit ? u("ﾌｧｲﾙ [") + path + u("] は読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が置き換えたため、取り込みを中止し、そのまま残します。取り込んだ 2 件の ﾚｺｰﾄﾞ を取り消しました。読み込んだ行は [")
                                     + keptPath + u("] に残しています")
                               : u("ﾌｧｲﾙ [") + path + u("] は取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が置き換えたため、そのまま残します。取り込まなかった行は [")
                                     + keptPath + u("] に残しています"));
        QFile::remove(keptPath);
        // The next take-in of the new file takes it in, and settles nothing more.
        dialogs.clear();
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 1);
        EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
        EXPECT_TRUE(filesIn(workFolder()).filter(QRegularExpression(u("\\.txt$"))).isEmpty());
    }
}

// A link another account placed as the input (in a folder the clerks share) is not followed, with or
// without TookDelete: the file refused with the usual words, the file behind it unchanged.
TEST_F(Driver, anInputThroughAnotherAccountsLinkIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the link is given to another account";
    const QByteArray bytes = lines({delivery1D("KA"), delivery1D("KX")});
    const QString target = writeInput(bytes, u("private.dat"));
    ::chmod(QFile::encodeName(target).constData(), 0600);
    const QString link = folder.file(u("planted.dat"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    for (const bool tookDelete : {false, true}) {
        SCOPED_TRACE(tookDelete);
        dialogs.clear();
        ctx->establish().TookDelete = tookDelete;
        EXPECT_EQ(TakeInFile(*ctx, link, true, u("s")), 0);
        EXPECT_EQ(deliveries(), 0);
        EXPECT_EQ(readFile(target), bytes);
        ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
        EXPECT_TRUE(dialogs.boxes()[0].text.startsWith(u("ﾌｧｲﾙ [") + link + u("] パス名が無効です。"))) << shownBoxes();
    }
}

// A rewrite killed after its commit, then the input written over by another program: the next run
// keeps the lines in the clerk's own folder; where that folder's disk is full, the pending row and the
// mark stay, the input is refused and the clerk is told where the lines are; once there is room, the
// next run keeps them and names them.
TEST_F(Driver, linesThatCannotBeKeptStayInTheWorkFileAndAreNamed)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    const QString path = writeInput(input);
    db->flush();
    ASSERT_TRUE(diesInChild([&] { takeInKilledAt(path, CopyStep::Committed); }));
    const QByteArray other = lines({refusedLine("OTHER")});
    writeBytes(QFile::encodeName(path), other + other);   // the same file, written anew by another program
    ASSERT_TRUE(QDir().mkpath(workFolder()));
    const std::optional<QString> shown = inChildWithSmallFileSystem(workFolder(), 64, [&] {
        fillUp(workFolder());
        reopenInChild(folder.path());
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
        ctx->establish().TookDelete = false;
        const qint32 n = TakeInFile(*ctx, path, true, u("s"));
        return QString::number(n) + QChar(0x1e) + report();
    });
    if (!shown)
        GTEST_SKIP() << "needs root: a small file system is mounted on the clerk's own folder";
    const QStringList parts = shown->split(QChar(0x1e));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], u("0"));
    // The lines stay in the work file beside the database, which is named, with the row and the mark.
    EXPECT_TRUE(parts[1].contains(u("取り込まなかった行を残せません(")) && parts[1].contains(u("それらの行は [") + databaseFolder() + u("/_TakeIn.wrk.")))
        << parts[1].toStdString();
    EXPECT_EQ(readFile(path), other + other);
    EXPECT_FALSE(rewriteMark(path).isEmpty());
    EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 1);
    ASSERT_FALSE(leftRewriteFiles().isEmpty()) << workFiles().join(QLatin1Char(32)).toStdString();
    EXPECT_EQ(readFile(leftRewriteFiles()), lines({refusedA}));

    dialogs.clear();
    ctx->establish().TookDelete = false;
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
    const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(workFolder() + u'/' + kept[0]), lines({refusedA}));
    ASSERT_FALSE(dialogs.boxes().empty());
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(u("取り込まなかった行は [") + workFolder() + QLatin1Char('/') + kept[0] + u("] に残しています")))
        << shownBoxes();
    EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
    EXPECT_EQ(rewriteMark(path), QByteArray());
    EXPECT_EQ(readFile(path), other + other);
}

// A clerk (an ordinary account) of a program installed in a folder of root's, read-only: the take-in
// with TookDelete writes nothing there; its work file is in the clerk's own folder (made 0700), the
// records beside the database.
TEST_F(Driver, aClerkOfAnInstalledProgramTakesInWithNothingWrittenInTheProgramFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the program folder is mounted read-only and the take-in runs as another account";
    const QString program = registry::programFolder();
    const QByteArray refused = lines({delivery1D("KX"), delivery1D("KU")});
    const QString path = writeInput(lines({delivery1D("KA"), delivery1D("KA")}) + refused);
    ::chmod(QFile::encodeName(path).constData(), 0666);
    const QString clerkState = folder.file(u("clerk"));
    ASSERT_TRUE(QDir().mkpath(clerkState));
    ::chmod(QFile::encodeName(clerkState).constData(), 0777);
    shareWithOrdinaryUser();
    const QStringList before = filesIn(program);
    const std::optional<QString> shown = nalotest::inChildWithOwnMounts(
        [&] {
            const QByteArray dir = QFile::encodeName(program);
            return ::mount(dir.constData(), dir.constData(), nullptr, MS_BIND, nullptr) == 0
                   && ::mount(nullptr, dir.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        },
        [&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                return u("still root");
            reopenInChild(QString());
            qputenv("XDG_STATE_HOME", QFile::encodeName(clerkState));
            ctx->establish().TookDelete = true;
            const qint32 n = TakeInFile(*ctx, path, true, u("s"));
            return QString::number(n) + QChar(0x1e) + ctx->sharedFolder() + QChar(0x1e) + report();
        });
    if (!shown)
        GTEST_SKIP() << "cannot mount the program folder read-only here";
    const QStringList parts = shown->split(QChar(0x1e));
    ASSERT_EQ(parts.size(), 3) << shown->toStdString();
    EXPECT_EQ(parts[0], u("2"));
    EXPECT_EQ(parts[1], QFileInfo(tdb.path()).absolutePath());
    EXPECT_EQ(parts[2].split(QChar(0x1f)).size(), 1) << parts[2].toStdString();   // no box
    EXPECT_EQ(readFile(path), refused);
    EXPECT_EQ(deliveries(), 2);
    EXPECT_EQ(filesIn(program), before);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(clerkState + u("/Nalo5")).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(filesIn(clerkState + u("/Nalo5")), QStringList());
    EXPECT_EQ(filesIn(QFileInfo(tdb.path()).absolutePath()).filter(u("_TakeIn")), QStringList());
}

// A rewrite an earlier form of the program committed held its lines and the old bytes in the row
// itself, with a mark of its own form ("5"). No office holds one, and this program finishes none: its
// input is refused with the reason, and the input, its mark and the row stay as they are; a take-in
// of another file, the input gone, leaves the row too (no line is lost nor kept twice).
TEST_F(Driver, aRewriteOfAnEarlierFormIsRefusedAndKeptAsItIs)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    const QByteArray kept = lines({refusedA});
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone);
        db->execute(u("DELETE FROM T_TakeInRewrite"));
        const QString path = writeInput(input);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        db->execute(u("INSERT INTO T_TakeInRewrite (IDRewrite, Token, Device, Inode, InputName, ReadLength, Lines, OldBytes, RestDigest) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {77, u("00000000000000cc"), qint64(st.st_dev), qint64(st.st_ino), path, qint64(input.size()), kept, input.left(kept.size()),
                     QString::fromLatin1(digestOfBytes(input.mid(kept.size())))});
        const QByteArray mark = "5 77 00000000000000cc " + QByteArray::number(kept.size()) + ' ' + digestOfBytes(input.left(kept.size())) + ' '
                                + QByteArray(40, '0') + " 0 c";
        ASSERT_EQ(::setxattr(QFile::encodeName(path).constData(), "user.nalo5.rewrite", mark.constData(), size_t(mark.size()), 0), 0);
        if (gone) {
            ASSERT_TRUE(QFile::remove(path));
        }
        dialogs.clear();
        ctx->establish().TookDelete = true;
        const QString other = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "OTHER"}})}), u("other.dat"));
        EXPECT_EQ(TakeInFile(*ctx, gone ? other : path, true, u("s")), gone ? 1 : 0);
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 1);
        EXPECT_EQ(filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$"))), QStringList());
        if (!gone) {
            EXPECT_TRUE(readFile(path) == input);
            EXPECT_EQ(rewriteMark(path), mark);
            ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
            EXPECT_EQ(dialogs.boxes()[0].text, u("ﾌｧｲﾙ [") + path
                                                   + u("] は前回中断された取り込みの書き換えが完了していないため取り込めません。この書き換えの印は、この版の ﾌﾟﾛｸﾞﾗﾑ が扱わない形式です。ﾌｧｲﾙ と書き換えの記録はそのまま残します。管理者に連絡してください"));
        } else {
            EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
        }
        db->execute(u("DELETE FROM T_Delivery"));
    }
}

// The digests a run stores for its rewrite, against SHA-1 made here stretch by stretch: as read, over
// every stretch of the input; as the copy leaves it, over the lines (and behind them the bytes as read
// in their last stretch), then the lines' part of that stretch alone. Over inputs of one stretch, of
// a few, of two batches of the copy, the lines ending on a stretch's boundary or the input ending on
// one, lines taken in at the head (every stretch moves) or spread. The run is stopped as it is about
// to cut; the next take-in of the input, which judges by the digests alone, finishes it, the digests made on the
// processor's SHA instructions and judged by the plain digest, and the other way round.
TEST_F(Driver, theRewritesDigestsAreSha1OfEveryStretchAndAnyDigestFinishesIt)
{
    const QByteArray taken = lines({delivery1D("KA")});
    const auto refusedLine = [](int i) { return lines({record(450, {{11, "KX"}, {53, "OWN1"}, {100, QByteArray::number(i).constData()}})}); };
    constexpr qint64 Stretch = 65536;
    const struct {
        const char *what;
        int lines, takenEvery;   // every takenEvery-th line is taken in, the first among them
    } cases[] = {
        {"one stretch", 21, 21},
        {"a few stretches, one line taken at the head", 401, 401},
        {"a few stretches, a line in three taken", 900, 3},
        {"two batches, the lines ending on a stretch's boundary", 32769, 32769},   // 32768 x 452 = 226 stretches
        {"two batches, the input ending on a stretch's boundary", 32768, 32768},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool plainFirst = n++ % 2 == 0;
        QByteArray input, refused;
        int takenCount = 0;
        for (int i = 0; i < c.lines; ++i) {
            const QByteArray line = i % c.takenEvery == 0 ? taken : refusedLine(i);
            input += line;
            if (i % c.takenEvery == 0)
                ++takenCount;
            else
                refused += line;
        }
        db->execute(u("DELETE FROM T_Delivery"));
        const QString path = writeInput(input);
        QByteArray olds, afters;
        {
            safefile::Sha1::setPlainForTests(plainFirst);
            const SeamSet atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
                if (s == CopyStep::Committed) {
                    olds = nalotest::scalar(*db, u("SELECT OldDigests FROM T_TakeInRewrite")).toByteArray();
                    afters = nalotest::scalar(*db, u("SELECT AfterDigests FROM T_TakeInRewrite")).toByteArray();
                }
                return s == CopyStep::Cutting ? EIO : 0;
            }));
            dialogs.clear();
            ctx->establish().TookDelete = true;
            EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), takenCount);
            safefile::Sha1::setPlainForTests(false);
        }
        const qint64 end = input.size(), target = refused.size();
        const auto sha1 = [](const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha1); };
        QByteArray expectedOlds, expectedAfters;
        for (qint64 at = 0; at < end; at += Stretch)
            expectedOlds += sha1(input.mid(at, Stretch));
        for (qint64 at = 0; at < target; at += Stretch) {
            const qint64 stop = std::min(end, at + Stretch), upTo = std::min(stop, target);
            expectedAfters += sha1(refused.mid(at, upTo - at) + input.mid(upTo, stop - upTo));
        }
        expectedAfters += sha1(refused.mid(target / Stretch * Stretch));
        EXPECT_TRUE(olds == expectedOlds) << olds.size() / 20 << " digests as read, " << expectedOlds.size() / 20 << " due";
        EXPECT_TRUE(afters == expectedAfters) << afters.size() / 20 << " digests as the copy leaves it, " << expectedAfters.size() / 20 << " due";
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 1);
        EXPECT_TRUE(readFile(path).left(target) == refused);

        // The next take-in of the input finishes the copy, then finds nothing more to take in.
        safefile::Sha1::setPlainForTests(!plainFirst);
        dialogs.clear();
        ctx->establish().TookDelete = true;
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
        safefile::Sha1::setPlainForTests(false);
        EXPECT_TRUE(readFile(path) == refused) << "the input holds " << readFile(path).size() << " bytes, " << target << " due";
        EXPECT_EQ(rewriteMark(path), QByteArray());
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        EXPECT_EQ(workFiles(), QStringList()) << shownBoxes();
        EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
        EXPECT_EQ(deliveries(), takenCount);
    }
}

// One byte changed by a program that takes no lock at each moment between the run's last read and the
// cut: right after that read, as the input is marked, after the commit, after each stretch is written,
// as the cut is marked; in a stretch the copy writes (before or after it does), in the lines' last
// stretch behind them, in a stretch the cut drops, in the input's last partial stretch; over an input
// whose every stretch moves (a line taken in at its head) and one whose lines already stand at its
// head (the copy writes them over themselves). Never is the other program's byte written over or
// cut, nor a stretch written from the one it changed on; the lines not taken in are kept for the clerk and
// named (at once, or by the next take-in where the run left its rewrite), no row or mark is left.
TEST_F(Driver, aByteChangedAtAnyStepBetweenTheLastReadAndTheCutIsNeverWrittenOverNorCut)
{
    const QByteArray taken = takenLines(1), refused = numberedRefusedLines(400), tailTaken = takenLines(200);
    constexpr qint64 Stretch = 65536;
    const struct {
        const char *what;
        QByteArray input;
    } inputs[] = {
        {"every stretch moves", taken + refused + tailTaken},
        {"the lines at the head already", refused + taken + tailTaken},
    };
    const qint64 target = refused.size(), end = inputs[0].input.size();
    ASSERT_EQ(target / Stretch, 2);   // the lines end in the third stretch, the input in the fifth
    ASSERT_EQ(end / Stretch, 4);
    const struct {
        const char *what;
        CopyStep step;   // Marking stands for right after the last read
        int nth;
        qint64 offset;
    } cases[] = {
        {"after the last read, in the first stretch", CopyStep::Marking, 0, 100},
        {"after the last read, in the input's last partial stretch", CopyStep::Marking, 0, end - 10},
        {"as the input is marked, behind the lines in their last stretch", CopyStep::Marked, 1, target + 10},
        {"after the commit, in a stretch the copy writes", CopyStep::Committed, 1, Stretch + 5},
        {"after the commit, in a stretch the cut drops", CopyStep::Committed, 1, 3 * Stretch + 5},
        {"the first stretch written, in the next", CopyStep::Written, 1, Stretch + 7},
        {"the first stretch written, in the lines' last stretch", CopyStep::Written, 1, 2 * Stretch + 7},
        {"the first stretch written, in it", CopyStep::Written, 1, 7},
        {"all written, in a stretch the cut drops", CopyStep::Written, 3, 3 * Stretch + 9},
        {"all written, in the input's last partial stretch", CopyStep::Written, 3, end - 1},
        {"as the cut is marked, among the lines written", CopyStep::Cutting, 1, Stretch + 11},
        {"as the cut is marked, in the input's last partial stretch", CopyStep::Cutting, 1, end - 3},
    };
    for (const auto &in : inputs) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(in.what) + ": " + c.what);
            db->execute(u("DELETE FROM T_Delivery"));
            const QString path = writeInput(in.input);
            QByteArray changed;
            int seen = 0, written = 0, writtenWhenChanged = -1;
            const auto change = [&] {
                changed = readFile(path);
                changed[c.offset] = changed[c.offset] == 'Q' ? 'R' : 'Q';
                writeBytes(QFile::encodeName(path), changed, O_WRONLY);
                writtenWhenChanged = written;
            };
            const SeamSet afterRead(TakeInSeams::afterLastRead(), std::function<void()>([&] {
                if (c.step == CopyStep::Marking && changed.isEmpty())
                    change();
            }));
            const SeamSet atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
                if (s == CopyStep::Written)
                    ++written;
                if (s == c.step && c.step != CopyStep::Marking && ++seen == c.nth && changed.isEmpty())
                    change();
                return 0;
            }));
            dialogs.clear();
            ctx->establish().TookDelete = true;
            // Changed before the commit (after the last read, as the input is marked): nothing
            // committed, every line read kept.
            const bool beforeCommit = c.step == CopyStep::Marking || c.step == CopyStep::Marked;
            EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), beforeCommit ? 0 : 201);
            std::string shown = shownBoxes();
            ASSERT_FALSE(changed.isEmpty());
            if (count(u("SELECT count(*) FROM T_TakeInRewrite")) > 0) {
                // Left for the next take-in, which judges the input as another program's.
                const QString other = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "OTHER"}})}), u("other.dat"));
                dialogs.clear();
                ctx->establish().TookDelete = false;
                EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
                shown += shownBoxes();
            }
            const QByteArray now = readFile(path);
            ASSERT_EQ(now.size(), changed.size()) << "cut or lengthened; " << shown;
            EXPECT_EQ(now.at(c.offset), changed.at(c.offset)) << "the other program's byte written over";
            // Changed before the copy wrote: the input exactly as the other program left it. Changed in a
            // stretch the copy had not yet written: from that stretch on (the batch's stretches before
            // it, each still as read right before it is written, may be written).
            const qint64 changedStretch = c.offset / Stretch;
            const qint64 untouchedFrom = writtenWhenChanged == 0 ? 0 : changedStretch >= writtenWhenChanged ? changedStretch * Stretch : end;
            EXPECT_TRUE(now.mid(untouchedFrom) == changed.mid(untouchedFrom)) << "written after the change from " << untouchedFrom;
            EXPECT_EQ(rewriteMark(path), QByteArray());
            EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
            EXPECT_NE(shown.find("他の ﾌﾟﾛｸﾞﾗﾑ が書き換えた"), std::string::npos) << shown;
            const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
            ASSERT_EQ(kept.size(), 1) << shown;
            EXPECT_TRUE(readFile(workFolder() + u'/' + kept[0]) == (beforeCommit ? in.input : refused));
            QFile::remove(workFolder() + u'/' + kept[0]);
            EXPECT_EQ(workFiles(), QStringList()) << shown;
        }
    }
}

// The run's work file no longer holding, at one of the lines' runs, the input's bytes there (changed
// after the last read by another program, or by a failing disk): the input is never rewritten from
// it. The input is left byte for byte as it is, no mark or row is left, and the clerk is told why and
// that the lines taken in are still in it.
TEST_F(Driver, aWorkFileThatDiffersFromTheInputAtTheLinesIsNeverWrittenIntoIt)
{
    QByteArray refused, input = lines({delivery1D("KA")});
    for (int i = 0; i < 300; ++i)
        refused += lines({record(450, {{11, "KX"}, {53, "OWN1"}, {100, QByteArray::number(i).constData()}})});
    input += refused;
    const qint64 offsets[] = {10, 70000, refused.size() - 1};   // the first stretch, the second, the lines' last byte
    for (const qint64 offset : offsets) {
        SCOPED_TRACE(offset);
        db->execute(u("DELETE FROM T_Delivery"));
        const QString path = writeInput(input);
        bool altered = false;
        const SeamSet afterRead(TakeInSeams::afterLastRead(), std::function<void()>([&] {
            const QStringList work = filesIn(workFolder()).filter(QStringLiteral("_TakeIn.wrk"));
            for (const QString &name : work) {
                QByteArray bytes = readFile(workFolder() + u'/' + name);
                if (bytes.size() != refused.size())
                    continue;
                bytes[offset] = bytes[offset] == 'Q' ? 'R' : 'Q';
                writeBytes(QFile::encodeName(workFolder() + u'/' + name), bytes, O_WRONLY);
                altered = true;
            }
        }));
        dialogs.clear();
        ctx->establish().TookDelete = true;
        TakeInFile(*ctx, path, true, u("s"));
        ASSERT_TRUE(altered) << "no work file of the lines' length in " << workFolder().toStdString();
        EXPECT_TRUE(readFile(path) == input) << "the input holds " << readFile(path).size() << " bytes";
        EXPECT_EQ(rewriteMark(path), QByteArray());
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        EXPECT_NE(shownBoxes().find("ﾌｧｲﾙ には取り込み済みの行も残っています"), std::string::npos) << shownBoxes();
        EXPECT_EQ(workFiles(), QStringList()) << shownBoxes();
    }
}

// An input another program writes anew shorter (`cat new > input`) or cuts (`truncate`) at any step
// between the run's last read and the end of its rewrite: right after the last read, before each
// read of the input by the rewrite (the preparation's pass, the proofs, each batch of the copy, the
// judgement before the cut, the read-back) and at each step of the copy. No line not taken in is
// lost: the input is left exactly as the other program left it, the lines are kept in the clerk's own
// folder and named, and the clerk is told that another program wrote the file; no mark, row nor work
// file is left.
TEST_F(Driver, anInputWrittenAnewShorterAtAnyStepOfTheRewriteLosesNoLine)
{
    const QByteArray taken = takenLines(1), refused = numberedRefusedLines(400), tailTaken = takenLines(200);
    const QByteArray input = taken + refused + tailTaken;
    const QByteArray anew = lines({refusedLine("NEW1"), refusedLine("NEW2")});
    ASSERT_LT(input.size() / 2, refused.size());   // both shorter than the lines
    const std::vector<RewritePoint> points = rewritePoints([&] {
        const QString path = writeInput(input);
        ctx->establish().TookDelete = true;
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 201);
        EXPECT_EQ(readFile(path), refused);
    });
    ASSERT_GT(std::count_if(points.begin(), points.end(), [](const RewritePoint &p) { return p.read; }), 5);
    for (const bool truncating : {false, true}) {
        for (const RewritePoint &point : points) {
            SCOPED_TRACE((truncating ? "cut to half, " : "written anew, ") + point.name());
            db->execute(u("DELETE FROM T_Delivery"));
            const QString path = writeInput(input);
            QByteArray left;   // what the other program left
            const auto writeAnew = [&] {
                if (!left.isEmpty())
                    return;
                if (truncating) {
                    left = readFile(path).left(input.size() / 2);
                    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), input.size() / 2), 0);
                } else {
                    left = anew;
                    writeBytes(QFile::encodeName(path), anew, O_WRONLY | O_TRUNC);
                }
            };
            // Whether the other program acted before the commit: nothing is committed then, and every
            // line read is kept.
            bool committed = false, beforeCommit = false;
            const AtRewritePoint at(point, [&] {
                beforeCommit = !committed;
                writeAnew();
            });
            const auto previous = TakeInSeams::copyStep();
            TakeInSeams::copyStep() = [&, previous](CopyStep s, qint64 n) {
                committed = committed || s == CopyStep::Committed;
                return previous ? previous(s, n) : 0;
            };
            dialogs.clear();
            ctx->establish().TookDelete = true;
            const qint32 takenIn = TakeInFile(*ctx, path, true, u("s"));
            TakeInSeams::copyStep() = previous;
            EXPECT_EQ(takenIn, beforeCommit ? 0 : 201);
            const std::string shown = shownBoxes();
            ASSERT_FALSE(left.isEmpty()) << "never reached";
            EXPECT_TRUE(readFile(path) == left) << "the other program's file changed; " << shown;
            EXPECT_EQ(rewriteMark(path), QByteArray());
            EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0) << shown;
            EXPECT_NE(shown.find(beforeCommit ? "他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、取り込みを中止し、そのまま残します。取り込んだ 201 件の ﾚｺｰﾄﾞ を取り消しました。読み込んだ行は ["
                                              : "他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残します。取り込まなかった行は ["),
                      std::string::npos)
                << shown;
            const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
            ASSERT_EQ(kept.size(), 1) << shown;
            EXPECT_TRUE(readFile(workFolder() + u'/' + kept[0]) == (beforeCommit ? input : refused)) << "lines lost";
            QFile::remove(workFolder() + u'/' + kept[0]);
            EXPECT_EQ(workFiles(), QStringList()) << shown;
        }
    }
}

// A rewrite killed in its copy leaves its row, its input half written and marked, and its ".rw" and
// ".old" beside the database. Another account that may write the database but not the input nor the
// clerk's files plants a row no mark vouches for: a copy of the pending row, or one naming its files
// and token for a file that never existed; lines may be appended to the input meanwhile. The clerk's
// next take-in of another file touches none of the pending files and tells of no file deleted; the
// take-in of the input is refused (a token or files two rows share are obeyed by no one) and told so,
// and once an administrator removed the planted row, finishes its rewrite whole, every line kept once.
TEST_F(Driver, aRowNoMarkVouchesForNeverRemovesAPendingRewritesFiles)
{
    const QByteArray taken = lines({delivery1D("KA")});
    QByteArray refused;
    for (int i = 0; i < 300; ++i)
        refused += lines({record(450, {{11, "KX"}, {53, "OWN1"}, {100, QByteArray::number(i).constData()}})});
    QByteArray input;
    for (int i = 0; i < 100; ++i)
        input += taken;
    input += refused;
    const QByteArray later = lines({refusedLine("LATER")});
    const QString columns = u("Device, Inode, ReadLength, LinesLength, TailLength, CopyMap, OldDigests, AfterDigests, TailDigest, WorkName");
    const struct {
        const char *what;
        QString plant;
        bool append;
    } cases[] = {
        {"the pending row copied", u("INSERT INTO T_TakeInRewrite (Token, InputName, %1) SELECT Token, InputName, %1 FROM T_TakeInRewrite"), false},
        {"its files and token named for a file that never was",
         u("INSERT INTO T_TakeInRewrite (Token, InputName, %1) SELECT Token, InputName || '.never', %1 FROM T_TakeInRewrite"), false},
        {"the pending row copied, lines appended meanwhile",
         u("INSERT INTO T_TakeInRewrite (Token, InputName, %1) SELECT Token, InputName, %1 FROM T_TakeInRewrite"), true},
        {"its files named under another token",
         u("INSERT INTO T_TakeInRewrite (Token, InputName, %1) SELECT 'feedfeedfeedfeed', InputName || '.never', %1 FROM T_TakeInRewrite"), false},
    };
    db->flush();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db->execute(u("DELETE FROM T_Delivery"));
        db->execute(u("DELETE FROM T_TakeInRewrite"));
        const QString path = writeInput(input);
        ASSERT_TRUE(diesInChild([&] { takeInKilledAt(path, CopyStep::Written); }));
        ASSERT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 1);
        const QString left = leftRewriteFiles();
        ASSERT_FALSE(left.isEmpty()) << workFiles().join(u' ').toStdString();
        db->execute(c.plant.arg(columns));
        if (c.append)
            writeBytes(QFile::encodeName(path), later, O_WRONLY | O_APPEND);
        dialogs.clear();
        ctx->establish().TookDelete = true;
        const QString other = writeInput(lines({delivery1D("KA")}), u("other.dat"));
        EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
        EXPECT_EQ(shownBoxes().find("削除されたため"), std::string::npos) << shownBoxes();
        EXPECT_EQ(leftRewriteFiles(), left) << "the pending rewrite's files removed";
        EXPECT_EQ(filesIn(workFolder()).filter(QRegularExpression(u("\\.txt$"))), QStringList());
        // A token or work files two rows share: neither row is obeyed, the file and its rewrite's
        // files stay as they are, and the clerk is told, until an administrator removes the copy.
        const QByteArray before = readFile(path);
        dialogs.clear();
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
        EXPECT_NE(shownBoxes().find("ほかにもあるため、どの記録にも従いません"), std::string::npos) << shownBoxes();
        EXPECT_TRUE(readFile(path) == before);
        EXPECT_EQ(leftRewriteFiles(), left);
        db->execute(u("DELETE FROM T_TakeInRewrite WHERE IDRewrite > (SELECT min(IDRewrite) FROM T_TakeInRewrite)"));
        dialogs.clear();
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
        EXPECT_TRUE(readFile(path) == refused + (c.append ? later : QByteArray())) << shownBoxes();
        EXPECT_EQ(rewriteMark(path), QByteArray());
        EXPECT_EQ(deliveries(), 101);
        for (const QString &name : filesIn(workFolder()).filter(QRegularExpression(u("\\.txt$"))))
            QFile::remove(workFolder() + u'/' + name);
    }
}

// With 取込後削除, a file of which no line is taken in (every line refused) is left exactly as it is:
// no mark is set on it, no pending row or work file beside the database is made, and nothing of it
// is written (its change time stays).
TEST_F(Driver, aTakeInThatTakesNoLineInLeavesTheInputAsItIs)
{
    const QByteArray input = lines({refusedLine("A"), refusedLine("B"), refusedLine("C")});
    const QString path = writeInput(input);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    int steps = 0;
    const SeamSet atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep, qint64) {
        ++steps;
        return 0;
    }));
    ::usleep(20000);   // a change would show in the change time
    ctx->establish().TookDelete = true;
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(steps, 0) << "a rewrite was begun";
    EXPECT_TRUE(readFile(path) == input);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec) << "the file was written";
    EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
    EXPECT_EQ(workFiles(), QStringList());
}

// A rewrite killed in its copy; then its files beside the database are deleted and a receiver renames
// a new file over the input. The lines not taken in are nowhere now: the clerk who takes in a file of
// that name is told so (with the record's number, kept for an administrator), and the new file is
// taken in; a take-in of another file says nothing of it.
TEST_F(Driver, aRewriteWhoseFilesAndInputAreGoneIsToldToTheClerkOfThatInput)
{
    const QByteArray taken = lines({delivery1D("KA")});
    QByteArray input;
    for (int i = 0; i < 100; ++i)
        input += taken;
    for (int i = 0; i < 200; ++i)
        input += lines({record(450, {{11, "KX"}, {53, "OWN1"}, {100, QByteArray::number(i).constData()}})});
    db->flush();
    const QString path = writeInput(input);
    ASSERT_TRUE(diesInChild([&] { takeInKilledAt(path, CopyStep::Written); }));
    const QString left = leftRewriteFiles();
    ASSERT_FALSE(left.isEmpty());
    for (const QString &name : filesIn(databaseFolder()).filter(u("_TakeIn.wrk")))
        ASSERT_TRUE(QFile::remove(databaseFolder() + u'/' + name));
    const QString fresh = writeInput(lines({delivery1D("KA")}), u("fresh.dat"));
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
    const qint64 before = deliveries();

    dialogs.clear();
    ctx->establish().TookDelete = false;
    const QString other = writeInput(lines({delivery1D("KA")}), u("other.dat"));
    EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();

    dialogs.clear();
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 1);
    EXPECT_EQ(deliveries(), before + 2);
    ASSERT_FALSE(dialogs.boxes().empty());
    EXPECT_TRUE(dialogs.boxes()[0].text.startsWith(u("ﾌｧｲﾙ [") + path + u("] は前回の取り込みが中断された後に")));
    EXPECT_TRUE(dialogs.boxes()[0].text.contains(u("それらの行は失われています"))) << shownBoxes();
    EXPECT_TRUE(ctx->ResultText.contains(dialogs.boxes()[0].text));
    EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 1);
}

// A disk that fails one write, sync or close of the take-in's files (EIO, or a full disk),
// at each of them in turn from the run's first line to its end, while the run rewrites its input;
// then the clerk takes the same file in again. Every line not taken in is then in the input or in a
// file of the clerk's own folder that a message named, and a line twice only where a message said
// so; each delivery is taken in once, or twice only where a message said the file still holds lines
// taken in; no mark, no pending row and no work file is left.
TEST_F(Driver, aDiskFailingAtEachWriteOrSyncOfTheRewriteLosesNoLine)
{
    const QByteArray refused = numberedRefusedLines(400);
    const QByteArray input = takenLines(1) + refused + takenLines(200);
    const QByteArray late = lines({refusedLine("LATE")});
    const QList<QByteArray> refusedLines = (refused + late).split('\n');
    db->flush();
    // Without and with a line a receiver appends once the rewrite is committed (kept as its tail).
    for (const bool appending : {false, true}) {
        SCOPED_TRACE(appending ? "a line appended" : "nothing appended");
        bool appended = false;
        const SeamSet atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
            if (appending && s == CopyStep::Committed && !appended) {
                writeBytes(QFile::encodeName(folder.file(u("in.dat"))), late, O_WRONLY | O_APPEND);
                appended = true;
            }
            return 0;
        }));
        int calls = 0;
        {
            // An undisturbed run counts the steps of the file module it takes.
            const QString path = writeInput(input);
            safefile::setFaultHook([&](safefile::Step) {
                ++calls;
                return 0;
            });
            ctx->establish().TookDelete = true;
            const qint32 n = TakeInFile(*ctx, path, true, u("s"));
            safefile::setFaultHook(nullptr);
            ASSERT_EQ(n, 201);
            ASSERT_TRUE(readFile(path) == refused + (appending ? late : QByteArray()));
            ASSERT_GT(calls, 3);
        }
        for (const int error : {EIO, ENOSPC}) {
            for (int nth = 1; nth <= calls; ++nth) {
                SCOPED_TRACE("error " + std::to_string(error) + " at call #" + std::to_string(nth));
                db->execute(u("DELETE FROM T_Delivery"));
                for (const QString &name : filesIn(workFolder()).filter(QRegularExpression(u("\\.txt$"))))
                    QFile::remove(workFolder() + u'/' + name);
                const QString path = writeInput(input);
                appended = false;
                int seen = 0;
                dialogs.clear();
                takeInWithFaults(*ctx, path, [&](safefile::Step) { return ++seen == nth ? error : 0; });
                const std::string first = shownBoxes();
                TakeInFile(*ctx, path, true, u("s"));
                const std::string shown = shownBoxes();
                EXPECT_EQ(rewriteMark(path), QByteArray()) << shown;
                EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0) << shown;
                const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
                EXPECT_EQ(workFiles().size(), kept.size()) << workFiles().join(u' ').toStdString() << "\n" << shown;
                QByteArray everywhere = readFile(path);
                for (const QString &name : kept) {
                    EXPECT_NE(shown.find(QFile::encodeName(name).toStdString()), std::string::npos) << "lines kept unnamed in " << name.toStdString();
                    everywhere += readFile(workFolder() + u'/' + name);
                }
                for (const QByteArray &line : refusedLines) {
                    if (line.isEmpty() || (line + '\n' == late && !appended))
                        continue;
                    const qsizetype times = everywhere.count(line + '\n');
                    EXPECT_GE(times, 1) << "a line not taken in lost\n" << shown;
                    EXPECT_TRUE(times == 1 || !kept.isEmpty()) << "a line kept twice without a word\n" << shown;
                }
                const qint64 taken = deliveries();
                EXPECT_TRUE(taken == 201 || (taken == 402 && first.find("取り込み済みの行も残っています") != std::string::npos))
                    << taken << " deliveries\n" << shown;
            }
        }
    }
}

// A receiver that takes no lock appends a line to the input at each read of it by the rewrite (the
// preparation, the proofs, each batch, the judgement before the cut, the read-back) and at each
// step. The line is kept: in the input behind the lines not taken in, or, where the run had to
// leave the input, with them in a file of the clerk's own folder that a message names.
TEST_F(Driver, aLineAppendedAtAnyReadOrStepOfTheRewriteIsKept)
{
    const QByteArray refused = numberedRefusedLines(400);
    const QByteArray input = takenLines(1) + refused + takenLines(200);
    const QByteArray late = lines({refusedLine("LATE")});
    const std::vector<RewritePoint> points = rewritePoints([&] {
        const QString path = writeInput(input);
        ctx->establish().TookDelete = true;
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 201);
        EXPECT_TRUE(readFile(path) == refused);
    });
    for (const RewritePoint &point : points) {
        SCOPED_TRACE(point.name());
        db->execute(u("DELETE FROM T_Delivery"));
        const QString path = writeInput(input);
        bool appended = false;
        const AtRewritePoint at(point, [&] {
            if (!appended)
                writeBytes(QFile::encodeName(path), late, O_WRONLY | O_APPEND);
            appended = true;
        });
        dialogs.clear();
        ctx->establish().TookDelete = true;
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 201);
        const std::string shown = shownBoxes();
        ASSERT_TRUE(appended) << "never reached";
        EXPECT_EQ(rewriteMark(path), QByteArray());
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0) << shown;
        QByteArray everywhere = readFile(path);
        const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
        for (const QString &name : kept) {
            EXPECT_NE(shown.find(QFile::encodeName(name).toStdString()), std::string::npos) << "lines kept unnamed";
            everywhere += readFile(workFolder() + u'/' + name);
            QFile::remove(workFolder() + u'/' + name);
        }
        EXPECT_TRUE(everywhere.contains(late)) << "the appended line lost\n" << shown;
        EXPECT_TRUE(everywhere.contains(refused)) << "lines not taken in lost\n" << shown;
        EXPECT_EQ(workFiles(), QStringList()) << shown;
    }
}

// A receiver appends a line once the rewrite is committed (the copy keeps it as the tail, behind the
// lines not taken in); then, before the cut, another program writes the input anew or renames another
// file over it. The input is left as that program made it, and the lines kept for the clerk are the
// lines not taken in and the appended line: it is in no other place now. Also where every line of
// the file was taken in and only the appended line stays.
TEST_F(Driver, aLineAppendedDuringTheCopyIsKeptWithTheLinesWhenTheInputIsWrittenAnew)
{
    const QByteArray late = lines({refusedLine("LATE")});
    const QByteArray anew = lines({refusedLine("NEW1")});
    const struct {
        const char *what;
        int refusedCount;
        bool renamedOver;
    } cases[] = {
        {"lines not taken in, the input written anew", 300, false},
        {"lines not taken in, another file renamed over the input", 300, true},
        {"every line taken in, the input written anew", 0, false},
        {"every line taken in, another file renamed over the input", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db->execute(u("DELETE FROM T_Delivery"));
        const QByteArray refused = numberedRefusedLines(c.refusedCount);
        const QString path = writeInput(takenLines(1) + refused + takenLines(200));
        bool appended = false, changed = false;
        const SeamSet atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
            if (s == CopyStep::Committed && !appended) {
                writeBytes(QFile::encodeName(path), late, O_WRONLY | O_APPEND);
                appended = true;
            }
            if (s == CopyStep::Cutting && appended && !changed) {
                if (c.renamedOver) {
                    const QString other = writeInput(anew, u("other.dat"));
                    EXPECT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
                } else {
                    writeBytes(QFile::encodeName(path), anew, O_WRONLY | O_TRUNC);
                }
                changed = true;
            }
            return 0;
        }));
        dialogs.clear();
        ctx->establish().TookDelete = true;
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 201);
        const std::string shown = shownBoxes();
        ASSERT_TRUE(changed) << "never reached";
        EXPECT_TRUE(readFile(path) == anew) << "the other program's file changed";
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0) << shown;
        const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
        ASSERT_EQ(kept.size(), 1) << shown;
        EXPECT_NE(shown.find(QFile::encodeName(kept[0]).toStdString()), std::string::npos) << shown;
        EXPECT_TRUE(readFile(workFolder() + u'/' + kept[0]) == refused + late) << "the appended line lost\n" << shown;
        QFile::remove(workFolder() + u'/' + kept[0]);
        EXPECT_EQ(workFiles(), QStringList()) << shown;
    }
}

// A rewrite killed at one of its steps is finished by the clerk's next take-in of the file. At each
// read of the input by that finish and at each of its steps, a receiver that takes no lock appends a
// line, another program writes the file anew (shorter), or the disk fails one write or sync of the
// take-in's files (then the clerk takes the file in once more). Every line not
// taken in is then in the input or in a file of the clerk's own folder that a message named, every
// delivery is taken in once, and no mark, pending row or work file is left.
class FinishedTakeIn : public Driver {
protected:
    // The rewrite killed the nth time it reaches killStep, then each change or failure at each point
    // of its finish.
    void changeOrFailAtEachPointOfTheFinish(CopyStep killStep, int killNth)
    {
        const QByteArray refused = numberedRefusedLines(200);
        const QByteArray input = takenLines(1) + refused + takenLines(100);   // three stretches, each moved
        const QByteArray late = lines({refusedLine("LATE")});
        const QByteArray anew = lines({refusedLine("NEW1"), refusedLine("NEW2")});
        db->flush();
        const auto killed = [&] {
            db->execute(u("DELETE FROM T_Delivery"));
            db->execute(u("DELETE FROM T_TakeInRewrite"));
            db->flush();
            for (const QString &dir : {databaseFolder(), workFolder()})
                for (const QString &name : filesIn(dir).filter(u("_TakeIn.wrk")))
                    QFile::remove(dir + u'/' + name);
            QFile::remove(folder.file(u("in.dat")));
            const QString path = writeInput(input);
            const bool died = diesInChild([&] {
                reopenInChild(folder.path());
                ctx->establish().TookDelete = true;
                int seen = 0;
                TakeInSeams::copyStep() = [&](CopyStep s, qint64) {
                    if (s == killStep && ++seen == killNth)
                        ::raise(SIGKILL);
                    return 0;
                };
                TakeInFile(*ctx, path, true, QStringLiteral("s"));
            });
            EXPECT_TRUE(died);
            EXPECT_FALSE(rewriteMark(path).isEmpty());
            return path;
        };
        // An undisturbed finish counts its reads, its steps and its calls of the file module.
        int calls = 0;
        const std::vector<RewritePoint> points = rewritePoints([&] {
            const QString path = killed();
            safefile::setFaultHook([&](safefile::Step) {
                ++calls;
                return 0;
            });
            dialogs.clear();
            ctx->establish().TookDelete = true;
            EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
            safefile::setFaultHook(nullptr);
            EXPECT_TRUE(readFile(path) == refused) << shownBoxes();
            EXPECT_EQ(deliveries(), 101);
        });
        enum class Act { Append, WriteAnew, FailDisk };
        std::vector<std::pair<Act, RewritePoint>> acts;
        // Right after the run's last read the finish is long done: a file written anew then is written
        // after the take-in.
        for (const Act act : {Act::Append, Act::WriteAnew})
            for (const RewritePoint &point : points)
                if (act == Act::Append || point.read || point.step != CopyStep::Marking)
                    acts.push_back({act, point});
        for (int n = 1; n <= calls; ++n)
            acts.push_back({Act::FailDisk, {false, CopyStep::Marking, n}});   // the nth call fails
        for (const auto &[act, point] : acts) {
            SCOPED_TRACE(std::string(act == Act::Append ? "appended at " : act == Act::WriteAnew ? "written anew at " : "failing at call ")
                         + (act == Act::FailDisk ? std::to_string(point.nth) : point.name()));
            const QString path = killed();
            bool done = false;
            int seenCalls = 0;
            const AtRewritePoint at(point, [&] {
                if (act == Act::FailDisk || done)
                    return;
                done = true;
                if (act == Act::Append)
                    writeBytes(QFile::encodeName(path), late, O_WRONLY | O_APPEND);
                else
                    writeBytes(QFile::encodeName(path), anew, O_WRONLY | O_TRUNC);
            });
            dialogs.clear();
            takeInWithFaults(*ctx, path, [&](safefile::Step) {
                if (act == Act::FailDisk && ++seenCalls == point.nth) {
                    done = true;
                    return EIO;
                }
                return 0;
            });
            ASSERT_TRUE(done) << "never reached";
            if (act == Act::FailDisk)
                TakeInFile(*ctx, path, true, u("s"));
            const std::string shown = shownBoxes();
            EXPECT_EQ(rewriteMark(path), QByteArray()) << shown;
            EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0) << shown;
            EXPECT_TRUE(act != Act::WriteAnew || readFile(path) == anew) << "the other program's file changed\n" << shown;
            const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
            EXPECT_EQ(workFiles().size(), kept.size()) << workFiles().join(u' ').toStdString() << "\n" << shown;
            QByteArray everywhere = readFile(path);
            for (const QString &name : kept) {
                EXPECT_NE(shown.find(QFile::encodeName(name).toStdString()), std::string::npos) << "lines kept unnamed\n" << shown;
                everywhere += readFile(workFolder() + u'/' + name);
            }
            EXPECT_TRUE(everywhere.contains(refused)) << "lines not taken in lost\n" << shown;
            EXPECT_TRUE(act != Act::Append || everywhere.contains(late)) << "the appended line lost\n" << shown;
            EXPECT_EQ(deliveries(), 101) << shown;
        }
    }
};

TEST_F(FinishedTakeIn, aChangeOrAFailingDiskAtAnyPointOfTheFinishOfACommittedRewriteLosesNoLine)
{
    changeOrFailAtEachPointOfTheFinish(CopyStep::Committed, 1);
}

TEST_F(FinishedTakeIn, aChangeOrAFailingDiskAtAnyPointOfTheFinishOfACopyKilledAtItsFirstStretchLosesNoLine)
{
    changeOrFailAtEachPointOfTheFinish(CopyStep::Written, 1);
}

TEST_F(FinishedTakeIn, aChangeOrAFailingDiskAtAnyPointOfTheFinishOfACopyKilledAboutToCutLosesNoLine)
{
    changeOrFailAtEachPointOfTheFinish(CopyStep::Cutting, 1);
}

TEST_F(FinishedTakeIn, aChangeOrAFailingDiskAtAnyPointOfTheFinishOfACopyKilledOnceCutLosesNoLine)
{
    changeOrFailAtEachPointOfTheFinish(CopyStep::Cut, 1);
}

// A rewrite left pending by a take-in killed once its copy began, its input then removed: the lines
// not taken in wait in the row's work files until a take-in of any file keeps them for the clerk.
class LeftRowLines : public Driver {
protected:
    void SetUp() override
    {
        Driver::SetUp();
        other = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "OTHER"}})}), u("other.dat"));
        db->flush();
    }
    QStringList keptFiles() const { return filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$"))); }
    // Another program writes into the file at path in place: "X" over its first byte (a run ends
    // at once where it cannot).
    static void writeXAtStart(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        if (fd < 0 || ::pwrite(fd, "X", 1, 0) != 1)
            ::_exit(3);
        ::close(fd);
    }
    // The row left, with its ".rw" and ".old" (lines kept earlier in the clerk's folder removed first).
    void leaveRow()
    {
        for (const QString &name : keptFiles())
            QFile::remove(workFolder() + u'/' + name);
        const QString path = writeInput(takenLines(1) + refused + takenLines(20));
        ASSERT_TRUE(diesInChild([&] { takeInKilledAt(path, CopyStep::Written); }));
        ASSERT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 1);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_EQ(rowFiles().size(), 2) << workFiles().join(u' ').toStdString();
    }
    QStringList rowFiles() const { return workFiles().filter(QRegularExpression(u("\\.(rw|old)$"))); }
    // A file of the clerk's holding bytes under the name the row's lines would be kept under.
    QString earlierFileOfTheirName(const QByteArray &bytes)
    {
        const QString rw = rowFiles().filter(QRegularExpression(u("\\.rw$"))).value(0);
        QDir().mkpath(workFolder());
        ::chmod(QFile::encodeName(workFolder()).constData(), 0700);
        const QString earlier = workFolder() + u'/' + rw.chopped(3) + u(".txt");
        writeBytes(QFile::encodeName(earlier), bytes, O_WRONLY | O_CREAT | O_EXCL);
        return earlier;
    }
    // The steps of the file module a take-in of other takes, undisturbed.
    int takeInCountingSteps()
    {
        int calls = 0;
        safefile::setFaultHook([&](safefile::Step) {
            ++calls;
            return 0;
        });
        EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
        safefile::setFaultHook(nullptr);
        return calls;
    }
    // In a child process, as this clerk in the clerk's own folder: a take-in of other killed before the
    // nth step of the file module.
    void takeInKilledAtStep(int nth)
    {
        ASSERT_TRUE(diesInChild([&] {
            reopenInChild(folder.path());
            qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));   // this clerk's own folder, as the parent's
            int seen = 0;
            safefile::setFaultHook([&](safefile::Step) {
                if (++seen == nth)
                    ::raise(SIGKILL);
                return 0;
            });
            TakeInFile(*ctx, other, true, QStringLiteral("s"));
        }));
    }
    // The row gone, no work file left, the lines kept once under a name shown names; an earlier file
    // of the clerk's as it was and never named for them.
    void expectKeptOnceAndNamed(const std::string &shown, const QString &earlier = QString(), const QByteArray &earlierBytes = QByteArray())
    {
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0) << shown;
        EXPECT_EQ(workFiles(), keptFiles()) << "work files left\n" << shown;
        QStringList kept = keptFiles();
        if (!earlier.isEmpty()) {
            EXPECT_TRUE(readFile(earlier) == earlierBytes) << shown;
            EXPECT_EQ(shown.find(QFile::encodeName(QFileInfo(earlier).fileName()).toStdString()), std::string::npos)
                << "the earlier file named for the row's lines\n" << shown;
            kept.removeAll(QFileInfo(earlier).fileName());
        }
        ASSERT_EQ(kept.size(), 1u) << "the lines kept twice or not at all\n" << kept.join(u' ').toStdString() << "\n" << shown;
        EXPECT_TRUE(readFile(workFolder() + u'/' + kept[0]) == refused) << shown;
        EXPECT_NE(shown.find(QFile::encodeName(kept[0]).toStdString()), std::string::npos) << "the lines kept unnamed\n" << shown;
    }

    // The take-ins of mine.dat that another program writes into after the run read it whole, before
    // the run's second read (and so before its commit): every line read is kept for the clerk.
    enum class Then { Nothing, Kill, KillAtBox, Fault };
    QString mine() const { return folder.file(u("mine.dat")); }
    QByteArray mineInput() const { return takenLines(1) + refused + takenLines(20); }
    QByteArray mineWritten() const { return "X" + mineInput().mid(1); }
    // The take-in of mine, another program writing into it before the run's second read; from then
    // on, the nth step of the file module answers then (or the box kills). The steps from then on.
    std::vector<safefile::Step> takeInChangedMine(bool tookDelete, Then then, int nth, int fault)
    {
        std::vector<safefile::Step> steps;
        int reads = 0;
        bool changed = false, boxShown = false;
        const QString path = mine();
        TakeInSeams::readFailure() = [&]() -> int {
            if (++reads == 2 && !changed) {
                changed = true;
                writeXAtStart(path);
            }
            return 0;
        };
        safefile::setFaultHook([&](safefile::Step step) {
            if (!changed || boxShown)
                return 0;
            steps.push_back(step);
            if (int(steps.size()) == nth) {
                if (then == Then::Fault)
                    return fault;
                if (then == Then::Kill)
                    ::raise(SIGKILL);
            }
            return 0;
        });
        dialogs.onBox = [&](const vbmsg::ShownBox &) {
            if (then == Then::KillAtBox && changed)
                ::raise(SIGKILL);
            boxShown = boxShown || changed;
        };
        ctx->establish().TookDelete = tookDelete;
        const qint32 n = TakeInFile(*ctx, path, true, u("s"));
        safefile::setFaultHook(nullptr);
        TakeInSeams::readFailure() = nullptr;
        dialogs.onBox = nullptr;
        EXPECT_TRUE(changed);
        EXPECT_EQ(n, 0);
        return steps;
    }
    // No work file, row or delivery left; mine as it was.
    void freshMine()
    {
        for (const QString &name : workFiles())
            (void)(QFile::remove(databaseFolder() + u'/' + name) || QFile::remove(workFolder() + u'/' + name));
        db->execute(u("DELETE FROM T_TakeInRewrite"));
        db->execute(u("DELETE FROM T_Delivery"));
        writeBytes(QFile::encodeName(mine()), mineInput(), O_WRONLY | O_CREAT | O_TRUNC);
    }
    // The files of the clerk's folder that shown names holding exactly the lines read, or (whole)
    // the first of them.
    int namedMineLines(const std::string &shown, bool whole) const
    {
        const QByteArray input = mineInput();
        int n = 0;
        for (const QString &name : keptFiles()) {
            const QByteArray bytes = readFile(workFolder() + u'/' + name);
            n += (whole ? bytes == input : input.startsWith(bytes)) && shown.find(QFile::encodeName(name).toStdString()) != std::string::npos;
        }
        return n;
    }
    // The take-in after: names none of the clerk's kept files again.
    void namesNoneAgain()
    {
        dialogs.clear();
        ctx->establish().TookDelete = false;
        EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
        for (const QString &name : keptFiles())
            EXPECT_EQ(shownBoxes().find(QFile::encodeName(name).toStdString()), std::string::npos) << "named again\n" << shownBoxes();
    }
    // The take-in of mine undisturbed but for the other program: nothing committed, mine as the other
    // program left it, the lines read kept and named once, and never again. Its steps from the change
    // on, and their numbers in sequence.
    std::vector<safefile::Step> changedMineUndisturbed(bool tookDelete, std::string *sequence)
    {
        freshMine();
        dialogs.clear();
        const std::vector<safefile::Step> steps = takeInChangedMine(tookDelete, Then::Nothing, 0, 0);
        for (const safefile::Step s : steps)
            *sequence += std::to_string(int(s)) + ' ';
        EXPECT_TRUE(readFile(mine()) == mineWritten()) << *sequence;
        EXPECT_EQ(deliveries(), 0) << *sequence;
        EXPECT_EQ(namedMineLines(shownBoxes(), true), 1) << *sequence << "\n" << shownBoxes();
        namesNoneAgain();
        return steps;
    }
    const QByteArray refused = numberedRefusedLines(20);
    QString other;
};

// A take-in that keeps the row's lines, undisturbed, killed before any step of the file module, or
// once after the last, where the run goes on to remove the work files and then the row (killed
// between the two, the files gone): the next take-in keeps them once, under a name it tells the
// clerk, and the row goes. So also where another file of the clerk's holds the name they would be kept
// under (a work file of the same six letters kept earlier: shorter, longer with the row's lines at its
// head, as long with other bytes): they get a name of their own, found again after a kill, and that
// file is left as it was and never named for them.
TEST_F(LeftRowLines, keptWhenAKillCameAtAnyStepAreKeptOnceAndNamedBesideEarlierLinesOfTheirName)
{
    QByteArray sameSize = refused;
    sameSize[sameSize.size() / 2] = sameSize[sameSize.size() / 2] == 'Z' ? 'Y' : 'Z';
    const struct {
        const char *what;
        std::optional<QByteArray> earlier;
    } cases[] = {
        {"no earlier file", std::nullopt},
        {"an earlier file, shorter", refused.left(refused.size() / 2)},
        {"an earlier file, longer, the row's lines at its head", refused + "EARLIER LINES\r\n"},
        {"an earlier file, as long, other bytes", sameSize},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        for (int nth = 0; nth <= calls + 1; ++nth) {
            const bool filesGone = nth > 0 && nth > calls;
            SCOPED_TRACE(nth == 0     ? std::string("undisturbed")
                         : filesGone ? std::string("killed with the work files gone, the row not")
                                     : "killed at step #" + std::to_string(nth));
            ASSERT_NO_FATAL_FAILURE(leaveRow());
            const QString earlier = c.earlier ? earlierFileOfTheirName(*c.earlier) : QString();
            const QStringList left = rowFiles();
            dialogs.clear();
            if (nth == 0) {
                calls = takeInCountingSteps();
                ASSERT_GT(calls, 2);
            } else {
                ASSERT_NO_FATAL_FAILURE(takeInKilledAtStep(std::min(nth, calls)));
                for (const QString &name : filesGone ? left : QStringList())
                    ASSERT_TRUE(QFile::remove(databaseFolder() + u'/' + name) || QFile::remove(workFolder() + u'/' + name)) << name.toStdString();
                dialogs.clear();
                EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
            }
            expectKeptOnceAndNamed(shownBoxes(), earlier, c.earlier.value_or(QByteArray()));
        }
    }
}

// Two take-ins of one clerk at once, both settling the same left row: at each step of the file module
// the first takes, the second runs whole. The lines are kept once, under a name one of them tells.
TEST_F(LeftRowLines, twoTakeInsOfOneClerkSettlingTheRowKeepThemOnce)
{
    const QString second = writeInput(lines({record(450, {{11, "KA"}, {53, "OWN1"}, {100, "SECOND"}})}), u("second.dat"));
    const QString childReport = folder.file(u("child-report"));
    ASSERT_NO_FATAL_FAILURE(leaveRow());
    const int calls = takeInCountingSteps();
    ASSERT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0) << shownBoxes();
    for (int nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE("the second take-in at step #" + std::to_string(nth));
        ASSERT_NO_FATAL_FAILURE(leaveRow());
        QFile::remove(childReport);
        dialogs.clear();
        int seen = 0;
        safefile::setFaultHook([&](safefile::Step) {
            if (++seen != nth)
                return 0;
            const pid_t child = ::fork();
            if (child == 0) {
                safefile::setFaultHook(nullptr);
                reopenInChild(folder.path());
                qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
                dialogs.clear();
                TakeInFile(*ctx, second, true, QStringLiteral("s"));
                QFile f(childReport);
                if (f.open(QIODevice::WriteOnly))
                    f.write(QString::fromStdString(shownBoxes()).toUtf8());
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            return 0;
        });
        TakeInFile(*ctx, other, true, u("s"));
        safefile::setFaultHook(nullptr);
        expectKeptOnceAndNamed(shownBoxes() + readFile(childReport).toStdString());
    }
}

// What a run killed between the second name of kept lines and the removal of the first leaves on a
// file system that cannot rename without replacing: the work file and its kept name, one file. The
// lines of a run whose input another program wrote (its ".run" marked for them) and those of a left
// row's ".rw" in the clerk's own folder are then kept once, under the name the next take-in tells.
TEST_F(LeftRowLines, leftUnderTwoNamesByAKillBetweenTheLinkAndTheUnlinkAreKeptOnceAndNamed)
{
    QDir().mkpath(workFolder());
    ::chmod(QFile::encodeName(workFolder()).constData(), 0700);
    for (const bool ofARow : {false, true}) {
        SCOPED_TRACE(ofARow ? "a left row's lines file" : "a run's lines file marked for its input");
        for (const QString &name : filesIn(workFolder()).filter(u("_TakeIn.wrk")))
            QFile::remove(workFolder() + u'/' + name);
        QString work;
        if (ofARow) {
            // The row's files in the clerk's own folder, where they lie when none could be made beside the database.
            ASSERT_NO_FATAL_FAILURE(leaveRow());
            const QString base = nalotest::scalar(*db, u("SELECT WorkName FROM T_TakeInRewrite")).toString();
            const QString moved = workFolder() + u'/' + QFileInfo(base).fileName();
            for (const QString &suffix : {u(".rw"), u(".old")})
                ASSERT_EQ(::rename(QFile::encodeName(base + suffix).constData(), QFile::encodeName(moved + suffix).constData()), 0);
            db->execute(u("UPDATE T_TakeInRewrite SET WorkName = '") + moved + u("'"));
            work = moved + u(".rw");
        } else {
            work = workFolder() + u("/_TakeIn.wrk.LnkdAB.run");
            writeBytes(QFile::encodeName(work), refused, O_WRONLY | O_CREAT | O_EXCL);
            const QByteArray forValue = "w " + QFile::encodeName(folder.file(u("in.dat")));
            ASSERT_EQ(::setxattr(QFile::encodeName(work).constData(), "user.nalo5.keptfor", forValue.constData(), size_t(forValue.size()), 0), 0);
        }
        const QString second = work.left(work.lastIndexOf(u'.')) + u(".txt");
        ASSERT_EQ(::link(QFile::encodeName(work).constData(), QFile::encodeName(second).constData()), 0);
        dialogs.clear();
        EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
        expectKeptOnceAndNamed(shownBoxes());
    }
}

namespace {

// A moment of a take-in before its commit where another program acts: before the nth read of the run
// (the last one finds the end), right after its last read, before the nth read of the rewrite's
// preparation, or as the input is marked.
struct ReadPoint {
    enum Kind { RunRead, AfterLastRead, PreparationRead, Marked } kind;
    int nth = 0;
    std::string name() const
    {
        static const char *const names[] = {"run read", "after the last read", "preparation read", "marked"};
        return std::string(names[kind]) + " #" + std::to_string(nth);
    }
};

// Every such point of an undisturbed take-in (run counts its reads and steps).
std::vector<ReadPoint> readPoints(const std::function<void()> &undisturbed)
{
    int runReads = 0, preparationReads = 0;
    bool committed = false, lastRead = false, marked = false;
    {
        const SeamSet onRunRead(TakeInSeams::readFailure(), std::function<int()>([&] {
            ++runReads;
            return 0;
        }));
        const SeamSet afterRead(TakeInSeams::afterLastRead(), std::function<void()>([&] { lastRead = true; }));
        const SeamSet onRead(TakeInSeams::inputRead(), std::function<void(qint64)>([&](qint64) {
            if (!committed)
                ++preparationReads;
        }));
        const SeamSet atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
            committed = committed || s == CopyStep::Committed;
            marked = marked || s == CopyStep::Marked;
            return 0;
        }));
        undisturbed();
    }
    std::vector<ReadPoint> points;
    for (int n = 1; n <= runReads; ++n)
        points.push_back({ReadPoint::RunRead, n});
    if (lastRead)
        points.push_back({ReadPoint::AfterLastRead, 1});
    for (int n = 1; n <= preparationReads; ++n)
        points.push_back({ReadPoint::PreparationRead, n});
    if (marked)
        points.push_back({ReadPoint::Marked, 1});
    return points;
}

// While it lives, act is called once at point of a take-in.
class AtReadPoint {
public:
    AtReadPoint(const ReadPoint &point, std::function<void()> act)
        : m_point(point), m_act(std::move(act)),
          m_onRunRead(TakeInSeams::readFailure(), std::function<int()>([this] {
              at(ReadPoint::RunRead);
              return 0;
          })),
          m_afterRead(TakeInSeams::afterLastRead(), std::function<void()>([this] { at(ReadPoint::AfterLastRead); })),
          m_onRead(TakeInSeams::inputRead(), std::function<void(qint64)>([this](qint64) { at(ReadPoint::PreparationRead); })),
          m_atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([this](CopyStep s, qint64) {
              if (s == CopyStep::Marked)
                  at(ReadPoint::Marked);
              return 0;
          }))
    {
    }
    bool acted() const { return m_acted; }

private:
    void at(ReadPoint::Kind kind)
    {
        if (kind == m_point.kind && ++m_seen[kind] == m_point.nth && !m_acted) {
            m_acted = true;
            m_act();
        }
    }
    ReadPoint m_point;
    std::function<void()> m_act;
    int m_seen[4] = {};
    bool m_acted = false;
    SeamSet<std::function<int()>> m_onRunRead;
    SeamSet<std::function<void()>> m_afterRead;
    SeamSet<std::function<void(qint64)>> m_onRead;
    SeamSet<std::function<int(CopyStep, qint64)>> m_atStep;
};

// A 1D delivery line whose row says which record it was built from: its tag at the start of its
// remarks and again near its end (a row built from two records carries two tags).
QByteArray taggedLine(const char *orderer, const QByteArray &tag)
{
    return record(450, {{11, orderer}, {53, "OWN1"}, {100, tag.constData()}, {400, tag.constData()}});
}

// The 1D writer of ctx writes a row of the two tags of the record it was built from (taggedLine).
void writeRowsWithTheirTags(TakeInContext &ctx, const dao::DatabasePtr &db)
{
    ctx.writers.setWriter(RecordKind::DeliveryInfo1D, [&db](const QByteArray &rec, const nlCustomPtr &cu, bool, TakeInContext &c) -> qint32 {
        db->beginTrans();
        db->execute(u("INSERT INTO T_Delivery (IDCustomer, F00004, F00005) VALUES (?, ?, ?)"),
                    {cu->CustomID(), QString::fromLatin1(rec.mid(99, 6)), QString::fromLatin1(rec.mid(399, 6))});
        db->commitTrans();
        c.TakeInCounters[0] += 1;
        return 1;
    });
}

// The rows of T_Delivery (writeRowsWithTheirTags), each checked to be of one record.
qint64 rowsOfOneRecordEach(const dao::DatabasePtr &db, const std::string &shown)
{
    qint64 rows = 0;
    dao::RecordsetPtr rs = db->openRecordset(QStringLiteral("SELECT F00004, F00005 FROM T_Delivery"), dao::RecordsetType::ForwardOnly);
    for (; !rs->eof(); rs->moveNext(), ++rows)
        EXPECT_EQ(rs->field(0).toString(), rs->field(1).toString()) << "a row of two records\n" << shown;
    rs->close();
    return rows;
}

// A kernel that gives notices of writes to the input (given), or one that gives none, while it lives.
struct KernelNotices {
    explicit KernelNotices(bool given) { TakeInSeams::withoutNotices() = !given; }
    ~KernelNotices() { TakeInSeams::withoutNotices() = false; }
};

// take(notices, tookDelete) with a kernel that gives notices of writes to the input and one that
// gives none, each with TookDelete and without.
void withEachKernelAndTookDelete(const std::function<void(bool notices, bool tookDelete)> &take)
{
    for (const bool notices : {true, false}) {
        const KernelNotices given(notices);
        for (const bool tookDelete : {false, true}) {
            SCOPED_TRACE(std::string(notices ? "notices" : "no notices") + (tookDelete ? ", 取込後削除" : ""));
            take(notices, tookDelete);
        }
    }
}

// An input of count lines tagged prefix and their number, every seventh refused.
QByteArray taggedInput(char prefix, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const QByteArray tag = prefix + QByteArray::number(i).rightJustified(5, '0');
        out += lines({taggedLine(i % 7 == 3 ? "KX" : "KA", tag)});
    }
    return out;
}

}  // namespace

// The promise of one file, one read: another program acts on the input at every read of a take-in
// and at every step before its commit, with TookDelete on and off, in every way a program changes a
// file: written anew in place longer, shorter or as long (as `cp new input` does: cut, then written),
// appended to, cut, removed, renamed away, another file renamed over it. Whatever the moment, no
// committed row is built from two records or two files, the counts told are those committed, and
// where the change is seen, the rows are rolled back, the input is left as the other program made it,
// and the clerk is told the change and where the lines read are, which hold what was read (of the
// file as it was). An appended file is no changed one: its lines are taken in as read.
TEST_F(Driver, aChangeOfTheInputAtAnyReadCommitsNoRowOfTwoFiles)
{
    const QByteArray input = taggedInput('O', 260);
    ASSERT_GT(input.size(), 3 * TakeInBlockBytes);
    ASSERT_LT(input.size(), TakeInDurableBytes);   // one commit
    const QByteArray longer = taggedInput('N', 300), shorter = taggedInput('N', 90), sameLength = taggedInput('N', 260);
    const QByteArray appended = taggedInput('A', 20);
    writeRowsWithTheirTags(*ctx, db);
    enum Act { Longer, Shorter, SameLength, Append, Cut, Remove, RenameAway, RenameOver };
    const struct {
        const char *what;
        Act act;
        const char *told;   // the change as the clerk is told it
    } acts[] = {
        {"written anew longer", Longer, "書き換えた"}, {"written anew shorter", Shorter, "書き換えた"},
        {"written anew as long", SameLength, "書き換えた"}, {"appended to", Append, nullptr},
        {"cut", Cut, "書き換えた"}, {"removed", Remove, "削除した"},
        {"renamed away", RenameAway, "移動した"}, {"another file renamed over it", RenameOver, "置き換えた"},
    };
    for (const bool tookDelete : {false, true}) {
        const std::vector<ReadPoint> points = readPoints([&] {
            db->execute(u("DELETE FROM T_Delivery"));
            const QString path = writeInput(input);
            ctx->establish().TookDelete = tookDelete;
            EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 260 - 37) << shownBoxes();
        });
        ASSERT_GE(std::count_if(points.begin(), points.end(), [](const ReadPoint &p) { return p.kind == ReadPoint::RunRead; }), 4);
        for (const auto &a : acts) {
            for (const ReadPoint &point : points) {
                SCOPED_TRACE(std::string(a.what) + (tookDelete ? ", 取込後削除, " : ", ") + point.name());
                db->execute(u("DELETE FROM T_Delivery"));
                for (const QString &f : filesIn(workFolder()))
                    QFile::remove(workFolder() + u'/' + f);
                QFile::remove(folder.file(u("away.dat")));
                const QString path = writeInput(input);
                const QByteArray name = QFile::encodeName(path);
                QByteArray left;   // what the input holds after the other program
                bool leftMissing = false;
                const AtReadPoint at(point, [&] {
                    switch (a.act) {
                    case Longer: case Shorter: case SameLength:
                        left = a.act == Longer ? longer : a.act == Shorter ? shorter : sameLength;
                        writeBytes(name, left, O_WRONLY | O_TRUNC);
                        break;
                    case Append:
                        writeBytes(name, appended, O_WRONLY | O_APPEND);
                        break;
                    case Cut:
                        left = input.left(input.size() / 2 + 100);
                        ASSERT_EQ(::truncate(name.constData(), left.size()), 0);
                        break;
                    case Remove:
                        leftMissing = true;
                        ASSERT_EQ(::unlink(name.constData()), 0);
                        break;
                    case RenameAway:
                        leftMissing = true;
                        ASSERT_EQ(::rename(name.constData(), QFile::encodeName(folder.file(u("away.dat"))).constData()), 0);
                        break;
                    case RenameOver:
                        left = shorter;
                        writeBytes(QFile::encodeName(folder.file(u("new.dat"))), left);
                        ASSERT_EQ(::rename(QFile::encodeName(folder.file(u("new.dat"))).constData(), name.constData()), 0);
                        break;
                    }
                });
                dialogs.clear();
                ctx->ResultText.clear();
                ctx->establish().TookDelete = tookDelete;
                const qint32 n = TakeInFile(*ctx, path, true, u("s"));
                ASSERT_TRUE(at.acted()) << "never reached";
                const std::string shown = shownBoxes();
                // No row of two records, nor rows of two files (an appended file is one file).
                QSet<char> files;
                dao::RecordsetPtr rs = db->openRecordset(u("SELECT F00004 || '|' || F00005 FROM T_Delivery"), dao::RecordsetType::ForwardOnly);
                qint64 rows = 0;
                for (; !rs->eof(); rs->moveNext(), ++rows) {
                    const QString tags = rs->field(0).toString();
                    ASSERT_EQ(tags.left(6), tags.mid(7, 6)) << "a row of two records: " << tags.toStdString() << "\n" << shown;
                    files.insert(tags.at(0).toLatin1() == 'A' ? 'O' : tags.at(0).toLatin1());
                }
                rs->close();
                EXPECT_LE(files.size(), 1) << shown;
                // The counts told are those committed.
                EXPECT_EQ(n, rows);
                EXPECT_TRUE(ctx->ResultText.contains(u("書込みﾚｺｰﾄﾞ数\t:\t") + QString::number(rows) + u("\r\n"))) << ctx->ResultText.toStdString();
                EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0) << shown;
                const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
                const bool told = shown.find("読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が") != std::string::npos;
                if (a.act == Append || !told) {
                    // Nothing the run read changed (appended behind it, or changed before the first
                    // read): taken in as read, from one file.
                    EXPECT_FALSE(told) << shown;
                    EXPECT_TRUE(a.act == Append || point.nth == 1 || point.kind != ReadPoint::RunRead || rows == 0) << shown;
                    continue;
                }
                // Seen: nothing committed, the input as the other program left it, the lines read kept and named.
                EXPECT_EQ(rows, 0) << shown;
                EXPECT_NE(shown.find(std::string("読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が") + a.told), std::string::npos) << shown;
                if (leftMissing) {
                    EXPECT_FALSE(QFileInfo::exists(path));
                } else {
                    EXPECT_TRUE(readFile(path) == left) << "the other program's file changed";
                }
                if (a.act == RenameAway) {
                    EXPECT_TRUE(readFile(folder.file(u("away.dat"))) == input);
                }
                EXPECT_EQ(rewriteMark(leftMissing ? (a.act == RenameAway ? folder.file(u("away.dat")) : QString()) : path), QByteArray());
                ASSERT_EQ(kept.size(), 1) << shown;
                const QString keptPath = workFolder() + u'/' + kept[0];
                EXPECT_NE(shown.find(QFile::encodeName(keptPath).toStdString()), std::string::npos) << "kept unnamed: " << shown;
                // What was read: the input's first lines as they were, where the read began before the change.
                const QByteArray keptLines = readFile(keptPath);
                EXPECT_FALSE(keptLines.isEmpty());
                if (point.kind != ReadPoint::RunRead || a.act == Remove || a.act == RenameAway || a.act == RenameOver) {
                    EXPECT_TRUE(keptLines == input) << "not what was read";
                } else if (point.nth > 1) {
                    EXPECT_TRUE(input.startsWith(keptLines.left(std::min({keptLines.size(), input.size(), qsizetype(point.nth - 1) * TakeInBlockBytes - 452}))))
                        << "not what was read";
                }
                EXPECT_EQ(workFiles().filter(QRegularExpression(u("\\.(run|rw|old)$"))), QStringList()) << shown;
            }
        }
    }
    for (const QString &f : filesIn(workFolder()))
        QFile::remove(workFolder() + u'/' + f);
}

// A take-in killed at any read of its input, with TookDelete on and off: nothing of the run is
// committed, the input is as it was (no mark), and the next take-in takes every line in once and
// leaves no work file.
TEST_F(Driver, aTakeInKilledAtAnyReadCommitsNothingAndTheNextTakesAllIn)
{
    const QByteArray input = taggedInput('O', 260);
    QByteArray refused;
    for (int i = 3; i < 260; i += 7)
        refused += lines({taggedLine("KX", 'O' + QByteArray::number(i).rightJustified(5, '0'))});
    for (const bool tookDelete : {false, true}) {
        int reads = 0;
        {
            const SeamSet onRead(TakeInSeams::readFailure(), std::function<int()>([&] {
                ++reads;
                return 0;
            }));
            db->execute(u("DELETE FROM T_Delivery"));
            ctx->establish().TookDelete = false;
            EXPECT_EQ(TakeInFile(*ctx, writeInput(input), true, u("s")), 223);
        }
        ASSERT_GE(reads, 4);
        for (int nth = 1; nth <= reads; ++nth) {
            SCOPED_TRACE(std::string(tookDelete ? "取込後削除, " : "") + "killed at read #" + std::to_string(nth));
            db->execute(u("DELETE FROM T_Delivery"));
            const QString path = writeInput(input);
            ASSERT_TRUE(diesInChild([&] {
                reopenInChild(folder.path());
                ctx->establish().TookDelete = tookDelete;
                int seen = 0;
                TakeInSeams::readFailure() = [&seen, nth] {
                    if (++seen == nth)
                        ::raise(SIGKILL);
                    return 0;
                };
                TakeInFile(*ctx, path, true, u("s"));
            }));
            EXPECT_EQ(deliveries(), 0);
            EXPECT_TRUE(readFile(path) == input);
            EXPECT_EQ(rewriteMark(path), QByteArray());
            dialogs.clear();
            ctx->establish().TookDelete = tookDelete;
            EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 223) << shownBoxes();
            EXPECT_EQ(deliveries(), 223);
            EXPECT_TRUE(readFile(path) == (tookDelete ? refused : input));
            EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
            EXPECT_EQ(workFiles(), QStringList()) << shownBoxes();
        }
    }
}

// An input removed after the commit, as its rewrite goes on: it is told as gone, not as replaced, and
// the lines not taken in are kept for the clerk and named.
TEST_F(Driver, anInputRemovedDuringTheRewriteIsToldAsGone)
{
    const QByteArray refusedA = refusedLine("A");
    const QByteArray input = oneRefusedBetweenTakenLines(refusedA);
    for (const CopyStep at : {CopyStep::Committed, CopyStep::Written, CopyStep::Cutting}) {
        SCOPED_TRACE(int(at));
        db->execute(u("DELETE FROM T_Delivery"));
        const QString path = writeInput(input);
        bool removed = false;
        const SeamSet atStep(TakeInSeams::copyStep(), std::function<int(CopyStep, qint64)>([&](CopyStep s, qint64) {
            if (s == at && !removed)
                removed = ::unlink(QFile::encodeName(path).constData()) == 0;
            return 0;
        }));
        dialogs.clear();
        ctx->establish().TookDelete = true;
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 2);
        ASSERT_TRUE(removed);
        EXPECT_EQ(deliveries(), 2);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
        ASSERT_EQ(kept.size(), 1) << shownBoxes();
        const QString keptPath = workFolder() + u'/' + kept[0];
        EXPECT_EQ(readFile(keptPath), lines({refusedA}));
        ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
        EXPECT_EQ(dialogs.boxes()[0].text, u("ﾌｧｲﾙ [") + path + u("] は取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が削除または移動しました。取り込まなかった行は [")
                                               + keptPath + u("] に残しています"));
        QFile::remove(keptPath);
        EXPECT_EQ(workFiles(), QStringList()) << shownBoxes();
    }
}

// Another clerk, who may write the database and drop files where the clerks take them in, plants rows
// of T_TakeInRewrite that vouch for a file of his own while carrying what a pending row of this
// clerk's holds (its token, its work files' name or another path to them, where its lines lie and
// their digests), each in every combination, his file marked for his row as a run marks its input.
// This clerk's take-in of his file never copies this clerk's lines into it and never removes the work
// files they wait in; a token or work files two rows share are obeyed by no one, and the clerk is told.
// The planted row gone (as an administrator removes it), this clerk's input is finished as before.
TEST_F(LeftRowLines, aRowAnotherClerkPlantsNeverHandsThisClerksLinesToHisFile)
{
    using killtest::PlantedRow;
    QByteArray his;
    for (int n = 0; n < 30; ++n)
        his += lines({refusedLine(("HIS" + QByteArray::number(n)).constData())});
    for (const bool token : {true, false})
        for (const PlantedRow::Work work : {PlantedRow::Work::Same, PlantedRow::Work::Alias, PlantedRow::Work::Own})
            for (const bool ofTheRow : {true, false}) {
                SCOPED_TRACE(std::string(token ? "the row's token" : "a token of his") + ", "
                             + (work == PlantedRow::Work::Same ? "its work files" : work == PlantedRow::Work::Alias ? "another path to them" : "none of them")
                             + ", " + (ofTheRow ? "its lines' places and digests" : "his own"));
                for (const QString &name : workFiles())
                    (void)(QFile::remove(databaseFolder() + u'/' + name) || QFile::remove(workFolder() + u'/' + name));
                db->execute(u("DELETE FROM T_TakeInRewrite"));
                const QString mine = writeInput(takenLines(1) + refused + takenLines(20));
                ASSERT_TRUE(diesInChild([&] { takeInKilledAt(mine, CopyStep::Written); }));
                const qint64 row = count(u("SELECT max(IDRewrite) FROM T_TakeInRewrite"));
                ASSERT_EQ(rowFiles().size(), 2) << workFiles().join(u' ').toStdString();
                QMap<QString, QByteArray> files;
                for (const QString &name : rowFiles())
                    files[name] = readFile(databaseFolder() + u'/' + name);
                const QByteArray mineBefore = readFile(mine);
                const QString hisFile = writeInput(his, u("his.dat"));
                const qint64 planted = killtest::plantRowFor(*db, row, hisFile, {token, work, ofTheRow});
                ASSERT_GT(planted, 0);
                dialogs.clear();
                ctx->establish().TookDelete = true;
                TakeInFile(*ctx, hisFile, true, u("s"));
                const QByteArray hisNow = readFile(hisFile);
                for (qsizetype at = 0; at < refused.size(); at = refused.indexOf('\n', at) + 1)
                    EXPECT_FALSE(hisNow.contains(refused.mid(at, refused.indexOf('\n', at) + 1 - at))) << "this clerk's line in his file\n"
                                                                                                      << shownBoxes();
                QMap<QString, QByteArray> filesNow;
                for (const QString &name : rowFiles())
                    filesNow[name] = readFile(databaseFolder() + u'/' + name);
                EXPECT_EQ(filesNow, files) << "this clerk's work files removed or changed\n" << shownBoxes();
                EXPECT_EQ(readFile(mine), mineBefore);
                if (token || work == PlantedRow::Work::Same) {
                    EXPECT_NE(shownBoxes().find("ほかにもあるため、どの記録にも従いません"), std::string::npos) << shownBoxes();
                }
                // As an administrator: the planted row gone, his file's mark with it.
                db->execute(u("DELETE FROM T_TakeInRewrite WHERE IDRewrite = ?"), {planted});
                ASSERT_TRUE(QFile::remove(hisFile));
                dialogs.clear();
                TakeInFile(*ctx, mine, true, u("s"));
                EXPECT_EQ(readFile(mine), refused) << shownBoxes();
                EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0) << shownBoxes();
                EXPECT_EQ(rowFiles(), QStringList()) << shownBoxes();
            }
}

// A take-in whose input another program writes into once the run's rows are committed keeps the lines
// it did not take in for the clerk and names them in its box. Killed at every step of the file module
// from that write on until its box, and as its box is shown, the next take-in of that clerk names a file holding
// exactly those lines, and every such file it leaves; the take-in after it names none of them again.
TEST_F(LeftRowLines, linesKeptByATakeInKilledBeforeItsBoxAreNamedByTheNextTakeIn)
{
    const QString mine = folder.file(u("mine.dat"));
    // The take-in of mine, another program writing into it as the rows are committed; killed at the
    // nth step of the file module after that (or as its box is shown, nth < 0): the steps counted.
    bool withoutAttributes = false;   // a disk that takes no attribute of the take-in's
    const auto takeIn = [&](int nth, int fault = 0) {
        int seen = 0;
        bool written = false, boxShown = false;
        TakeInSeams::copyStep() = [&](CopyStep s, qint64) {
            if (s == CopyStep::Committed && !written) {
                written = true;
                writeXAtStart(mine);
            }
            return 0;
        };
        safefile::setFaultHook([&](safefile::Step step) {
            if (withoutAttributes && step == safefile::Step::Attributes)
                return ENOTSUP;
            if (written && !boxShown && ++seen == nth) {
                if (fault)
                    return fault;
                ::raise(SIGKILL);
            }
            return 0;
        });
        dialogs.onBox = [&](const vbmsg::ShownBox &) {
            if (nth < 0 && written)
                ::raise(SIGKILL);
            boxShown = boxShown || written;
        };
        ctx->establish().TookDelete = true;
        TakeInFile(*ctx, mine, true, u("s"));
        safefile::setFaultHook(nullptr);
        TakeInSeams::copyStep() = nullptr;
        dialogs.onBox = nullptr;
        return seen;
    };
    const auto fresh = [&] {
        for (const QString &name : workFiles())
            (void)(QFile::remove(databaseFolder() + u'/' + name) || QFile::remove(workFolder() + u'/' + name));
        db->execute(u("DELETE FROM T_TakeInRewrite"));
        writeBytes(QFile::encodeName(mine), takenLines(1) + refused + takenLines(20), O_WRONLY | O_CREAT | O_TRUNC);
    };
    for (const bool without : {false, true}) {
        withoutAttributes = without;
        SCOPED_TRACE(without ? "a disk that takes no attribute" : "a disk that takes attributes");
        fresh();
        dialogs.clear();
        const int calls = takeIn(0);
        ASSERT_GT(calls, 2);
        ASSERT_EQ(keptFiles().size(), 1u) << shownBoxes();
        ASSERT_EQ(readFile(workFolder() + u'/' + keptFiles()[0]), refused) << shownBoxes();
        for (int nth = -1; nth <= calls; ++nth) {
            if (nth == 0)
                continue;
            SCOPED_TRACE(nth < 0 ? std::string("killed as its box is shown") : "killed at step #" + std::to_string(nth) + " after the write");
            fresh();
            ASSERT_TRUE(diesInChild([&] {
                reopenInChild(folder.path());
                qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
                takeIn(nth);
            }));
            dialogs.clear();
            TakeInFile(*ctx, other, true, u("s"));
            const std::string shown = shownBoxes();
            int named = 0;
            for (const QString &name : keptFiles()) {
                if (!readFile(workFolder() + u'/' + name).contains(refused.left(refused.indexOf('\n') + 1)))
                    continue;
                EXPECT_NE(shown.find(QFile::encodeName(name).toStdString()), std::string::npos) << name.toStdString() << " not named\n" << shown;
                named += readFile(workFolder() + u'/' + name) == refused;
            }
            EXPECT_GE(named, 1) << "no file holding the lines named\n" << shown;
            dialogs.clear();
            TakeInFile(*ctx, other, true, u("s"));
            for (const QString &name : keptFiles())
                EXPECT_EQ(shownBoxes().find(QFile::encodeName(name).toStdString()), std::string::npos) << "named again\n" << shownBoxes();
        }
    }
    withoutAttributes = false;
    fresh();
    dialogs.clear();
    const int calls = takeIn(0);
    // A signal interrupting any one step of the keeping: the step is made again, and the run ends
    // as it would have undisturbed.
    for (int nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE("interrupted at step #" + std::to_string(nth) + " after the write");
        fresh();
        dialogs.clear();
        takeIn(nth, EINTR);
        ASSERT_EQ(keptFiles().size(), 1u) << shownBoxes();
        EXPECT_EQ(readFile(workFolder() + u'/' + keptFiles()[0]), refused) << shownBoxes();
        EXPECT_NE(shownBoxes().find(QFile::encodeName(keptFiles()[0]).toStdString()), std::string::npos) << shownBoxes();
        EXPECT_EQ(shownBoxes().find("パス名が無効です"), std::string::npos) << shownBoxes();
    }
    // A disk failing at any one step of the keeping: the lines are named where they wait, and the
    // take-in that keeps them tells it as it was (another program wrote the file), never as a take-in
    // interrupted and a mark removed since.
    for (int nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE("the disk failing at step #" + std::to_string(nth) + " after the write");
        fresh();
        dialogs.clear();
        takeIn(nth, EIO);
        const std::string first = shownBoxes();
        dialogs.clear();
        TakeInFile(*ctx, other, true, u("s"));
        const std::string shown = first + shownBoxes();
        EXPECT_EQ(shownBoxes().find("書き換え中の印が消された"), std::string::npos) << shown;
        int named = 0;
        for (const QString &name : keptFiles())
            named += readFile(workFolder() + u'/' + name) == refused && shown.find(QFile::encodeName(name).toStdString()) != std::string::npos;
        EXPECT_EQ(named, 1) << shown;
    }
}

// A take-in whose input another program writes into after the run read it and before its commit
// (its rows rolled back, every line read kept for the clerk), with TookDelete and without: its box
// names the file of the lines read, and no later take-in names it again. Killed at every step of the
// file module from the moment the run finds the change until its box, and as its box is shown, the
// next take-in of that clerk names a file holding exactly the lines read (or, killed while it wrote
// them into its work file, what reached it), and the one after it names none again.
TEST_F(LeftRowLines, linesReadOfAnInputChangedBeforeTheCommitAreNamedUntilABoxShowedThem)
{
    ASSERT_LT(mineInput().size(), TakeInBlockBytes);   // read whole by the first read; the second finds the end
    for (const bool tookDelete : {false, true}) {
        SCOPED_TRACE(tookDelete ? "取込後削除" : "without 取込後削除");
        std::string sequence;
        const std::vector<safefile::Step> steps = changedMineUndisturbed(tookDelete, &sequence);
        ASSERT_FALSE(steps.empty());
        SCOPED_TRACE("steps " + sequence);
        // The lines read are in memory until the run writes them into its work file: a kill before
        // that write leaves none of them (the input no longer holds them either), a kill in it those
        // written.
        const auto lastWrite = std::find(steps.rbegin(), steps.rend(), safefile::Step::Write);
        const int allWritten = lastWrite == steps.rend() ? 0 : int(steps.rend() - lastWrite);
        // Once the run sees the change, its first step marks its work file as holding kept lines;
        // the steps before (with 取込後削除, the work file set aside) are those of a run that does not
        // know of it yet, whose input still carries its mark for the next take-in of it.
        const int detected = int(std::find(steps.begin(), steps.end(), safefile::Step::Attributes) - steps.begin()) + 2;
        const auto firstWrite = std::find(steps.begin() + std::min<int>(detected - 1, int(steps.size())), steps.end(), safefile::Step::Write);
        const int writing = firstWrite == steps.end() ? int(steps.size()) + 1 : int(firstWrite - steps.begin()) + 1;
        for (int nth = 0; nth <= int(steps.size()); ++nth) {
            if (nth > 0 && nth < detected)
                continue;
            SCOPED_TRACE(nth == 0 ? std::string("killed as its box is shown") : "killed at step #" + std::to_string(nth) + " after the change");
            freshMine();
            ASSERT_TRUE(diesInChild([&] {
                reopenInChild(folder.path());
                qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
                takeInChangedMine(tookDelete, nth == 0 ? Then::KillAtBox : Then::Kill, nth, 0);
            }));
            EXPECT_EQ(deliveries(), 0);
            EXPECT_TRUE(readFile(mine()) == mineWritten());
            dialogs.clear();
            ctx->establish().TookDelete = false;
            EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
            if (nth == 0 || nth > allWritten) {
                EXPECT_GE(namedMineLines(shownBoxes(), true), 1) << "no file holding the lines read named\n" << shownBoxes();
            } else if (nth > writing) {
                EXPECT_GE(namedMineLines(shownBoxes(), false), 1) << "no file holding what was written of the lines read named\n" << shownBoxes();
            }
            namesNoneAgain();
        }
    }
}

// The same take-in, a signal interrupting any one step of the file module from the moment the run
// finds the change, or the disk failing at it: a signal changes nothing (never told as "パス名が無効です");
// a failing disk names where the lines are: where it says they wait there, the next take-in of the
// same choice of files names a file holding them, or (a run's own file) they stay there until the
// first take-in of the next choice, which does; where it cannot say so, it says plainly that they are
// not kept and where they are.
TEST_F(LeftRowLines, linesReadOfAnInputChangedBeforeTheCommitSurviveASignalOrAFailingDiskAtEachStepOfTheirKeeping)
{
    ASSERT_LT(mineInput().size(), TakeInBlockBytes);   // read whole by the first read; the second finds the end
    const QByteArray input = mineInput();
    for (const bool tookDelete : {false, true}) {
        SCOPED_TRACE(tookDelete ? "取込後削除" : "without 取込後削除");
        std::string sequence;
        const std::vector<safefile::Step> steps = changedMineUndisturbed(tookDelete, &sequence);
        ASSERT_FALSE(steps.empty());
        SCOPED_TRACE("steps " + sequence);
        for (const int fault : {EINTR, EIO, ENOSPC}) {
            for (int nth = 1; nth <= int(steps.size()); ++nth) {
                SCOPED_TRACE(std::string(std::strerror(fault)) + " at step #" + std::to_string(nth) + " after the change");
                freshMine();
                dialogs.clear();
                takeInChangedMine(tookDelete, Then::Fault, nth, fault);
                std::string shown = shownBoxes();
                EXPECT_EQ(shown.find("パス名が無効です"), std::string::npos) << shown;
                if (fault == EINTR) {
                    EXPECT_EQ(namedMineLines(shown, true), 1) << shown;
                    namesNoneAgain();
                    continue;
                }
                if (namedMineLines(shown, true) == 1) {
                    namesNoneAgain();
                    continue;
                }
                // Not kept: named where they are, with the truth of what the next take-in does.
                const QRegularExpressionMatch m = QRegularExpression(u("それらの行は \\[([^\\]]*)\\] ")).match(QString::fromStdString(shown));
                ASSERT_TRUE(m.hasMatch()) << shown;
                EXPECT_TRUE(readFile(m.captured(1)) == input) << shown;
                if (shown.find("次の取り込み処理の初めに ﾌｫﾙﾀﾞ に残します") == std::string::npos)
                    continue;   // told to move them before the next take-in
                // The next take-in of the same choice of files keeps them in the clerk's folder and
                // names them, or (a run's own file) leaves them where the box names them until the
                // first take-in of the next choice, which does.
                dialogs.clear();
                ctx->establish().TookDelete = false;
                EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
                if (namedMineLines(shownBoxes(), true) == 0) {
                    EXPECT_TRUE(readFile(m.captured(1)) == input) << shownBoxes();
                    dialogs.clear();
                    ctx->leftLinesFiles.clear();
                    EXPECT_EQ(TakeInFile(*ctx, other, true, u("s")), 1);
                    EXPECT_EQ(namedMineLines(shownBoxes(), true), 1) << shownBoxes();
                }
                EXPECT_EQ(shownBoxes().find("書き換え中の印が消された"), std::string::npos) << shownBoxes();
                namesNoneAgain();
            }
        }
    }
}

// An input long enough for the take-in to commit its rows several times as it reads, with TookDelete
// and without; another program acts on it at a read right after a commit, at a read between two,
// and at the last read: writes it anew as long (as `cp` does), cuts it, appends to it, renames
// another file over it, or writes one byte into the part whose rows were committed already. The rows
// committed are all of the file as it was, each of one record; the counts told are those committed,
// and the box tells how many were committed before the change; the file of the lines read holds,
// in their order, the input's lines that no commit took in (all that were read of the file as it
// was); the input is as the other program left it.
TEST_F(Driver, aChangeOfALongInputBetweenItsCommitsKeepsTheRowsCommittedOfOneFileAndTellsThem)
{
    const int count = 6000;
    const QByteArray input = taggedInput('O', count);
    ASSERT_GT(input.size(), 2 * TakeInDurableBytes);
    writeRowsWithTheirTags(*ctx, db);
    QList<QByteArray> inputLines = input.split('\n');
    inputLines.removeLast();
    int reads = 0;
    {
        const SeamSet onRead(TakeInSeams::readFailure(), std::function<int()>([&] {
            ++reads;
            return 0;
        }));
        EXPECT_EQ(TakeInFile(*ctx, writeInput(input), true, u("s")), count - count / 7 - (count % 7 > 3));
    }
    const int perCommit = int(TakeInDurableBytes / TakeInBlockBytes);
    ASSERT_GT(reads, 2 * perCommit + 1);
    enum Act { SameLength, Cut, Append, RenameOver, IntoCommitted };
    const struct {
        const char *what;
        Act act;
    } acts[] = {{"written anew as long", SameLength}, {"cut", Cut}, {"appended to", Append},
                {"another file renamed over it", RenameOver}, {"a byte written where rows were committed", IntoCommitted}};
    for (const bool tookDelete : {false, true}) {
        for (const auto &a : acts) {
            for (const int nth : {perCommit + 1, perCommit + perCommit / 2, reads}) {
                SCOPED_TRACE(std::string(a.what) + (tookDelete ? ", 取込後削除" : "") + ", at read #" + std::to_string(nth));
                db->execute(u("DELETE FROM T_Delivery"));
                for (const QString &f : filesIn(workFolder()))
                    QFile::remove(workFolder() + u'/' + f);
                const QString path = writeInput(input);
                const QByteArray name = QFile::encodeName(path);
                QByteArray left;
                const AtReadPoint at({ReadPoint::RunRead, nth}, [&] {
                    switch (a.act) {
                    case SameLength:
                        left = taggedInput('N', count);
                        writeBytes(name, left, O_WRONLY | O_TRUNC);
                        break;
                    case Cut:
                        left = input.left(input.size() / 3);
                        ASSERT_EQ(::truncate(name.constData(), left.size()), 0);
                        break;
                    case Append:
                        left = input + taggedInput('A', 3);
                        writeBytes(name, taggedInput('A', 3), O_WRONLY | O_APPEND);
                        break;
                    case RenameOver:
                        left = taggedInput('N', 50);
                        writeBytes(QFile::encodeName(folder.file(u("new.dat"))), left);
                        ASSERT_EQ(::rename(QFile::encodeName(folder.file(u("new.dat"))).constData(), name.constData()), 0);
                        break;
                    case IntoCommitted: {
                        left = input;
                        left[120] = 'Z';
                        const int fd = ::open(name.constData(), O_WRONLY);
                        ASSERT_GE(fd, 0);
                        ASSERT_EQ(::pwrite(fd, "Z", 1, 120), 1);
                        ::close(fd);
                        break;
                    }
                    }
                });
                dialogs.clear();
                ctx->ResultText.clear();
                ctx->establish().TookDelete = tookDelete;
                const qint32 n = TakeInFile(*ctx, path, true, u("s"));
                ASSERT_TRUE(at.acted());
                const std::string shown = shownBoxes();
                QSet<QByteArray> committed;
                dao::RecordsetPtr rs = db->openRecordset(u("SELECT F00004, F00005 FROM T_Delivery"), dao::RecordsetType::ForwardOnly);
                for (; !rs->eof(); rs->moveNext()) {
                    const QByteArray first = rs->field(0).toString().toLatin1(), second = rs->field(1).toString().toLatin1();
                    ASSERT_EQ(first, second) << "a row of two records\n" << shown;
                    // Lines appended behind what was read are of the same file.
                    EXPECT_TRUE(first.startsWith('O') || (a.act == Append && first.startsWith('A')))
                        << "a row of another file: " << first.toStdString() << "\n" << shown;
                    committed.insert(first);
                }
                rs->close();
                EXPECT_EQ(n, committed.size()) << shown;
                EXPECT_TRUE(ctx->ResultText.contains(u("書込みﾚｺｰﾄﾞ数\t:\t") + QString::number(committed.size()) + u("\r\n")))
                    << ctx->ResultText.toStdString();
                if (a.act == Append) {
                    EXPECT_EQ(shown.find("他の ﾌﾟﾛｸﾞﾗﾑ が"), std::string::npos) << shown;
                    EXPECT_GE(n, count - count / 7 - (count % 7 > 3)) << shown;
                    if (!tookDelete) {
                        EXPECT_TRUE(readFile(path) == left);
                    }
                    continue;
                }
                EXPECT_TRUE(readFile(path) == left) << "the other program's file changed\n" << shown;
                EXPECT_NE(shown.find("読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が"), std::string::npos) << shown;
                if (!committed.isEmpty()) {
                    EXPECT_NE(shown.find("それより前に確定した " + std::to_string(committed.size()) + " 件"), std::string::npos) << shown;
                }
                // Every line no commit took in, in its order, up to where the run had read the file
                // as it was (where its bytes never changed, renamed over or cut behind what was read,
                // all that was read: at least up to the change); the line the change fell in without
                // its end.
                const auto notCommitted = [&](qsizetype before) {
                    QByteArray bytes;
                    qsizetype from = 0;
                    for (qsizetype i = 0; i < inputLines.size() && from < before; from += inputLines[i].size() + 1, ++i) {
                        if (!committed.contains(inputLines[i].mid(99, 6)))
                            bytes += (inputLines[i] + '\n').left(before - from);
                    }
                    return bytes;
                };
                const qsizetype before = std::min(input.size(), a.act == Cut ? std::max(qsizetype(nth - 1) * TakeInBlockBytes, left.size())
                                                                             : qsizetype(nth - 1) * TakeInBlockBytes);
                const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
                ASSERT_EQ(kept.size(), 1) << shown;
                EXPECT_NE(shown.find(QFile::encodeName(kept[0]).toStdString()), std::string::npos) << "kept unnamed\n" << shown;
                const QByteArray keptLines = readFile(workFolder() + u'/' + kept[0]);
                if (a.act == RenameOver) {
                    EXPECT_TRUE(notCommitted(input.size()).startsWith(keptLines) && keptLines.startsWith(notCommitted(before)))
                        << "not the lines read that no commit took in\n" << shown;
                } else {
                    EXPECT_TRUE(keptLines == notCommitted(before)) << "not the lines read of the file as it was that no commit took in\n" << shown;
                }
                EXPECT_EQ(workFiles().filter(QRegularExpression(u("\\.(run|rw|old)$"))), QStringList()) << shown;
            }
        }
    }
    for (const QString &f : filesIn(workFolder()))
        QFile::remove(workFolder() + u'/' + f);
}

// Another program writes the input anew in place while the take-in reads it, before every read of
// the run, with TookDelete and without: as `cp` does (cut, then written: as long, longer, shorter),
// cut and written again without being opened anew (shorter, longer), one line written over with
// another in the middle or at the start, or written anew through a memory map (no notice) with its
// times set back as they were (as `touch -d` does). Where the change is seen, no row is committed, the input is
// as the other program left it, and the file of the lines read that the clerk is told of holds
// exactly the input as it was up to where the run had read it before the change: never a line of the
// new file (which the file still holds) nor one built of the two (which, taken in from there, would
// be a row of two records); the box says from which line nothing is kept. Where it is not seen (the
// bytes read were all still the file's), every row is of one record, of the file as it is. Where the
// kernel gives no notices, the lines kept are those the bytes read again proved: of the file as it
// was, at least half of what was read before the change.
TEST_F(Driver, theLinesKeptOfAnInputWrittenAnewWhileItWasReadAreAllOfTheFileAsItWas)
{
    const QByteArray input = taggedInput('O', 260);
    ASSERT_GT(input.size(), 3 * TakeInBlockBytes);
    ASSERT_LT(input.size(), TakeInDurableBytes);   // one commit
    writeRowsWithTheirTags(*ctx, db);
    const qsizetype lineSize = taggedInput('N', 1).size();
    enum How { Copied, CutAndWritten, LineOver, MappedTimeBack };
    const struct {
        const char *what;
        How how;
        int lines;   // of the new file; for LineOver: the line written over
    } acts[] = {{"cp, as long", Copied, 260},           {"cp, longer", Copied, 300},      {"cp, shorter", Copied, 90},
                {"cut and written, shorter", CutAndWritten, 90}, {"cut and written, longer", CutAndWritten, 300},
                {"a line written over in the middle", LineOver, 130}, {"a line written over at the start", LineOver, 0},
                {"written anew through a memory map, its time set back", MappedTimeBack, 260}};
    int reads = 0;
    {
        const SeamSet onRead(TakeInSeams::readFailure(), std::function<int()>([&] {
            ++reads;
            return 0;
        }));
        EXPECT_EQ(TakeInFile(*ctx, writeInput(input), true, u("s")), 260 - 37);
    }
    ASSERT_GE(reads, 5);
    for (const bool notices : {true, false}) {
        // A kernel that gives notices, and one that gives none.
        const KernelNotices given(notices);
        for (const bool tookDelete : {false, true}) {
            for (const auto &a : acts) {
                for (int nth = 1; nth <= reads; ++nth) {
                    SCOPED_TRACE(std::string(a.what) + (tookDelete ? ", 取込後削除" : "") + (notices ? "" : ", no notices") + ", before read #"
                                 + std::to_string(nth));
                    db->execute(u("DELETE FROM T_Delivery"));
                    for (const QString &f : filesIn(workFolder()))
                        QFile::remove(workFolder() + u'/' + f);
                    const QString path = writeInput(input);
                    const QByteArray name = QFile::encodeName(path);
                    QByteArray left = a.how == LineOver ? input : taggedInput('N', a.lines);
                    if (a.how == LineOver)
                        left.replace(a.lines * lineSize, lineSize, taggedInput('N', a.lines + 1).right(lineSize));
                    const AtReadPoint at({ReadPoint::RunRead, nth}, [&] {
                        switch (a.how) {
                        case Copied:
                            writeBytes(name, left, O_WRONLY | O_TRUNC);
                            break;
                        case CutAndWritten: {
                            ASSERT_EQ(::truncate(name.constData(), left.size() / 2), 0);
                            const int fd = ::open(name.constData(), O_WRONLY);
                            ASSERT_GE(fd, 0);
                            ASSERT_EQ(::pwrite(fd, left.constData(), size_t(left.size()), 0), left.size());
                            ::close(fd);
                            break;
                        }
                        case LineOver: {
                            const int fd = ::open(name.constData(), O_WRONLY);
                            ASSERT_GE(fd, 0);
                            ASSERT_EQ(::pwrite(fd, left.constData() + a.lines * lineSize, size_t(lineSize), a.lines * lineSize), lineSize);
                            ::close(fd);
                            break;
                        }
                        case MappedTimeBack: {
                            // No notice of the write, the same length, and the time it had (as
                            // `touch -d` or a copy that keeps times sets it).
                            const int fd = ::open(name.constData(), O_RDWR);
                            ASSERT_GE(fd, 0);
                            struct stat before {};
                            ASSERT_EQ(::fstat(fd, &before), 0);
                            void *map = ::mmap(nullptr, size_t(left.size()), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                            ASSERT_NE(map, MAP_FAILED);
                            std::memcpy(map, left.constData(), size_t(left.size()));
                            ASSERT_EQ(::msync(map, size_t(left.size()), MS_SYNC), 0);
                            ::munmap(map, size_t(left.size()));
                            const struct timespec times[2] = {before.st_atim, before.st_mtim};
                            ASSERT_EQ(::futimens(fd, times), 0);
                            ::close(fd);
                            break;
                        }
                        }
                    });
                    dialogs.clear();
                    ctx->establish().TookDelete = tookDelete;
                    const qint32 n = TakeInFile(*ctx, path, true, u("s"));
                    ASSERT_TRUE(at.acted());
                    const std::string shown = shownBoxes();
                    const qint64 rows = rowsOfOneRecordEach(db, shown);
                    EXPECT_EQ(n, rows);
                    const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
                    if (shown.find("読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えた") == std::string::npos) {
                        // Not seen: what was read was all the file's as it is (before the first read, or
                        // a line written over where the run had not read yet).
                        EXPECT_TRUE(nth == 1 || (a.how == LineOver && a.lines * lineSize >= qsizetype(nth - 1) * TakeInBlockBytes)) << shown;
                        EXPECT_EQ(kept, QStringList()) << shown;
                        continue;
                    }
                    EXPECT_EQ(rows, 0) << shown;
                    EXPECT_TRUE(readFile(path) == left) << "the other program's file changed\n" << shown;
                    // All that was read before the change, to the byte, the line the change fell in
                    // without its end; without notices, what the bytes read again proved of it (at least
                    // half).
                    const qsizetype before = std::min(qsizetype(nth - 1) * TakeInBlockBytes, input.size());
                    ASSERT_LE(kept.size(), 1) << shown;
                    const QByteArray keptLines = kept.isEmpty() ? QByteArray() : readFile(workFolder() + u'/' + kept[0]);
                    const qsizetype proven = keptLines.size();
                    EXPECT_TRUE(notices ? proven == before : proven <= before && 2 * proven >= before) << proven << " bytes kept\n" << shown;
                    EXPECT_TRUE(keptLines == input.left(proven)) << "not the file as it was up to the change\n" << shown;
                    if (!kept.isEmpty()) {
                        EXPECT_NE(shown.find(QFile::encodeName(kept[0]).toStdString()), std::string::npos) << "kept unnamed\n" << shown;
                    }
                    // Where the run read bytes it does not keep, the box says from where.
                    const std::string notKept = "他の ﾌﾟﾛｸﾞﾗﾑ が書き換えた後に読み込んだ恐れがあるため残していません";
                    if (proven < before || before < left.size()) {
                        const std::string from = std::to_string(proven / lineSize + 1) + (proven % lineSize ? " 行目の途中から後は" : " 行目から後は");
                        EXPECT_NE(shown.find(from + notKept), std::string::npos) << shown;
                    } else {
                        EXPECT_EQ(shown.find(notKept), std::string::npos) << shown;
                    }
                }
            }
    }
    }
    for (const QString &f : filesIn(workFolder()))
        QFile::remove(workFolder() + u'/' + f);
}

// A write still under way when the take-in looks at the file: its times are set, its bytes land
// after the take-in proved what it had read, and its notice comes only when it is done. Another
// program that writes through a memory map is such a write: its first write into a page sets the
// file's times (here it writes bytes over with themselves in every page, before the read before read #nth), and
// its next writes into the same pages, before read #nth, change no time and send no notice (here it
// writes the file anew, as long). The rows committed are each of one record and all of one file,
// with TookDelete and without; the lines kept where the change is seen are the file as it was (a read
// after a write was seen proves nothing until the bytes are read again, though it sees no new write).
TEST_F(Driver, aWriteStillUnderWayWhenTheTakeInLooksCommitsNoRowOfTwoFiles)
{
    const QByteArray input = taggedInput('O', 260), written = taggedInput('N', 260);
    ASSERT_EQ(input.size(), written.size());
    ASSERT_GT(input.size(), 3 * TakeInBlockBytes);
    writeRowsWithTheirTags(*ctx, db);
    for (const bool tookDelete : {false, true}) {
        for (int nth = 2; nth <= 5; ++nth) {
            SCOPED_TRACE(std::string(tookDelete ? "取込後削除, " : "") + "before read #" + std::to_string(nth));
            db->execute(u("DELETE FROM T_Delivery"));
            for (const QString &f : filesIn(workFolder()))
                QFile::remove(workFolder() + u'/' + f);
            const QString path = writeInput(input);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
            ASSERT_GE(fd, 0);
            char *map = static_cast<char *>(::mmap(nullptr, size_t(input.size()), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
            ::close(fd);
            ASSERT_NE(map, MAP_FAILED);
            int reads = 0;
            const SeamSet onRead(TakeInSeams::readFailure(), std::function<int()>([&] {
                ++reads;
                if (reads == nth - 1) {
                    for (qsizetype i = 0; i < input.size(); i += 512) {
                        volatile char *const byte = map + i;
                        *byte = *byte;
                    }
                }
                if (reads == nth)
                    std::memcpy(map, written.constData(), size_t(written.size()));
                return 0;
            }));
            dialogs.clear();
            ctx->establish().TookDelete = tookDelete;
            const qint32 n = TakeInFile(*ctx, path, true, u("s"));
            ::munmap(map, size_t(input.size()));
            ASSERT_GE(reads, nth);
            const std::string shown = shownBoxes();
            qint64 rows = 0;
            QSet<char> files;
            dao::RecordsetPtr rs = db->openRecordset(u("SELECT F00004, F00005 FROM T_Delivery"), dao::RecordsetType::ForwardOnly);
            for (; !rs->eof(); rs->moveNext(), ++rows) {
                EXPECT_EQ(rs->field(0).toString(), rs->field(1).toString()) << "a row of two records\n" << shown;
                files.insert(rs->field(0).toString().toLatin1().at(0));
            }
            rs->close();
            EXPECT_EQ(n, rows);
            EXPECT_LE(files.size(), 1) << "rows of two files\n" << shown;
            for (const QString &f : filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")))) {
                const QByteArray keptLines = readFile(workFolder() + u'/' + f);
                EXPECT_TRUE(keptLines == input.left(keptLines.size())) << "not the file as it was\n" << shown;
            }
        }
    }
    for (const QString &f : filesIn(workFolder()))
        QFile::remove(workFolder() + u'/' + f);
}

// A receiver appending a line without the lock before every read of a long take-in (many blocks,
// more than one commit; every read as long as the input), with kernel notices and without, with TookDelete and without: every write
// is judged before its commit, yet all the take-in reads of its input (its own reads, the bytes read
// again to prove them, the rewrite's) stays within a few times the file's final size: reading what
// was read again at each read with a notice, or at each commit, would grow with the square of the
// file. Every line, the appended ones too, is taken in once, no change is told, and the input
// rewritten keeps the refused lines and what was appended behind the last read.
TEST_F(Driver, aReceiverAppendingAtEveryReadCostsAFewReadingsOfTheFileAtMost)
{
    const int count = 6000;
    const QByteArray input = taggedInput('O', count);
    ASSERT_GT(input.size(), 2 * TakeInDurableBytes);
    writeRowsWithTheirTags(*ctx, db);
    withEachKernelAndTookDelete([&](bool notices, bool tookDelete) {
        db->execute(u("DELETE FROM T_Delivery"));
        for (const QString &f : filesIn(workFolder()))
            QFile::remove(workFolder() + u'/' + f);
        const QString path = writeInput(input);
        const QByteArray name = QFile::encodeName(path);
        qint64 bytesRead = 0, appendedBytes = 0;
        int appended = 0;
        QByteArray refused;
        for (const QByteArray &l : input.split('\n'))
            if (l.contains("KX"))
                refused += l + '\n';
        const SeamSet counted(TakeInSeams::inputBytesRead(), std::function<void(qint64)>([&](qint64 n) { bytesRead += n; }));
        // Before every read until the run read as much as the input (appending before every read
        // of the appended lines too, the run would never meet the file's end).
        const SeamSet onRead(TakeInSeams::readFailure(), std::function<int()>([&] {
            if (appended * TakeInBlockBytes > input.size())
                return 0;
            const QByteArray line = lines({taggedLine("KA", 'A' + QByteArray::number(appended++).rightJustified(5, '0'))});
            writeBytes(name, line, O_WRONLY | O_APPEND);
            appendedBytes += line.size();
            return 0;
        }));
        dialogs.clear();
        ctx->establish().TookDelete = tookDelete;
        const qint32 n = TakeInFile(*ctx, path, true, u("s"));
        const std::string shown = shownBoxes();
        const qint64 size = input.size() + appendedBytes;
        EXPECT_EQ(shown.find("他の ﾌﾟﾛｸﾞﾗﾑ が"), std::string::npos) << shown;
        QSet<QString> rows;
        dao::RecordsetPtr rs = db->openRecordset(u("SELECT F00004, F00005 FROM T_Delivery"), dao::RecordsetType::ForwardOnly);
        for (; !rs->eof(); rs->moveNext()) {
            ASSERT_EQ(rs->field(0).toString(), rs->field(1).toString()) << "a row of two records\n" << shown;
            rows.insert(rs->field(0).toString());
        }
        rs->close();
        EXPECT_EQ(n, rows.size()) << shown;
        // The run read what was appended up to its last read: every line of it but the refused.
        EXPECT_GE(n, count - count / 7 - (count % 7 > 3)) << shown;
        for (int i = 0; i < count; ++i) {
            if (i % 7 != 3) {
                ASSERT_TRUE(rows.contains(u("O") + QString::number(i).rightJustified(5, u'0'))) << i;
            }
        }
        if (tookDelete) {
            EXPECT_TRUE(readFile(path).startsWith(refused)) << "the refused lines not kept\n" << shown;
        }
        EXPECT_LE(bytesRead, (tookDelete ? 10 : 6) * size) << bytesRead << " bytes read of a file of " << size << "\n" << shown;
        std::printf("%s%s: %lld bytes read of a file of %lld (%.2f times), %d lines appended\n", notices ? "notices" : "no notices",
                    tookDelete ? ", TookDelete" : "", static_cast<long long>(bytesRead), static_cast<long long>(size),
                    double(bytesRead) / double(size), appended);
    });
    for (const QString &f : filesIn(workFolder()))
        QFile::remove(workFolder() + u'/' + f);
}

// Another program that cuts the input right after each read of the take-in (its own and those that
// read it again) and writes it back as it was before the next: a file shorter than what was read is
// cut, told as a change at once (its length is looked at before its bytes would be read again);
// reading all that was read again to find it as read would cost a reading of the file at every read
// (the square of the file). With kernel notices and without, with
// TookDelete and without: the take-in reads a few times the file at most, commits no row of two
// records, and tells the change.
TEST_F(Driver, aProgramCuttingTheInputAtEveryReadAndWritingItBackCostsAFewReadingsAtMost)
{
    const QByteArray input = taggedInput('O', 2000);
    ASSERT_GT(input.size(), 20 * TakeInBlockBytes);
    writeRowsWithTheirTags(*ctx, db);
    withEachKernelAndTookDelete([&](bool, bool tookDelete) {
        db->execute(u("DELETE FROM T_Delivery"));
        for (const QString &f : filesIn(workFolder()))
            QFile::remove(workFolder() + u'/' + f);
        const QString path = writeInput(input);
        const QByteArray name = QFile::encodeName(path);
        qint64 bytesRead = 0;
        bool cut = false;
        const auto writeBack = [&] {
            if (cut)
                writeBytes(name, input, O_WRONLY);
            cut = false;
        };
        const SeamSet counted(TakeInSeams::inputBytesRead(), std::function<void(qint64)>([&](qint64 n) {
            bytesRead += n;
            ASSERT_EQ(::truncate(name.constData(), input.size() / 2), 0);
            cut = true;
        }));
        const SeamSet beforeRunRead(TakeInSeams::readFailure(), std::function<int()>([&] {
            writeBack();
            return 0;
        }));
        const SeamSet beforeReadAgain(TakeInSeams::inputRead(), std::function<void(qint64)>([&](qint64) { writeBack(); }));
        dialogs.clear();
        ctx->establish().TookDelete = tookDelete;
        const qint32 n = TakeInFile(*ctx, path, true, u("s"));
        const std::string shown = shownBoxes();
        const qint64 rows = rowsOfOneRecordEach(db, shown);
        EXPECT_EQ(n, rows) << shown;
        EXPECT_NE(shown.find("読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えた"), std::string::npos) << shown;
        EXPECT_LE(bytesRead, 6 * input.size()) << bytesRead << " bytes read of a file of " << input.size() << "\n" << shown;
    });
    for (const QString &f : filesIn(workFolder()))
        QFile::remove(workFolder() + u'/' + f);
}

// A take-in killed while the bytes it read are unproven: a receiver appends a line without the lock
// before each of its first reads, and the take-in is killed before each of its reads and each read of its proofs
// (the bytes read again), with TookDelete and without. Nothing is committed, the input holds the input
// and the lines appended, unmarked, and the next take-in takes every line in, leaving no work file.
TEST_F(Driver, aTakeInKilledWhileAReceiverAppendsCommitsNothingAndTheNextTakesAllIn)
{
    const QByteArray input = taggedInput('O', 260);
    const auto appendedLine = [](int i) { return lines({taggedLine("KA", 'A' + QByteArray::number(i).rightJustified(5, '0'))}); };
    const auto appending = [&](const QByteArray &name, int &appended) {
        // Before the first reads only (appending before every read of the appended lines too, the
        // run would never meet the file's end).
        return [&name, &appended, appendedLine] {
            if (appended < 8)
                writeBytes(name, appendedLine(appended++), O_WRONLY | O_APPEND);
            return 0;
        };
    };
    int reads = 0, readsAgain = 0;
    {
        const QString path = writeInput(input);
        const QByteArray name = QFile::encodeName(path);
        int appended = 0;
        const auto append = appending(name, appended);
        const SeamSet onRead(TakeInSeams::readFailure(), std::function<int()>([&] {
            ++reads;
            return append();
        }));
        const SeamSet onReadAgain(TakeInSeams::inputRead(), std::function<void(qint64)>([&](qint64) { ++readsAgain; }));
        ctx->establish().TookDelete = false;
        TakeInFile(*ctx, path, true, u("s"));
    }
    ASSERT_GE(reads, 4);
    ASSERT_GE(readsAgain, 2);
    for (const bool tookDelete : {false, true}) {
        for (const bool again : {false, true}) {
            for (int nth = 1; nth <= (again ? readsAgain : reads); ++nth) {
                SCOPED_TRACE(std::string(tookDelete ? "取込後削除, " : "") + "killed at " + (again ? "read again #" : "read #")
                             + std::to_string(nth));
                db->execute(u("DELETE FROM T_Delivery"));
                const QString path = writeInput(input);
                const QByteArray name = QFile::encodeName(path);
                ASSERT_TRUE(diesInChild([&] {
                    reopenInChild(folder.path());
                    ctx->establish().TookDelete = tookDelete;
                    int seen = 0, seenAgain = 0, appended = 0;
                    const auto append = appending(name, appended);
                    TakeInSeams::readFailure() = [&] {
                        if (!again && ++seen == nth)
                            ::raise(SIGKILL);
                        return append();
                    };
                    TakeInSeams::inputRead() = [&](qint64) {
                        if (again && ++seenAgain == nth)
                            ::raise(SIGKILL);
                    };
                    TakeInFile(*ctx, path, true, u("s"));
                }));
                EXPECT_EQ(deliveries(), 0);
                const QByteArray now = readFile(path);
                ASSERT_TRUE(now.startsWith(input));
                const int appended = int((now.size() - input.size()) / appendedLine(0).size());
                QByteArray all = input;
                for (int i = 0; i < appended; ++i)
                    all += appendedLine(i);
                EXPECT_TRUE(now == all);
                EXPECT_EQ(rewriteMark(path), QByteArray());
                dialogs.clear();
                ctx->establish().TookDelete = tookDelete;
                EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 223 + appended) << shownBoxes();
                EXPECT_EQ(deliveries(), 223 + appended);
                EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
                EXPECT_EQ(workFiles(), QStringList()) << shownBoxes();
            }
        }
    }
}

// A disk failing at the read that proves what a take-in read once a receiver was seen writing (the
// bytes read again against the run's check): an error, a read that meets the end before the length
// the file still has, and the file removed there, at each such read. The run commits no row, tells
// the clerk the file and what happened (a failing disk as a failing disk, never as another program's
// rewrite; a removed file as removed), and the next take-in of the file takes every line of it in once.
TEST_F(Driver, aFailingDiskAtTheReadThatProvesWhatWasReadIsToldAsItIsAndLosesNoLine)
{
    const QByteArray input = taggedInput('O', 260);
    writeRowsWithTheirTags(*ctx, db);
    // A receiver appends a line without the lock before each of the run's first reads: what was read
    // is proven by reading it again.
    const auto appending = [](const QByteArray &name) {
        return [name, appended = 0]() mutable {
            if (appended < 8)
                writeBytes(name, lines({taggedLine("KA", 'A' + QByteArray::number(appended++).rightJustified(5, '0'))}),
                           O_WRONLY | O_APPEND);
            return 0;
        };
    };
    int readsAgain = 0;
    {
        const QString path = writeInput(input);
        const SeamSet onRead(TakeInSeams::readFailure(), std::function<int()>(appending(QFile::encodeName(path))));
        const SeamSet counted(TakeInSeams::inputRead(), std::function<void(qint64)>([&](qint64) { ++readsAgain; }));
        TakeInFile(*ctx, path, true, u("s"));
    }
    ASSERT_GE(readsAgain, 1);
    enum class Failure { Error, EarlyEnd, Removed };
    for (const Failure failure : {Failure::Error, Failure::EarlyEnd, Failure::Removed}) {
        for (int nth = 1; nth <= readsAgain; ++nth) {
            SCOPED_TRACE((failure == Failure::Error ? std::string("EIO") : failure == Failure::EarlyEnd ? "early end" : "removed")
                         + " at read again #" + std::to_string(nth));
            db->execute(u("DELETE FROM T_Delivery"));
            dialogs.clear();
            const QString path = writeInput(input);
            const QByteArray name = QFile::encodeName(path);
            QByteArray removed;   // the file as it was when it was removed
            qint32 n = 0;
            std::string shown;
            {
                int seen = 0;
                const SeamSet onRead(TakeInSeams::readFailure(), std::function<int()>(appending(name)));
                const SeamSet failing(TakeInSeams::inputReadFailure(), std::function<int(qint64)>([&](qint64) {
                    if (++seen != nth)
                        return 0;
                    switch (failure) {
                    case Failure::Error:
                        return EIO;
                    case Failure::EarlyEnd:
                        return -1;
                    case Failure::Removed:
                        removed = readFile(path);
                        EXPECT_TRUE(QFile::remove(path));
                        return 0;
                    }
                    return 0;
                }));
                ctx->establish().TookDelete = false;
                n = TakeInFile(*ctx, path, true, u("s"));
                shown = shownBoxes();
                ASSERT_EQ(seen, nth) << shown;
            }
            EXPECT_EQ(shown.find("書き換えたため"), std::string::npos) << shown;
            const QString told = u("ﾌｧｲﾙ [") + path + u("] は");
            if (failure == Failure::Removed && n > 0) {
                // Removed after the run's last proof (which found its name still leading to it): every
                // line was taken in from the bytes proven, and there is nothing to tell.
                EXPECT_EQ(n, removed.count("KA")) << shown;
                EXPECT_EQ(rowsOfOneRecordEach(db, shown), n);
                EXPECT_TRUE(dialogs.boxes().empty()) << shown;
                continue;
            }
            EXPECT_EQ(n, 0) << shown;
            EXPECT_EQ(deliveries(), 0) << shown;
            if (failure == Failure::Removed) {
                EXPECT_NE(shown.find((told + u("読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が削除したため")).toStdString()), std::string::npos) << shown;
                ASSERT_FALSE(QFileInfo::exists(path));
                writeBytes(name, removed);
            }
            else {
                EXPECT_NE(shown.find((told + u("読み込んだ内容が変わっていないことを確かめられないため")).toStdString()), std::string::npos)
                    << shown;
                EXPECT_NE(shown.find(systemErrorText(EIO).toStdString()), std::string::npos) << shown;
            }
            // The next take-in: every line taken in once, nothing told (the lines kept for the clerk
            // by the failed run put away).
            for (const QString &f : filesIn(workFolder()))
                QFile::remove(workFolder() + u'/' + f);
            const QByteArray now = readFile(path);
            ASSERT_TRUE(now.startsWith(input)) << shown;
            const qint64 taken = now.count("KA");
            dialogs.clear();
            EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), taken) << shownBoxes();
            EXPECT_EQ(rowsOfOneRecordEach(db, shownBoxes()), taken);
            EXPECT_EQ(count(u("SELECT count(DISTINCT F00004) FROM T_Delivery")), taken);
            EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
            EXPECT_EQ(workFiles(), QStringList()) << shownBoxes();
        }
    }
    for (const QString &f : filesIn(workFolder()))
        QFile::remove(workFolder() + u'/' + f);
}
