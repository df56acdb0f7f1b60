// The take-in driver over small fixture files: framing into lines, the dispatch table, the checks,
// the counters and summaries, customer groups and their transactions, the work file and TookDelete.
#include "TakeInFixture.h"
#include "testing/NaloTest.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "SUBMODULE/takein/frame/TakeInInput.h"
#include "SUBMODULE/takein/frame/modErrorLog.h"
#include "common/FileName.h"
#include "common/SjisText.h"
#include "testing/CustomerRows.h"
#include <QDir>
#include <QRegularExpression>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Jorv_GetData;

namespace {

using nalotest::u;

// A record of len bytes, blanks, with fields written at 1-based byte positions.
QByteArray record(int len, std::initializer_list<std::pair<int, const char *>> fields)
{
    QByteArray r(len, ' ');
    for (const auto &[pos, text] : fields) {
        const QByteArray b = sjis::encode(u(text));
        r.replace(pos - 1, b.size(), b);
    }
    return r;
}
// Order and instruction records: kind code at 6, orderer code at 16, own code at 28.
QByteArray order(int len, const char *kind, const char *orderer, const char *own = "OWN1")
{
    return record(len, {{6, kind}, {16, orderer}, {28, own}});
}
QByteArray delivery1D(const char *orderer, const char *own = "OWN1") { return record(450, {{11, orderer}, {53, own}}); }
QByteArray delivery(int len, const char *kind, const char *orderer, const char *own = "OWN1")
{
    return record(len, {{11, kind}, {15, orderer}, {57, own}});
}
QByteArray customerInfo(const char *code) { return record(1000, {{11, "999A"}, {15, code}}); }
QByteArray subCode(const char *code, const char *sub) { return record(100, {{11, "999B"}, {15, code}, {21, sub}}); }

QByteArray lines(std::initializer_list<QByteArray> ls)
{
    QByteArray out;
    for (const QByteArray &l : ls)
        out += l + "\r\n";
    return out;
}

// Runs f in a child process with a mount namespace of its own, where a small file system (tmpfs of
// the given size) sits on dir, and hands back what f returned; nothing when the child cannot mount
// one (it needs root). The file system goes with the child.
std::optional<QString> inChildWithSmallFileSystem(const QString &dir, int kilobytes, const std::function<QString()> &f)
{
    constexpr int CannotMount = 77;
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) != 0)
            ::_exit(CannotMount);
        QByteArray out;
        try {
            out = f().toUtf8();
        } catch (...) {
            ::_exit(1);
        }
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                ::_exit(1);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray in;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        in.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == CannotMount)
        return std::nullopt;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed, status " << status;
    return QString::fromUtf8(in);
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

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

struct Call {
    RecordKind kind;
    QByteArray record;
    QString customer;
    int depth;
};

}  // namespace

class Driver : public TakeInFixture {
protected:
    void SetUp() override
    {
        TakeInFixture::SetUp();
        env->setMyCompanyCode(QStringLiteral("OWN"));
        customerA = addCustomer(QStringLiteral("KA"));
        addCustomer(QStringLiteral("KU"), true);
        setWriters();
    }

    void setWriters()
    {
        for (int k = 0; k < RecordKindCount; ++k)
            ctx->writers.setWriter(RecordKind(k), writer(RecordKind(k)));
        ctx->writers.getCompanyGroupIDAndUnUsed = [this](const QString &code, nlCustom &c, TakeInContext &) {
            const QVariant id = nalotest::scalar(*db, QStringLiteral("SELECT IDCompanyGroup FROM M_CompanyGroup WHERE CodeCompanyGroup = ?"),
                                                 {code.trimmed()});
            if (id.isNull())
                return false;
            c.setCustomID(id);
            return true;
        };
    }

    // A writer that records its call and writes one row in a transaction of its own: a delivery row
    // for the order kinds (counter 0 after its commit), an M_Company row for the customer kinds.
    // A record holding "FAIL" fails (result 0, rolled back).
    RecordWriter writer(RecordKind kind)
    {
        return [this, kind](const QByteArray &rec, const nlCustomPtr &customer, bool, TakeInContext &c) -> qint32 {
            calls.push_back({kind, rec, customer ? customer->CustomCode() : QString(), db->transactionDepth()});
            const bool customerKind = kind == RecordKind::CustomerInfo || kind == RecordKind::SubCode;
            if (!customerKind)
                db->beginTrans();
            if (customerKind)
                db->execute(QStringLiteral("INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany, NameCompany) VALUES (?, ?, ?, ?)"),
                            {customerA, qint32(calls.size()), QString::fromLatin1(rec.mid(14, 12)), QStringLiteral("t")});
            else
                db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00004) VALUES (?, ?)"),
                            {customer->CustomID(), QString::number(int(kind))});
            if (rec.contains("FAIL")) {
                if (!customerKind)
                    db->rollback();
                return 0;
            }
            if (!customerKind) {
                db->commitTrans();
                c.TakeInCounters[0] += 1;
            }
            return 1;
        };
    }

    // In a child process: a connection of its own and a context over it in programFolder. What the
    // child inherited of the parent's connection stays as it is: closing it here could act on the
    // parent's hold on the database's files.
    void reopenInChild(const QString &programFolder)
    {
        new dao::DatabasePtr(db);
        (void)ctx.release();
        db = dao::Database::open(tdb.path());
        env->setDbNalo(db);
        customs->setDbNalo(db);
        ctx = std::make_unique<TakeInContext>(programFolder);
        setWriters();
    }
    // The database, the settings and the program folder open to the ordinary user of
    // inProcessOfOrdinaryUser, as to a clerk of a shared installation.
    void shareWithOrdinaryUser()
    {
        db->flush();
        const auto allow = [](const QString &path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); };
        for (const QString &dir : {QFileInfo(tdb.path()).absolutePath(), folder.path(), QFileInfo(reg.userPath()).absolutePath(),
                                   QFileInfo(reg.machinePath()).absolutePath()})
            allow(dir, 0777);
        for (const QString &file : {tdb.path(), tdb.path() + u("-wal"), tdb.path() + u("-shm"), reg.userPath(), reg.machinePath()})
            allow(file, 0666);
    }
    // The boxes shown and the result text, one string, for a child to hand back.
    QString report() const
    {
        QStringList parts;
        for (const auto &b : dialogs.boxes())
            parts << b.title + u'|' + b.text;
        parts << ctx->ResultText;
        return parts.join(QChar(0x1f));
    }

    QString writeInput(const QByteArray &bytes, const QString &name = QStringLiteral("in.dat"))
    {
        const QString path = folder.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    qint64 deliveries() const { return count(QStringLiteral("SELECT count(*) FROM T_Delivery")); }
    qint64 subRows() const { return count(QStringLiteral("SELECT count(*) FROM M_Company")); }
    // The work files left in the program folder (a run removes its own).
    QStringList workFiles() const { return filesIn(folder.path()).filter(QStringLiteral("_TakeIn.wrk")); }
    std::vector<RecordKind> kinds() const
    {
        std::vector<RecordKind> k;
        for (const Call &c : calls)
            k.push_back(c.kind);
        return k;
    }
    // The work file as it was when the run ended (it is deleted at the finish): TookDelete shows it.
    QByteArray keptLines(const QByteArray &input, bool overWrite = true)
    {
        ctx->establish().TookDelete = true;
        const QString path = writeInput(input);
        result = TakeInFile(*ctx, path, overWrite, QStringLiteral("show"));
        EXPECT_EQ(workFiles(), QStringList()) << shownBoxes();
        return readFile(path);
    }

    std::string shownBoxes() const
    {
        QString s;
        for (const auto &b : dialogs.boxes())
            s += b.title + QStringLiteral(": ") + b.text + QStringLiteral("\n");
        return s.toStdString();
    }

    qint32 customerA = 0;
    std::vector<Call> calls;
    qint32 result = -1;
};

TEST_F(Driver, eachLineGoesToTheWriterOfItsLengthAndKindCode)
{
    QByteArray i2e = order(2937, "0703", "KA");   // 2937 bytes holding 2660 characters: 277 double-byte ones
    i2e.replace(100, 554, sjis::encode(QString(277, QChar(0x6F22))));
    const QByteArray i2eLong = order(2937, "0703", "KA");   // 2937 characters
    const QByteArray input = lines({
        order(3009, "0502", "KA"), order(3009, "0503", "KA"), order(3009, "0601", "KA"),
        order(4066, "0502", "KA"), order(4146, "0503", "KA"), order(4169, "0502", "KA"),
        order(2381, "0703", "KA"), i2e, i2eLong,
        delivery1D("KA"), delivery(1000, "9990", "KA"), delivery(1000, "999G", "KA"),
        delivery(2000, "999G", "KA"), delivery(2000, "9990", "KA"),
        QByteArray(), QByteArray(123, 'x'), subCode("KA", "01"), subCode("KA", "02").replace(10, 4, "999C"),
    });
    const QByteArray kept = keptLines(input);
    using K = RecordKind;
    EXPECT_EQ(kinds(), (std::vector<K>{K::OrderInfo1D, K::OrderInfo1D, K::OrderInfo2E, K::OrderInfo2F, K::OrderInfo2G,
                                       K::InstructionInfo1D, K::InstructionInfo2E, K::DeliveryInfo1D, K::DeliveryInfo2F,
                                       K::DeliveryInfo2G}));
    EXPECT_EQ(result, 10);
    // Not taken in, in their order: the wrong codes, 2937 characters, the empty line, the unknown length,
    // the sub code without its customer and the wrong sub-code kind.
    EXPECT_EQ(kept, lines({order(3009, "0601", "KA"), i2eLong, delivery(1000, "999G", "KA"), delivery(2000, "9990", "KA"),
                           QByteArray(), QByteArray(123, 'x'), subCode("KA", "01"), subCode("KA", "02").replace(10, 4, "999C")}));
    const QString r = ctx->ResultText;
    for (const char *expected : {"ﾚｺｰﾄﾞ長 ｴﾗｰ件数 : 6", "注文情報 (1D) 件数 : 3", "注文情報 (2E) 件数 : 1", "納入指示 (2E) 件数 : 2",
                                 "納品情報 (2F) 件数 : 1", "納品情報 (2G) 件数 : 2", "ｻﾌﾞｺｰﾄﾞ    件数 : 2"})
        EXPECT_TRUE(r.contains(u(expected))) << expected << "\n" << r.toStdString();
    EXPECT_EQ(ctx->TakeInCounters[6], 1);
}

TEST_F(Driver, ownCodeAndCustomerChecksCountAndKeepTheLine)
{
    const QByteArray input = lines({
        order(3009, "0502", "KA", "  OWN9"),   // own code left-aligned before the check and the writer
        order(3009, "0502", "KA", "XOWN"),     // not our code
        delivery1D("KU"),                     // customer not in use
        delivery1D("ZZ"),                     // unknown customer
    });
    const QByteArray kept = keptLines(input);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].record.mid(27, 12), QByteArray("OWN9        "));
    EXPECT_EQ(calls[0].customer, QStringLiteral("KA"));
    EXPECT_EQ(ctx->TakeInCounters[3], 1);
    EXPECT_EQ(ctx->TakeInCounters[4], 2);
    EXPECT_EQ(kept, lines({order(3009, "0502", "KA", "XOWN"), delivery1D("KU"), delivery1D("ZZ")}));
}

TEST_F(Driver, ownCompanyCodeCheck)
{
    auto codes = env->MultiCodes();
    codes->Add(QString(), QStringLiteral("本社"), QStringLiteral("AB1"));
    codes->Add(QString(), QStringLiteral("支社"), QStringLiteral("CD"));
    const struct {
        bool noCheck, multi;
        const char *mine, *code;
        bool ok;
    } cases[] = {
        {false, false, "OWN", "OWN123", true},   {false, false, "OWN", "OW", false},
        {false, false, " OWN ", "OWN", true},    {false, false, "", "anything", true},
        {false, false, "own", "OWN", false},     {true, false, "OWN", "XYZ", true},
        {true, false, "OWN", "", false},         {false, true, "*", "CD9", true},
        {false, true, "*", "AB2", false},        {false, false, "*", "CD9", false},
        {false, true, "OWN", "OWN1", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mine) + "/" + c.code);
        ctx->establish().NoCheckCode = c.noCheck;
        env->setMultiCode(c.multi);
        env->setMyCompanyCode(u(c.mine));
        EXPECT_EQ(CheckOwnCompanyCode(*ctx, u(c.code)), c.ok);
    }
}

TEST_F(Driver, blocksAndTheEndOfData)
{
    // 60000 bytes ending in CR LF: two full blocks, then a block of nothing ends the data.
    QByteArray exact;
    while (exact.size() < 60000 - 452)
        exact += delivery1D("KA") + "\r\n";
    exact += QByteArray(60000 - exact.size() - 2, 'y') + "\r\n";
    ASSERT_EQ(exact.size(), 60000);
    EXPECT_EQ(TakeInFile(*ctx, writeInput(exact), true, u("s")), 132);
    EXPECT_TRUE(ctx->ResultText.contains(u("読込み回数 : 3\r\n"))) << ctx->ResultText.toStdString();
    EXPECT_TRUE(dialogs.boxes().empty());

    // Ctrl-Z after the last line ends the data as well; nothing after it is read as a line.
    ctx->ResultText.clear();
    EXPECT_EQ(TakeInFile(*ctx, writeInput(lines({delivery1D("KA")}) + "\x1a"), true, u("s")), 1);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_TRUE(ctx->ResultText.contains(u("ﾚｺｰﾄﾞ長 ｴﾗｰ件数 : 0")));

    // The last line without CR LF: the lines before it are taken in, the summary is written.
    ctx->ResultText.clear();
    EXPECT_EQ(TakeInFile(*ctx, writeInput(lines({delivery1D("KA")}) + delivery1D("KA")), true, u("s")), 1);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, u("ﾃﾞｰﾀを確認して再度取り込み処理を行ってください"));
    EXPECT_EQ(dialogs.boxes()[0].title, u("取り込み処理 - [改行ｺｰﾄﾞなし]"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    EXPECT_TRUE(ctx->ResultText.contains(u("納品情報 (1D) 件数 : 1")));
    EXPECT_EQ(deliveries(), 134);

    // An empty file: nothing read, nothing written, only a line break in the result.
    dialogs.clear();
    ctx->ResultText.clear();
    EXPECT_EQ(TakeInFile(*ctx, writeInput(QByteArray()), true, u("s")), 0);
    EXPECT_EQ(ctx->ResultText, u("\r\n"));
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(workFiles(), QStringList());

    // A missing file.
    EXPECT_EQ(TakeInFile(*ctx, folder.file(u("none.dat")), true, u("s")), 0);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, u("ﾌｧｲﾙ [") + folder.file(u("none.dat")) + u("] が見つかりません"));
    EXPECT_EQ(dialogs.boxes()[0].title, u("GetData - TakeIn"));
}

TEST_F(Driver, summariesByteForByte)
{
    FileTallies t;
    t.filePath = u("/data/in.dat");
    t.start = QDateTime(QDate(2004, 3, 31), QTime(9, 5, 7));
    t.end = QDateTime(QDate(2004, 3, 31), QTime(9, 6, 0));
    t.blocksRead = 2;
    t.lengthErrors = 1;
    t.kinds[std::size_t(TallyKind::Order1D)] = 3;
    t.kinds[std::size_t(TallyKind::Delivery2G)] = 1;
    t.kinds[std::size_t(TallyKind::CustomerInfo)] = 2;
    t.kinds[std::size_t(TallyKind::SubCode)] = 3;
    t.counters = {5, 1, 2, 3, 4, 1, 1, 0, 0, 2, 1};
    const QString times = u("2004/03/31 9:05:07 -> 2004/03/31 9:06:00");
    const QString dashes(80, u'-');
    const QString ind(15, u' ');
    EXPECT_EQ(summaryWindowText(t),
              dashes + u("\r\nFile Path : /data/in.dat\r\nTime : ") + times + u("\r\n\r\n読込み回数 : 2\r\n\r\nﾚｺｰﾄﾞ長 ｴﾗｰ件数 : 1"
              "\r\n注文情報 (1D) 件数 : 3\r\n納品情報 (2G) 件数 : 1\r\n"
              "\r\n書込みﾚｺｰﾄﾞ数\t:\t5\r\n上書き件数\t:\t1\r\n重複件数 \t:\t2\r\n自社ｺｰﾄﾞ不一致\t:\t3\r\n得意先未登録\t:\t4"
              "\r\nその他 ｴﾗｰ\t:\t1\r\n") + dashes + u("\r\n\r\n得意先ﾏｽﾀ  件数 : 2\r\nｻﾌﾞｺｰﾄﾞ    件数 : 3\r\n"
              "\r\n書込みﾚｺｰﾄﾞ数\t:\t2\r\nｴﾗｰﾚｺｰﾄﾞ数\t:\t3\r\nｽｷｯﾌﾟﾚｺｰﾄﾞ数\t:\t0\r\n"));
    EXPECT_EQ(summaryLogText(t),
              ind + u("File Path : /data/in.dat\r\n") + ind + u("Time : ") + times + u("\r\n") + ind + u("読込み回数 : 2\r\n\r\n")
              + ind + u("ﾚｺｰﾄﾞ長 ｴﾗｰ件数  : 1\r\n") + ind + u("注文情報 (1D) 件数 : 3\r\n") + ind + u("納品情報 (2G) 件数 : 1\r\n")
              + ind + u("書込みﾚｺｰﾄﾞ数\t:\t5\r\n") + ind + u("上書き件数\t:\t1\r\n") + ind + u("重複 件数\t:\t2\r\n") + ind
              + u("自社ｺｰﾄﾞ不一致\t:\t3\r\n") + ind + u("得意先未登録\t:\t4\r\n") + ind + u("その他 ｴﾗｰ\t:\t1\r\n\r\n") + ind
              + u("得意先ﾏｽﾀ  件数  : 2\r\n") + ind + u("ｻﾌﾞｺｰﾄﾞ    件数  : 3\r\n") + ind + u("書込みﾚｺｰﾄﾞ数\t:\t2\r\n") + ind
              + u("ｴﾗｰﾚｺｰﾄﾞ数\t:\t3\r\n") + ind + u("ｽｷｯﾌﾟﾚｺｰﾄﾞ数\t:\t0\r\n"));

    // Customer records alone: the customer part carries the file's head.
    FileTallies c;
    c.filePath = t.filePath;
    c.start = t.start;
    c.end = t.end;
    c.kinds[std::size_t(TallyKind::CustomerInfo)] = 1;
    c.counters[9] = 1;
    EXPECT_EQ(summaryWindowText(c), dashes + u("\r\nFile Path : /data/in.dat\r\nTime : ") + times
                                        + u("\r\n\r\nﾚｺｰﾄﾞ長 ｴﾗｰ件数 : 0\r\n得意先ﾏｽﾀ  件数 : 1\r\n\r\n書込みﾚｺｰﾄﾞ数\t:\t1"
                                            "\r\nｴﾗｰﾚｺｰﾄﾞ数\t:\t0\r\nｽｷｯﾌﾟﾚｺｰﾄﾞ数\t:\t0\r\n"));
    EXPECT_EQ(summaryLogText(c), ind + u("File Path : /data/in.dat\r\n") + ind + u("Time : ") + times + u("\r\n") + ind
                                     + u("ﾚｺｰﾄﾞ長 ｴﾗｰ件数  : 0\r\n") + ind + u("得意先ﾏｽﾀ  件数  : 1\r\n") + ind
                                     + u("書込みﾚｺｰﾄﾞ数\t:\t1\r\n") + ind + u("ｴﾗｰﾚｺｰﾄﾞ数\t:\t0\r\n") + ind
                                     + u("ｽｷｯﾌﾟﾚｺｰﾄﾞ数\t:\t0\r\n"));
    EXPECT_EQ(summaryWindowText(FileTallies{}), QString());
}

TEST_F(Driver, customerGroupsShareOneTransactionEach)
{
    addCustomer(QStringLiteral("A1"));
    addCustomer(QStringLiteral("B2"));
    const QByteArray kept = keptLines(lines({customerInfo("A1"), subCode("A1", "01"), subCode("A1", "02"), customerInfo("B2")}));
    EXPECT_TRUE(kept.isEmpty());
    ASSERT_EQ(calls.size(), 4u);
    const int groupDepth = calls[0].depth;
    EXPECT_GE(groupDepth, 2);   // inside the run's transaction
    for (const Call &c : calls)
        EXPECT_EQ(c.depth, groupDepth);
    EXPECT_EQ(ctx->TakeInCounters[9], 4);
    EXPECT_EQ(result, 4);
    EXPECT_EQ(subRows(), 4);
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_F(Driver, aFailedGroupIsRolledBackWithTheLinesWrittenInsideItKept)
{
    addCustomer(QStringLiteral("A1"));
    addCustomer(QStringLiteral("B2"));
    addCustomer(QStringLiteral("C3"));
    QByteArray failing = subCode("A1", "02");
    failing.replace(50, 4, "FAIL");
    const QByteArray input = lines({
        delivery1D("KA"),                                  // before the group: stays
        customerInfo("A1"), subCode("A1", "01"),
        delivery1D("KA"),                                  // inside the group: goes with it
        failing, subCode("A1", "03"),                       // fails the group; the next is not handed on
        subCode("C3", "01"),                               // a registered customer of another group
        subCode("ZZ", "01"),                               // an unregistered orderer
        customerInfo("B2"),
    });
    const QByteArray kept = keptLines(input);
    EXPECT_EQ(kept, lines({customerInfo("A1"), subCode("A1", "01"), delivery1D("KA"), failing, subCode("A1", "03"),
                           subCode("C3", "01"), subCode("ZZ", "01")}));
    EXPECT_EQ(deliveries(), 1);
    EXPECT_EQ(subRows(), 1);      // B2 only
    EXPECT_EQ(result, 2);         // the first delivery and B2
    EXPECT_EQ(ctx->TakeInCounters[0], 1);
    EXPECT_EQ(ctx->TakeInCounters[9], 1);
    EXPECT_EQ(ctx->TakeInCounters[6], 1);
    EXPECT_EQ(ctx->TakeInCounters[10], 1);
    EXPECT_EQ(ctx->CustomerErrorCount, 2);
    // The log: two error blocks (line numbers 7 and 8) and the result block.
    const QString log = sjis::decode(readFile(errorLogPath(*ctx)));
    EXPECT_TRUE(log.contains(u("行番号       : 7\r\n発注者コード : C3    -01    \r\n")));
    EXPECT_TRUE(log.contains(u("得意先不整合エラー  ：該当サブコードの親データがありません。")));
    EXPECT_TRUE(log.contains(u("行番号       : 8\r\n発注者コード : ZZ    -01    \r\n")));
    EXPECT_TRUE(log.contains(u("処理結果     : 処理結果は以下の通り\r\n")));
    EXPECT_TRUE(log.contains(u("ｴﾗｰﾚｺｰﾄﾞ数\t:\t2")));
}

TEST_F(Driver, theSameCustomerAgainAfterItsSubCodesOpensANewGroup)
{
    addCustomer(QStringLiteral("A1"));
    QByteArray failing = customerInfo("A1");
    failing.replace(60, 4, "FAIL");
    keptLines(lines({customerInfo("A1"), subCode("A1", "01"), failing}));
    EXPECT_EQ(ctx->TakeInCounters[9], 2);   // the first group committed; the second failed
    EXPECT_EQ(subRows(), 2);
}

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

TEST_F(Driver, stopAndTookDeleteLeaveTheInputAsFitting)
{
    struct StopAfter : TakeInView {
        TakeInContext *ctx = nullptr;
        int passes = 0;
        void processEvents() override
        {
            if (++passes == 3)
                ctx->StopRequested = true;
        }
    } view;
    view.ctx = ctx.get();
    ctx->view = &view;
    ctx->establish().TookDelete = true;
    const QByteArray input = lines({delivery1D("KA"), delivery1D("KA"), delivery1D("KA")});
    const QString path = writeInput(input);
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 2);   // pass 1 reads, passes 2 and 3... stop before the third line
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, u("処理が中断されました"));
    EXPECT_EQ(dialogs.boxes()[0].title, u("取り込み処理 - [中断]"));
    EXPECT_EQ(readFile(path), input);
    EXPECT_EQ(deliveries(), 2);
    EXPECT_TRUE(ctx->ResultText.contains(u("書込みﾚｺｰﾄﾞ数\t:\t2")));

    ctx->StopRequested = false;
    view.passes = -100;
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 3);
    EXPECT_EQ(readFile(path), QByteArray());   // everything taken in: the input is left empty
}

TEST_F(Driver, aWorkFileOnAFullDiskLeavesTheInputAsItWas)
{
    // The program folder, where the work file is made, is on a full file system; the refused lines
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
        ctx->establish().TookDelete = true;
        fillUp(program);
        QStringList out;
        for (const QString &path : inputs) {
            dialogs.clear();
            ctx->ResultText.clear();
            out << QString::number(TakeInFile(*ctx, path, true, u("s"))) << report();
        }
        out << filesIn(program).join(u',');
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
        const QStringList parts = runs[2 * i + 1].split(QChar(0x1f));
        ASSERT_EQ(parts.size(), 2) << runs[2 * i + 1].toStdString();   // one box, then the result
        const QString box = parts[0].section(u'|', 1);
        EXPECT_EQ(parts[0].section(u'|', 0, 0), u("取り込み処理....."));
        EXPECT_TRUE(box.startsWith(u("ﾌｧｲﾙ [") + program + u("/_TakeIn.wrk."))) << box.toStdString();
        EXPECT_TRUE(box.endsWith(u("(75)"))) << box.toStdString();
        EXPECT_TRUE(parts[1].endsWith(u("\r\n<< ") + box + u(" >>\r\n"))) << parts[1].toStdString();
    }
    // The rows of the lines taken in stay (the input still holds those lines as well); the failed
    // runs' work files are gone.
    EXPECT_EQ(deliveries(), 40);
    EXPECT_EQ(runs[4], u("filler"));
}

// A replacement whose lines find no room leaves the input as it was and says so: 10 refused lines
// (4,520 bytes, fewer than a buffered write holds back) onto a full file system.
TEST_F(Driver, aReplacementOnAFullDiskLeavesTheInputAsItWas)
{
    const QString full = folder.file(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(full));
    const QString path = full + u("/in.dat");
    QByteArray input;
    for (int i = 0; i < 30; ++i)
        input += lines({i % 3 == 2 ? delivery1D("KX") : delivery1D("KA")});
    db->flush();
    const std::optional<QString> shown = inChildWithSmallFileSystem(full, 64, [&] {
        reopenInChild(folder.path());
        ctx->establish().TookDelete = true;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(input) != input.size())
            return QStringLiteral("no input");
        f.close();
        fillUp(full);
        const qint32 n = TakeInFile(*ctx, path, true, u("s"));
        return QString::number(n) + QChar(0x1e) + (readFile(path) == input ? u("kept") : u("changed")) + QChar(0x1e)
               + filesIn(full).join(u',') + QChar(0x1e) + report();
    });
    if (!shown)
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    const QStringList parts = shown->split(QChar(0x1e));
    ASSERT_EQ(parts.size(), 4) << shown->toStdString();
    EXPECT_EQ(parts[0], u("20"));
    EXPECT_EQ(parts[1], u("kept"));
    EXPECT_EQ(parts[2], u("filler,in.dat"));   // nothing left beside it
    EXPECT_EQ(deliveries(), 20);
    const QStringList shownParts = parts[3].split(QChar(0x1f));
    ASSERT_EQ(shownParts.size(), 2) << parts[3].toStdString();
    const QString box = u("ﾌｧｲﾙ [") + path + u("] ディスクがいっぱいです。(75)");
    EXPECT_EQ(shownParts[0], u("取り込み処理.....|") + box);
    EXPECT_TRUE(shownParts[1].endsWith(u("\r\n<< ") + box + u(" >>\r\n"))) << shownParts[1].toStdString();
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
                        + path + u("] は元のまま残します(3260)");
    EXPECT_EQ(dialogs.boxes()[0].text, why);
    EXPECT_TRUE(ctx->ResultText.contains(u("書込みﾚｺｰﾄﾞ数\t:\t2")));
    EXPECT_TRUE(ctx->ResultText.endsWith(u("\r\n<< ") + why + u(" >>\r\n"))) << ctx->ResultText.toStdString();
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
                const QByteArray line = lines({record(450, {{11, "KX"}, {53, "OWN1"}, {100, (QByteArray(1, who) + QByteArray::number(i)).constData()}})});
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
    const QString left = writeInput(records, u("_TakeIn.wrk.Ab12Cd"));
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
    const QByteArray refusedA = delivery1D("KX"), refusedB = record(450, {{11, "KX"}, {53, "OWN1"}, {100, "B"}});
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
            const QString box = QString::fromUtf8((u("ﾌｧｲﾙ [") + path + u("] 書き込みできません。(75)")).toUtf8());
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

// The one replace step serves names of any bytes: a work file that gives back fewer bytes than the
// run wrote replaces nothing, under a UTF-8 name as under a Shift-JIS one; a whole one replaces.
TEST_F(Driver, aShortWorkFileReplacesNoInput)
{
    const QByteArray input = lines({delivery1D("KA"), delivery1D("KX")});
    for (const QByteArray &name : {QFile::encodeName(folder.file(u("in.txt"))), QFile::encodeName(folder.path()) + "/\x94\x5b\x95\x69.txt"}) {
        SCOPED_TRACE(name.toStdString());
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, input.constData(), size_t(input.size())), input.size());
        ::close(fd);
        QFile work(folder.file(u("work")));
        ASSERT_TRUE(work.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_EQ(work.write("KEPT\r\n"), 6);
        ASSERT_TRUE(work.flush());
        const QString path = filenames::decodeName(name);
        const QStringList before = filesIn(folder.path());

        const Replacement shortRead = replaceInputFile(path, work.handle(), 12);
        EXPECT_FALSE(shortRead.ok());
        EXPECT_EQ(shortRead.failure, u("取り込まなかった行を作業ﾌｧｲﾙから読み切れません"));
        QFile in;
        ASSERT_TRUE(filenames::openFile(in, path, QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), input);
        in.close();
        EXPECT_EQ(filesIn(folder.path()), before);

        const Replacement whole = replaceInputFile(path, work.handle(), 6);
        EXPECT_TRUE(whole.ok()) << whole.failure.toStdString();
        EXPECT_EQ(whole.way, Replacement::Way::Renamed);
        ASSERT_TRUE(filenames::openFile(in, path, QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), QByteArray("KEPT\r\n"));
        EXPECT_EQ(filesIn(folder.path()), before);
        ::unlink(name.constData());
    }
}

// Another program deleted a customer after this one loaded its customers: the records for it are
// those of a customer not registered (counted, kept in the input), none of their rows is written,
// and the customers are loaded again without it.
TEST_F(Driver, aCustomerDeletedByAnotherProgramWritesNoRowsAndKeepsItsLines)
{
    const qint32 gone = addCustomer(QStringLiteral("KD"));
    ASSERT_TRUE(customs->SearchCode(QStringLiteral("KD")));
    dao::DatabasePtr other = dao::Database::open(tdb.path());
    other->execute(QStringLiteral("DELETE FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {gone});
    other->close();

    const QByteArray kd1 = delivery1D("KD"), kd2 = delivery(2000, "999G", "KD");
    EXPECT_EQ(keptLines(lines({delivery1D("KA"), kd1, delivery1D("KA"), kd2})), lines({kd1, kd2}));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(ctx->TakeInCounters[4], 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE IDCustomer = ?"), {gone}), 0);
    EXPECT_EQ(deliveries(), 2);
    for (const Call &c : calls)
        EXPECT_EQ(c.customer, u("KA"));
    EXPECT_FALSE(customs->SearchCode(QStringLiteral("KD")));
    EXPECT_TRUE(customs->SearchCode(QStringLiteral("KA")));
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
}

TEST_F(Driver, linesAfterAnEndMarkStayInTheInput)
{
    // NUL or Ctrl-Z ends the data only where nothing else follows; the lines after a mark are read
    // and, not taken in, stay in the input under TookDelete, in the last block as in an earlier one.
    const QByteArray record = lines({delivery1D("KA")});
    QByteArray earlier;   // the mark's line in the first block, the file's end in the second
    for (int i = 0; i < 70; ++i)
        earlier += record;
    const struct {
        QByteArray input, kept;
        qint32 takenIn;
        const char *box;
    } cases[] = {
        {record + "\x1a" + "NOT A RECORD\r\n" + record, "\x1aNOT A RECORD\r\n", 2, nullptr},
        {record + QByteArray("\0\0NOT A RECORD\r\n", 16), QByteArray("\0\0NOT A RECORD\r\n", 16), 1, nullptr},
        {record + QByteArray("\x1a\0\x1a", 3), "", 1, nullptr},
        {record + "\x1a" + "NOT A RECORD\r\n" + earlier, "\x1aNOT A RECORD\r\n", 71, nullptr},
        {record + "\x1a" + "TAIL", record + "\x1a" + "TAIL", 1, "取り込み処理 - [改行ｺｰﾄﾞなし]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.left(480).toPercentEncoding().toStdString());
        dialogs.clear();
        ctx->ResultText.clear();
        EXPECT_EQ(keptLines(c.input), c.kept);
        EXPECT_EQ(result, c.takenIn);
        if (c.box) {
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            EXPECT_EQ(dialogs.boxes()[0].title, u(c.box));
        } else {
            EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
            EXPECT_TRUE(ctx->ResultText.contains(c.kept.isEmpty() ? u("ﾚｺｰﾄﾞ長 ｴﾗｰ件数 : 0") : u("ﾚｺｰﾄﾞ長 ｴﾗｰ件数 : 1")));
        }
    }
}

TEST_F(Driver, anUnexpectedErrorEndsTheFileAndKeepsWhatWasTakenIn)
{
    ctx->writers.setWriter(RecordKind::DeliveryInfo2G, [this](const QByteArray &, const nlCustomPtr &, bool, TakeInContext &) -> qint32 {
        db->beginTrans();   // left open by the failure
        db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer) VALUES (1)"));
        throw NlError(3022, QStringLiteral("DAO.Database"), QStringLiteral("重複"));
    });
    const QString path = writeInput(lines({delivery1D("KA"), delivery(2000, "999G", "KA"), delivery1D("KA")}));
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, u("重複(3022)"));
    EXPECT_EQ(dialogs.boxes()[0].title, u("取り込み処理....."));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbCritical);
    EXPECT_EQ(deliveries(), 1);             // the first line's row is committed, the failed one undone
    EXPECT_EQ(db->transactionDepth(), 0);
    // The result still names the file, what was done before the failure and the failure.
    const QString &r = ctx->ResultText;
    EXPECT_TRUE(r.startsWith(u("\r\n") + QString(80, u'-') + u("\r\nFile Path : ") + path + u("\r\nTime : ")))
        << r.toStdString();
    EXPECT_TRUE(r.contains(u("\r\n納品情報 (1D) 件数 : 1\r\n納品情報 (2G) 件数 : 1\r\n")));
    EXPECT_TRUE(r.contains(u("\r\n書込みﾚｺｰﾄﾞ数\t:\t1\r\n")));
    EXPECT_TRUE(r.endsWith(u("\r\n<< 重複(3022) >>\r\n"))) << r.toStdString();
}

// Each record's savepoint keeps the pages it changes in the engine's temporary data: in memory
// while a file is taken in, as the connection had it afterwards.
TEST_F(Driver, aRunKeepsItsTemporaryDataInMemoryAndSetsItBackAfterwards)
{
    const auto tempStore = [this] { return db->firstRow(QStringLiteral("PRAGMA temp_store"))->value(0).toInt(); };
    std::vector<int> during;
    ctx->writers.setWriter(RecordKind::DeliveryInfo1D, [&](const QByteArray &, const nlCustomPtr &, bool, TakeInContext &) {
        during.push_back(tempStore());
        return 1;
    });
    for (const int before : {0, 1}) {
        SCOPED_TRACE(before);
        during.clear();
        db->execute(QStringLiteral("PRAGMA temp_store = %1").arg(before));
        const QString path = writeInput(lines({delivery1D("KA"), delivery1D("KA")}));
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 2);
        EXPECT_EQ(during, (std::vector<int>{2, 2}));
        EXPECT_EQ(tempStore(), before);
    }
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
}

TEST_F(Driver, aRunThatALockedDatabaseEndsStillReportsItsFile)
{
    // Another program holds the write lock for longer than the take-in waits.
    dao::DatabasePtr other = dao::Database::open(tdb.path());
    other->beginTrans();
    ctx->db()->setBusyTimeout(50);
    const QString path = writeInput(lines({delivery1D("KA"), delivery1D("KA")}));
    EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
    other->rollback();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, u("取り込み処理....."));
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(u("(3260)"))) << dialogs.boxes()[0].text.toStdString();
    const QString expected = u("\r\n") + QString(80, u'-') + u("\r\nFile Path : ") + path + u("\r\nTime : ");
    EXPECT_TRUE(ctx->ResultText.startsWith(expected)) << ctx->ResultText.toStdString();
    EXPECT_TRUE(ctx->ResultText.endsWith(u("\r\n<< ") + dialogs.boxes()[0].text + u(" >>\r\n")));
    EXPECT_EQ(deliveries(), 0);
    EXPECT_EQ(ctx->db()->transactionDepth(), 0);
}
