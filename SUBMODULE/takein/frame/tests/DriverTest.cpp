// The take-in driver over small fixture files: framing into lines, the dispatch table, the checks,
// the counters and summaries, customer groups and their transactions, TookDelete and the result.
#include "DriverFixture.h"
#include "KillWriter.h"
#include <cerrno>
#include "SUBMODULE/takein/frame/modErrorLog.h"
#include "SUBMODULE/takein/order/RecordWriting.h"
#include "platform/database/Dao.h"
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

    // A file that cannot be opened for another cause (here a name longer than the file system takes)
    // is told with that cause, not as missing, and the result says so too.
    dialogs.clear();
    ctx->ResultText.clear();
    const QString tooLong = folder.file(QString(300, u'n'));
    EXPECT_EQ(TakeInFile(*ctx, tooLong, true, u("s")), 0);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_FALSE(dialogs.boxes()[0].text.contains(u("見つかりません"))) << dialogs.boxes()[0].text.toStdString();
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(u("(") + QString::number(NlError::fileErrorNumber(ENAMETOOLONG)) + u(")")))
        << dialogs.boxes()[0].text.toStdString();
    EXPECT_TRUE(ctx->ResultText.contains(dialogs.boxes()[0].text));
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


// The clerk's Stop, pressed while the driver lets window events run for the stop-th time.
struct StopAtPass : TakeInView {
    StopAtPass(TakeInContext &c, int at) : ctx(c), stop(at) {}
    TakeInContext &ctx;
    int stop;
    int passes = 0;
    void processEvents() override
    {
        if (++passes == stop)
            ctx.StopRequested = true;
    }
};

TEST_F(Driver, stopAndTookDeleteLeaveTheInputAsFitting)
{
    StopAtPass view(*ctx, 3);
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

// No box of a run waits for the clerk while the run holds the database's write lock: each is shown
// once the run's transaction has ended, so that another program (another clerk's entry form) writes
// at once meanwhile. A writer's question inside an open customer group too: the group is closed
// before it and goes on after it, so a sub code after the question still belongs to the group.
TEST_F(Driver, noBoxWaitsWhileTheRunHoldsTheWriteLock)
{
    addCustomer(QStringLiteral("A1"));
    dao::DatabasePtr other = dao::Database::open(tdb.path());
    other->setBusyTimeout(0);
    QStringList seen;   // each box's title, "=", and whether the other program could write then
    const auto otherWrites = [&](const QString &what) {
        QString how = QStringLiteral("writes");
        try {
            dao::Transaction t(*other);
            t.commit();
        } catch (const NlError &e) {
            how = QString::number(e.number());
        }
        seen << what + u'=' + how + u'/' + QString::number(db->transactionDepth());
    };
    dialogs.onBox = [&](const vbmsg::ShownBox &b) { otherWrites(b.title); };
    StopAtPass stop(*ctx, 2);
    // A writer that fails its record inside its own transaction, and one that asks the clerk.
    const RecordWriter failing = [&](const QByteArray &, const nlCustomPtr &customer, bool, TakeInContext &c) -> qint32 {
        db->beginTrans();
        db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer) VALUES (?)"), {customer->CustomID()});
        ++c.TakeInCounters[5];
        showRecordFailure(NlError(3163, QStringLiteral("JORVGETD"), QStringLiteral("x")), u("取り込み - 納品情報(1D)の書き込み"));
        db->rollback();
        return 0;
    };
    const RecordWriter asking = [&](const QByteArray &, const nlCustomPtr &customer, bool, TakeInContext &c) -> qint32 {
        c.outsideTransactions([&] { otherWrites(u("question")); });
        db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer) VALUES (?)"), {customer->CustomID()});
        return 1;
    };
    const struct {
        const char *what;
        QByteArray input;
        RecordWriter delivery;
        bool stops, logRefused;
        qint32 taken, customerRecords;
        QStringList seen;
    } cases[] = {
        {"a last line without its line break", lines({delivery1D("KA")}) + delivery1D("KA"), nullptr, false, false, 1, 0,
         {u("取り込み処理 - [改行ｺｰﾄﾞなし]=writes/0")}},
        {"the clerk's stop", lines({delivery1D("KA"), delivery1D("KA"), delivery1D("KA")}), nullptr, true, false, 1, 0,
         {u("取り込み処理 - [中断]=writes/0")}},
        {"a writer's failure", lines({delivery1D("KA"), delivery1D("KA")}), failing, false, false, 0, 0,
         {u("取り込み - 納品情報(1D)の書き込み=writes/0"), u("取り込み - 納品情報(1D)の書き込み=writes/0")}},
        {"an error log that cannot be written, in an open group", lines({customerInfo("A1"), subCode("ZZ", "01"), subCode("A1", "01")}),
         nullptr, false, true, 2, 2, {u("取り込み処理.....=writes/0")}},
        {"a question in an open group", lines({customerInfo("A1"), delivery1D("KA"), subCode("A1", "01")}), asking, false, false,
         3, 2, {u("question=writes/0")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        dialogs.clear();
        setWriters();
        if (c.delivery)
            ctx->writers.setWriter(RecordKind::DeliveryInfo1D, c.delivery);
        stop.passes = 0;
        ctx->StopRequested = false;
        ctx->view = c.stops ? &stop : nullptr;
        ctx->CustomerRecordsInRun = 0;
        // The error log's place taken by a folder: no block can be written.
        QDir(workFolder()).rmdir(QStringLiteral("taking_err.log"));
        if (c.logRefused) {
            ASSERT_TRUE(QDir().mkpath(workFolder() + u("/taking_err.log")));
        }
        EXPECT_EQ(TakeInFile(*ctx, writeInput(c.input), true, u("s")), c.taken) << shownBoxes();
        EXPECT_EQ(seen, c.seen) << seen.join(u("; ")).toStdString();
        EXPECT_EQ(ctx->TakeInCounters[9], c.customerRecords);
        EXPECT_EQ(db->transactionDepth(), 0);
    }
    ctx->view = nullptr;
}

// Another program (another clerk) that keeps the shared folder locked holds a run up only as long as
// a statement waits for the database's lock: given up (Esc), the run goes on without the folder's lock
// and finishes its rewrite.
TEST_F(Driver, aSharedFolderKeptLockedByAnotherProgramHoldsNoRunUp)
{
    const int holder = ::open(QFile::encodeName(ctx->sharedFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    static int steps = 0;
    steps = 0;
    const dao::LockWaitStep before = dao::lockWaitStep();
    dao::setLockWaitStep([](int) { return ++steps < 3; });
    ctx->establish().TookDelete = true;
    const QString path = writeInput(lines({delivery1D("KA"), delivery1D("KA")}));
    const int taken = TakeInFile(*ctx, path, true, u("s"));
    dao::setLockWaitStep(before);
    ::close(holder);
    EXPECT_EQ(taken, 2) << shownBoxes();
    EXPECT_EQ(steps, 0);   // no run takes the folder's lock: nothing of a run lies there
    EXPECT_EQ(deliveries(), 2);
    EXPECT_EQ(readFile(path), QByteArray());
    EXPECT_EQ(workFiles(), QStringList());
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
            // The file is left whole with the line taken in, and the clerk is told so.
            ASSERT_EQ(dialogs.boxes().size(), 2u) << shownBoxes();
            EXPECT_EQ(dialogs.boxes()[0].title, u(c.box));
            EXPECT_TRUE(dialogs.boxes()[1].text.endsWith(u("] は元のまま残します。ﾌｧｲﾙ には取り込み済みの行も残っています。次の取り込み処理でそれらの行も取り込み直されます")))
                << shownBoxes();
            EXPECT_TRUE(ctx->ResultText.contains(dialogs.boxes()[1].text));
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

// The connection is the caller's (the main program's): after a take-in it is as the caller had it,
// its choice of where temporary data is kept and its own temporary table with its rows.
TEST_F(Driver, aRunLeavesTheCallersConnectionAsItHadIt)
{
    const auto tempStore = [this] { return db->firstRow(QStringLiteral("PRAGMA temp_store"))->value(0).toInt(); };
    const struct {
        int before;
        bool callerTable;
    } cases[] = {{0, false}, {1, false}, {1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + (c.callerTable ? " with a temporary table" : ""));
        db->execute(QStringLiteral("PRAGMA temp_store = %1").arg(c.before));
        if (c.callerTable) {
            db->execute(QStringLiteral("CREATE TEMP TABLE caller_rows (x INTEGER)"));
            db->execute(QStringLiteral("INSERT INTO caller_rows VALUES (7)"));
        }
        const QString path = writeInput(lines({delivery1D("KA"), delivery1D("KA")}));
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 2);
        EXPECT_EQ(tempStore(), c.before);
        if (c.callerTable) {
            EXPECT_EQ(count(QStringLiteral("SELECT sum(x) FROM caller_rows")), 7);
        }
    }
    EXPECT_EQ(deliveries(), 6);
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

// A commit that fails after the file's first durable points rolls back the records since the last
// one: the result names them by their lines, with the reason, the counts give them back and, with
// TookDelete, they stay in the input with the refused lines.
TEST_F(Driver, aFailedCommitListsTheRecordsItRolledBack)
{
    // A row that breaks a deferred rule: accepted by its record, refused at the commit.
    db->execute(QStringLiteral("CREATE TABLE deferred_check (p INTEGER REFERENCES M_CompanyGroup (IDCompanyGroup) DEFERRABLE INITIALLY DEFERRED)"));
    const RecordWriter plain = writer(RecordKind::DeliveryInfo1D);
    ctx->writers.setWriter(RecordKind::DeliveryInfo1D, [&](const QByteArray &rec, const nlCustomPtr &cu, bool o, TakeInContext &c) {
        if (rec.contains("BREAK"))
            db->execute(QStringLiteral("INSERT INTO deferred_check VALUES (999999)"));
        return plain(rec, cu, o, c);
    });
    constexpr int Lines = 3000;
    static_assert(Lines * 452 > TakeInDurableBytes + TakeInBlockBytes);
    QByteArray input, kept;
    for (int i = 1; i <= Lines; ++i) {
        const QByteArray line = lines({i == Lines - 2 ? record(450, {{11, "KA"}, {53, "OWN1"}, {100, "BREAK"}})
                                       : i == 7       ? delivery1D("KX")
                                                      : delivery1D("KA")});
        input += line;
    }
    ctx->establish().TookDelete = true;
    const QString path = writeInput(input);
    const qint32 n = TakeInFile(*ctx, path, true, u("s"));
    const qint64 committed = deliveries();
    ASSERT_GT(committed, 0);
    ASSERT_LT(committed, Lines - 1);
    EXPECT_EQ(n, committed);
    ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
    const QString why = dialogs.boxes()[0].text;
    const QString note = u("<< ﾃﾞｰﾀﾍﾞｰｽ への書き込みを確定できなかったため、") + QString::number(Lines - 1 - committed)
                         + u(" 件の ﾚｺｰﾄﾞ を取り消しました (行 ") + QString::number(committed + 2) + u("-") + QString::number(Lines)
                         + u(") : ") + why + u(" >>\r\n");
    EXPECT_TRUE(ctx->ResultText.endsWith(note)) << ctx->ResultText.right(600).toStdString();
    EXPECT_TRUE(ctx->ResultText.contains(u("書込みﾚｺｰﾄﾞ数\t:\t") + QString::number(committed) + u("\r\n")));
    // The input keeps the refused line and every line rolled back, in their order.
    qsizetype from = 0;
    for (qint64 i = 0; i < committed + 1; ++i)
        from = input.indexOf("\r\n", from) + 2;
    EXPECT_EQ(readFile(path), lines({delivery1D("KX")}) + input.mid(from));
}

// The last commit fails, and so does the rewrite's own commit after it (a full disk, a failing
// disk): the input is left whole, and the clerk is told so, and that it still holds lines already
// taken in (those of the commits before), which the next take-in takes in again. Where the failed
// commit was the run's only one, no line was taken in: the input stays as it is, and the clerk is
// told only the failure.
TEST_F(Driver, aFailedLastCommitSaysTheInputIsLeftWhole)
{
    db->execute(QStringLiteral("CREATE TABLE deferred_check (p INTEGER REFERENCES M_CompanyGroup (IDCompanyGroup) DEFERRABLE INITIALLY DEFERRED)"));
    db->execute(QStringLiteral("CREATE TRIGGER rewrite_refused AFTER INSERT ON T_TakeInRewrite BEGIN INSERT INTO deferred_check VALUES (999999); END"));
    constexpr int Lines = 3000;
    static_assert(Lines * 452 > TakeInDurableBytes + TakeInBlockBytes);
    QByteArray longInput;
    for (int i = 1; i <= Lines; ++i)
        longInput += lines({i == 7 ? delivery1D("KX") : delivery1D("KA")});
    for (const bool earlierCommits : {false, true}) {
        SCOPED_TRACE(earlierCommits ? "rows committed before" : "one commit");
        db->execute(u("DELETE FROM T_Delivery"));
        dialogs.clear();
        ctx->ResultText.clear();
        const QByteArray input = earlierCommits ? longInput : lines({delivery1D("KA"), delivery1D("KX"), delivery1D("KA")});
        ctx->establish().TookDelete = true;
        const QString path = writeInput(input);
        const qint32 n = TakeInFile(*ctx, path, true, u("s"));
        EXPECT_EQ(n, deliveries());
        EXPECT_EQ(deliveries() > 0, earlierCommits);
        EXPECT_TRUE(readFile(path) == input);
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        EXPECT_EQ(killtest::rewriteMarkOf(path), QByteArray());
        if (!earlierCommits) {
            ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
            continue;
        }
        ASSERT_EQ(dialogs.boxes().size(), 2u) << shownBoxes();
        const QString why = dialogs.boxes()[1].text;
        const QString whole = u("取り込んだ ﾃﾞｰﾀ の一部を ﾃﾞｰﾀﾍﾞｰｽ に書き込めないため、ﾌｧｲﾙ [") + path + u("] は元のまま残します。");
        EXPECT_TRUE(why.startsWith(whole + dialogs.boxes()[0].text)) << why.toStdString();
        EXPECT_TRUE(why.endsWith(u("\r\nﾌｧｲﾙ には取り込み済みの行も残っています。次の取り込み処理でそれらの行も取り込み直されます"))) << why.toStdString();
        EXPECT_TRUE(ctx->ResultText.endsWith(u("<< ") + why + u(" >>\r\n"))) << ctx->ResultText.right(600).toStdString();
    }
}

// A file of which no line was taken in says so in the result, and why, whatever its lines were.
TEST_F(Driver, aFileWithEveryLineRefusedSaysNothingWasTakenInAndWhy)
{
    const struct {
        QByteArray input;
        const char *why;
    } cases[] = {
        {lines({"SHORT", QByteArray(451, 'x'), "x"}), "ﾚｺｰﾄﾞ長 ｴﾗｰ 3 件"},
        {lines({delivery1D("KA", "ZZZ"), delivery1D("KX"), "SHORT"}), "ﾚｺｰﾄﾞ長 ｴﾗｰ 1 件, 自社ｺｰﾄﾞ不一致 1 件, 得意先未登録 1 件"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ctx->ResultText.clear();
        const QString path = writeInput(c.input);
        EXPECT_EQ(TakeInFile(*ctx, path, true, u("s")), 0);
        EXPECT_TRUE(ctx->ResultText.contains(u("File Path : ") + path + u("\r\n"))) << ctx->ResultText.toStdString();
        EXPECT_TRUE(ctx->ResultText.endsWith(u("<< 取り込んだ ﾚｺｰﾄﾞ はありません : ") + u(c.why) + u(" >>\r\n")))
            << ctx->ResultText.toStdString();
    }
    EXPECT_EQ(deliveries(), 0);
    EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
}

// An input of several batches of the copy (8 MB each), a line taken in at its head so that every
// stretch moves: untouched, it ends holding exactly the lines not taken in; one byte another program
// (taking no lock) changes in the third batch while the first is being written is never written
// over: the run stops before that batch, and the lines stay in the rewrite's own file for the next
// take-in, which leaves the input as it stands and keeps them in the clerk's folder.
TEST_F(Driver, aByteChangedInALaterBatchIsNeverWrittenOver)
{
    const QByteArray refusedLine = lines({record(450, {{11, "KX"}, {53, "OWN1"}, {100, "R"}})});
    const QByteArray refused = refusedLine.repeated(int(17 * 1024 * 1024 / refusedLine.size()));
    const QByteArray input = lines({delivery1D("KA")}) + refused;
    const qint64 offset = 16 * 1024 * 1024 + 1000;   // in the third batch
    ASSERT_GT(input.size(), offset + 70000);
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "changed" : "left alone");
        db->execute(u("DELETE FROM T_Delivery"));
        const QString path = writeInput(input);
        QByteArray changed;
        TakeInSeams::copyStep() = [&](CopyStep s, qint64 at) {
            if (change && s == CopyStep::Written && at == 65536 && changed.isEmpty()) {
                QFile f(path);
                if (f.open(QIODevice::ReadWrite)) {
                    changed = f.readAll();
                    changed[offset] = 'Q';
                    f.seek(offset);
                    f.write("Q", 1);
                }
            }
            return 0;
        };
        dialogs.clear();
        ctx->establish().TookDelete = true;
        const int taken = TakeInFile(*ctx, path, true, u("s"));
        TakeInSeams::copyStep() = nullptr;
        EXPECT_EQ(taken, 1);
        EXPECT_EQ(deliveries(), 1);
        if (!change) {
            EXPECT_TRUE(readFile(path) == refused) << "the input holds " << readFile(path).size() << " bytes";
            EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
            EXPECT_EQ(workFiles(), QStringList());
            continue;
        }
        ASSERT_FALSE(changed.isEmpty());
        const QByteArray now = readFile(path);
        const qint64 stretch = offset / 65536 * 65536;
        ASSERT_GE(now.size(), stretch + 65536);
        EXPECT_TRUE(now.mid(stretch) == changed.mid(stretch)) << "the third batch was written over";
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 1);
        const QString rw = leftRewriteFiles();
        ASSERT_FALSE(rw.isEmpty()) << shownBoxes();
        EXPECT_TRUE(readFile(rw) == refused);
        // The next take-in of the input judges it as another program's and keeps the lines for the clerk.
        dialogs.clear();
        TakeInFile(*ctx, path, true, u("s"));
        EXPECT_TRUE(readFile(path).mid(stretch, 65536) == changed.mid(stretch, 65536));
        EXPECT_TRUE(shownBoxes().find("他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残します") != std::string::npos) << shownBoxes();
        EXPECT_EQ(count(u("SELECT count(*) FROM T_TakeInRewrite")), 0);
        const QStringList kept = filesIn(workFolder()).filter(QRegularExpression(u("^_TakeIn\\.wrk\\.\\w{6}\\.txt$")));
        ASSERT_EQ(kept.size(), 1) << shownBoxes();
        EXPECT_TRUE(readFile(workFolder() + u'/' + kept[0]) == refused);
    }
}

namespace {

// A 1D line of customer KA (taken in) or KX (refused), told apart from every other by its number.
QByteArray numberedLine(bool taken, int i)
{
    const QByteArray n = QByteArray::number(i).rightJustified(7, '0');
    return record(450, {{11, taken ? "KA" : "KX"}, {53, "OWN1"}, {100, n.constData()}, {400, n.constData()}});
}

// The lines of an input as cut at CR LF, and the bytes behind the last.
struct CutInput {
    QList<QByteArray> lines;
    QByteArray rest;
};
CutInput cutAtCrLf(const QByteArray &input)
{
    CutInput cut;
    qsizetype from = 0;
    for (qsizetype at; (at = input.indexOf("\r\n", from)) >= 0; from = at + 2)
        cut.lines << input.mid(from, at - from);
    cut.rest = input.mid(from);
    return cut;
}

}  // namespace

// Every line end at every place around a block's end (the CR the block's last byte, the LF the
// next's first, the CR LF just before or just after), behind a line longer than a block or not, the
// input ending in CR LF, in nothing, in LF alone or with a lone LF at the block's end; then inputs of
// many blocks (commits between them) of lines each its own, shifted by every byte of a line end's
// place: the writers are handed exactly the lines as cut at CR LF, in their order (each keeping a
// copy of its line), the lines not taken in are all that the input keeps, and only an input with
// bytes behind its last line end tells of it.
TEST_F(Driver, everyLineEndAroundEveryBlockEndGivesTheLinesAsCut)
{
    enum class End { CrLf, Nothing, LfAlone, LoneLfAtBlockEnd };
    const auto check = [&](const QByteArray &input, const std::string &what) {
        SCOPED_TRACE(what);
        const CutInput cut = cutAtCrLf(input);
        std::vector<QByteArray> taken;
        QByteArray kept;
        for (const QByteArray &l : cut.lines) {
            if (l.size() == 450 && l.mid(10, 2) == "KA")
                taken.push_back(l);
            else
                kept += l + "\r\n";
        }
        for (const bool tookDelete : {false, true}) {
            calls.clear();
            dialogs.clear();
            db->execute(u("DELETE FROM T_Delivery"));
            ctx->establish().TookDelete = tookDelete;
            const QString path = writeInput(input);
            const qint32 n = TakeInFile(*ctx, path, true, u("s"));
            EXPECT_EQ(n, qint32(taken.size())) << shownBoxes();
            ASSERT_EQ(calls.size(), taken.size()) << shownBoxes();
            for (std::size_t i = 0; i < taken.size(); ++i)
                ASSERT_TRUE(calls[i].record == taken[i]) << "line handed #" << i;
            if (cut.rest.isEmpty()) {
                EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
            }
            else {
                // With TookDelete, an input with an unfinished line is left whole, and the clerk told.
                ASSERT_EQ(dialogs.boxes().size(), tookDelete ? 2u : 1u) << shownBoxes();
                EXPECT_EQ(dialogs.boxes()[0].title, u("取り込み処理 - [改行ｺｰﾄﾞなし]"));
                if (tookDelete) {
                    EXPECT_EQ(dialogs.boxes()[1].text, u("ﾌｧｲﾙ [") + path + u("] は元のまま残します。")
                                                           + u("ﾌｧｲﾙ には取り込み済みの行も残っています。次の取り込み処理でそれらの行も取り込み直されます"));
                }
            }
            if (tookDelete && cut.rest.isEmpty()) {
                EXPECT_TRUE(readFile(path) == kept) << "the input as kept";
            }
            else {
                EXPECT_TRUE(readFile(path) == input);
            }
            EXPECT_EQ(workFiles(), QStringList()) << shownBoxes();
        }
    };
    for (const bool longFirst : {false, true}) {
        for (int block = 1; block <= 2; ++block) {
            for (int d = -3; d <= 3; ++d) {
                for (const End end : {End::CrLf, End::Nothing, End::LfAlone, End::LoneLfAtBlockEnd}) {
                    QByteArray input;
                    if (longFirst)
                        input += QByteArray(2 * TakeInBlockBytes + 123, 'L') + "\r\n";
                    // The CR of the fifth line behind a padding line at the block's end and d.
                    const qsizetype target = (input.size() / TakeInBlockBytes + block) * TakeInBlockBytes + d;
                    const qsizetype pad = target - input.size() - 2 - 4 * 452 - 450;
                    input += QByteArray(pad, 'y') + "\r\n";
                    ASSERT_EQ(input.size() + 4 * 452 + 450, target);
                    for (int i = 0; i < 80; ++i)
                        input += numberedLine(i % 5 != 2, i) + "\r\n";
                    if (end == End::Nothing)
                        input.chop(2);
                    else if (end == End::LfAlone)
                        input = input.chopped(2) + "\n";
                    else if (end == End::LoneLfAtBlockEnd)
                        input[target] = 'y';
                    check(input, (longFirst ? "long line first, " : "") + std::string("block end ") + std::to_string(block)
                                     + " " + std::to_string(d) + ", end " + std::to_string(int(end)));
                }
            }
        }
    }
    // Many blocks of lines each its own, with commits between them: the room of lines done with is
    // used again for those read next, never for a line a writer kept.
    for (int shift = 0; shift < 4; ++shift) {
        QByteArray input = QByteArray(101 + shift, 'y') + "\r\n";
        for (int i = 0; i < 3000; ++i)
            input += numberedLine(i % 7 != 3, i) + "\r\n";
        ASSERT_GT(input.size(), TakeInDurableBytes + TakeInBlockBytes);
        check(input, "many blocks, shift " + std::to_string(shift));
    }
}

// A line whose characters (a Shift_JIS pair one character) pass the pending text's limit is refused
// at the block that passes it, whatever its bytes: a line of single bytes ending in the block after
// the last whole block below the limit is refused; the same bytes holding pairs enough to stay below
// it are taken in, with the line behind them.
TEST_F(Driver, aLineIsRefusedAtTheBlockItsCharactersPassTheLimitIn)
{
    const qint64 below = TakeInPendingLimit / TakeInBlockBytes * TakeInBlockBytes;   // the whole blocks below the limit
    const qsizetype length = qsizetype(below + TakeInBlockBytes / 2);                 // ends in the next block
    for (const bool pairs : {false, true}) {
        SCOPED_TRACE(pairs ? "with pairs" : "single bytes");
        QByteArray input(length, 'y');
        if (pairs)
            for (qsizetype i = 0; i < 2 * TakeInBlockBytes; i += 2)
                input.replace(i, 2, "\x82\xa0");
        input += "\r\n" + delivery1D("KA") + "\r\n";
        calls.clear();
        dialogs.clear();
        ctx->ResultText.clear();
        const qint32 n = TakeInFile(*ctx, writeInput(input), true, u("s"));
        input.clear();
        if (pairs) {
            EXPECT_EQ(n, 1) << shownBoxes();
            EXPECT_TRUE(dialogs.boxes().empty()) << shownBoxes();
            continue;
        }
        EXPECT_EQ(n, 0);
        EXPECT_TRUE(calls.empty());
        ASSERT_EQ(dialogs.boxes().size(), 1u) << shownBoxes();
        EXPECT_EQ(dialogs.boxes()[0].title, u("取込処理 - 強制中断[ﾊﾞｯﾌｧ ｵｰﾊﾞｰ]"));
    }
}
