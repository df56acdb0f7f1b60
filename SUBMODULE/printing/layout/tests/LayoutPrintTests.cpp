// Customer layouts written into T_ReportItem and drawn for a delivery row: the road each layout
// name takes, every item type of the loops, field values, the failure exit and the list of drawing
// calls that failed.
#include "LayoutJob.h"
#include "SUBMODULE/printing/jobs/tests/PrintingFixture.h"
#include "SUBMODULE/printing/layout/modPrintLayout.h"
#include "platform/printers/CupsPrinters.h"
#include "platform/printers/Printers.h"
#include "testing/PdfCheck.h"
#include <QDir>
#include <QFile>
#include <QImage>

using namespace Jorv_Printing;

namespace {
// A figure item's columns: a thin solid line unless told otherwise.
QVariantMap line(double x1, double y1, double x2, double y2)
{
    // Shape is filled although a line has no use for it: an empty Shape ends the layout with error
    // 94, as failuresEndTheLayoutWithTheirNumber shows.
    return {{"Type", 1}, {"Shape", 0}, {"X1", x1}, {"Y1", y1}, {"X2", x2}, {"Y2", y2}, {"BorderStyle", 1},
            {"BorderWidth", 1}, {"FillStyle", 1}, {"BackStyle", 0}};
}
// A text item of the given type in 10-point "F" with no font switches.
QVariantMap textItem(int type, const QString &fieldName, double x1, double y1, double x2 = 0)
{
    return {{"Type", type}, {"FieldName", fieldName}, {"X1", x1}, {"Y1", y1}, {"X2", x2},
            {"FontName", "F"}, {"FontSize", 10}, {"FontOption", 4}};
}
// The item reading length characters of its field from the start-th.
QVariantMap cutOf(QVariantMap item, int start, int length)
{
    // The map comes in by value, so the caller's item stays as it was. The start counts from 1; 0
    // is refused with error 5.
    item.insert(QStringLiteral("FieldStart"), start);
    item.insert(QStringLiteral("FieldLength"), length);
    return item;
}
QString font10() { return u("CoCreateFont(0, 353, 0, 0, 0, 1, 2, 0, \"F\")"); }
}  // namespace

// Fixture around one customer, K01. A test fills T_Report and T_ReportItem through layout() and
// item(), adds a delivery row, and lets print() load that row and draw the layout into a recorded
// job. The checks then read the job's log, the failure list and the message boxes.
class LayoutPrint : public PrintingFixture {
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        customerId = addCustomer(QStringLiteral("K01"));
        // The failure list and the clock outlive a test, so both are reset here and again in
        // TearDown().
        modPrint::ClearLayoutFailures();
        // Month, day, hour and minute have one digit, which shows where the formats leave out a
        // leading zero.
        modPrint::SetLayoutClock([] { return QDateTime(QDate(2004, 3, 5), QTime(9, 5)); });
    }
    void TearDown() override
    {
        modPrint::SetLayoutClock({});
        modPrint::ClearLayoutFailures();
        PrintingFixture::TearDown();
    }
    void layout(qint32 id, const QString &name)
    {
        insert(QStringLiteral("T_Report"), {{"IDReport", id}, {"ReportName", name}});
    }
    // The Sequence column decides the drawing order, not the order of the inserts.
    void item(qint32 id, qint32 sequence, QVariantMap cols)
    {
        cols.insert(QStringLiteral("IDReport"), id);
        cols.insert(QStringLiteral("Sequence"), sequence);
        insert(QStringLiteral("T_ReportItem"), cols);
    }
    // Sets the attribute in the column's definition, not in a layout item; fieldTextByItsRule sets
    // "9" and gets grouped numbers that end at X2.
    void attribute(const QString &itemNo, const QString &attribute)
    {
        db->execute(QStringLiteral("UPDATE M_ItemDefinition SET ItemAttribute = ? WHERE ItemNo = ?"), {attribute, itemNo});
    }
    // Draws layout N for the delivery row into the job; the job's log holds only the layout's calls.
    bool print(qint32 N, qint32 idData, RecordedLayoutJob &job, qint32 x = 0, qint32 y = 0,
               const std::function<void(nlDeliveryData &)> &adjust = {})
    {
        // A form number without items is refused by the load; the record is then loaded with the
        // standard form and the layout procedure still tried with N.
        const bool found = nalotest::scalar(*db, QStringLiteral("SELECT COUNT(*) FROM Q_Report WHERE IDReport = ?"), {N}).toInt() > 0;
        customer(customerId)->PrintOption()->setUnityFormNo(found ? N : 1);
        auto rs = row(idData);
        nlDeliveryData d;
        EXPECT_TRUE(d.LoadFromRecordset(*rs, QStringLiteral("/prog/IMG600.STP")));
        // N goes back in after the load, because the layout procedure reads the form number from
        // the customer's options.
        customer(customerId)->PrintOption()->setUnityFormNo(N);
        // Changes to the record come after the load, so that loading cannot overwrite them.
        if (adjust)
            adjust(d);
        job.rec.clear();
        // The test's temporary folder serves as the program folder, so relative image and form
        // paths of the items end up there.
        return modPrint::PrintOriginalLayout(d, *rs, x, y, folder.path());
    }
    QStringList boxTexts() const
    {
        QStringList out;
        for (const auto &b : dialogs.boxes())
            out << b.title + u'|' + QString::number(b.style) + u'|' + b.text;
        return out;
    }

    qint32 customerId = 0;
    nalotest::TempDir folder;
};

// Names that only come close to a special one must go through the general loop: trailing blanks,
// full-width brackets, an empty name. Layout 2 holds the same line yet draws nothing, and number
// 99, for which the test adds no layout, also ends True with an empty log.
TEST_F(LayoutPrint, eachNameTakesItsRoad)
{
    const qint32 id = addDelivery(customerId);
    // Every layout holds the same line; only the general loop draws it.
    for (qint32 n : {2, 3, 4})
        item(n, 1, line(100, 200, 900, 200));
    layout(21, u("( 空白 ) "));
    layout(22, u("（ 空白 ）"));
    layout(23, QString());
    layout(24, u("Vantor 注文書 7 "));
    for (qint32 n : {21, 22, 23, 24})
        item(n, 1, line(100, 200, 900, 200));
    const QString drawn = u("CoPrintLine(100, 200, 900, 200)");
    struct Case {
        qint32 N;
        bool drawsItems;
    } cases[] = {{99, false}, {2, false}, {21, true}, {22, true}, {23, true}, {24, true}};
    for (const Case &c : cases) {
        RecordedLayoutJob job;
        EXPECT_TRUE(print(c.N, id, job)) << c.N;
        EXPECT_EQ(job.calls().contains(drawn), c.drawsItems) << c.N;
        if (!c.drawsItems) {
            EXPECT_TRUE(job.calls().isEmpty()) << c.N;
        }
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(LayoutPrint, aLayoutWithoutItemsDrawsNothingAndTheDeliveredOnesKeepTheirRoad)
{
    const qint32 id = addDelivery(customerId, {{"F00007", "ORDER1"}});
    // Layouts a user made and left empty, one of them under a name with a road of its own.
    layout(30, u("自社 納品書"));
    layout(31, u("[DEF01] 納品書 控え"));
    for (qint32 n : {30, 31}) {
        RecordedLayoutJob job;
        EXPECT_TRUE(print(n, id, job)) << n;
        EXPECT_TRUE(job.calls().isEmpty()) << n;
    }
    // The delivered layouts as they come: 3 and 4 draw the slip copy, the others nothing of their own.
    for (qint32 n = 2; n <= 7; ++n) {
        RecordedLayoutJob job;
        EXPECT_TRUE(print(n, id, job)) << n;
        // With no items of their own, 3 and 4 still print the row's F00007, "ORDER1", while the
        // other four must leave the log empty.
        const bool copy = n == 3 || n == 4;
        EXPECT_EQ(job.calls().filter(u("\"ORDER1\"")).isEmpty(), !copy) << n;
        if (!copy) {
            EXPECT_TRUE(job.calls().isEmpty()) << n;
        }
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(LayoutPrint, standardSlipCopiesDrawTheSlipNotTheItems)
{
    const qint32 id = addDelivery(customerId, {{"F00007", "ORDER1"}});
    item(3, 1, line(100, 200, 900, 200));
    item(4, 1, line(100, 200, 900, 200));
    const QString remark = u("ﾘﾝﾎﾞ備考");
    auto withRemark = [&](nlDeliveryData &d) { d.setRimboBiko(remark); };
    auto remarkTexts = [&](const QStringList &calls) {
        // Anchored at both ends, so that a text call counts only when it prints exactly the
        // remark.
        return calls.filter(QRegularExpression(QStringLiteral("^CoPrintText\\(.*\"") + remark + QStringLiteral("\"\\)$"))).size();
    };
    // print() passes offsets of 0 here, so the shift in the expected places comes from these
    // margins.
    env->Printing()->Delivery()->setXmargin(100);
    env->Printing()->Delivery()->setYmargin(200);
    // Only layout 3 with option 2048 adds the remark, three times; layout 4 and option 0 draw the
    // slip without it.
    for (qint16 option : {2048, 0}) {
        customer(customerId)->PrintOption()->Original()->DeliveryOptional = option;
        for (qint32 n : {3, 4}) {
            RecordedLayoutJob job;
            EXPECT_TRUE(print(n, id, job, 0, 0, withRemark));
            const QStringList calls = job.calls();
            EXPECT_FALSE(calls.contains(u("CoPrintLine(100, 200, 900, 200)"))) << n;
            EXPECT_TRUE(calls.filter(u("\"ORDER1\"")).size() > 0) << n << " draws the slip's data";
            EXPECT_EQ(remarkTexts(calls), n == 3 && option == 2048 ? 3 : 0) << n << " option " << option;
            if (n == 3 && option == 2048) {
                // Six calls are three pairs of font and text, so the remarks stand before anything
                // of the slip.
                EXPECT_EQ(remarkTexts(calls.mid(0, 6)), 3) << "the three remarks come first";
                // 12 points, at the slip printer's margins (100, 200) plus the fixed places.
                const QString t = u("\"") + remark + u("\")");
                // Without the margins the places are (4000, 1750), (4000, 12250) and (20500,
                // 12050). The widths do not follow the text: its eight bytes at height 423 would
                // give 3384.
                EXPECT_EQ(calls.mid(0, 6).filter(u("CoPrintText")),
                          (QStringList{u("CoPrintText(4100, 1950, 5000, 1, 1, ") + t, u("CoPrintText(4100, 12450, 5000, 1, 1, ") + t,
                                       u("CoPrintText(20600, 12250, 4000, 1, 1, ") + t}))
                    << calls.mid(0, 6).join(QLatin1Char('\n')).toStdString();
            }
        }
    }
}

// Runs thirteen items through one layout with offsets 1000 and 2000 and compares the complete call
// log. Items 2 and 3, one of type 8 and one without a type, leave no call.
TEST_F(LayoutPrint, generalLoopDrawsEveryItemTypeInSequence)
{
    attribute(QStringLiteral("F00022"), QStringLiteral("X"));
    const qint32 id = addDelivery(customerId, {{"F00022", u("納品書ABC")}, {"F00024", "ABCDEF"}, {"F00015", 1234.5}});
    QDir(folder.path()).mkpath(QStringLiteral("forms"));
    QFile form(folder.file(QStringLiteral("forms/F.FED")));
    ASSERT_TRUE(form.open(QIODevice::WriteOnly));
    // The form declares the field DNAME, so item 10 finds it and adds no entry to the failure
    // list.
    form.write("NALOFORM 1\nfield DNAME 0 0 5000 10 1\n");
    form.close();

    layout(20, u("顧客A"));
    // Inserted out of order: the items are drawn by Sequence.
    item(20, 13, textItem(5, u("%DTJP_1%"), 100, 900));
    item(20, 1, line(100, 200, 900, 200));
    item(20, 2, {{"Type", 8}, {"X1", 1}});
    item(20, 3, {{"X1", 1}});
    QVariantMap fixed = textItem(4, QString(), 500.5, 300);
    fixed.insert(QStringLiteral("FontOption"), 11);
    fixed.insert(QStringLiteral("FontSize"), 10.5);
    fixed.insert(QStringLiteral("String"), u("納品"));
    item(20, 4, fixed);
    // Start and length count characters, not bytes: three from the second of "納品書ABC" are "品書A",
    // five bytes and so 5 * 353 = 1765 wide.
    item(20, 5, cutOf(textItem(5, QStringLiteral("F00022"), 100, 400), 2, 3));
    item(20, 6, {{"Type", 6}, {"FieldName", "F00024"}, {"X1", 100}, {"Y1", 500}, {"X2", 5000}, {"Y2", 1500},
                 {"FieldStart", 2}, {"FieldLength", 3}});
    QVariantMap composite = textItem(7, QStringLiteral("F00015"), 100, 600, 9000);
    // The list is searched with the formatted text "1,234.5", not the stored 1234.5. The result
    // "X" ends at X2: 9000 + 1000 - 353 = 9647.
    composite.insert(QStringLiteral("String"), u("1,234.5:X"));
    item(20, 7, composite);
    // Of "600dpi" only the number reaches the call. The file does not exist, and that must not
    // stop the layout.
    item(20, 8, {{"Type", 99}, {"Resolution", "600dpi"}, {"X1", 100}, {"Y1", 700}, {"String", "img.png"}});
    // The backslash becomes a folder step below the program folder. The form leaves out the run's
    // offsets of 1000 and 2000: X1 stays 500, and Y1 2000 goes out as 12000, which is 10000 more.
    item(20, 9, {{"Type", 10}, {"String", "forms\\F.FED"}, {"X1", 500}, {"Y1", 2000}});
    item(20, 10, {{"Type", 11}, {"FieldName", "F00015"}, {"String", "DNAME"}});
    // "dNAME" differs from "DNAME" only in the case of its first letter, and the item leaves
    // neither a call nor a failure.
    item(20, 11, {{"Type", 11}, {"FieldName", "%DTAD_2%"}, {"String", "dNAME"}});
    // "<END>" loads nothing and puts both form offsets back to 0.
    item(20, 12, {{"Type", 10}, {"String", "<END>"}});

    RecordedLayoutJob job;
    EXPECT_TRUE(print(20, id, job, 1000, 2000));
    const QString image = QDir(folder.path()).filePath(QStringLiteral("img.png"));
    const QString formPath = QDir(folder.path()).filePath(QStringLiteral("forms/F.FED"));
    const QStringList expected = {
        u("CoSetLong(4, 1)"), u("CoSetLong(3, 1)"), u("CoSetLine(0, 1)"), u("CoSetPattern(1)"),
        u("CoPrintLine(1100, 2200, 1900, 2200)"), u("CoSetPattern(1)"),
        // 10.5 points draws at 10; option 11: both switches and spacing; 1500.5 rounds to even.
        u("CoCreateFont(0, 353, 0, 1, 1, 1, 2, 0, \"F\")"), u("CoPrintText(1500, 2300, 1412, 2, 1, \"納品\")"),
        font10(), u("CoPrintText(1100, 2400, 1765, 1, 1, \"品書A\")"),
        u("CoBarcode39(1, 0, 1100, 2500, 6000, 3500, \"BCD\")"),
        font10(), u("CoPrintText(9647, 2600, 353, 1, 2, \"X\")"),
        u("CoPrintImage(600, 1100, 2700, \"") + image + u("\")"),
        u("CoChangeForm(\"") + formPath + u("\")"), u("CoSetLong(8, 500)"), u("CoSetLong(9, 12000)"), u("CoPrintForm(\"\")"),
        u("CoPrintDataField(\"DNAME\", \"1234.50000\")"),
        u("CoSetLong(8, 0)"), u("CoSetLong(9, 0)"),
        font10(), u("CoPrintText(1100, 2900, 2824, 1, 1, \"H 16/3/5\")"),
    };
    EXPECT_EQ(job.calls(), expected);
    // The missing image did not stop the layout; it is listed for the run's end.
    ASSERT_EQ(modPrint::LayoutFailures().size(), 1u);
    EXPECT_EQ(modPrint::LayoutFailures()[0].Sequence, 8);
    EXPECT_EQ(modPrint::LayoutFailures()[0].Call, u("PrintImage"));
    EXPECT_LT(modPrint::LayoutFailures()[0].Status, 0);
    EXPECT_TRUE(modPrint::LayoutFailureText().contains(u("Sequence 8 : PrintImage")));
    EXPECT_TRUE(dialogs.boxes().empty());
    modPrint::ClearLayoutFailures();
    EXPECT_TRUE(modPrint::LayoutFailureText().isEmpty());
}

// Numbers of attribute "9" are grouped, rounded to five decimals and end at X2 plus the offset:
// "1,234.5" is 7 * 353 = 2471 wide and starts at 15100 - 2471 = 12629. 0.000015 becomes 0.00002,
// while 0.000004 rounds to zero and prints a blank, as "ABC" does. F00039 drops its time;
// DatetakeIn keeps it, even at midnight.
TEST_F(LayoutPrint, fieldTextByItsRule)
{
    attribute(QStringLiteral("F00056"), QStringLiteral("9"));
    layout(20, u("顧客A"));
    // Reads the third to sixth character, so "AB" has nothing left and prints one blank.
    item(20, 1, cutOf(textItem(5, QStringLiteral("F00022"), 2000, 1000), 3, 4));
    item(20, 2, textItem(5, QStringLiteral("F00056"), 2000, 1000, 15000));
    item(20, 3, textItem(5, QStringLiteral("F00039"), 2000, 1000));
    item(20, 4, textItem(5, QStringLiteral("DatetakeIn"), 2000, 1000));
    struct Case {
        QVariantMap row;
        QStringList texts;
    } cases[] = {
        {{{"F00056", "1234.5"}}, {u("CoPrintText(12629, 1000, 2471, 1, 2, \"1,234.5\")")}},
        {{{"F00056", "1000"}}, {u("CoPrintText(13335, 1000, 1765, 1, 2, \"1,000\")")}},
        {{{"F00056", "1234567"}}, {u("CoPrintText(11923, 1000, 3177, 1, 2, \"1,234,567\")")}},
        {{{"F00056", "-12.3"}}, {u("CoPrintText(13335, 1000, 1765, 1, 2, \"-12.3\")")}},
        {{{"F00056", "0.000015"}}, {u("CoPrintText(12629, 1000, 2471, 1, 2, \"0.00002\")")}},
        {{{"F00056", "0.000004"}}, {u("CoPrintText(14747, 1000, 353, 1, 2, \" \")")}},
        {{{"F00056", "ABC"}}, {u("CoPrintText(14747, 1000, 353, 1, 2, \" \")")}},
        {{{"F00039", QDateTime(QDate(2024, 1, 31), QTime(13, 5, 9))}}, {u("CoPrintText(2100, 1000, 2824, 1, 1, \"24/01/31\")")}},
        {{{"DatetakeIn", QDateTime(QDate(2024, 1, 31), QTime(13, 5, 9))}},
         {u("CoPrintText(2100, 1000, 6001, 1, 1, \"24/01/31 13:05:09\")")}},
        {{{"DatetakeIn", QDateTime(QDate(2024, 1, 31), QTime(0, 0))}},
         {u("CoPrintText(2100, 1000, 6001, 1, 1, \"24/01/31 00:00:00\")")}},
        {{{"F00022", "ABCDEFG"}}, {u("CoPrintText(2100, 1000, 1412, 1, 1, \"CDEF\")")}},
        {{{"F00022", "AB"}}, {u("CoPrintText(2100, 1000, 353, 1, 1, \" \")")}},
        {{{"F00022", u("納品書ABCDE")}}, {u("CoPrintText(2100, 1000, 1765, 1, 1, \"書ABC\")")}},
    };
    for (const Case &c : cases) {
        const qint32 id = addDelivery(customerId, c.row);
        RecordedLayoutJob job;
        EXPECT_TRUE(print(20, id, job, 100, 0));
        // A Null column draws nothing: only the one column the row holds is printed.
        EXPECT_EQ(job.calls().filter(u("CoPrintText")), c.texts) << c.row.firstKey().toStdString();
    }
}

// The date and time names read the clock set in SetUp(); 2004 comes out as Heisei 16 in the
// Japanese forms.
TEST_F(LayoutPrint, preparedNamesReadTheRecordAndTheClock)
{
    const qint32 id = addDelivery(customerId, {{"F00004", "K01"}, {"F00013", 1234.5}, {"F00015", 2}});
    layout(20, u("顧客A"));
    const char *tokens[] = {"%DTAD_1%", "%DTAD_2%", "%DTJP_1%", "%DTJP_2%", "%TM24_1%", "%TM24_2%", "%NM_CST%"};
    int seq = 0;
    for (const char *t : tokens)
        item(20, ++seq, textItem(5, u(t), 100, 100));
    // The row sets no F00282; the price printed for it is the 1234.5 of F00013, grouped and ended
    // at X2: 9000 - 2471 = 6529.
    item(20, ++seq, textItem(5, u("F00282"), 100, 100, 9000));
    // The list has "2004/3/5" as a key, yet the date itself is printed and not "X": for this
    // prepared name the list is not used.
    QVariantMap composite = textItem(7, u("%DTAD_1%"), 100, 100);
    composite.insert(QStringLiteral("String"), u("2004/3/5:X"));
    item(20, ++seq, composite);
    RecordedLayoutJob job;
    EXPECT_TRUE(print(20, id, job));
    QStringList texts;
    // Takes what stands between the first two quotation marks of a call, the printed text.
    for (const QString &c : job.calls().filter(u("CoPrintText")))
        texts << c.section(u'"', 1, 1);
    EXPECT_EQ(texts, (QStringList{u("2004/3/5"), u("2004年3月5日"), u("H 16/3/5"), u("平成16年3月5日"), u("9:05"),
                                  u("9時5分"), u("Customer K01 "), u("1,234.5"), u("2004/3/5")}));
    // The price ends at X2.
    EXPECT_TRUE(job.calls().contains(u("CoPrintText(6529, 100, 2471, 1, 2, \"1,234.5\")")));
}

// The list pairs "1" with "A" and "0" with "B" and has no default. "A" is a value and not a key,
// "01" is not "0", and "2" is unknown, so each prints one blank. A Null column also prints a blank
// here, where a plain field item would draw nothing.
TEST_F(LayoutPrint, compositeTextThroughItsColonList)
{
    layout(20, u("顧客A"));
    QVariantMap composite = cutOf(textItem(7, QStringLiteral("F00022"), 100, 100), 1, 5);
    composite.insert(QStringLiteral("String"), u("1:A:0:B"));
    item(20, 1, composite);
    struct Case {
        QVariant value;
        const char *printed;
    } cases[] = {{u("0"), "B"}, {u("2"), " "}, {u("A"), " "}, {u("01"), " "}, {QVariant(), " "}};
    for (const Case &c : cases) {
        const qint32 id = addDelivery(customerId, {{"F00022", c.value}});
        RecordedLayoutJob job;
        EXPECT_TRUE(print(20, id, job));
        // Without a text call value(0) would give an empty text, so the expected blank proves that
        // a call was made.
        EXPECT_EQ(job.calls().filter(u("CoPrintText")).value(0).section(u'"', 1, 1), u(c.printed)) << c.value.toString().toStdString();
    }
}

// Draws one row through three layouts with roads of their own. Layouts 5 and 6 skip the overlay
// and the data field, put F00281 in brackets and pad the 7 to five places; layout 7 draws both and
// writes the date item with hyphens.
TEST_F(LayoutPrint, orderFormsAndOptionLayout)
{
    const qint32 id = addDelivery(customerId, {{"F00263", u("概算：算定方式です")}, {"F00039", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
                                               {"F00281", "USD"}, {"F00282", "3"}, {"F00274", u("第二倉庫")}, {"F00016", 5}, {"F00283", 7}});
    auto texts = [](const QStringList &calls) {
        QStringList out;
        for (const QString &c : calls.filter(u("CoPrintText")))
            out << c.section(u'"', 1, 1);
        return out;
    };
    // Order form 8 (5), order form 7 (6) and the option layout (7) over the same row.
    for (qint32 n : {5, 6, 7}) {
        item(n, 1, {{"Type", 10}, {"String", "F.FED"}, {"X1", 0}, {"Y1", 0}});
        item(n, 2, {{"Type", 11}, {"FieldName", "F00039"}, {"String", "DNAME"}});
        item(n, 3, textItem(5, u("F00039"), 100, 100));
    }
    for (qint32 n : {5, 6}) {
        item(n, 4, textItem(5, u("F00281"), 100, 100));
        item(n, 5, textItem(5, u("F00274"), 100, 100));
        // The row sets no F00288, yet layout 6 prints the same padded 7 that layout 5 gets from
        // F00283.
        item(n, 6, textItem(5, n == 5 ? u("F00283") : u("F00288"), 100, 100, 9000));
    }
    // The note takes fixed places and not the item's (100, 100), and F00263 is cut to seven
    // characters inside the brackets. Its 16 bytes at height 282, which is 8 points, give 4512,
    // and the 6 bytes of "(概算)" give 1692, although the item's font has 10 points.
    item(5, 7, textItem(5, u("%00014%"), 100, 100));
    {
        RecordedLayoutJob job;
        EXPECT_TRUE(print(5, id, job));
        EXPECT_EQ(texts(job.calls()), (QStringList{u("24/03/05"), u("(USD)"), u("第二倉庫"), u("7    "), u("(概算：算定方式)"), u("(概算)")}));
        EXPECT_TRUE(job.calls().filter(u("CoChangeForm")).isEmpty());
        EXPECT_TRUE(job.calls().filter(u("CoPrintDataField")).isEmpty());
        EXPECT_TRUE(job.calls().contains(u("CoPrintText(10400, 4712, 4512, 1, 1, \"(概算：算定方式)\")")));
        EXPECT_TRUE(job.calls().contains(u("CoPrintText(15000, 4712, 1692, 1, 1, \"(概算)\")")));
    }
    {
        RecordedLayoutJob job;
        EXPECT_TRUE(print(6, id, job));
        EXPECT_EQ(texts(job.calls()), (QStringList{u("24/03/05"), u("(USD)"), u("第二倉庫"), u("7    ")}));
        EXPECT_TRUE(job.calls().filter(u("CoChangeForm")).isEmpty());
    }
    {
        RecordedLayoutJob job;
        EXPECT_TRUE(print(7, id, job));
        EXPECT_EQ(texts(job.calls()), QStringList{u("24-03-05")});
        EXPECT_EQ(job.calls().filter(u("CoChangeForm")).size(), 1);
        // Attribute "D" of a data field keeps the general format.
        EXPECT_TRUE(job.calls().contains(u("CoPrintDataField(\"DNAME\", \"24/03/05\")"))) << job.calls().join(u("\n")).toStdString();
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

// FontSize is missing, so item 2 ends the layout with 94, the invalid use of Null. The line before
// it stays drawn, the line after it is not reached, and just one box is shown.
TEST_F(LayoutPrint, failingItemShowsOneBoxAndEndsTheLayout)
{
    const qint32 id = addDelivery(customerId, {{"F00022", "ABC"}});
    layout(20, u("顧客A"));
    item(20, 1, line(100, 200, 900, 200));
    QVariantMap noSize = textItem(4, QString(), 100, 100);
    noSize.remove(QStringLiteral("FontSize"));
    item(20, 2, noSize);
    item(20, 3, line(300, 200, 900, 200));
    RecordedLayoutJob job;
    EXPECT_FALSE(print(20, id, job));
    EXPECT_TRUE(job.calls().contains(u("CoPrintLine(100, 200, 900, 200)")));
    EXPECT_FALSE(job.calls().contains(u("CoPrintLine(300, 200, 900, 200)")));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, u("Print - Original Rayout"));
    EXPECT_EQ(dialogs.boxes()[0].style, 48);
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(u("(94)"))) << dialogs.boxes()[0].text.toStdString();
}

// A layout with figures, texts, an image and a Code 39 bar code of a delivery column, drawn into a
// job on the built-in "PDF" printer: the bar code on paper reads back as the column's piece.
TEST_F(LayoutPrint, layoutOnThePdfPrinterCarriesAReadableBarcode)
{
    nalotest::TempDir out;
    ASSERT_TRUE(printers::setPdfFolder(out.file(QStringLiteral("pdf"))));
    // The CUPS printers hold until the end of the test, so the job writes a PDF file into the
    // folder set above.
    printers::ScopedPrinterSystem cups(std::make_shared<printers::CupsPrinterSystem>());
    ASSERT_TRUE(printers::WriteProfileString("windows", "device", "PDF,winspool,PDF"));
    QImage image(120, 60, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // Saved under the name item 5 uses, in the folder passed as program folder; the failure list
    // must stay empty this time.
    ASSERT_TRUE(image.save(folder.file(QStringLiteral("logo.png"))));

    const qint32 id = addDelivery(customerId, {{"F00024", "XAB-123Y"}, {"F00022", u("納品書")}});
    layout(20, u("顧客A"));
    item(20, 1, line(1000, 3000, 19000, 3000));
    QVariantMap box = line(1000, 3500, 9000, 4500);
    box.insert(QStringLiteral("Type"), 2);
    box.insert(QStringLiteral("Shape"), 4);
    item(20, 2, box);
    QVariantMap title = textItem(4, QString(), 1000, 1000);
    title.insert(QStringLiteral("FontName"), u("ＭＳ 明朝"));
    title.insert(QStringLiteral("String"), u("注文書"));
    item(20, 3, title);
    item(20, 4, cutOf(textItem(5, QStringLiteral("F00022"), 10000, 1000), 1, 3));
    item(20, 5, {{"Type", 99}, {"Resolution", "300"}, {"X1", 12000}, {"Y1", 3500}, {"String", "logo.png"}});
    // Six characters from the second: "XAB-123Y" gives "AB-123", the text the bar code must read
    // back as.
    item(20, 6, {{"Type", 6}, {"FieldName", "F00024"}, {"X1", 1000}, {"Y1", 5000}, {"X2", 9000}, {"Y2", 6500},
                 {"FieldStart", 2}, {"FieldLength", 6}});

    customer(customerId)->PrintOption()->setUnityFormNo(20);
    // print() needs a recorded job, so the load is repeated here for the job opened on the PDF
    // printer.
    auto rs = row(id);
    nlDeliveryData d;
    d.LoadFromRecordset(*rs, QStringLiteral("/prog/IMG600.STP"));
    jorvdraw::PrintStartRecord job;
    job.setFormFile(nalotest::sourcePath(QStringLiteral("platform/codraw/DUMMY.FED")));
    job.setPrinterName(QString(8, u' '));
    ASSERT_EQ(jorvdraw::PrintStart(&job, "layout"), 0);
    EXPECT_TRUE(modPrint::PrintOriginalLayout(d, *rs, 0, 0, folder.path()));
    EXPECT_EQ(jorvdraw::PrintEnd(), 0);
    EXPECT_TRUE(modPrint::LayoutFailures().empty()) << modPrint::LayoutFailureText().toStdString();
    EXPECT_TRUE(dialogs.boxes().empty());

    const QString pdf = pdfcheck::onlyPdf(out.file(QStringLiteral("pdf")));
    ASSERT_FALSE(pdf.isEmpty());
    // Set the variable to a file path to get a copy of the PDF for looking at it.
    if (qEnvironmentVariableIsSet("NALO_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("NALO_KEEP_PDF"));
    // 40 to 75 mm down, 5 to 95 mm across, at 600 dpi.
    EXPECT_EQ(pdfcheck::barcodes(pdf, 1, 118, 945, 2126, 827, out.file(QStringLiteral("codes"))),
              QStringList{u("CODE-39:AB-123")});
}

TEST_F(LayoutPrint, dataFieldsOverlayMarkersAndFailedBarcodes)
{
    attribute(QStringLiteral("F00022"), QStringLiteral("X"));
    const qint32 id = addDelivery(customerId, {{"F00022", " AB "}, {"F00024", "a@b"}});
    layout(20, u("顧客A"));
    QVariantMap data = {{"Type", 11}, {"FieldName", "F00022"}, {"String", "DNAME"}, {"FieldStart", 1}, {"FieldLength", 4}};
    item(20, 1, data);
    // The same value goes two ways: under DNAME with its blanks as " AB ", under BNAME to the bar
    // code field call without them.
    data.insert(QStringLiteral("String"), QStringLiteral("BNAME"));
    item(20, 2, data);
    // In lower case this is not the end marker, so "<end>" is taken as a file below the program
    // folder; Y1 2 goes out as 10002.
    item(20, 3, {{"Type", 10}, {"String", "<end>"}, {"X1", 1}, {"Y1", 2}});
    // A Null column draws nothing, even with no font or position.
    item(20, 4, {{"Type", 5}, {"FieldName", "F00039"}});
    item(20, 5, {{"Type", 6}, {"FieldName", "F00024"}, {"X1", 0}, {"Y1", 0}, {"X2", 4000}, {"Y2", 1000},
                 {"FieldStart", 1}, {"FieldLength", 9}});
    RecordedLayoutJob job;
    EXPECT_TRUE(print(20, id, job));
    const QString end = QDir(folder.path()).filePath(QStringLiteral("<end>"));
    EXPECT_EQ(job.calls(), (QStringList{u("CoPrintDataField(\"DNAME\", \" AB \")"), u("CoPrintBarcodeField(\"BNAME\", \"AB\")"),
                                        u("CoChangeForm(\"") + end + u("\")"), u("CoSetLong(8, 1)"), u("CoSetLong(9, 10002)"),
                                        u("CoPrintForm(\"\")"), u("CoBarcode39(1, 0, 0, 0, 4000, 1000, \"a@b\")")}));
    // No form holds the two fields, "<end>" is no file and "@" is no Code 39 character.
    QStringList failed;
    // Four failures in drawing order, and print() was still True; Sequence 4 is absent because its
    // Null column made no call.
    for (const auto &f : modPrint::LayoutFailures())
        failed << QString::number(f.Sequence) + u' ' + f.Call;
    EXPECT_EQ(failed, (QStringList{u("1 CoPrintDataField"), u("2 CoPrintBarcodeField"), u("3 CoChangeForm"), u("5 CoBarcode39")}));
    EXPECT_TRUE(dialogs.boxes().empty());
}

// Each case fails on its single item and must show one box with its own number. A field start of 0
// gives 5, and 2147483000 + 1000 passes 2147483647 and gives 6.
TEST_F(LayoutPrint, failuresEndTheLayoutWithTheirNumber)
{
    const qint32 id = addDelivery(customerId, {{"F00022", "ABC"}});
    struct Case {
        QVariantMap item;
        qint32 Xoffset;
        qint32 number;
    } cases[] = {
        // A bar code of a prepared name (a date): no column has that name.
        {{{"Type", 6}, {"FieldName", "%DTAD_1%"}, {"X1", 0}, {"Y1", 0}, {"X2", 1}, {"Y2", 1}, {"FieldStart", 1}, {"FieldLength", 1}}, 0, 3265},
        {{{"Type", 5}, {"FieldName", "F00022"}, {"X1", 0}, {"Y1", 0}, {"FontName", "F"}, {"FontSize", 10}, {"FontOption", 0},
          {"FieldStart", 0}, {"FieldLength", 1}}, 0, 5},
        {line(1000, 0, 0, 0), 2147483000, 6},
        // A line whose Shape is empty, although a line does not use it.
        {{{"Type", 1}, {"X1", 0}, {"Y1", 0}, {"X2", 1}, {"Y2", 1}, {"BorderStyle", 1}, {"BorderWidth", 1}, {"FillStyle", 1}, {"BackStyle", 0}}, 0, 94},
    };
    qint32 n = 30;
    for (const Case &c : cases) {
        // A new layout number for each case, from 31 on, keeps the failing items of earlier cases
        // out.
        layout(++n, u("顧客A"));
        item(n, 1, c.item);
        dialogs.clear();
        RecordedLayoutJob job;
        EXPECT_FALSE(print(n, id, job, c.Xoffset));
        ASSERT_EQ(dialogs.boxes().size(), 1u) << n;
        EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(u'(' + QString::number(c.number) + u')')) << dialogs.boxes()[0].text.toStdString();
    }
}

// The offset 647 is in every x: 100 + 647 = 747, and the first "0" note ends at 13097 + 647 =
// 13744, which is 8802 + 14 * 353. In the second row the double-byte purchase charge is printed
// smaller than the item's 10 points, ten bytes at 282 making 2820. The third row has a price and a
// total, so no "0" notes appear.
TEST_F(LayoutPrint, orderForm8PriceNoteAndPurchaseCharge)
{
    QString note = QString(57, u'x') + u("1234567890");
    struct Case {
        QVariantMap row;
        QStringList texts;
    } cases[] = {
        // Seven leading blanks count as empty: the zero price and total get their "0" notes, ending
        // at 13097 and 18300 past the offset; a single-byte purchase charge prints F00055's 58th to 64th.
        {{{"F00263", u("       未定")}, {"F00018", "AB"}, {"F00055", note}},
         {u("CoPrintText(8802, 5001, 4942, 1, 2, \"         0    \")"), u("CoPrintText(15417, 5000, 3530, 1, 2, \"         0\")"),
          u("CoPrintText(747, 200, 2471, 1, 1, \"1234567\")")}},
        {{{"F00263", u("未定")}, {"F00260", u("購買担当者")}},
         {u("CoPrintText(747, 200, 1412, 1, 1, \"未定\")"), u("CoPrintText(747, 200, 2820, 1, 1, \"購買担当者\")")}},
        // Not one of the notes: nothing; no purchase charge and no F00055: one blank.
        {{{"F00263", u("未定です")}, {"F00013", 5}, {"F00015", 1}, {"F00016", 5}}, {u("CoPrintText(747, 200, 353, 1, 1, \" \")")}},
    };
    item(5, 1, textItem(5, u("%00014%"), 100, 200));
    item(5, 2, textItem(5, u("%00260%"), 100, 200));
    for (const Case &c : cases) {
        const qint32 id = addDelivery(customerId, c.row);
        RecordedLayoutJob job;
        EXPECT_TRUE(print(5, id, job, 647, 0));
        EXPECT_EQ(job.calls().filter(u("CoPrintText")), c.texts) << job.calls().join(QLatin1Char('\n')).toStdString();
    }
}
