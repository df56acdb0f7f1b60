// The take-in's shared state: options in the settings, the context's working objects, the writers'
// registration and the error log.
#include "TakeInFixture.h"
#include "SUBMODULE/takein/frame/modErrorLog.h"
#include "SUBMODULE/takein/frame/TakeInInput.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "platform/files/tests/AppendSteps.h"
#include "platform/registry/modRegistry.h"
#include <QDir>
#include <QRegularExpression>
#include <sys/stat.h>

using namespace Jorv_GetData;

namespace {

// The query's own result is dropped, so a value missing from this hive comes back as an empty
// string. The save test depends on that: an empty expected text means the value must not be in
// this store.
QString userValue(const QString &name)
{
    QString v;
    modRegistry::RegQueryString(registry::Hive::CurrentUser, modRegistry::SectionKey(QStringLiteral("TakeIn")), name, v);
    return v;
}
// The machine-wide counterpart. Reading a name through both helpers shows which of the two stores
// received it.
QString machineValue(const QString &name)
{
    QString v;
    modRegistry::RegQueryString(registry::Hive::LocalMachine, modRegistry::SectionKey(QStringLiteral("TakeIn")), name, v);
    return v;
}

}  // namespace

TEST(Establish, defaultsLoadAndEveryValueIsSavedToItsStore)
{
    // Must exist before load() and save() run, so that they work on this temporary registry.
    nalotest::TempRegistry reg;
    Establish e;
    e.load();
    EXPECT_FALSE(e.SetAmount || e.SetPayment || e.SetShipment || e.AutoDelete || e.NotInDustBox || e.AutoArticle
                 || e.TookDelete || e.NoCheckCode || e.OverWriteMsg);
    EXPECT_EQ(e.adType, 0);
    EXPECT_EQ(e.adDays, 0);
    EXPECT_EQ(e.TextViewer, QStringLiteral("NotePad"));

    // Only some options are changed. The others keep their defaults, and save() is expected to
    // write those out too, as "False".
    e.SetShipment = true;
    e.adDays = 30;
    e.adType = 2;
    e.OverWriteMsg = true;
    e.TextViewer = QStringLiteral("/usr/bin/my viewer");
    e.save();
    // One row per stored name, with the text expected in the user tree and then in the machine
    // tree. Booleans are stored as "True" or "False" and numbers as decimal text, so adDays 30
    // becomes "30". The four deletion settings (Delete, DeleteType, DeleteDays, NotInDustBox)
    // belong to the machine and the other eight to the user. Note that the stored name can differ
    // from the member: OverWriteMsg is kept as WriteMessage.
    const struct { const char *name; const char *user; const char *machine; } stored[] = {
        {"Amount", "False", ""},  {"Shipment", "True", ""},      {"Payment", "False", ""},
        {"Delete", "", "False"},  {"DeleteType", "", "2"},        {"DeleteDays", "", "30"},
        {"NotInDustBox", "", "False"}, {"AutoArticle", "False", ""}, {"TextViewer", "/usr/bin/my viewer", ""},
        {"TookDelete", "False", ""}, {"NoCheckCode", "False", ""}, {"WriteMessage", "True", ""},
    };
    for (const auto &s : stored) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(userValue(QString::fromLatin1(s.name)), QString::fromUtf8(s.user));
        EXPECT_EQ(machineValue(QString::fromLatin1(s.name)), QString::fromUtf8(s.machine));
    }
    // A fresh object holds none of the values set above, so what it shows after load() came from
    // the stores.
    Establish again;
    again.load();
    EXPECT_TRUE(again.SetShipment && again.OverWriteMsg);
    EXPECT_EQ(again.adDays, 30);
    EXPECT_EQ(again.adType, 2);
    EXPECT_EQ(again.TextViewer, e.TextViewer);
}

TEST(Establish, userValuesFallBackToTheMachineTreeAndOrdinaryUsersCannotWriteIt)
{
    nalotest::TempRegistry reg;
    ASSERT_TRUE(modRegistry::SaveMachineSettingValue(QStringLiteral("TakeIn"), QStringLiteral("TookDelete"), QStringLiteral("True")));
    ASSERT_TRUE(modRegistry::SaveMachineSettingValue(QStringLiteral("TakeIn"), QStringLiteral("DeleteDays"), QStringLiteral("7")));
    // DeleteDays now stands in both trees with different numbers, 7 for the machine and 99 for the
    // user, so the loaded value tells which tree was read.
    ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("TakeIn"), QStringLiteral("DeleteDays"), QStringLiteral("99")));
    ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("TakeIn"), QStringLiteral("NoCheckCode"), QStringLiteral("garbage")));
    // The machine values above have to be written before this, since writes to that tree are
    // refused from here on.
    reg.setMachineReadOnly(true);
    Establish e;
    e.load();
    EXPECT_TRUE(e.TookDelete);      // a user value set only machine-wide
    EXPECT_EQ(e.adDays, 7);         // a machine value ignores the user tree
    EXPECT_FALSE(e.NoCheckCode);    // not a Boolean: the default
    e.adDays = 1;
    // The refused machine write of adDays must not stop the user values from being saved.
    // TookDelete was loaded from the machine tree as True, and this save copies it into the user
    // tree.
    e.save();
    EXPECT_EQ(userValue(QStringLiteral("TookDelete")), QStringLiteral("True"));   // now the user's own
    Establish later;
    later.load();
    EXPECT_EQ(later.adDays, 7);     // the machine value could not be written
}

class TakeInState : public TakeInFixture {};

TEST_F(TakeInState, contextTakesTheProgramsDatabaseCustomersAndRegisteredWriters)
{
    EXPECT_EQ(ctx->db(), db);
    addCustomer(QStringLiteral("A1"));
    // The lookup is given the code padded with trailing blanks and must still find the customer
    // stored as plain "A1". The assertion also guards the dereference on the next line.
    ASSERT_TRUE(ctx->customers().SearchCode(QStringLiteral("A1          ")));
    EXPECT_EQ(ctx->customers().SearchCode(QStringLiteral("A1          "))->CustomCode(), QStringLiteral("A1"));
    EXPECT_EQ(ctx->articles().dbNalo(), db);
    EXPECT_EQ(ctx->sharedFolder(), folder.path());
    for (auto v : ctx->TakeInCounters)
        EXPECT_EQ(v, 0);

    // A writer registered after the context was made reaches the next context only.
    const RecordWriter before = registeredWriters().writer(RecordKind::SubCode);
    {
        // The registration object dies at the end of this block, but the writer stays registered,
        // as the context built below shows. The lambda counts in the context it is handed, so the
        // test can tell which context the call reached.
        WriterRegistration reg(RecordKind::SubCode, [](const QByteArray &, const nlCustomPtr &, bool, TakeInContext &c) {
            c.TakeInCounters[9] += 1;
            return 1;
        });
    }
    // This bites when no SubCode writer was registered beforehand: ctx must then still have none,
    // because it took its writers when it was made.
    EXPECT_FALSE(ctx->writers.writer(RecordKind::SubCode) && !before);
    TakeInContext next(folder.path());
    ASSERT_TRUE(next.writers.writer(RecordKind::SubCode));
    EXPECT_EQ(next.writers.writer(RecordKind::SubCode)(QByteArray(), nullptr, false, next), 1);
    EXPECT_EQ(next.TakeInCounters[9], 1);
    // The registry outlives this test, so the earlier writer, possibly an empty one, is put back.
    // Otherwise contexts made by later tests would pick up the lambda.
    registeredWriters().setWriter(RecordKind::SubCode, before);
}

TEST_F(TakeInState, errorLogBlocksAreShiftJisWithAlignedLabels)
{
    PrepareErrorLog(*ctx);
    const QString log = errorLogPath(*ctx);
    EXPECT_EQ(log, QDir(workFolder()).filePath(QStringLiteral("taking_err.log")));
    ctx->CurrentRecordNo = 7;
    WriteErrorEntry(*ctx, customerTakeInProcessName(), QStringLiteral("C3    -01    "), QStringLiteral("サブコード取込"),
                    QStringLiteral("得意先未登録エラー"));
    WriteResultEntry(*ctx, customerTakeInProcessName(), QStringLiteral("\r\n               書込みﾚｺｰﾄﾞ数\t:\t0\r\n"));
    const QString text = sjis::decode(readFile(log));
    static const QRegularExpression time(QStringLiteral("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    // Both blocks carry the current time. Replacing each time stamp with T lets the whole log be
    // compared exactly, whatever the clock says.
    QString masked = text;
    masked.replace(time, QStringLiteral("T"));
    const QString dashes(150, u'-');
    // The two blocks follow each other in call order, each opened by 150 dashes. The customer code
    // keeps its trailing blanks, the line number is CurrentRecordNo, and the result text goes in
    // unchanged with one more line break after it.
    EXPECT_EQ(masked, dashes + QStringLiteral("\r\n発生時刻     : T\r\n処理名       : 得意先（発注者）情報取込\r\n"
                                              "行番号       : 7\r\n発注者コード : C3    -01    \r\n"
                                              "エラー項目   : サブコード取込\r\nエラー内容   : 得意先未登録エラー\r\n")
                          + dashes + QStringLiteral("\r\n処理時刻     : T\r\n処理名       : 得意先（発注者）情報取込\r\n"
                                                    "処理結果     : 処理結果は以下の通り\r\n"
                                                    "\r\n               書込みﾚｺｰﾄﾞ数\t:\t0\r\n\r\n"));
    // Every label is 13 bytes before its colon.
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        // Leaves out the dashes, which have no colon, and the indented result line, which is the
        // caller's own text.
        if (line.contains(QStringLiteral(" : ")) && !line.startsWith(u' ')) {
            // Width is counted in Shift_JIS bytes, not characters: 発生時刻 is 8 bytes plus 5 blanks,
            // 発注者コード is 12 bytes plus 1 blank, and both give 13.
            EXPECT_EQ(sjis::byteLength(line.left(line.indexOf(QStringLiteral(" : ")) + 1)), 13) << line.toStdString();
        }
    }
}

TEST_F(TakeInState, prepareDeletesTheLogOnlyBeforeTheRunsFirstCustomerLine)
{
    PrepareErrorLog(*ctx);   // nothing to delete: it makes the clerk's folder
    const QString log = errorLogPath(*ctx);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old run\r\n");
    f.close();
    // A count above zero means customer lines were already taken in this run, so preparing again
    // must keep what the log holds.
    ctx->CustomerRecordsInRun = 2;
    PrepareErrorLog(*ctx);
    EXPECT_EQ(readFile(log), QByteArray("old run\r\n"));
    ctx->CustomerRecordsInRun = 0;
    PrepareErrorLog(*ctx);
    EXPECT_FALSE(QFile::exists(log));

    // A folder that cannot take the log: the clerk is told once, with the reason, and the take-in
    // goes on (nothing is raised); the next run tries again.
    ctx->LogFolder = folder.file(QStringLiteral("no/such/folder"));
    // Three blocks fail in a row, yet only one box may appear. After the first refusal the context
    // remembers that the clerk has been told.
    for (int block = 0; block < 3; ++block)
        WriteErrorEntry(*ctx, customerTakeInProcessName(), QString(), QString(), QString());
    const QString box = QStringLiteral("取り込みの ｴﾗｰ ﾛｸﾞ に書き込めません。取り込みは続けます。\r\nﾌｧｲﾙ [") + errorLogPath(*ctx)
                        + QStringLiteral("] ") + systemErrorText(ENOENT) + QStringLiteral("(53)");
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, box);
    // The same message also goes into the run's result text, so it is still there once the box is
    // closed.
    EXPECT_EQ(ctx->ResultText, QStringLiteral("\r\n<< ") + box + QStringLiteral(" >>\r\n"));
    EXPECT_FALSE(QFile::exists(errorLogPath(*ctx)));
    // A count of zero marks a new run. Preparing it makes the missing folders and lets the log be
    // written again, so the next block lands in the file and the box count stays at one.
    ctx->CustomerRecordsInRun = 0;
    PrepareErrorLog(*ctx);
    WriteErrorEntry(*ctx, customerTakeInProcessName(), QString(), QString(), QString());
    EXPECT_TRUE(QFile::exists(errorLogPath(*ctx)));
    EXPECT_EQ(dialogs.boxes().size(), 1u);
}

// The log is the clerk's own, in the clerk's folder (made for the clerk alone): a run starts that
// log afresh and leaves every other clerk's, and a log an earlier version left in the shared folder.
TEST_F(TakeInState, aRunStartsOnlyItsOwnClerksLogAfresh)
{
    nalotest::TempDir otherClerk;
    const QString otherLog = otherClerk.path() + QStringLiteral("/Nalo5/taking_err.log");
    const QString sharedLog = folder.file(QStringLiteral("taking_err.log"));
    ASSERT_TRUE(QDir().mkpath(otherClerk.path() + QStringLiteral("/Nalo5")));
    ASSERT_TRUE(QDir().mkpath(workFolder()));   // as open as the umask makes it
    // Three logs with the same content: another clerk's, one in the shared folder and this clerk's
    // own. Only the last may disappear.
    for (const QString &path : {otherLog, sharedLog, workFolder() + QStringLiteral("/taking_err.log")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier run\r\n");
    }
    ctx->CustomerRecordsInRun = 0;
    PrepareErrorLog(*ctx);
    EXPECT_EQ(errorLogPath(*ctx), workFolder() + QStringLiteral("/taking_err.log"));
    EXPECT_FALSE(QFile::exists(errorLogPath(*ctx)));
    WriteErrorEntry(*ctx, customerTakeInProcessName(), QStringLiteral("C3"), QString(), QString());
    EXPECT_TRUE(sjis::decode(readFile(errorLogPath(*ctx))).contains(QStringLiteral("発注者コード : C3\r\n")));
    EXPECT_EQ(readFile(otherLog), QByteArray("earlier run\r\n"));
    EXPECT_EQ(readFile(sharedLog), QByteArray("earlier run\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(workFolder()).constData(), &st), 0);
    // The folder already existed with wider rights, so making it is not enough: its mode must be
    // narrowed to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(dialogs.boxes().empty());
}

// A log whose last append was killed: the next block's append cuts the killed bytes back and says so,
// or, with another program's lines behind them, leaves them and says why; the block goes in whole.
TEST_F(TakeInState, aKilledAppendToTheLogIsToldAsTheExportTellsIt)
{
    const struct {
        const char *name;
        QByteArray behind;   // what another program appended after the kill
        int style;
        const char *told;
    } cases[] = {
        {"cut back", QByteArray(), vbmsg::vbInformation, "中断された前回の追加書込みを取り消しました。(9 ﾊﾞｲﾄ までに戻しました)\r\n"},
        {"behind another program's lines", "other\r\n", vbmsg::vbExclamation,
         "中断された前回の追加書込みの ﾃﾞｰﾀ が残っています (先頭から 9 ﾊﾞｲﾄ より後ろ、"},
    };
    PrepareErrorLog(*ctx);
    const QString log = errorLogPath(*ctx);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        // Both the boxes and the refusal flag are reset, so that each case starts as if nothing
        // had been told yet.
        ctx->ErrorLogRefused = false;
        {
            QFile f(log);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // These are 9 bytes, 7 letters and blanks plus the line break, which is the length
            // named in both expected messages.
            f.write("old run\r\n");
        }
        ASSERT_TRUE(appendsteps::killAppend(log));
        {
            QFile f(log);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(c.behind);
        }
        // Taken after the kill and the other program's lines, so it holds everything the second
        // case must find untouched.
        const QByteArray left = readFile(log);
        WriteErrorEntry(*ctx, customerTakeInProcessName(), QStringLiteral("C3"), QString(), QString());
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_TRUE(dialogs.boxes()[0].text.startsWith(QString::fromUtf8(c.told))) << dialogs.boxes()[0].text.toStdString();
        EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(log)) << dialogs.boxes()[0].text.toStdString();
        EXPECT_EQ(dialogs.boxes()[0].style, c.style);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("取り込み処理....."));
        const QByteArray now = readFile(log);
        // When cut back, the new block's dashes start right at byte 9. With foreign lines behind
        // the killed bytes, the old content stays whole and the dashes follow it.
        EXPECT_TRUE(now.startsWith(c.behind.isEmpty() ? QByteArray("old run\r\n") + QByteArray(150, '-') : left + QByteArray(150, '-')))
            << now.left(40).toStdString();
        // Empty arguments still give their labelled lines, so a block has the same shape whatever
        // is known about the error.
        EXPECT_TRUE(sjis::decode(now).endsWith(QStringLiteral("発注者コード : C3\r\nエラー項目   : \r\nエラー内容   : \r\n")));
        // Telling about the killed append is not a refusal: the block was written, and the flag
        // must stay clear so that later blocks are written too.
        EXPECT_FALSE(ctx->ErrorLogRefused);
    }
}
