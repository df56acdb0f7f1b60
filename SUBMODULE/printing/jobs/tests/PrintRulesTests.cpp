// The plain rules of printing: text helpers, the label quantity text, rounding classes and the
// amount and tax computation, and the printing options.
#include "SUBMODULE/printing/jobs/DeliveryAmounts.h"
#include "SUBMODULE/printing/jobs/PrintingState.h"
#include "SUBMODULE/printing/jobs/modPrintText.h"
#include "SUBMODULE/printing/jobs/nlDeliveryData.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/registry/modRegistry.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>

using namespace Jorv_Printing;
using namespace Jorv_Printing::modPrint;

namespace {
// The parse result is dereferenced unchecked, so each text passed in must be a valid decimal
// number.
Decimal dec(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }
using nalotest::u;
}  // namespace

TEST(PrintText, hasDoubleByteCountsHalfWidthKatakanaAsSingle)
{
    EXPECT_FALSE(HasDoubleByte(QString()));
    EXPECT_FALSE(HasDoubleByte(u("ABC123")));
    // Half-width katakana count as single, including the voiced mark that follows as a character
    // of its own; the full-width letter below counts as double.
    EXPECT_FALSE(HasDoubleByte(u("ｱｲｳｶﾞ")));
    EXPECT_TRUE(HasDoubleByte(u("AB漢C")));
    EXPECT_TRUE(HasDoubleByte(u("ア")));
    // The blank here is the full-width space, which counts as double although nothing is visible.
    EXPECT_TRUE(HasDoubleByte(u("　")));
}

TEST(PrintText, trimDecimalZerosDropsZerosBehindThePointOnly)
{
    // With pad set, each dropped character is replaced by a space so the text keeps its length:
    // 12.000 loses the point and three zeros and gets four spaces. A zero value gives an empty
    // text even when padded, and so does text that is no number, such as abc.
    struct Case { const char *in; bool pad; const char *out; } cases[] = {
        {"12.500", false, "12.5"}, {"12.000", false, "12"}, {"1,200.000", false, "1,200"},
        {"-3.250", false, "-3.25"}, {"0.000", false, ""}, {"0.00000", false, ""}, {"", false, ""},
        {"abc", false, ""}, {"12.500", true, "12.5  "}, {"12.000", true, "12    "}, {"0.000", true, ""},
        // No point: nothing is dropped.
        {"12-300", false, "12-300"}, {"100", true, "100"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrimDecimalZeros(QString::fromLatin1(c.in), c.pad), QString::fromLatin1(c.out)) << c.in;
}

TEST(PrintText, splitLinesBreaksAtWidthAndCrLfAndFillsFromTheTop)
{
    // With pad set, unused lines go above the text as single spaces: eight letters at width 4 fill
    // two of three lines, so one blank line comes first. Text beyond the last line is dropped, as
    // the m of the thirteen letters is. A CrLf right after a full line, or at the end of the text,
    // adds no extra empty line.
    struct Case { const char *in; int width, lines; bool pad; const char *out; } cases[] = {
        {"abcdefgh", 4, 3, true, " \r\nabcd\r\nefgh\r\n"},
        {"ab\r\n\r\ncd", 4, 3, true, "ab\r\n \r\ncd\r\n"},
        {"abcdefghijklm", 4, 3, true, "abcd\r\nefgh\r\nijkl\r\n"},
        {"", 4, 3, true, " \r\n \r\n\r\n"},
        {"", 4, 3, false, "\r\n"},
        {"ab\r\n", 4, 2, false, "ab\r\n"},
        {"\r\nab", 4, 2, false, " \r\nab\r\n"},
        {"abcd\r\nef", 4, 3, false, "abcd\r\nef\r\n"},
        {"abcdef\r\ng", 4, 3, false, "abcd\r\nef\r\ng\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitLines(QString::fromLatin1(c.in), c.width, c.lines, c.pad), QString::fromLatin1(c.out)) << c.in;
    // Characters, not bytes.
    EXPECT_EQ(SplitLines(u("一二三四五"), 2, 3, false), u("一二\r\n三四\r\n五\r\n"));
}

TEST(PrintText, decimalDigitsCutsTowardZero)
{
    // The cut goes toward zero, so -1.25 at one digit gives -1.2, not -1.3. Zero digits leaves the
    // value as it is: 12.345 stays 12.345 and does not become 12.
    struct Case { QVariant in; qint16 digits; const char *out; } cases[] = {
        {QVariant::fromValue(dec("12.345")), 1, "12.3"}, {QVariant::fromValue(dec("12.345")), 2, "12.34"},
        {QVariant::fromValue(dec("-1.25")), 1, "-1.2"}, {QVariant::fromValue(dec("0.05")), 1, "0"},
        {QVariant(0.000015), 2, "0"}, {QVariant(QStringLiteral("7.89")), 1, "7.8"},
        {QVariant::fromValue(dec("12")), 1, "12"}, {QVariant::fromValue(dec("12.345")), 0, "12.345"},
        {QVariant::fromValue(dec("12.345")), 3, "12.345"},
    };
    for (const Case &c : cases) {
        // DecimalDigits changes its argument in place, so it works on a copy and the case keeps
        // its input for the failure message.
        QVariant v = c.in;
        DecimalDigits(v, c.digits);
        EXPECT_EQ(vb::CDec(v), dec(c.out)) << c.in.toString().toStdString() << " " << c.digits;
    }
    // A QVariant without a value stands for Null here; 94 is Visual Basic's error number for
    // invalid use of Null.
    QVariant null;
    EXPECT_EQ(nalotest::errorNumberOf([&] { DecimalDigits(null, 1); }), 94);
}

TEST(PrintText, quantityTextKeepsFiveDigitsAndTwoDecimals)
{
    // Decimals beyond two are cut, then five digits are kept, counted across the point and from
    // the right: 1234.567 becomes 1234.56, loses its leading 1 and gives 234.56, while 1234.5 fits
    // and only gains its separator. 100000 keeps nothing but zeros and gives an empty text. Blank
    // input gives 0, and text that is no number is only trimmed.
    struct Case { const char *in; const char *out; } cases[] = {
        {"1234.567", "234.56"}, {"1234.5", "1,234.5"}, {"123456", "23,456"}, {"100000", ""},
        {"", "0"}, {"  ", "0"}, {" abc ", "abc"}, {"0.000", "0.000"}, {"1,234.500", "234.5"}, {"12", "12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nlDeliveryData::FormatQuantityText(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(DeliveryAmounts, roundByClass)
{
    // Class 0 rounds up, 1 cuts toward zero, 2 rounds halves up; 7 leaves the value alone. Up
    // means toward the larger number, so -1.5 gives -1 in classes 0 and 2 as well.
    struct Case { const char *v; int cls; const char *out; } cases[] = {
        {"2.0001", 0, "3"}, {"2.5", 2, "3"}, {"2.4999", 2, "2"}, {"2.9", 1, "2"}, {"-1.5", 0, "-1"},
        {"-1.5", 2, "-1"}, {"-1.5", 1, "-1"}, {"2.9", 7, "2.9"}, {"3", 0, "3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoundByClass(dec(c.v), c.cls), dec(c.out)) << c.v << " class " << c.cls;
}

TEST(DeliveryAmounts, yenAndForeignAmountsWithTax)
{
    // Yen amounts are rounded to whole numbers, foreign ones to three decimals: 1.23456 times 3 is
    // 3.70368, cut to 3.703 or raised to 3.704. A product that is too large sets all three results
    // to zero instead of raising an error.
    struct Case {
        const char *what;
        const char *price, *qty;
        bool yen;
        // For yen, tax class 0 adds the tax and 1 takes it out of the price: 1050 at 5 percent
        // splits into 1000 and 50. Taxation class 9 leaves yen untaxed, whatever the tax class;
        // foreign amounts are untaxed at 0 and taxed at 1.
        qint32 taxClass, taxationClass;
        // Same classes as RoundByClass, chosen separately for amount and tax: 5 percent of 315 is
        // 15.75, so the tax is 15 when cut and 16 when rounded up.
        int amountFraction, taxFraction;
        const char *rate;
        const char *subTotal, *tax, *total;
    } cases[] = {
        {"tax added, cut", "105", "3", true, 0, 0, 1, 1, "5", "315", "15", "330"},
        {"tax added, up", "105", "3", true, 0, 0, 1, 0, "5", "315", "16", "331"},
        {"tax added, half up", "105", "3", true, 0, 0, 1, 2, "5", "315", "16", "331"},
        {"tax included", "105", "10", true, 1, 0, 1, 1, "5", "1000", "50", "1050"},
        {"yen class 9 untaxed", "105", "3", true, 1, 9, 1, 1, "5", "315", "0", "315"},
        {"foreign class 0 untaxed", "1.23456", "3", false, 0, 0, 1, 1, "5", "3.703", "0", "3.703"},
        {"foreign round up", "1.23456", "3", false, 0, 0, 0, 1, "5", "3.704", "0", "3.704"},
        {"yen cap", "10000", "1000000", true, 0, 0, 1, 1, "5", "0", "0", "0"},
        {"foreign cap", "1000000", "1000000", false, 0, 1, 1, 1, "5", "0", "0", "0"},
        // Exact products where binary floating point misses by a hair.
        {"foreign 8% cut", "0.175", "1", false, 0, 1, 1, 1, "8", "0.175", "0.014", "0.189"},
        {"foreign 5% up", "0.1", "1", false, 0, 1, 1, 0, "5", "0.1", "0.005", "0.105"},
        {"tax included 8%", "1080", "1", true, 1, 0, 1, 1, "8", "1000", "80", "1080"},
        {"class 7 keeps places", "1.23456", "1", true, 0, 0, 7, 7, "10", "1.2346", "0.1235", "1.3581"},
    };
    for (const Case &c : cases) {
        AmountInputs in;
        in.unitPrice = dec(c.price);
        in.quantity = dec(c.qty);
        in.yen = c.yen;
        in.taxClass = c.taxClass;
        in.taxationClass = c.taxationClass;
        in.amountFraction = c.amountFraction;
        in.taxFraction = c.taxFraction;
        in.taxRate = dec(c.rate);
        const Amounts a = CalculateAmounts(in);
        EXPECT_EQ(a.subTotal, dec(c.subTotal)) << c.what;
        EXPECT_EQ(a.tax, dec(c.tax)) << c.what;
        EXPECT_EQ(a.total, dec(c.total)) << c.what;
    }
}

TEST(PrintingOptions, readFromUserElseMachineElseDefault)
{
    // Must exist before the first read, since the defaults checked next hold only while no setting
    // is stored.
    nalotest::TempRegistry registry;
    const PrintingOptions defaults = PrintingOptions::read();
    EXPECT_FALSE(defaults.Line || defaults.Perforate || defaults.Compel0703 || defaults.RemarkWide || defaults.Priority);
    EXPECT_TRUE(defaults.PrintOrder);
    EXPECT_EQ(defaults.barMarginX, 0);

    const QString section = QStringLiteral("Printing");
    // Only the exact spelling True switches an option on, so this lower-case value reads as false.
    modRegistry::SaveUserSettingValue(section, QStringLiteral("Line"), QStringLiteral("true"));
    modRegistry::SaveUserSettingValue(section, QStringLiteral("Perforate"), QStringLiteral("True"));
    // Stored for the machine only, so the read has to fall through from the user's settings to
    // find it.
    modRegistry::SaveMachineSettingValue(section, QStringLiteral("Priority"), QStringLiteral("True"));
    // PrintOrder is on by default; a stored text other than True turns it off rather than falling
    // back to that default.
    modRegistry::SaveUserSettingValue(section, QStringLiteral("PrintOrder"), QStringLiteral("TRUE"));
    modRegistry::SaveMachineSettingValue(section, QStringLiteral("barMarginY"), QStringLiteral("-7.5"));
    const PrintingOptions o = PrintingOptions::read();
    EXPECT_FALSE(o.Line);
    EXPECT_TRUE(o.Perforate);
    EXPECT_TRUE(o.Priority);
    EXPECT_FALSE(o.PrintOrder);
    EXPECT_EQ(o.barMarginY, -8);

    // Halves go to the even neighbour, so 12.5 gives 12 and 13.5 gives 14, just as -7.5 gave -8
    // above. Only a leading number is read, after optional blanks; without one the result is 0.
    struct Case { const char *text; qint32 value; } margins[] = {
        {"12.5", 12}, {"13.5", 14}, {"3mm", 3}, {"mm3", 0}, {"", 0}, {" 250", 250},
    };
    for (const Case &c : margins)
        EXPECT_EQ(optionWhole(QString::fromLatin1(c.text)), c.value) << c.text;
}

#include "SUBMODULE/printing/jobs/LabelPrinterPort.h"

namespace {
// Reports success for each step and writes it to the caller's list, which outlives the job, so the
// order of calls can be compared afterwards.
class RecordingLabelPrinter : public LabelPrinterJob {
public:
    explicit RecordingLabelPrinter(QStringList &log) : m_log(log) {}
    bool PrintStart() override { m_log << QStringLiteral("start"); return true; }
    bool PrintLabel(const QString &record) override { m_log << record; return true; }
    bool PrintEnd() override { m_log << QStringLiteral("end"); return true; }
private:
    QStringList &m_log;
};
}  // namespace

TEST(LabelPrinterPort, jobsComeFromTheInstalledFactoryOnly)
{
    // The factory is shared by the whole process, so this holds only if no earlier test left one
    // installed.
    EXPECT_FALSE(hasLabelPrinter());
    EXPECT_EQ(createLabelPrinterJob(), nullptr);
    QStringList log;
    // The factory captures the local list by reference and must not be called once this test has
    // returned.
    setLabelPrinterFactory([&log] { return std::make_unique<RecordingLabelPrinter>(log); });
    EXPECT_TRUE(hasLabelPrinter());
    auto job = createLabelPrinterJob();
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(job->PrintStart() && job->PrintLabel(QStringLiteral("L1")) && job->PrintEnd());
    EXPECT_EQ(log, (QStringList{QStringLiteral("start"), QStringLiteral("L1"), QStringLiteral("end")}));
    // Passing null uninstalls the factory, which drops its reference to the local list and
    // restores the state the test began with.
    setLabelPrinterFactory(nullptr);
    EXPECT_FALSE(hasLabelPrinter());
}
