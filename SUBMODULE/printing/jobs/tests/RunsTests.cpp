// The slip and label runs, scripted: the scan, the texts of the progress window, the question and
// the start dialog, copies in order, the label-print modes, stop and the end of the job.
#include "RecordingPort.h"
#include "platform/registry/modRegistry.h"
#include "SUBMODULE/printing/progress/frmPrinting.h"
#include <QApplication>

using namespace Jorv_Printing;
using F = jorvdraw::Datafield;

class Runs : public PagesFixture {
protected:
    void TearDown() override
    {
        options().Compel0703 = false;
        options().PrintOrder = true;
        PagesFixture::TearDown();
    }
    // A row of a new customer, keyed "<key>" in F00159 (what the slip prints as its key).
    qint32 keyedRow(const QString &key, const QVariantMap &more = {}, const QVariantMap &customerCols = {})
    {
        const qint32 c = addCustomer(QStringLiteral("R%1").arg(++m_customers), customerCols);
        m_lastCustomer = c;
        QVariantMap cols = more;
        cols.insert(QStringLiteral("F00159"), key);
        if (!cols.contains(QStringLiteral("F00036")))
            cols.insert(QStringLiteral("F00036"), 1);
        if (!cols.contains(QStringLiteral("QuantityType")))
            cols.insert(QStringLiteral("QuantityType"), 1);
        return addDelivery(c, cols);
    }
    static QString key(qint32 id) { return QString::number(id) + QStringLiteral("Key"); }
    // The key printed on each slip or label drawn, in order, with the flags it was drawn with.
    QStringList printedKeys() const
    {
        QStringList out;
        const QStringList data = port.calls(QStringLiteral("PrintData"));
        for (std::size_t i = 0; i < port.records.size(); ++i)
            out << port.records[i].fieldText(F::PaymentKeyNo) + u' ' + data[qsizetype(i)].mid(12).chopped(1);
        return out;
    }
    qint32 m_lastCustomer = 0;
};

TEST_F(Runs, scanDropsWhatCannotPrintAndAnEmptyResultSaysSo)
{
    options().Compel0703 = true;
    const qint32 ok = keyedRow(QStringLiteral("A"));
    const qint32 noSlips = keyedRow(QStringLiteral("B"));
    const qint32 noSlipsCustomer = m_lastCustomer;
    const qint32 waiting = keyedRow(QStringLiteral("C"), {{"F00002", "0502"}, {"F00030", "2"}});
    const qint32 noPackages = keyedRow(QStringLiteral("D"), {{"QuantityType", 2}, {"Quantity", 0}});
    // Options last: adding a customer loads the collection anew.
    customer(noSlipsCustomer)->PrintOption()->Delivery()->NonDelivery = true;
    QStringList selection{key(ok), QStringLiteral("99999Key"), key(noSlips), key(waiting)};

    dialogs.answer(vbmsg::vbNo);
    EXPECT_FALSE(printing->Print_AllDelivery(AutoStart, 0, selection));
    EXPECT_EQ(selection, QStringList{key(ok)});
    EXPECT_EQ(ui->shown, QStringList{QStringLiteral("印刷対象 読取中...|4 件の納品ﾃﾞｰﾀを検索中...")});
    EXPECT_EQ(ui->fractions, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("1 件 (1 部) の納品書の印刷を開始しますか"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷開始"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbYesNo | vbmsg::vbQuestion);
    EXPECT_TRUE(port.log.isEmpty());

    // Without the option the waiting order row prints.
    options().Compel0703 = false;
    QStringList again{key(waiting)};
    dialogs.clear();
    EXPECT_TRUE(printing->Print_AllDelivery(AutoStart, 0, again));
    EXPECT_EQ(printedKeys(), QStringList{QStringLiteral("C 3")});

    // Nothing left: the message of each run, and the keys are gone from the caller's list.
    QStringList none{key(noSlips), QStringLiteral("99999Key")};
    dialogs.clear();
    EXPECT_FALSE(printing->Print_AllDelivery(ManualStart, 0, none));
    EXPECT_TRUE(none.isEmpty());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("印刷対象がありません"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("納品書印刷..."));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    QStringList labels{key(noPackages)};
    dialogs.clear();
    EXPECT_FALSE(printing->Print_AllDLabel(AutoStart, 0, labels));
    EXPECT_TRUE(labels.isEmpty());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("荷札印刷..."));
    // An empty selection: nothing at all.
    QStringList empty;
    dialogs.clear();
    ui->shown.clear();
    EXPECT_FALSE(printing->Print_AllDelivery(AutoStart, 0, empty));
    EXPECT_TRUE(dialogs.boxes().empty() && ui->shown.isEmpty());
}

// Two programs on one database: the list was filled before the other program moved a row to the
// dust box. Neither run prints that row nor marks it printed; it is dropped as a row that is gone.
TEST_F(Runs, aRowMovedToTheDustBoxByAnotherProgramIsNotPrinted)
{
    const qint32 kept = keyedRow(QStringLiteral("A"));
    const qint32 discarded = keyedRow(QStringLiteral("B"));
    dao::DatabasePtr other = dao::Database::open(file.path());
    other->execute(QStringLiteral("UPDATE T_Delivery SET InDustBox = -1 WHERE IDData = ?"), {discarded});
    const struct {
        const char *what;
        std::function<bool(QStringList &)> run;
        const char *printedColumn;
    } runs[] = {
        {"slips", [&](QStringList &keys) { return printing->Print_AllDelivery(AutoStart, 0, keys); }, "DateDeliveryPrint"},
        {"labels", [&](QStringList &keys) { return printing->Print_AllDLabel(AutoStart, 0, keys); }, "DateLabelPrint"},
    };
    for (const auto &r : runs) {
        QStringList selection{key(discarded), key(kept)};
        dialogs.clear();
        dialogs.answer(vbmsg::vbYes);
        EXPECT_TRUE(r.run(selection)) << r.what;
        EXPECT_EQ(selection, QStringList{key(kept)}) << r.what;
        const QString printed = QStringLiteral("SELECT %1 IS NOT NULL FROM T_Delivery WHERE IDData = ?").arg(QString::fromLatin1(r.printedColumn));
        EXPECT_TRUE(nalotest::scalar(*db, printed, {kept}).toBool()) << r.what;
        EXPECT_FALSE(nalotest::scalar(*db, printed, {discarded}).toBool()) << r.what;
    }
    EXPECT_EQ(nalotest::scalar(*db, QStringLiteral("SELECT count(*) FROM T_PrintedLog WHERE IDData = ?"), {discarded}).toInt(), 0);
    // The only rows drawn are the kept row's slip and label.
    for (const auto &rec : port.records)
        EXPECT_EQ(rec.fieldText(F::PaymentKeyNo), QStringLiteral("A"));
    EXPECT_FALSE(port.records.empty());
}

TEST_F(Runs, aCustomerAnotherProgramRegisteredPrintsAndAnUnknownOneFailsOnlyItsRow)
{
    const qint32 known = keyedRow(QStringLiteral("A"));
    // Another program registers customer 503003 and a row for it; a third row names no customer at all.
    qint32 added = 0, orphan = 0;
    {
        dao::DatabasePtr other = dao::Database::open(file.path());
        nalotest::addCustomerRow(*other, QStringLiteral("N503"), QStringLiteral("Customer N503"),
                                 {{QStringLiteral("IDCompanyGroup"), 503003}});
        other->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00159, F00036, QuantityType) VALUES (503003, 'N', 1, 1)"));
        added = qint32(other->lastInsertId());
        other->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00159, F00036, QuantityType) VALUES (999999, 'X', 1, 1)"));
        orphan = qint32(other->lastInsertId());
    }
    const struct {
        const char *what;
        std::function<bool(QStringList &)> run;
        const char *printedColumn;
    } runs[] = {
        {"slips", [&](QStringList &keys) { return printing->Print_AllDelivery(NoDisplay, 0, keys); }, "DateDeliveryPrint"},
        {"labels", [&](QStringList &keys) { return printing->Print_AllDLabel(NoDisplay, 0, keys); }, "DateLabelPrint"},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(r.what);
        QStringList selection{key(known), key(orphan), key(added)};
        dialogs.clear();
        port.records.clear();
        EXPECT_TRUE(r.run(selection));
        EXPECT_EQ(printedKeys().join(u',').count(u'N'), 1) << printedKeys().join(u',').toStdString();
        const QString printed = QStringLiteral("SELECT %1 IS NOT NULL FROM T_Delivery WHERE IDData = ?").arg(QString::fromLatin1(r.printedColumn));
        EXPECT_TRUE(nalotest::scalar(*db, printed, {known}).toBool());
        EXPECT_TRUE(nalotest::scalar(*db, printed, {added}).toBool());
        EXPECT_FALSE(nalotest::scalar(*db, printed, {orphan}).toBool());
        // The row without a customer is named once, in the clerk's words.
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_TRUE(dialogs.boxes()[0].text.contains(QStringLiteral("得意先が登録されていません (得意先 ID : 999999)")))
            << dialogs.boxes()[0].text.toStdString();
    }
}

TEST_F(Runs, copiesCollatedOrNotAndTheTextsOfTheRun)
{
    env->Printing()->Delivery()->setCopies(2);
    QStringList selection{key(keyedRow(QStringLiteral("A"))), key(keyedRow(QStringLiteral("B")))};
    ui->startPosition = 2;
    EXPECT_TRUE(printing->Print_AllDelivery(ManualStart, 0, selection));
    EXPECT_EQ(ui->dialogs, QStringList{QStringLiteral("1|1|2 件 (2 部) の納品書の印刷を行います.....")});
    EXPECT_EQ(ui->shown.last(), QStringLiteral("|2 件の納品書を印刷中..."));
    EXPECT_EQ(printedKeys(), (QStringList{QStringLiteral("A 3"), QStringLiteral("B 3"), QStringLiteral("A 3"), QStringLiteral("B 3")}));
    // Started in the lower half; the job ended with the last sheet ejected.
    EXPECT_EQ(port.calls(QStringLiteral("SetPosition")).first(), QStringLiteral("SetPosition(2)"));
    EXPECT_EQ(port.log.mid(port.log.size() - 2), (QStringList{QStringLiteral("NewPage"), QStringLiteral("PrintEnd")}));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog WHERE PrintForm = 1")).toInt(), 4);

    options().PrintOrder = false;
    port.log.clear();
    port.records.clear();
    EXPECT_TRUE(printing->Print_AllDelivery(3, 0, selection));
    EXPECT_EQ(printedKeys(), (QStringList{QStringLiteral("A 3"), QStringLiteral("A 3"), QStringLiteral("B 3"), QStringLiteral("B 3")}));

    // Copies 0: nothing printed; the slip run cancels, the label run ends.
    env->Printing()->Delivery()->setCopies(0);
    env->Printing()->Label()->setCopies(0);
    port.log.clear();
    dialogs.answer(vbmsg::vbYes);
    EXPECT_TRUE(printing->Print_AllDelivery(AutoStart, 0, selection));
    EXPECT_EQ(port.log, QStringList{QStringLiteral("PrintCancel")});
    port.log.clear();
    dialogs.clear();
    EXPECT_TRUE(printing->Print_AllDLabel(AutoStart, 0, selection));
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("2 枚 (0 部) の荷札印刷を開始しますか"));
    EXPECT_TRUE(port.log.isEmpty());
}

TEST_F(Runs, labelRunTextsAndLabelPrinterDialog)
{
    env->Printing()->Label()->setCopies(3);
    QStringList selection{key(keyedRow(QStringLiteral("A"), {{"F00036", 2}, {"QuantityType", 2}, {"Quantity", 1}}))};
    ui->startPosition = 5;
    EXPECT_TRUE(printing->Print_AllDLabel(ManualStart, 0, selection));
    EXPECT_EQ(ui->dialogs, QStringList{QStringLiteral("2|1|2 枚 (3 部) の荷札印刷を行います.....")});
    EXPECT_EQ(ui->shown, (QStringList{QStringLiteral("印刷対象 読取中...|1 件の納品ﾃﾞｰﾀを検索中..."), QStringLiteral("|1 件の荷札を印刷中...")}));
    EXPECT_EQ(port.calls(QStringLiteral("SetPosition")).first(), QStringLiteral("SetPosition(5)"));
    EXPECT_EQ(port.calls(QStringLiteral("PrintData")).size(), 6);
    for (float f : ui->fractions)
        EXPECT_LE(f, 1.0f);

    // The label printer: no place asked, one copy from the toolbar, the settings' copies from the menu.
    QStringList records;
    struct Printer : LabelPrinterJob {
        QStringList *r;
        bool PrintStart() override { return true; }
        bool PrintLabel(const QString &x) override { *r << x; return true; }
        bool PrintEnd() override { return true; }
    };
    setLabelPrinterFactory([&records] { auto p = std::make_unique<Printer>(); p->r = &records; return p; });
    printing->SATOEnabled = true;
    ui->dialogs.clear();
    EXPECT_TRUE(printing->Print_AllDLabel(ManualStart, 0, selection));
    EXPECT_EQ(ui->dialogs, QStringList{QStringLiteral("3|1|2 枚の荷札印刷 (ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ) を行います.....")});
    EXPECT_EQ(records.size(), 6);
    records.clear();
    dialogs.clear();
    EXPECT_TRUE(printing->Print_AllDLabel(AutoStart, 0, selection));
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("2 枚の荷札印刷 (ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ) を開始しますか"));
    EXPECT_EQ(records.size(), 2);
    setLabelPrinterFactory({});
}

TEST_F(Runs, labelPrintModesForMatchingRows)
{
    std::vector<qint32> matchingCustomers;
    auto matching = [&](const QString &k, const QVariant &orderer) {
        const qint32 id = keyedRow(k, {{"F00004", orderer}});
        matchingCustomers.push_back(m_lastCustomer);
        return key(id);
    };
    const QString a = key(keyedRow(QStringLiteral("A"))), m = matching(QStringLiteral("M"), QStringLiteral("1072901"));
    const QString shortCode = matching(QStringLiteral("S"), QStringLiteral("10729")), nullCode = matching(QStringLiteral("N"), QVariant());
    for (qint32 c : matchingCustomers)
        customer(c)->PrintOption()->Original()->DeliveryOptional = 256;
    auto run = [&](const char *mode, QStringList selection, quint8 start) {
        modRegistry::SaveMachineSettingValue(QStringLiteral("Company"), QStringLiteral("PJWE"), QString::fromLatin1(mode));
        port.log.clear();
        port.records.clear();
        printing->PagePosition = start;
        EXPECT_TRUE(printing->Print_AllDLabel(3, 0, selection)) << mode;
        QStringList out;
        const QStringList calls = port.calls(QStringLiteral("SetPosition|PrintData|NewPage"));
        std::size_t r = 0;
        for (const QString &c : calls)
            out << (c.startsWith(QStringLiteral("PrintData")) ? port.records[r++].fieldText(F::PaymentKeyNo) + c.mid(9) : c);
        return out;
    };
    // Mode 1 at position 2: the matching row's label and its copy from position 3 (the end of the
    // job ejects the sheet in use).
    EXPECT_EQ(run("1", {m}, 2), (QStringList{QStringLiteral("SetPosition(3)"), QStringLiteral("M(0x4)"), QStringLiteral("SetPosition(4)"), QStringLiteral("M(0x104)"),
                                              QStringLiteral("NewPage")}));
    // Mode 3: the ordinary label in place, the copies after the main pass on a new sheet.
    EXPECT_EQ(run("3", {a, m}, 1), (QStringList{QStringLiteral("SetPosition(1)"), QStringLiteral("A(0x4)"), QStringLiteral("SetPosition(2)"),
                                                QStringLiteral("M(0x4)"), QStringLiteral("NewPage"), QStringLiteral("SetPosition(1)"), QStringLiteral("M(0x104)"),
                                                QStringLiteral("NewPage")}));
    // Mode 5 with copies 2: the matching row twice in the deferred pass, each with its copy.
    env->Printing()->Label()->setCopies(2);
    const QStringList five = run("5", {m, a}, 1);
    EXPECT_EQ(five.filter(QStringLiteral("(0x")), (QStringList{QStringLiteral("A(0x4)"), QStringLiteral("A(0x4)"), QStringLiteral("M(0x4)"), QStringLiteral("M(0x104)"),
                                                             QStringLiteral("M(0x4)"), QStringLiteral("M(0x104)")}));
    env->Printing()->Label()->setCopies(1);
    // A short or Null orderer code never matches; mode 0 never matches.
    EXPECT_EQ(run("5", {shortCode, nullCode}, 1).filter(QStringLiteral("(0x")), (QStringList{QStringLiteral("S(0x4)"), QStringLiteral("N(0x4)")}));
    EXPECT_EQ(run("0", {m}, 1).filter(QStringLiteral("(0x")), QStringList{QStringLiteral("M(0x4)")});
}

TEST_F(Runs, aStoppedOrFailedRunLeavesNoHistoryForItsCancelledJob)
{
    const qint32 a = keyedRow(QStringLiteral("A")), b = keyedRow(QStringLiteral("B")), c = keyedRow(QStringLiteral("C"));
    // B was printed before: a cancelled job leaves its earlier date alone.
    db->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = '2020-01-02 03:04:05' WHERE IDData = ?"), {b});
    const QDateTime before(QDate(2020, 1, 2), QTime(3, 4, 5));
    QStringList selection{key(a), key(b), key(c)};
    auto untouched = [&] {
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")).toInt(), 0);
        EXPECT_TRUE(value(QStringLiteral("SELECT DateDeliveryPrint FROM T_Delivery WHERE IDData = ?"), {a}).isNull());
        EXPECT_EQ(value(QStringLiteral("SELECT DateDeliveryPrint FROM T_Delivery WHERE IDData = ?"), {b}).toDateTime(), before);
        EXPECT_TRUE(value(QStringLiteral("SELECT DateLabelPrint FROM T_Delivery WHERE IDData IN (?, ?, ?) "
                                         "AND DateLabelPrint IS NOT NULL"), {a, b, c}).isNull());
    };

    // Stopped before C: A and B were drawn, the job is cancelled, and nothing counts as printed.
    ui->stopAtLook = 6;   // three looks in the scan, then before A, B and C
    dialogs.answer(vbmsg::vbYes);
    EXPECT_FALSE(printing->Print_AllDelivery(AutoStart, 0, selection));
    EXPECT_EQ(printedKeys(), (QStringList{QStringLiteral("A 3"), QStringLiteral("B 3")}));
    EXPECT_EQ(port.log.last(), QStringLiteral("PrintCancel"));
    untouched();
    EXPECT_FALSE(ui->open);

    // A page that fails: the job is cancelled, the slip printed before it is not counted either.
    ui->looks = 0;
    ui->stopAtLook = 0;
    port.log.clear();
    port.records.clear();
    dialogs.clear();
    port.failAt(QStringLiteral("PrintData"), 4, -9);
    EXPECT_FALSE(printing->Print_AllDelivery(3, 0, selection));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷ｴﾗｰ...PrintData"));
    untouched();

    // A label run stopped between rows, and one whose end the printer refuses (with its message).
    port.log.clear();
    ui->looks = 0;
    ui->stopAtLook = 7;   // three in the scan, before A, A's label, before B, B's label
    EXPECT_FALSE(printing->Print_AllDLabel(3, 0, selection));
    EXPECT_EQ(port.calls(QStringLiteral("PrintData")).size(), 1);
    EXPECT_EQ(port.log.last(), QStringLiteral("PrintCancel"));
    untouched();
    ui->looks = 0;
    ui->stopAtLook = 0;
    dialogs.clear();
    port.failAt(QStringLiteral("PrintEnd"), 1, -5);
    EXPECT_FALSE(printing->Print_AllDLabel(3, 0, selection));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("印刷の終了処理で ｴﾗｰ が発生しました (ｴﾗｰ : -5)"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷処理 - 終了..."));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbCritical);
    untouched();

    // A job that ends well keeps one history row and date per printed copy.
    dialogs.clear();
    EXPECT_TRUE(printing->Print_AllDelivery(3, 0, selection));
    EXPECT_TRUE(dialogs.boxes().empty());
    for (qint32 id : {a, b, c})
        EXPECT_EQ(historyRows(id, 1), 1);
    EXPECT_GT(value(QStringLiteral("SELECT DateDeliveryPrint FROM T_Delivery WHERE IDData = ?"), {b}).toDateTime(), before);

    // Stopped during the scan: nothing asked, nothing printed.
    ui->looks = 0;
    ui->stopAtLook = 1;
    dialogs.clear();
    port.log.clear();
    EXPECT_FALSE(printing->Print_AllDLabel(AutoStart, 0, selection));
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_TRUE(port.log.isEmpty());
}

TEST_F(Runs, aOneSheetRowWithoutItsLayoutIsSkippedAndTheRunGoesOn)
{
    const qint32 a = keyedRow(QStringLiteral("A"));
    const qint32 lost = keyedRow(QStringLiteral("L"));
    const qint32 lostCustomer = m_lastCustomer;
    const qint32 b = keyedRow(QStringLiteral("B"));
    // Options last: adding a customer loads the collection anew.
    customer(lostCustomer)->PrintOption()->setUnityForm(true);
    customer(lostCustomer)->PrintOption()->setUnityFormNo(77);
    QStringList selection{key(a), key(lost), key(b)};
    EXPECT_TRUE(printing->Print_AllDelivery(3, 0, selection));
    EXPECT_EQ(printedKeys(), (QStringList{QStringLiteral("A 3"), QStringLiteral("B 3")}));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾌｨｰﾙﾄﾞ ｾｯﾄ - 印刷前処理"));
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(QStringLiteral("(3021)"))) << dialogs.boxes()[0].text.toStdString();
    EXPECT_EQ(port.log.last(), QStringLiteral("PrintEnd"));
    EXPECT_EQ(historyRows(a, 1), 1);
    EXPECT_EQ(historyRows(b, 1), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog WHERE IDData = ?"), {lost}).toInt(), 0);
    EXPECT_TRUE(value(QStringLiteral("SELECT DateDeliveryPrint FROM T_Delivery WHERE IDData = ?"), {lost}).isNull());
    EXPECT_FALSE(value(QStringLiteral("SELECT DateDeliveryPrint FROM T_Delivery WHERE IDData = ?"), {b}).isNull());
}

TEST_F(Runs, copiesSetInTheStartDialogArePrinted)
{
    QStringList selection{key(keyedRow(QStringLiteral("A"))), key(keyedRow(QStringLiteral("B")))};
    ui->onStart = [&] { env->Printing()->Delivery()->setCopies(2); };
    EXPECT_TRUE(printing->Print_AllDelivery(ManualStart, 0, selection));
    EXPECT_EQ(ui->dialogs, QStringList{QStringLiteral("1|1|2 件 (1 部) の納品書の印刷を行います.....")});
    EXPECT_EQ(printedKeys(), (QStringList{QStringLiteral("A 3"), QStringLiteral("B 3"), QStringLiteral("A 3"), QStringLiteral("B 3")}));
    // The bar runs from 0 to 1 in each pass.
    EXPECT_EQ(ui->fractions.back(), 1.0f);
}

TEST_F(Runs, labelRunProgressStaysInItsRangeWithDeferredCopies)
{
    const qint32 m = keyedRow(QStringLiteral("M"), {{"F00004", "1072901"}, {"QuantityType", 2}, {"Quantity", 1}, {"F00036", 3}});
    customer(m_lastCustomer)->PrintOption()->Original()->DeliveryOptional = 256;
    const QString a = key(keyedRow(QStringLiteral("A")));
    modRegistry::SaveMachineSettingValue(QStringLiteral("Company"), QStringLiteral("PJWE"), QStringLiteral("3"));
    env->Printing()->Label()->setCopies(2);
    for (bool collated : {true, false}) {
        options().PrintOrder = collated;
        ui->fractions.clear();
        QStringList selection{key(m), a};
        EXPECT_TRUE(printing->Print_AllDLabel(3, 0, selection));
        for (float f : ui->fractions) {
            EXPECT_GE(f, 0.0f) << collated;
            EXPECT_LE(f, 1.0f) << collated;
        }
    }
}

// A row whose listed packages do not add up to its delivered quantity gets no label at all, on
// the page printer as on the label printer; the run goes on with the others and names the row.
TEST_F(Runs, aRowWhosePackagesDoNotAddUpGetsNoLabelAndIsNamed)
{
    int labels = 0;
    struct Printer : LabelPrinterJob {
        int *labels;
        bool PrintStart() override { return true; }
        bool PrintLabel(const QString &) override { ++*labels; return true; }
        bool PrintEnd() override { return true; }
    };
    setLabelPrinterFactory([&labels] { auto p = std::make_unique<Printer>(); p->labels = &labels; return p; });
    for (bool labelPrinter : {false, true}) {
        SCOPED_TRACE(labelPrinter ? "label printer" : "page printer");
        printing->SATOEnabled = labelPrinter;
        const QString tag = labelPrinter ? QStringLiteral("S") : QStringLiteral("P");
        const qint32 one = keyedRow(tag + QStringLiteral("ONE"));
        // Three customers' rows with the same order number and key: three rows, each named.
        std::vector<qint32> wrongs;
        QStringList named;
        for (int i = 0; i < 3; ++i) {
            wrongs.push_back(keyedRow(tag + QStringLiteral("WRONG"),
                                      {{"F00007", "ORD-7"}, {"F00036", 10}, {"QuantityType", 3}, {"Quantity", 5}}));
            named << QStringLiteral("得意先 ： Customer R%1  注文番号 ： ORD-7  納品ｷｰ番号 ： %2WRONG").arg(m_customers).arg(tag);
        }
        const qint32 wrong = wrongs[0];
        const qint32 right = keyedRow(tag + QStringLiteral("RIGHT"), {{"F00036", 12}, {"QuantityType", 3}, {"Quantity", 5}});
        for (qint32 id : {wrongs[0], wrongs[1], wrongs[2], right})
            for (const auto &[seq, q] : {std::pair{1, 5}, {2, 5}, {3, 2}})
                addPackage(id, seq, q);
        port.records.clear();
        labels = 0;
        dialogs.clear();
        QStringList selection{key(wrongs[0]), key(one), key(wrongs[1]), key(right), key(wrongs[2])};
        EXPECT_TRUE(printing->Print_AllDLabel(NoDisplay, 0, selection));
        if (labelPrinter) {
            EXPECT_EQ(labels, 4);
        } else {
            EXPECT_EQ(printedKeys(), (QStringList{tag + QStringLiteral("ONE 4"), tag + QStringLiteral("RIGHT 4"),
                                                  tag + QStringLiteral("RIGHT 4"), tag + QStringLiteral("RIGHT 4")}));
        }
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("次の 3 件の納品ﾃﾞｰﾀは 入数の合計が納入数量と一致しないため、荷札を印刷していません"
                                                          "\r\n\r\n") + named.join(QStringLiteral("\r\n")))
            << dialogs.boxes()[0].text.toStdString();
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("荷札印刷..."));
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
        const QString dated = QStringLiteral("SELECT DateLabelPrint IS NOT NULL FROM T_Delivery WHERE IDData = ?");
        EXPECT_FALSE(nalotest::scalar(*db, dated, {wrong}).toBool());
        EXPECT_TRUE(nalotest::scalar(*db, dated, {right}).toBool());
        EXPECT_EQ(nalotest::scalar(*db, QStringLiteral("SELECT count(*) FROM T_PrintedLog WHERE IDData = ?"), {wrong}).toInt(), 0);
    }
    setLabelPrinterFactory({});
}

// The bar counts each row's labels at its turn: a row gone by then counts the labels the scan found
// for it, never those of the row before.
TEST_F(Runs, labelProgressCountsAGoneRowByItsOwnLabels)
{
    dao::DatabasePtr other = dao::Database::open(file.path());
    for (bool collated : {true, false}) {
        SCOPED_TRACE(collated ? "collated" : "row by row");
        options().PrintOrder = collated;
        const qint32 three = keyedRow(QStringLiteral("A"), {{"F00036", 3}, {"QuantityType", 2}, {"Quantity", 1}});
        const qint32 gone = keyedRow(QStringLiteral("G"));
        const qint32 two = keyedRow(QStringLiteral("B"), {{"F00036", 2}, {"QuantityType", 2}, {"Quantity", 1}});
        ui->onStart = [&] { other->execute(QStringLiteral("DELETE FROM T_Delivery WHERE IDData = ?"), {gone}); };
        ui->fractions.clear();
        QStringList selection{key(three), key(gone), key(two)};
        EXPECT_TRUE(printing->Print_AllDLabel(ManualStart, 0, selection));
        // Scan: 0 and one step per key; printing: 0, then after A, G and B, of 6 labels.
        ASSERT_EQ(ui->fractions.size(), 8u);
        const std::vector<float> bar(ui->fractions.begin() + 4, ui->fractions.end());
        EXPECT_EQ(bar, (std::vector<float>{0.0f, 3.0f / 6.0f, 4.0f / 6.0f, 1.0f}));
    }
}

TEST_F(Runs, labelPrinterStopCancelsItsJobAndItsHistory)
{
    struct Job {
        int labels = 0, ends = 0, released = 0;
    } job;
    struct Printer : LabelPrinterJob {
        Job *j;
        bool PrintStart() override { return true; }
        bool PrintLabel(const QString &) override { ++j->labels; return true; }
        bool PrintEnd() override { ++j->ends; return true; }
        ~Printer() override { ++j->released; }
    };
    setLabelPrinterFactory([&job] { auto p = std::make_unique<Printer>(); p->j = &job; return p; });
    printing->SATOEnabled = true;
    const qint32 a = keyedRow(QStringLiteral("A")), b = keyedRow(QStringLiteral("B"));
    QStringList selection{key(a), key(b)};
    ui->stopAtLook = 5;   // two in the scan, before A, A's label, before B
    EXPECT_FALSE(printing->Print_AllDLabel(3, 0, selection));
    EXPECT_EQ(job.labels, 1);
    EXPECT_EQ(job.ends, 0);   // never handed over: released unfinished, the job is cancelled
    EXPECT_EQ(job.released, 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")).toInt(), 0);
    EXPECT_TRUE(value(QStringLiteral("SELECT DateLabelPrint FROM T_Delivery WHERE IDData = ?"), {a}).isNull());

    ui->looks = 0;
    ui->stopAtLook = 0;
    EXPECT_TRUE(printing->Print_AllDLabel(3, 0, selection));
    EXPECT_EQ(job.ends, 1);
    EXPECT_EQ(historyRows(a, 4) + historyRows(b, 4), 2);
    setLabelPrinterFactory({});
}

TEST_F(Runs, labelScanOverflowNamesTheDeliveryKey)
{
    QStringList selection{key(keyedRow(QStringLiteral("K9"), {{"QuantityType", 2}, {"Quantity", "0.001"}, {"F00036", "99999999.999"}})),
                          key(keyedRow(QStringLiteral("A")))};
    EXPECT_TRUE(printing->Print_AllDLabel(3, 0, selection));
    ASSERT_FALSE(dialogs.boxes().empty());
    EXPECT_TRUE(dialogs.boxes()[0].text.contains(QStringLiteral(" (6)\r\n\r\n納品ｷｰ番号 ： K9\r\n\r\n")))
        << dialogs.boxes()[0].text.toStdString();
}

// Rows taken in from order information (one package, Null quantity, no delivered quantity) print one
// label each, alone or among delivery rows, without a box; the count asked about is the count printed,
// and every printed row is dated and in the history.
TEST_F(Runs, orderRowsWithoutQuantityPrintOneLabelEachAndTheCountIsThePaper)
{
    int labels = 0;
    struct Printer : LabelPrinterJob {
        int *labels;
        bool PrintStart() override { return true; }
        bool PrintLabel(const QString &) override { ++*labels; return true; }
        bool PrintEnd() override { return true; }
    };
    setLabelPrinterFactory([&labels] { auto p = std::make_unique<Printer>(); p->labels = &labels; return p; });
    const QVariantMap orderRow{{"F00036", QVariant()}, {"QuantityType", 1}, {"Quantity", QVariant()}};
    const struct {
        const char *what;
        bool labelPrinter;
        bool mixed;
        qint64 asked;
    } cases[] = {
        {"order rows alone, page printer", false, false, 3},
        {"order rows alone, label printer", true, false, 3},
        {"order rows among delivery rows, page printer", false, true, 3 + 1 + 3},
        {"order rows among delivery rows, label printer", true, true, 3 + 1 + 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        printing->SATOEnabled = c.labelPrinter;
        std::vector<qint32> rows;
        for (int i = 0; i < 3; ++i)
            rows.push_back(keyedRow(QStringLiteral("O%1").arg(i), orderRow));
        if (c.mixed) {
            rows.insert(rows.begin() + 1, keyedRow(QStringLiteral("D1")));
            rows.push_back(keyedRow(QStringLiteral("D3"), {{"F00036", 3}, {"QuantityType", 2}, {"Quantity", 1}}));
        }
        QStringList selection;
        for (qint32 id : rows)
            selection << key(id);
        port.records.clear();
        labels = 0;
        dialogs.clear();
        dialogs.answer(vbmsg::vbYes);
        EXPECT_TRUE(printing->Print_AllDLabel(AutoStart, 0, selection));
        ASSERT_EQ(dialogs.boxes().size(), 1u) << (dialogs.boxes().empty() ? std::string() : dialogs.boxes().back().text.toStdString());
        const QString asked = c.labelPrinter ? QStringLiteral("%1 枚の荷札印刷 (ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ) を開始しますか").arg(c.asked)
                                             : QStringLiteral("%1 枚 (1 部) の荷札印刷を開始しますか").arg(c.asked);
        EXPECT_EQ(dialogs.boxes()[0].text, asked);
        EXPECT_EQ(c.labelPrinter ? qint64(labels) : qint64(port.records.size()), c.asked);
        for (qint32 id : rows) {
            EXPECT_EQ(historyRows(id, c.labelPrinter ? 4 : 2), 1) << id;
            EXPECT_FALSE(value(QStringLiteral("SELECT DateLabelPrint FROM T_Delivery WHERE IDData = ?"), {id}).isNull()) << id;
        }
    }
    setLabelPrinterFactory({});
}

// A row whose packages cannot be counted adds no label to the count asked about, so it gets none
// printed and nothing recorded, even when it could be loaded by its turn (another program listed its
// packages meanwhile); the rows around it print as counted.
TEST_F(Runs, aRowThatFailsTheCountIsNeitherPrintedNorRecorded)
{
    dao::DatabasePtr other = dao::Database::open(file.path());
    const qint32 before = keyedRow(QStringLiteral("A"));
    const qint32 unlisted = keyedRow(QStringLiteral("L"), {{"F00036", 4}, {"QuantityType", 3}});
    const qint32 after = keyedRow(QStringLiteral("B"), {{"F00036", 2}, {"QuantityType", 2}, {"Quantity", 1}});
    ui->onStart = [&] {
        for (int seq : {1, 2})
            other->execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, ?, 2)"), {unlisted, seq});
    };
    QStringList selection{key(before), key(unlisted), key(after)};
    EXPECT_TRUE(printing->Print_AllDLabel(ManualStart, 0, selection));
    EXPECT_EQ(ui->dialogs, QStringList{QStringLiteral("2|1|3 枚 (1 部) の荷札印刷を行います.....")});
    EXPECT_EQ(printedKeys(), (QStringList{QStringLiteral("A 4"), QStringLiteral("B 4"), QStringLiteral("B 4")}));
    // The count told its failure once, naming the row.
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾌｨｰﾙﾄﾞ ｾｯﾄ - 印刷前処理"));
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(QStringLiteral("納品ｷｰ番号 ： L"))) << dialogs.boxes()[0].text.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog WHERE IDData = ?"), {unlisted}).toInt(), 0);
    EXPECT_TRUE(value(QStringLiteral("SELECT DateLabelPrint FROM T_Delivery WHERE IDData = ?"), {unlisted}).isNull());
    EXPECT_EQ(historyRows(before, 2) + historyRows(after, 2), 2);
}

// The run's own progress window shows the exact share: 0 % when it opens, 100 % at the end.
TEST(RunWindows, progressShowsExactlyNothingAndEverything)
{
    vbmsg::ScriptedDialogs dialogs;
    auto ui = makeWindowRunUi();
    ui->showProgress(QString(), QStringLiteral("2 件の納品書を印刷中..."));
    frmPrinting *w = nullptr;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<frmPrinting *>(t); f && f->isVisible())
            w = f;
    ASSERT_NE(w, nullptr);
    auto painted = [&](float fraction, bool exact) {
        modProgress::PictureBox box;
        box.setFont(w->picPercent()->font());
        box.resize(w->picPercent()->size());
        modProgress::ShowProgress(&box, fraction, exact);
        return box.image();
    };
    EXPECT_EQ(w->picPercent()->image(), painted(0.0f, true));
    EXPECT_NE(w->picPercent()->image(), painted(0.0f, false));
    ui->setProgress(1.0f);
    EXPECT_EQ(w->picPercent()->image(), painted(1.0f, true));
    EXPECT_NE(w->picPercent()->image(), painted(1.0f, false));
    ui->closeProgress();
}
