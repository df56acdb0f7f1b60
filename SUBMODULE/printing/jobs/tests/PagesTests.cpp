// The page routines over a recording drawing port and fixture rows in T_Delivery: what each draws
// where, the marks, the history rows and printed dates, and the failure paths.
#include "RecordingPort.h"
#include "SUBMODULE/printing/jobs/LabelRecord.h"
#include "common/VbConv.h"
#include "platform/registry/modRegistry.h"

using namespace Jorv_Printing;
using F = jorvdraw::Datafield;

namespace {
// The parse result is dereferenced unchecked, so pass nothing but literals that are valid
// decimals.
Decimal dec(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }
// Log entry expected for a plain delivery slip. It is the same in both halves of the sheet,
// because the half is chosen by SetPosition and not by the flags handed to PrintData.
const QString Slip3 = QStringLiteral("PrintData(0x3)");
}  // namespace

class Pages : public PagesFixture {};

TEST_F(Pages, slipsTwoToASheetWithCutLinesAndMarksInTheirHalf)
{
    // Each option set here shows up in the log below: Perforate as the cut lines, Line as
    // PrintRuledLine, and barMarginX as the 12 in SetBarcodeMargin.
    options().Perforate = true;
    options().Line = true;
    options().barMarginX = 12;
    // Option 512 is what makes the slip carry the 請求書 mark, the last entry in both expected logs.
    const qint32 id = slipRow(512);
    nlDeliveryData d;
    ASSERT_TRUE(load(id, d));

    // A fresh job started at position 2: no new sheet, no cut lines, the mark 105 mm lower.
    printing->PagePosition = 2;
    ASSERT_TRUE(printing->Print_Delivery(0, d));
    // The whole log is compared, so an extra or reordered call fails too. The margin stays at 500,
    // 700 for the lower half. The mark has to carry the shift itself: 1100 + 10500 = 11600.
    EXPECT_EQ(port.log, (QStringList{
        QStringLiteral("PrintStart(標準納品書 - Nalo)"), QStringLiteral("SetMargin(500, 700)"), QStringLiteral("SetPosition(2)"),
        QStringLiteral("SetBarcodeInfo(0,0,0,0,0,0,0)"), QStringLiteral("SetBarcodeMargin(12, 0)"), Slip3,
        QStringLiteral("PrintRuledLine(0x3)"), QStringLiteral("PrintText(17900, 11600, 3500, 2, 3, 請求書, 28, 1)")}));
    EXPECT_EQ(printing->PagePosition, 3);

    // The next slip starts a sheet, at position 1 with its cut lines on the unshifted margin.
    port.log.clear();
    // The first slip left PagePosition at 3, past the two places of a sheet, and that is what
    // makes this call begin with NewPage.
    ASSERT_TRUE(printing->Print_Delivery(0, d));
    EXPECT_EQ(port.log.mid(0, 3), (QStringList{QStringLiteral("NewPage"), QStringLiteral("SetMargin(500, 700)"), QStringLiteral("SetPosition(1)")}));
    // Entries 3 and 4 are left out of the comparison; the check resumes at the slip's data. The
    // cut lines come after the slip and before the mark.
    EXPECT_EQ(port.log.mid(5), (QStringList{
        Slip3, QStringLiteral("PrintRuledLine(0x3)"), QStringLiteral("CoSetLine(2, 1)"), QStringLiteral("CoPrintLine(0, 10700, 29000, 10700)"),
        QStringLiteral("CoPrintLine(19400, 0, 19400, 20000)"), QStringLiteral("PrintText(17900, 1100, 3500, 2, 3, 請求書, 28, 1)")}));
    EXPECT_EQ(printing->PagePosition, 2);
    // Both slips are recorded once the job has been handed over, not before.
    EXPECT_EQ(historyRows(id, 1), 0);
    // Print_End returns 0 on success and is the step that writes the history. The same row was
    // printed twice, so it gets two history rows, not one.
    ASSERT_EQ(printing->Print_End(), 0);
    EXPECT_EQ(historyRows(id, 1), 2);
}

TEST_F(Pages, customerBarcodesReplaceThePrintersSlipValues)
{
    const qint32 id = slipRow();
    const auto barCode = customer(value(QStringLiteral("SELECT IDCustomer FROM T_Delivery WHERE IDData = ?"), {id}).toInt())->PrintOption()->BarCode();
    // The three sets use separate ranges: 1 to 7 and 11 to 17 for the customer, 21 to 27 for the
    // printer. Values taken from the wrong set would therefore show in the logged call.
    for (qint16 i = 0; i < 7; ++i) {
        barCode->setValues1(i, qint16(i + 1));
        barCode->setValues2(i, qint16(i + 11));
        env->Printing()->Delivery()->setBarCodes(i, qint16(i + 21));
    }
    nlDeliveryData d;
    ASSERT_TRUE(load(id, d));
    ASSERT_TRUE(printing->Print_Delivery(0, d));
    // The delivery is not loaded again after this switch, so the second print has to see the
    // change through the customer's shared option object.
    barCode->setUsed(true);
    ASSERT_TRUE(printing->Print_Delivery(0, d));
    EXPECT_EQ(port.calls(QStringLiteral("SetBarcodeInfo")),
              (QStringList{QStringLiteral("SetBarcodeInfo(21,22,23,24,25,26,27)"), QStringLiteral("SetBarcodeInfo(1,2,3,4,5,6,7)")}));
}

TEST_F(Pages, aFailingSlipIsShownAndCancelsTheJobWithItsHistory)
{
    std::vector<qint32> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(slipRow());
    // The fifth PrintData call returns -9. With two slips to a sheet and a start at position 1,
    // that call falls on the first slip of the third sheet, when two full sheets are already
    // drawn.
    port.failAt(QStringLiteral("PrintData"), 5, -9);
    printing->PagePosition = 1;
    nlDeliveryData d;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(load(ids[std::size_t(i)], d));
        EXPECT_EQ(printing->Print_Delivery(0, d), i < 4) << i;
    }
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("-9 : ﾌｨｰﾙﾄﾞ 印刷 ｴﾗｰ"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷ｴﾗｰ...PrintData"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    // The error text is fetched before the job is cancelled; swapping the two calls fails this
    // check.
    EXPECT_EQ(port.log.mid(port.log.size() - 2), (QStringList{QStringLiteral("GetError"), QStringLiteral("PrintCancel")}));
    // Both counters go back to 0, so nothing of the cancelled job's page state is carried into the
    // next one.
    EXPECT_EQ(printing->PageNo, 0);
    EXPECT_EQ(printing->PagePosition, 0);
    // The cancelled job printed nothing: the slips drawn before the failure are not logged either.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(historyRows(ids[std::size_t(i)], 1), 0) << i;
}

TEST_F(Pages, historyRowsAndPrintedDatesShareOneMoment)
{
    const qint32 id = slipRow();
    // The first argument is the kind of print, and it decides which dates are stamped on the
    // delivery row. Kind 3 stamps both the delivery and the label date, while kind 2 below stamps
    // the label date alone.
    printing->WritePrintLog(3, id);
    const QString logged = value(QStringLiteral("SELECT PrintDate FROM T_PrintedLog WHERE IDData = ?"), {id}).toString();
    // The first 19 characters hold the ISO date and time down to the second. Anything after them
    // is cut off before parsing, and a minute's difference from the clock is tolerated.
    EXPECT_LT(std::abs(QDateTime::fromString(logged.left(19), Qt::ISODate).secsTo(QDateTime::currentDateTime())), 60);
    // The full strings are compared, not rounded times. Reading the clock separately for the log
    // and for the delivery row could make them differ.
    EXPECT_EQ(value(QStringLiteral("SELECT DateDeliveryPrint FROM T_Delivery WHERE IDData = ?"), {id}).toString(), logged);
    EXPECT_EQ(value(QStringLiteral("SELECT DateLabelPrint FROM T_Delivery WHERE IDData = ?"), {id}).toString(), logged);
    EXPECT_EQ(historyRows(id, 3), 1);

    const qint32 other = slipRow();
    printing->WritePrintLog(2, other);
    EXPECT_TRUE(value(QStringLiteral("SELECT DateDeliveryPrint FROM T_Delivery WHERE IDData = ?"), {other}).isNull());
    EXPECT_FALSE(value(QStringLiteral("SELECT DateLabelPrint FROM T_Delivery WHERE IDData = ?"), {other}).isNull());

    // A history row that cannot be written leaves the printed dates as they were.
    db->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON T_PrintedLog BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger refuses inserts into T_PrintedLog alone, so this delivery row can still be
    // created and its dates could still be updated.
    const qint32 third = slipRow();
    printing->WritePrintLog(1, third);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷ﾛｸﾞ - 書き込み"));
    EXPECT_TRUE(value(QStringLiteral("SELECT DateDeliveryPrint FROM T_Delivery WHERE IDData = ?"), {third}).isNull());
}

TEST_F(Pages, reissueMarkOnlyOnTheSecondCopyOfANeverPrintedRow)
{
    const qint32 id = slipRow(32767);
    nlDeliveryData d;
    // No Print_End runs between the copies, and a slip's history row is written there. The mark on
    // the second copy therefore cannot come from a row that this job has logged.
    for (int copy = 0; copy < 2; ++copy) {
        ASSERT_TRUE(load(id, d));   // loaded anew for each copy, as the run does
        port.log.clear();
        ASSERT_TRUE(printing->Print_Delivery(0, d));
        const QStringList texts = port.calls(QStringLiteral("PrintText"));
        if (copy == 0)
            EXPECT_TRUE(texts.isEmpty());
        else
            EXPECT_EQ(texts, (QStringList{QStringLiteral("PrintText(1700, 1000, 1000, 1, 3, 再, 12, 0)"),
                                          QStringLiteral("PrintText(1700, 850, 1000, 1, 3, ○, 20, 0)")}));
    }
}

TEST_F(Pages, marksTestTheirOptionForEquality)
{
    nlDeliveryData d;
    // The delivery is built in memory without a database row. The mark routines take their option
    // from this customer object, so it must exist before they are called.
    d.Custom = std::make_shared<nlCustom>();
    d.setRimboBiko(QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRST"));
    d.QOR006 = QStringLiteral("Q6");
    // 2560 is 2048 + 512 and 32767 has all of its 15 low bits set. A bit test would draw marks for
    // both, whereas comparing for equality draws none.
    struct Case { qint16 option; int texts; } cases[] = {{2560, 0}, {512, 1}, {2048, 1}, {8192, 6}, {32767, 0}};
    for (const Case &c : cases) {
        d.Custom->PrintOption()->Original()->DeliveryOptional = c.option;
        port.log.clear();
        printing->PrintReissueMark(0, 0, d);
        printing->PrintInvoiceTitle(0, 0, d);
        printing->PrintMidText(0, 0, d);
        printing->PrintTaxNote(0, 0, d);
        // The count covers all four routines together, so a mark drawn by the wrong one is noticed
        // as well.
        EXPECT_EQ(port.log.size(), c.texts) << c.option;
    }
    d.Custom->PrintOption()->Original()->DeliveryOptional = 2048;
    port.log.clear();
    printing->PrintMidText(100, 200, d);
    // The 30 characters set above are cut to 25, ending at O. The offsets 100 and 200 are added to
    // the fixed place 4000, 1750, giving 4100, 1950.
    EXPECT_EQ(port.log, QStringList{QStringLiteral("PrintText(4100, 1950, 5000, 1, 1, 0123456789ABCDEFGHIJKLMNO, 12, 0)")});
    port.log.clear();
    // The name decides whether anything is drawn: nouhin leaves the log empty, Ittai adds two
    // entries.
    printing->PrintSampleOverprint(0, 0, QStringLiteral("nouhin"));
    EXPECT_TRUE(port.log.isEmpty());
    printing->PrintSampleOverprint(0, 0, QStringLiteral("Ittai"));
    EXPECT_EQ(port.log.size(), 2);
}

class Labels : public PagesFixture {
protected:
    // Gives each row a customer of its own, so that an option set for one row does not change how
    // an earlier row prints. The counter keeps the customer codes distinct (L1, L2 and so on).
    qint32 labelRow(qint16 option, const QVariantMap &cols)
    {
        const qint32 c = addCustomer(QStringLiteral("L%1").arg(++m_customers));
        customer(c)->PrintOption()->Original()->DeliveryOptional = option;
        m_customer = c;
        return addDelivery(c, cols);
    }
    // Label quantity and package number of each PrintData call.
    QStringList printedLabels() const
    {
        QStringList out;
        // The values are read back from the records handed to the port, so this shows what was
        // really passed on for printing. The records pile up across calls; clear port.records
        // before checking a second run.
        for (const auto &r : port.records)
            out << r.fieldText(F::PackageQuantity) + u'/' + r.fieldText(F::PackageSerial);
        return out;
    }
    // Customer of the latest labelRow call, kept so that a test can change its options after the
    // row has been loaded.
    qint32 m_customer = 0;
};

TEST_F(Labels, equalPackagesCarryTheRemainderLastOrFirst)
{
    // With quantity type 2, Quantity is the size of one package: 25 in tens gives 10, 10 and a
    // remainder of 5, hence three packages.
    const qint32 id = labelRow(0, {{"F00036", 25}, {"QuantityType", 2}, {"Quantity", 10}});
    nlDeliveryData d;
    ASSERT_TRUE(load(id, d));
    ASSERT_EQ(d.PackageNumber, 3);
    printing->PagePosition = 1;
    ASSERT_TRUE(printing->Print_DLabel(0, d));
    EXPECT_EQ(printedLabels(), (QStringList{QStringLiteral("10/1"), QStringLiteral("10/2"), QStringLiteral("5/3")}));
    EXPECT_EQ(port.calls(QStringLiteral("SetPosition")), (QStringList{QStringLiteral("SetPosition(1)"), QStringLiteral("SetPosition(2)"), QStringLiteral("SetPosition(3)")}));
    EXPECT_EQ(port.log[0], QStringLiteral("PrintStart(標準荷札(D) - Nalo)"));
    EXPECT_EQ(port.log[1], QStringLiteral("SetMargin(300, 400)"));
    EXPECT_EQ(historyRows(id, 2), 0);
    ASSERT_EQ(printing->Print_End(), 0);
    // Three labels were drawn, but the history gets one row for the delivery, and not before the
    // job ends.
    EXPECT_EQ(historyRows(id, 2), 1);
    EXPECT_FALSE(value(QStringLiteral("SELECT DateLabelPrint FROM T_Delivery WHERE IDData = ?"), {id}).isNull());

    // The loaded delivery sees this change without a reload because it shares the customer's
    // options. Reversing moves the remainder to the front, while the package numbers still run 1,
    // 2, 3.
    customer(m_customer)->PrintOption()->Label()->ReverseSequence = true;
    port.records.clear();
    ASSERT_TRUE(printing->Print_DLabel(0, d));
    EXPECT_EQ(printedLabels(), (QStringList{QStringLiteral("5/1"), QStringLiteral("10/2"), QStringLiteral("10/3")}));
}

TEST_F(Labels, listedPackagesAndRowsWithoutPackages)
{
    // With type 3 the quantities come from the package rows, here 1 + 2.5 + 2.5 = 6. Two equal
    // quantities show that packages are not merged by their value.
    const qint32 listed = labelRow(0, {{"F00036", 6}, {"QuantityType", 3}});
    addPackage(listed, 1, 1);
    addPackage(listed, 2, QVariant::fromValue(dec("2.5")));
    addPackage(listed, 3, QVariant::fromValue(dec("2.5")));
    nlDeliveryData d;
    ASSERT_TRUE(load(listed, d));
    ASSERT_TRUE(printing->Print_DLabel(0, d));
    EXPECT_EQ(printedLabels(), (QStringList{QStringLiteral("1/1"), QStringLiteral("2.5/2"), QStringLiteral("2.5/3")}));

    // No quantity delivered: one package of nothing, number left empty.
    port.records.clear();
    const qint32 empty = labelRow(0, {{"F00036", 0}, {"QuantityType", 1}});
    ASSERT_TRUE(load(empty, d));
    // The package count is 0, yet one label is still drawn. A caller must not take PackageNumber
    // for the number of labels.
    ASSERT_EQ(d.PackageNumber, 0);
    ASSERT_NE(d.QuantityType, qtNon);
    ASSERT_TRUE(printing->Print_DLabel(0, d));
    EXPECT_EQ(printedLabels(), QStringList{QStringLiteral("/")});

    // qtNon prints nothing and opens no job.
    printing->Print_Stop();
    // The job left open by the labels above is stopped first and the log cleared after it, so any
    // entry found below would come from the qtNon call.
    port.log.clear();
    d.QuantityType = qtNon;
    EXPECT_FALSE(printing->Print_DLabel(0, d));
    EXPECT_TRUE(port.log.isEmpty());
}

TEST_F(Labels, seventhLabelStartsASheetWithItsCutLines)
{
    options().Perforate = true;
    // Seven packages of 1. The cut lines below part the sheet into two columns and three rows, so
    // six labels fill it and the seventh needs a new one.
    const qint32 id = labelRow(0, {{"F00036", 7}, {"QuantityType", 2}, {"Quantity", 1}});
    nlDeliveryData d;
    ASSERT_TRUE(load(id, d));
    printing->PagePosition = 1;
    ASSERT_TRUE(printing->Print_DLabel(0, d));
    const int newPage = int(port.log.indexOf(QStringLiteral("NewPage")));
    // Greater than 0 means both that a NewPage was logged and that it was not the first call; a
    // missing entry would give -1.
    ASSERT_GT(newPage, 0);
    EXPECT_EQ(port.calls(QStringLiteral("PrintData")).size(), 7);
    EXPECT_EQ(port.log.mid(newPage, 3), (QStringList{QStringLiteral("NewPage"), QStringLiteral("SetMargin(300, 400)"), QStringLiteral("SetPosition(1)")}));
    const QStringList cuts{QStringLiteral("CoSetLine(2, 1)"), QStringLiteral("CoPrintLine(10250, 0, 10250, 29000)"),
                           QStringLiteral("CoPrintLine(0, 9700, 20000, 9700)"), QStringLiteral("CoPrintLine(0, 19400, 20000, 19400)")};
    // The four line calls appear once for each of the two sheets, not once for each label.
    EXPECT_EQ(port.calls(QStringLiteral("Co")), cuts + cuts);
    // The seventh label took position 1 of the new sheet, so the next free place is 2.
    EXPECT_EQ(printing->PagePosition, 2);
}

TEST_F(Labels, goodsTagWithItsFrameEvenWithoutLinesAndTheRemarksOfOption2048)
{
    const qint32 tag = labelRow(5, {{"F00036", 1}, {"QuantityType", 1}});
    nlDeliveryData d;
    ASSERT_TRUE(load(tag, d));
    printing->PagePosition = 1;
    ASSERT_TRUE(printing->Print_DLabel(0, d));
    // Option 5 gives the data and the frame the same flags, 0x804. The Line option is not set in
    // this test, so the frame does not depend on it.
    EXPECT_EQ(port.log.mid(port.log.size() - 2), (QStringList{QStringLiteral("PrintData(0x804)"), QStringLiteral("PrintRuledLine(0x804)")}));

    const qint32 remarks = labelRow(2048, {{"F00036", 1}, {"QuantityType", 1}, {"F00056", "ABCDEFGHIJKLMNOP"}});
    ASSERT_TRUE(load(remarks, d));
    port.log.clear();
    printing->PagePosition = 4;   // right column, second row
    ASSERT_TRUE(printing->Print_DLabel(0, d));
    const QStringList texts = port.calls(QStringLiteral("PrintText"));
    ASSERT_EQ(texts.size(), 1);
    // Just the start of the entry is compared. It fixes the place and width of the remarks in the
    // right column, second row, and leaves open how their text is passed.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("PrintText(11800, 11700, 4000, 1, 1, "))) << texts[0].toStdString();
    // The copy alone carries no remarks.
    port.log.clear();
    // The last argument picks the pages: 2 draws the copy alone (0x104), while 1, used in the next
    // test, draws the label and then its copy.
    ASSERT_TRUE(printing->PrintLabelPage(0, d, 2));
    EXPECT_TRUE(port.calls(QStringLiteral("PrintText")).isEmpty());
    EXPECT_EQ(port.calls(QStringLiteral("PrintData")), QStringList{QStringLiteral("PrintData(0x104)")});
}

TEST_F(Labels, aCopyPastTheSheetStartsANewOne)
{
    const qint32 id = labelRow(0, {{"F00036", 1}, {"QuantityType", 1}});
    nlDeliveryData d;
    ASSERT_TRUE(load(id, d));
    // PrintLabelPage is called directly in this test, without Print_DLabel before it, so the job
    // is opened by hand. Its opening calls are then cleared from the log.
    ASSERT_TRUE(printing->Print_Start(0, skDLabel));
    printing->PagePosition = 6;
    port.log.clear();
    ASSERT_TRUE(printing->PrintLabelPage(0, d, 1));
    // Asking for the three calls in one pattern keeps their order. The label takes the last place,
    // 6, and the sheet is changed between it and the copy, not before both.
    EXPECT_EQ(port.calls(QStringLiteral("SetPosition|NewPage|PrintData")),
              (QStringList{QStringLiteral("SetPosition(6)"), QStringLiteral("PrintData(0x4)"), QStringLiteral("NewPage"),
                           QStringLiteral("SetPosition(1)"), QStringLiteral("PrintData(0x104)")}));
    EXPECT_EQ(printing->PagePosition, 2);
}

TEST_F(Labels, stopBeforeALabelCancelsWithoutHistory)
{
    const qint32 id = labelRow(0, {{"F00036", 3}, {"QuantityType", 2}, {"Quantity", 1}});
    nlDeliveryData d;
    ASSERT_TRUE(load(id, d));
    ui->open = true;
    // The stop is reported at the second look. One label has been drawn by then, which shows that
    // the run looks once before each label.
    ui->stopAtLook = 2;
    EXPECT_FALSE(printing->Print_DLabel(0, d));
    EXPECT_EQ(port.calls(QStringLiteral("PrintData")).size(), 1);
    EXPECT_EQ(port.log.last(), QStringLiteral("PrintCancel"));
    EXPECT_EQ(historyRows(id, 2), 0);
    // A stop by the user is no error: the call returns false and the job is cancelled, but no
    // message box appears.
    EXPECT_TRUE(dialogs.boxes().empty());
}

namespace {
// Stands in for the label printer job and accepts every record. It writes through a pointer to the
// test's own list, so the records can still be read once the job object is gone; the list must
// outlive the job.
class RecordingLabelPrinter : public LabelPrinterJob {
public:
    explicit RecordingLabelPrinter(QStringList *records) : m_records(records) {}
    bool PrintStart() override { return true; }
    bool PrintLabel(const QString &record) override { *m_records << record; return true; }
    bool PrintEnd() override { return true; }
private:
    QStringList *m_records;
};
}  // namespace

TEST_F(Labels, labelPrinterGetsOneRecordPerLabelAndNothingIsDrawn)
{
    QStringList records;
    // The factory captures the local list by reference. It has to be cleared again before the test
    // returns, or a later label job would write to a list that no longer exists.
    setLabelPrinterFactory([&records] { return std::make_unique<RecordingLabelPrinter>(&records); });
    printing->SATOEnabled = true;
    const qint32 id = labelRow(0, {{"F00036", 25}, {"QuantityType", 2}, {"Quantity", 10}});
    nlDeliveryData d;
    ASSERT_TRUE(load(id, d));
    ASSERT_TRUE(printing->Print_DLabel(0, d));
    EXPECT_EQ(printing->Print_End(), 0);
    setLabelPrinterFactory({});
    ASSERT_EQ(records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].size(), 3206);
        // 1761 is where the package number field starts. Two characters are enough: the digit and
        // the NUL that ends it, so 1 cannot be mistaken for 10.
        EXPECT_EQ(records[i].mid(1761, 2), QString::number(i + 1) + QChar(u'\0'));
    }
    EXPECT_EQ(records[2].mid(1730, 2), QStringLiteral("5") + QChar(u'\0'));
    EXPECT_TRUE(port.log.isEmpty());
    // Labels sent to the label printer are logged as kind 4, apart from the kind 2 used for labels
    // drawn on the page printer.
    EXPECT_EQ(historyRows(id, 4), 1);
    EXPECT_EQ(historyRows(id, 2), 0);
}

class OneSheet : public PagesFixture {
protected:
    qint32 sheetRow(qint16 option, qint32 formNo, const QVariantMap &cols = {})
    {
        const qint32 c = addCustomer(QStringLiteral("U%1").arg(++m_customers));
        customer(c)->PrintOption()->Original()->DeliveryOptional = option;
        customer(c)->PrintOption()->setUnityFormNo(formNo);
        QVariantMap all = cols;
        // Inserted last, so the quantity is 1 even if the caller passes another F00036.
        all.insert(QStringLiteral("F00036"), 1);
        return addDelivery(c, all);
    }
    // A layout with one item (that draws nothing): a layout is found through its items.
    void addLayout(qint32 idReport, const QString &name)
    {
        insert(QStringLiteral("T_Report"), {{"IDReport", idReport}, {"ReportName", name}});
        insert(QStringLiteral("T_ReportItem"), {{"IDReport", idReport}, {"Sequence", 1}, {"Type", 0}});
    }
    // False can mean either that the load refused the row or that printing failed. The recordset
    // is kept open after the load because Print_DDUnity needs it as well.
    bool printSheet(qint32 id)
    {
        nlDeliveryData d;
        auto rs = row(id);
        if (!d.LoadFromRecordset(*rs, QStringLiteral("/prog/IMG600.STP")))
            return false;
        return printing->Print_DDUnity(0, d, *rs);
    }
    QStringList drawn() const { return port.calls(QStringLiteral("PrintData|PrintRuledLine|Layout|CoPrintLine")); }
};

TEST_F(OneSheet, dorvekWithOption5)
{
    options().Line = false;
    addLayout(50, QStringLiteral("Dorvek"));
    const qint32 id = sheetRow(5, 50);
    // The start position is ignored for a whole sheet: the log shows SetPosition(0), and
    // PagePosition is 3 afterwards, so the next print must take a new page.
    printing->PagePosition = 2;
    ASSERT_TRUE(printSheet(id));
    EXPECT_EQ(port.log.mid(0, 3), (QStringList{QStringLiteral("PrintStart(納品書&荷札 - Nalo)"), QStringLiteral("SetMargin(500, 700)"), QStringLiteral("SetPosition(0)")}));
    // The frame is drawn although Line is off. The layout goes to the lower half, at 10700, which
    // is 10000 below the place it has at the top of a sheet.
    EXPECT_EQ(drawn(), (QStringList{QStringLiteral("PrintData(0x403)"), QStringLiteral("PrintData(0x804)"), QStringLiteral("PrintRuledLine(0x807)"),
                                    QStringLiteral("Layout(600, 10700)")}));
    EXPECT_EQ(port.layoutFolder, QStringLiteral("/prog"));
    EXPECT_EQ(printing->PagePosition, 3);
    // The next sheet starts a new page.
    port.log.clear();
    ASSERT_TRUE(printSheet(id));
    EXPECT_EQ(port.log[0], QStringLiteral("NewPage"));
    ASSERT_EQ(printing->Print_End(), 0);
    EXPECT_EQ(historyRows(id, 3), 2);
}

TEST_F(OneSheet, labelLeftOffForTheLabelPrinterWithPriority)
{
    addLayout(50, QStringLiteral("Other"));
    env->Printing()->Label()->setSATOEnabled(true);
    modRegistry::SaveUserSettingValue(QStringLiteral("Printing"), QStringLiteral("Priority"), QStringLiteral("True"));
    // The settings were changed after the fixture had built its object, so a new one is created
    // under them. The run window belongs to the old object and must be set again.
    printing.reset();
    printing = std::make_unique<nlPrinting>();
    printing->setRunUi(std::make_unique<ScriptedRunUi>(ui));
    options().Line = true;
    options().Perforate = false;
    const qint32 id = sheetRow(5, 1);
    ASSERT_TRUE(printSheet(id));
    env->Printing()->Label()->setSATOEnabled(false);
    // The label's own PrintData and ruled lines are missing, and form 1 brings no layout. What
    // remains is the slip, which is why the history gets kind 1 and not the combined kind 3.
    EXPECT_EQ(drawn(), (QStringList{QStringLiteral("PrintData(0x803)"), QStringLiteral("PrintRuledLine(0x3)")}));
    ASSERT_EQ(printing->Print_End(), 0);
    EXPECT_EQ(historyRows(id, 1), 1);
    EXPECT_EQ(historyRows(id, 3), 0);
}

TEST_F(OneSheet, option128DrawsTheLayoutOnlyForAOneInTheThirdPlace)
{
    options().Perforate = true;
    addLayout(50, QStringLiteral("Other"));
    struct Case { QVariant f56; bool layout; } cases[] = {
        {QStringLiteral("AB1"), true}, {QStringLiteral("AB2"), false}, {QStringLiteral("A1"), false}, {QVariant(), false},
    };
    // The ids are collected because the history can be checked only after Print_End, when all four
    // sheets have been handed over.
    std::vector<qint32> ids;
    for (const Case &c : cases) {
        const qint32 id = sheetRow(128, 50, {{"F00056", c.f56}});
        ids.push_back(id);
        port.log.clear();
        ASSERT_TRUE(printSheet(id));
        EXPECT_EQ(port.calls(QStringLiteral("Layout")).size(), c.layout ? 1 : 0) << c.f56.toString().toStdString();
        // The cut lines are expected in every case, so leaving out the layout must not take them
        // away.
        EXPECT_EQ(port.calls(QStringLiteral("CoPrintLine")),
                  (QStringList{QStringLiteral("CoPrintLine(0, 10700, 29000, 10700)"), QStringLiteral("CoPrintLine(19400, 0, 19400, 20000)")}));
    }
    ASSERT_EQ(printing->Print_End(), 0);
    for (qint32 id : ids)
        EXPECT_EQ(historyRows(id, 3), 1);
}

TEST_F(OneSheet, failedLayoutShowsTheEngineTextAndIsNotLogged)
{
    addLayout(50, QStringLiteral("Other"));
    const qint32 id = sheetRow(0, 50);
    port.layoutResult = false;
    // The engine failing shows its status under its call's name; a layout that failed on its own
    // (the engine's last call succeeded) has told its fault already: no "0 : 正常終了" under an error title.
    const struct {
        const char *name, *message;
        bool shown;
    } failures[] = {
        {"CoPrintText", "-5 : 印刷ｴﾗｰ", true},
        {"CoPrintText", "0 : 正常終了", false},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.message);
        dialogs.clear();
        port.errorName = QString::fromUtf8(f.name);
        port.errorMessage = QString::fromUtf8(f.message);
        EXPECT_FALSE(printSheet(id));
        QStringList shown;
        for (const auto &b : dialogs.boxes())
            shown << b.title + u'|' + b.text;
        EXPECT_EQ(shown, f.shown ? QStringList{QStringLiteral("印刷ｴﾗｰ...CoPrintText|") + QString::fromUtf8(f.message)}
                                 : QStringList());
        // Both failures cancel the job, whether or not a message is shown. A missing box does not
        // mean that the sheet went through.
        EXPECT_EQ(port.log.last(), QStringLiteral("PrintCancel"));
        EXPECT_EQ(historyRows(id, 3), 0);
    }
    // A layout number without a layout: the load refuses the row (no current record); nothing printed.
    const qint32 missing = sheetRow(0, 77);
    port.log.clear();
    dialogs.clear();
    // The load fails inside printSheet, before Print_DDUnity is reached. That is why the port's
    // log stays completely empty, without even a PrintCancel.
    EXPECT_FALSE(printSheet(missing));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(QStringLiteral("(3021)"))) << dialogs.boxes()[0].text.toStdString();
    EXPECT_TRUE(port.log.isEmpty());
}

TEST_F(OneSheet, layoutAloneAtTheTopOrLowerWithoutHistory)
{
    addLayout(50, QStringLiteral("Other"));
    const qint32 id = sheetRow(0, 50);
    nlDeliveryData d;
    auto rs = row(id);
    ASSERT_TRUE(d.LoadFromRecordset(*rs, QString()));
    ASSERT_TRUE(printing->Print_OriginalOnly(0, d, *rs, true));
    ASSERT_TRUE(printing->Print_OriginalOnly(0, d, *rs, false));
    // True places the layout at the top (700) and false in the lower half (10700). The second call
    // does not fill up the first sheet; it starts one of its own.
    EXPECT_EQ(port.calls(QStringLiteral("Layout|NewPage")),
              (QStringList{QStringLiteral("Layout(600, 700)"), QStringLiteral("NewPage"), QStringLiteral("Layout(600, 10700)")}));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")).toInt(), 0);
    // Form 1: nothing drawn, the page still taken.
    customer(value(QStringLiteral("SELECT IDCustomer FROM T_Delivery WHERE IDData = ?"), {id}).toInt())->PrintOption()->setUnityFormNo(1);
    port.log.clear();
    // The delivery was loaded while the form was still 50. Nothing is drawn now, so the form
    // number is read from the customer at print time.
    ASSERT_TRUE(printing->Print_OriginalOnly(0, d, *rs, true));
    EXPECT_EQ(port.log, (QStringList{QStringLiteral("NewPage"), QStringLiteral("SetMargin(500, 700)"), QStringLiteral("SetPosition(0)")}));
    EXPECT_EQ(printing->PagePosition, 3);
}
