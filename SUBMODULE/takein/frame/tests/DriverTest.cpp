// The take-in driver over small fixture files: framing into lines, the dispatch table, the checks,
// the counters and summaries, customer groups and their transactions, the work file and TookDelete.
#include "TakeInFixture.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "SUBMODULE/takein/frame/modErrorLog.h"
#include "common/FileName.h"
#include "common/SjisText.h"
#include "testing/CustomerRows.h"
#include <QDir>
#include <QRegularExpression>
#include <fcntl.h>
#include <unistd.h>

using namespace Jorv_GetData;

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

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
    QString workPath() const { return folder.file(QStringLiteral("_TakeIn.wrk")); }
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
        EXPECT_FALSE(QFile::exists(workPath())) << shownBoxes();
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
    EXPECT_FALSE(QFile::exists(workPath()));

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
    // The work file is written onto a full file system (the device that refuses every write with
    // "no space left"), with the refused lines fewer than the file's buffer holds (the failure shows
    // only when it is flushed at the end) and more (a write fails during the run).
    if (!QFileInfo(QStringLiteral("/dev/full")).exists())
        GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), workPath()));
    ctx->establish().TookDelete = true;
    for (const int refused : {10, 60}) {
        SCOPED_TRACE(refused);
        dialogs.clear();
        ctx->ResultText.clear();
        db->execute(QStringLiteral("DELETE FROM T_Delivery"));
        QByteArray input;   // 20 lines taken in, among them `refused` lines of a customer not registered
        for (int i = 0; i < std::max(refused, 20); ++i)
            input += (i < refused ? lines({delivery1D("KX")}) : QByteArray()) + (i < 20 ? lines({delivery1D("KA")}) : QByteArray());
        const QString path = writeInput(input);
        if (!QFile::exists(workPath()))
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), workPath()));

        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
        EXPECT_EQ(readFile(path), input);   // byte for byte
        ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
        const auto &box = dialogs.boxes()[0];
        EXPECT_EQ(box.title, u("取り込み処理....."));
        EXPECT_EQ(box.style, vbmsg::vbCritical);
        EXPECT_TRUE(box.text.startsWith(u("ﾌｧｲﾙ [") + workPath() + u("] "))) << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith(u("(75)"))) << box.text.toStdString();
        EXPECT_TRUE(ctx->ResultText.endsWith(u("\r\n<< ") + box.text + u(" >>\r\n"))) << ctx->ResultText.toStdString();
        // The rows of the lines taken in stay: the input still holds those lines as well.
        EXPECT_EQ(deliveries(), 20);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(u("in.dat")),
                  QStringList{u("in.dat")});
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
