/*
 * Checks the label's commands on two levels. The content tests build the commands of a worked
 * record and compare them with a list written out by hand; each variant changes the record or the
 * settings along with the entries that should differ. The run tests go through PrintStart,
 * PrintLabel and PrintEnd, directly or through the printing library's factory, and look at the
 * spooled bytes, the message boxes and the label counter. Both levels use workedStream() and the
 * At positions, so adding or removing an entry there means adjusting the enum too.
 */
#include "SatoFixture.h"
#include "WorkedLabel.h"
#include "SUBMODULE/labelprinter/LabelContent.h"
#include "SUBMODULE/labelprinter/LabelPrinterJob.h"
#include "SUBMODULE/labelprinter/clsSATO.h"
#include "SUBMODULE/printing/jobs/LabelPrinterPort.h"
#include "platform/printers/CupsPrinters.h"
#include "testing/CupsScheduler.h"
#include <QComboBox>
#include <QDir>
#include <QRegularExpression>
#include <QPushButton>
#include <QLabel>

using namespace Jorv_Sato;
using Jorv_Printing::LabelRecord;
using Field = LabelRecord::Field;
using satotest::stream;
using satotest::workedRecord;

namespace {

// The worked label: Keisen on, an ordinary SATO printer, bar ratio "B", two copies.
SatoSettings workedSettings()
{
    SatoSettings s;
    // The name does not contain KRV500, so the frame is recalled with <ESC>/ and not with
    // <ESC>YR,1.
    s.PrDriver = QStringLiteral("SATO-TEST");
    s.Keisen = true;
    s.BarType = QStringLiteral("B");
    s.CopyS = 2;
    return s;
}

// The worked label's commands, one entry a write.
QStringList workedStream()
{
    // The names in angle brackets become control bytes in stream(). Each bar code repeats the
    // printed line before it without the brackets, in capitals and between asterisks: "(3N)4ab-1
    // 100 " becomes "*3N4AB-1 100 *".
    return {
        QStringLiteral("<STX><ESC>A"),
        QStringLiteral("<ESC>/"),
        QStringLiteral("<ESC>V0010<ESC>H0190<ESC>P00<ESC>L0102<ESC>X22,ABC"),
        QStringLiteral("<ESC>V0085<ESC>H0230<ESC>P00<ESC>L0102<ESC>K2B第一倉庫"),
        QStringLiteral("<ESC>V0180<ESC>H0090<ESC>P01<ESC>L0102<ESC>X22,K123"),
        QStringLiteral("<ESC>V0285<ESC>H0090<ESC>P00<ESC>L0102<ESC>X22,ab-1"),
        QStringLiteral("<ESC>V0355<ESC>H0240<ESC>P00<ESC>L0101<ESC>K2Bテスト部品Ａ"),
        QStringLiteral("<ESC>V0410<ESC>H0270<ESC>P00<ESC>L0102<ESC>X22,         100 / 1,000"),
        QStringLiteral("<ESC>V0515<ESC>H0150<ESC>P00<ESC>L0102<ESC>K2BＡＢＣ"),
        QStringLiteral("<ESC>V0045<ESC>H0730<ESC>P00<ESC>L0102<ESC>X22,Nalo Co."),
        QStringLiteral("<ESC>V0175<ESC>H0725<ESC>P00<ESC>L0102<ESC>X22,R1"),
        QStringLiteral("<ESC>V0415<ESC>H1110<ESC>P00<ESC>L0102<ESC>X22,PCS"),
        QStringLiteral("<ESC>V0515<ESC>H0950<ESC>P00<ESC>L0102<ESC>X22, 1 / 10"),
        QStringLiteral("<ESC>V1150<ESC>H0450<ESC>P00<ESC>L0101<ESC>X22,Nalo Co."),
        QStringLiteral("<ESC>V0610<ESC>H0110<ESC>P00<ESC>L0102<ESC>X22,(3N)3K123 1000 "),
        QStringLiteral("<ESC>V0660<ESC>H0120<ESC>B102100*3N3K123 1000 *"),
        QStringLiteral("<ESC>V0780<ESC>H0110<ESC>P00<ESC>L0102<ESC>X22,(3N)4ab-1 100 "),
        QStringLiteral("<ESC>V0830<ESC>H0120<ESC>B102100*3N4AB-1 100 *"),
        QStringLiteral("<ESC>V0950<ESC>H0110<ESC>P00<ESC>L0102<ESC>X22,(3N)5C9 M7"),
        QStringLiteral("<ESC>V1000<ESC>H0120<ESC>B102100*3N5C9 M7*"),
        QStringLiteral("<ESC>Q2"),
        QStringLiteral("<ESC>Z<ETX>"),
    };
}

// Places in workedStream().
enum At { Recall = 1, KeyNo = 4, ArticleName = 6, Remarks = 8, OwnRemarks = 10, Printed1 = 14, Printed3 = 18, Code3 = 19, Copies = 20 };

// Joining the entries drops the borders between writes, so a comparison of these bytes checks what
// reaches the printer and not how it was cut into commands.
QByteArray bytesOf(const QStringList &commands)
{
    QByteArray out;
    for (const QString &c : commands)
        out += stream(c);
    return out;
}

// Builds the expected command for one line of the remarks block, with the vertical position padded
// to four digits: line(175, "X21,a") starts with <ESC>V0175 and ends with <ESC>X21,a.
QString line(int v, const QString &fontAndText)
{
    return QStringLiteral("<ESC>V%1<ESC>H0725<ESC>P00<ESC>L0102<ESC>").arg(v, 4, 10, QLatin1Char('0')) + fontAndText;
}

}  // namespace

TEST(LabelContentRules, fieldTextFontAndCentring)
{
    LabelRecord r;
    r.setFieldText(Field::CustomerName, QStringLiteral("ｱｲｳ ABC"));
    r.setFieldText(Field::ArticleNameS, QStringLiteral("ＡＢＣ１"));
    r.setFieldText(Field::PlaceDeliveryS, QStringLiteral("東京 Plant 2"));
    // Text of a single width comes back unchanged, half-width kana included. The place mixes kanji
    // with ASCII and therefore comes back wholly full-width, its blanks as well.
    EXPECT_EQ(LabelContent::LabelFieldText(r, Field::CustomerName), QStringLiteral("ｱｲｳ ABC"));
    EXPECT_EQ(LabelContent::LabelFieldText(r, Field::ArticleNameS), QStringLiteral("ＡＢＣ１"));
    EXPECT_EQ(LabelContent::LabelFieldText(r, Field::PlaceDeliveryS), QStringLiteral("東京　Ｐｌａｎｔ　２"));
    EXPECT_EQ(LabelContent::LabelFieldText(r, Field::Unit), QString());   // never filled: all NUL
    // A field without a NUL loses its trailing blanks.
    QString image = r.text();
    // Patches the text image directly so that the field's four characters hold no NUL. Four
    // characters replace four, which keeps the fields behind it in place.
    image.replace(LabelRecord::position(Field::Unit), 4, QStringLiteral("PC  "));
    EXPECT_EQ(LabelContent::LabelFieldText(LabelRecord(image), Field::Unit), QStringLiteral("PC"));

    // Half-width kana count as single-byte text and take the second font; full-width kana take the
    // first.
    EXPECT_EQ(LabelContent::SelectLabelFont(QStringLiteral("K2B"), QStringLiteral("X22,"), QStringLiteral("ｶﾅ")), QStringLiteral("X22,ｶﾅ"));
    EXPECT_EQ(LabelContent::SelectLabelFont(QStringLiteral("K2B"), QStringLiteral("X22,"), QStringLiteral("カナ")), QStringLiteral("K2Bカナ"));
    // "1 / 10" has 6 characters, so in a width of 8 it gets (8 - 6) / 2 = 1 blank in front and
    // none behind. Texts of 8 and 10 characters come back as they are, so a text that is too long
    // is not cut.
    EXPECT_EQ(LabelContent::CentreText(QStringLiteral("1 / 10"), 8), QStringLiteral(" 1 / 10"));
    EXPECT_EQ(LabelContent::CentreText(QStringLiteral("12 / 100"), 8), QStringLiteral("12 / 100"));
    EXPECT_EQ(LabelContent::CentreText(QStringLiteral("100 / 1000"), 8), QStringLiteral("100 / 1000"));

    QByteArray buffer(400, '\0');
    buffer.replace(0, 3, "AB ");
    // The literal is split because C is a hex digit and would otherwise be read as part of the
    // \xbf escape.
    buffer.replace(100, 4, "\x8a\xbf" "C ");   // 漢 in CP932
    // Three parts of 100 bytes are read from offsets 0, 100 and 200. A part ends at its first NUL
    // and keeps its trailing blanks, and the untouched third part gives an empty text.
    EXPECT_EQ(LabelContent::SplitFixedParts(buffer, 3, 100), (QStringList{"AB ", "漢C ", ""}));

    // The codes are matched with regard to case: "b" gets the same 23 as an empty or unknown code,
    // not the 27 of "B".
    const std::pair<const char *, qint32> lengths[] = {{"BD", 16}, {"B", 27}, {"D", 38}, {"", 23}, {"b", 23}, {"X", 23}};
    for (const auto &[code, length] : lengths)
        EXPECT_EQ(barLineLength(QString::fromUtf8(code)), length) << code;
}

TEST(LabelContentStreams, theWorkedLabel)
{
    EXPECT_EQ(bytesOf(LabelContent::labelCommands(workedRecord(), workedSettings())), bytesOf(workedStream()));
}

// Every case starts from a fresh record, fresh settings and a fresh expected list, so the cases do
// not depend on each other's order. Within an expect function, an insertion moves the entries
// behind it, which is why the changes run from front to back with adjusted positions.
TEST(LabelContentStreams, variantsOfTheWorkedLabel)
{
    // A to Y is exactly 25 characters, the longest orderer remark that stays on one line; the next
    // case adds one more.
    const QString ascii25 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");
    struct Case {
        const char *what;
        std::function<void(LabelRecord &, SatoSettings &)> change;
        std::function<void(QStringList &)> expect;
    } cases[] = {
        {"KRV500 in lower case recalls the stored frame",
         [](LabelRecord &, SatoSettings &s) { s.PrDriver = QStringLiteral("sato krv500"); },
         [](QStringList &e) { e[Recall] = QStringLiteral("<ESC>YR,1"); }},
        {"no frame, no recall",
         [](LabelRecord &, SatoSettings &s) { s.Keisen = false; },
         [](QStringList &e) { e.removeAt(Recall); }},
        {"orderer remarks of 25 characters",
         [&](LabelRecord &r, SatoSettings &) { r.setFieldText(Field::CustomerRemarksS, ascii25); },
         [&](QStringList &e) { e[Remarks] = QStringLiteral("<ESC>V0515<ESC>H0150<ESC>P00<ESC>L0102<ESC>X22,") + ascii25; }},
        {"orderer remarks of 26 characters",
         [&](LabelRecord &r, SatoSettings &) { r.setFieldText(Field::CustomerRemarksS, ascii25 + QStringLiteral("漢")); },
         [&](QStringList &e) {
             // With 26 characters the remark changes from L0102 to L0101 and is split after 25,
             // the rest going 30 units lower, from 0515 to 0545. The kanji at the end also turns
             // the letters of the first line full-width.
             e[Remarks] = QStringLiteral("<ESC>V0515<ESC>H0150<ESC>P00<ESC>L0101<ESC>K2BＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹ");
             e.insert(Remarks + 1, QStringLiteral("<ESC>V0545<ESC>H0150<ESC>P00<ESC>L0101<ESC>K2B漢"));
         }},
        {"own remarks of 25 single-byte characters",
         [&](LabelRecord &r, SatoSettings &) { r.setFieldText(Field::MyRemarksS, ascii25); },
         [](QStringList &e) {
             // Single-byte text breaks after 20 characters, so 25 letters give A to T and U to Y,
             // with 50 units between the lines.
             e[OwnRemarks] = line(175, QStringLiteral("X22,ABCDEFGHIJKLMNOPQRST"));
             e.insert(OwnRemarks + 1, line(225, QStringLiteral("X22,UVWXY")));
         }},
        {"own remarks of 25 characters with a kanji",
         [](LabelRecord &r, SatoSettings &) { r.setFieldText(Field::MyRemarksS, QStringLiteral("漢ABCDEFGHIJKLMNOPQRSTUVWX")); },
         [](QStringList &e) {
             // One kanji makes the whole remark full-width, and full-width lines hold 10
             // characters: 25 become 10, 10 and 5, at 175, 225 and 275.
             e[OwnRemarks] = line(175, QStringLiteral("K2B漢ＡＢＣＤＥＦＧＨＩ"));
             e.insert(OwnRemarks + 1, line(225, QStringLiteral("K2BＪＫＬＭＮＯＰＱＲＳ")));
             e.insert(OwnRemarks + 2, line(275, QStringLiteral("K2BＴＵＶＷＸ")));
         }},
        {"no own remarks send nothing",
         [](LabelRecord &r, SatoSettings &) { r.setFieldText(Field::MyRemarksS, QString()); },
         [](QStringList &e) { e.removeAt(OwnRemarks); }},
        {"vendor remarks of three lines, the middle one empty",
         [](LabelRecord &r, SatoSettings &) { r.setFieldText(Field::VendorUsed, QStringLiteral(" a \r\n\r\nb")); },
         [](QStringList &e) {
             // The vendor text takes the place of the own remarks. Its lines are trimmed and stand
             // 30 units apart, and the empty line is still sent, so that "b" stays on the third
             // position, 235.
             e[OwnRemarks] = line(175, QStringLiteral("X21,a"));
             e.insert(OwnRemarks + 1, line(205, QStringLiteral("X21,")));
             e.insert(OwnRemarks + 2, line(235, QStringLiteral("X21,b")));
         }},
        {"vendor remarks in full-width letters print half-width",
         [](LabelRecord &r, SatoSettings &) { r.setFieldText(Field::VendorUsed, QStringLiteral("ＡＢ")); },
         [](QStringList &e) { e[OwnRemarks] = line(175, QStringLiteral("X21,AB")); }},
        {"vendor remarks with a kanji print wholly full-width",
         [](LabelRecord &r, SatoSettings &) { r.setFieldText(Field::VendorUsed, QStringLiteral("ＡＢ\r\n漢 x")); },
         [](QStringList &e) {
             // The kanji in the second line decides for the first one too, which stays full-width
             // here although the same letters print half-width in the case before.
             e[OwnRemarks] = line(175, QStringLiteral("K1BＡＢ"));
             e.insert(OwnRemarks + 1, line(205, QStringLiteral("K1B漢　ｘ")));
         }},
        {"vendor remarks of 300 characters are printed whole",
         [](LabelRecord &r, SatoSettings &) { r.setFieldText(Field::VendorUsed, QString(300, u'v')); },
         [](QStringList &e) { e[OwnRemarks] = line(175, QStringLiteral("X21,") + QString(300, u'v')); }},
        {"the flag adds the trailing blank",
         [](LabelRecord &r, SatoSettings &) { r.setFieldNumber(Field::BarcodeLineOption, 1); },
         [](QStringList &e) {
             // The blank goes into both the printed line and the bar code; changing one without
             // the other would make them disagree.
             e[Printed3] = QStringLiteral("<ESC>V0950<ESC>H0110<ESC>P00<ESC>L0102<ESC>X22,(3N)5C9 M7 ");
             e[Code3] = QStringLiteral("<ESC>V1000<ESC>H0120<ESC>B102100*3N5C9 M7 *");
         }},
        {"a key longer than the 2 : 5 line: no bar codes",
         [](LabelRecord &r, SatoSettings &s) {
             s.BarType = QStringLiteral("BD");
             r.setFieldText(Field::PaymentKeyNo, QStringLiteral("K2345678901234567"));
         },
         [](QStringList &e) {
             // The key has 17 characters, one more than the 16 that barLineLength gives for "BD".
             // The key's own line is still printed in full.
             e[KeyNo] = QStringLiteral("<ESC>V0180<ESC>H0090<ESC>P01<ESC>L0102<ESC>X22,K2345678901234567");
             const char *v[] = {"0610", "0660", "0780", "0830", "0950", "1000"};
             // The six entries from Printed1 on alternate between printed text (even k) and bar
             // code (odd k). They are still sent, but with empty text and with nothing between the
             // asterisks.
             for (int k = 0; k < 6; ++k)
                 e[Printed1 + k] = k % 2 == 0
                     ? QStringLiteral("<ESC>V%1<ESC>H0110<ESC>P00<ESC>L0102<ESC>X22,").arg(QString::fromLatin1(v[k]))
                     : QStringLiteral("<ESC>V%1<ESC>H0120<ESC>BD102100**").arg(QString::fromLatin1(v[k]));
         }},
        {"an unknown ratio code is sent as it is",
         [](LabelRecord &, SatoSettings &s) {
             s.BarType = QStringLiteral("Q9");
             s.CopyS = -3;
         },
         [](QStringList &e) {
             // The odd offsets 1, 3 and 5 are the three bar codes; the printed lines between them
             // do not contain the ratio code.
             for (int k = 1; k < 6; k += 2)
                 e[Printed1 + k].replace(QStringLiteral("<ESC>B102100"), QStringLiteral("<ESC>Q9102100"));
             e[Copies] = QStringLiteral("<ESC>Q-3");
         }},
    };
    for (const Case &c : cases) {
        LabelRecord r = workedRecord();
        SatoSettings s = workedSettings();
        c.change(r, s);
        QStringList expected = workedStream();
        c.expect(expected);
        EXPECT_EQ(bytesOf(LabelContent::labelCommands(r, s)), bytesOf(expected)) << c.what;
    }
}

// Control characters in any field the label prints never become commands of their own: the label
// is exactly the one whose data holds blanks in their places (a NUL ends its field, so it is only
// in the middle of data that the record writes one as a blank).
TEST(LabelContentStreams, controlCharactersInTheDataPrintAsBlanks)
{
    // Gives 30 characters: 1 to 31 without CR and LF makes 29, and 7F is added below. CR and LF
    // are tried in the two remarks entries of the table.
    QString controls;
    for (char16_t c = 1; c < 0x20; ++c)
        if (c != u'\r' && c != u'\n')
            controls += QChar(c);
    controls += QChar(0x7F);
    // A literal is split where a hex digit follows an escape: "\x1b" "A" is ESC and then A,
    // whereas "\x1bA" would be the single character 0x1BA.
    const struct {
        Field field;
        QString hostile;
    } fields[] = {
        {Field::CustomerName, QStringLiteral("AB") + controls},
        {Field::PlaceDeliveryS, QStringLiteral("倉\x1bQ999\x1bZ\x03")},
        {Field::PaymentKeyNo, QStringLiteral("KEY1\x1b&\x1bZ\x03")},
        {Field::ArticleCode, QStringLiteral("ART\x02\x1b" "A\x1b*")},
        {Field::ArticleNameS, QStringLiteral("NAME\x1bQ999\x1bZ\x03")},
        {Field::CustomerRemarksS, QStringLiteral("R\r\n\x1b/\x7f")},
        {Field::AmountDeliveryS, QStringLiteral("1\x1bQ9")},
        {Field::PackageQuantity, QStringLiteral("1\x1bQ9")},
        {Field::Unit, QStringLiteral("P\x1b*")},
        {Field::MyRemarksS, QStringLiteral("M\x1bZ\x03\x02\x1b" "A")},
        {Field::MyName, QStringLiteral("N\x1bQ5")},
        {Field::PackageSerial, QStringLiteral("1\x1b")},
        {Field::PackageNumber, QStringLiteral("\x03" "9")},
        {Field::BarcodeQuantity, QStringLiteral("1\x1bQ")},
        {Field::BarcodeQuantity2, QStringLiteral("2\x1bZ")},
        {Field::CustomBar, QStringLiteral("C\x03")},
        {Field::MyBar, QStringLiteral("M\x1b")},
        {Field::VendorUsed, QStringLiteral("V1\x1bQ9\r\nV2\rx\ny\x1bZ\x03")},
    };
    for (const auto &f : fields) {
        // Builds the same text with blanks in place of the control characters: "R\r\n\x1b/\x7f"
        // becomes R, three blanks, a slash and one blank. Positions are kept, so the two records
        // differ in nothing else.
        QString blanks = f.hostile;
        const bool lines = f.field == Field::VendorUsed;   // its CR LF separate its lines
        for (qsizetype i = 0; i < blanks.size(); ++i) {
            const char16_t c = blanks.at(i).unicode();
            // Only a CR directly followed by LF separates lines, and only in the vendor text. The
            // lone CR and the lone LF in "V2\rx\ny" therefore become blanks.
            const bool separator = lines && c == u'\r' && i + 1 < blanks.size() && blanks.at(i + 1) == u'\n';
            if (separator)
                ++i;
            else if (c < 0x20 || c == 0x7F)
                blanks[i] = u' ';
        }
        LabelRecord hostile = workedRecord(), plain = workedRecord();
        hostile.setFieldText(f.field, f.hostile);
        plain.setFieldText(f.field, blanks);
        const QStringList commands = LabelContent::labelCommands(hostile, workedSettings());
        EXPECT_EQ(commands, LabelContent::labelCommands(plain, workedSettings())) << int(f.field);
        // The field is printed: its data changed the label.
        EXPECT_NE(commands, LabelContent::labelCommands(workedRecord(), workedSettings())) << int(f.field);
        // STX only opens the label, ETX only closes it, and ESC only begins a command of the layout.
        const QString all = commands.join(QString());
        EXPECT_EQ(all.count(QChar(2)), 1) << int(f.field);
        EXPECT_EQ(all.count(QChar(3)), 1) << int(f.field);
        // A line of text takes five commands: V, H, P, L and the font. The vendor text has two
        // lines where the worked label has one line of own remarks, hence 5 more.
        EXPECT_EQ(all.count(QChar(27)), bytesOf(workedStream()).count('\x1b') + (f.field == Field::VendorUsed ? 5 : 0))
            << int(f.field);
    }
    // The length of 7 is given because the text has a NUL in its middle. Four control characters
    // and one real blank make the five blanks expected.
    EXPECT_EQ(LabelContent::PrintableData(QString::fromLatin1("a\x1b\0\x7f\x1f b", 7)), QStringLiteral("a     b"));
    EXPECT_EQ(LabelContent::PrintableData(QStringLiteral("漢ｶﾅ ~")), QStringLiteral("漢ｶﾅ ~"));
}

using LabelRun = satotest::Fixture;

TEST_F(LabelRun, startFrameAndTwoLabelsGoIntoOneJob)
{
    writeSettings(QStringLiteral("SATO-TEST"), QStringLiteral("CopyS=2\r\n"));   // Keisen off
    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    ASSERT_TRUE(sato.PrintStart());
    LabelRecord second = workedRecord();
    second.setFieldText(Field::PackageSerial, QStringLiteral("2"));
    EXPECT_TRUE(sato.PrintLabel(workedRecord().text()));
    EXPECT_TRUE(sato.PrintLabel(second.text()));
    EXPECT_EQ(progressWindow()->Label1->text(), QStringLiteral("標準荷札 2枚目 を 印刷中..."));
    EXPECT_TRUE(sato.PrintEnd());

    QStringList label = workedStream();
    label.removeAt(Recall);
    QStringList secondLabel = label;
    // Removing the recall entry moved the later ones down by one, so the serial number, entry 12
    // of workedStream(), is now at Recall + 10 = 11.
    secondLabel[Recall + 10] = QStringLiteral("<ESC>V0515<ESC>H0950<ESC>P00<ESC>L0102<ESC>X22, 2 / 10");
    ASSERT_EQ(printerSet->rawJobs.size(), 1u);
    EXPECT_TRUE(printerSet->rawJobs[0].ended);
    // The start commands are expected once, in front of both labels, while each label repeats its
    // own opening and closing commands.
    EXPECT_EQ(printerSet->rawJobs[0].bytes,
              stream(QStringLiteral("<STX><ESC>A<ESC>*X<ESC>Z<ETX><STX><ESC>A<ESC>CS0<ESC>#E1<ESC>A3V1H1<ESC>Z<ETX>")) +
                  bytesOf(label) + bytesOf(secondLabel));
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(LabelRun, aRefusedWriteStopsTheLabel)
{
    writeSettings(QStringLiteral("SATO-TEST"), QString());
    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    ASSERT_TRUE(sato.PrintStart());
    EXPECT_TRUE(sato.PrintLabel(workedRecord().text()));
    const QByteArray afterFirst = printerSet->rawJobs[0].bytes;
    // PrintStart makes 12 writes and a label without its frame 21, which is the 22 entries of
    // workedStream() less the recall. Write 36 is thus the one to be refused.
    printerSet->refuseWrite = 12 + 21 + 3;   // the third write of the second label
    EXPECT_FALSE(sato.PrintLabel(workedRecord().text()));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("57 : デバイス I/O エラーです。"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾗﾍﾞﾙ 印刷中... ｴﾗｰ発生"));
    // The first three entries without the recall leave two, the commands written before the
    // refused one.
    QStringList sent = workedStream().mid(0, 3);
    sent.removeAt(Recall);
    EXPECT_EQ(printerSet->rawJobs[0].bytes, afterFirst + bytesOf(sent));
    // The refused write ends the label but not the job, which can still be closed and handed over.
    EXPECT_TRUE(sato.PrintEnd());
}

// On a queue, the job gathers in the temporary folder until its end: a folder that fills up stops
// the label with the device error, followed by the job's file there and the run time's "disk full".
TEST_F(LabelRun, aFullTemporaryFolderStopsTheLabelAndSaysWhereAndWhy)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const QString queue = cups->addQueue(QStringLiteral("SATO-FULL"));
    ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
    writeSettings(queue, QString());
    const QString temp = dir.file(QStringLiteral("temp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    constexpr int Enough = 300;   // labels far beyond the folder's room
    // Everything the run has to tell goes into one string with its parts separated by "|", since
    // that string is the only result that comes back from inChildWithSmallDisk.
    const auto run = [&] {
        // Qt takes its temporary folder from TMPDIR, so the variable has to be set before the job
        // is started.
        qputenv("TMPDIR", QFile::encodeName(temp));
        printers::ScopedPrinterSystem onCups(std::make_shared<printers::CupsPrinterSystem>());
        clsSATO sato(clsSATO::Creation::Quiet, iniPath);
        QString out = sato.PrintStart() ? QStringLiteral("started") : QStringLiteral("not started");
        int labels = 0;
        // The limit is tested first, so the loop ends after 300 labels even if the folder never
        // fills up; the result then says "never full" and the match fails.
        while (labels < Enough && sato.PrintLabel(workedRecord().text()))
            ++labels;
        out += labels < Enough ? QStringLiteral("|stopped") : QStringLiteral("|never full");
        for (const auto &box : dialogs.boxes())
            out += u'|' + box.title + u'|' + box.text;
        sato.PrintEnd();
        return out;
    };
    const std::optional<QString> out = nalotest::inChildWithSmallDisk(temp, "16k", run);
    // No value means the small file system could not be set up, which is a reason to skip and not
    // a failure.
    if (!out)
        GTEST_SKIP() << "a small file system needs root or a user namespace of this account's own, and the "
                        "kernel allows neither here";
    // Anchored at both ends, so a second message box would fail the match. The folder is escaped
    // because a path may contain characters with a meaning in the expression, and \w+ stands for
    // the changing part of the file name.
    const QRegularExpression told(QStringLiteral("^started\\|stopped\\|ﾗﾍﾞﾙ 印刷中\\.\\.\\. ｴﾗｰ発生\\|57 : デバイス I/O エラーです。\r\n")
                                  + QRegularExpression::escape(temp)
                                  + QStringLiteral("/nalo5-job-\\w+\\.prn\r\nディスクがいっぱいです。 \\(61\\)$"));
    EXPECT_TRUE(told.match(*out).hasMatch()) << out->toStdString();
    // The PrintEnd after the failure must not have put the broken job into the queue.
    EXPECT_EQ(cups->jobCount(queue), 0);
}

TEST_F(LabelRun, withoutAJobNothingIsSentButTheLabelIsCounted)
{
    writeSettings(QStringLiteral("SATO-TEST"), QString());
    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    EXPECT_FALSE(sato.PrintLabel(workedRecord().text()));
    EXPECT_FALSE(sato.PrintLabel(workedRecord().text()));
    EXPECT_TRUE(printerSet->rawJobs.empty());
    ASSERT_NE(progressWindow(), nullptr);
    // progressCounter() creates the window without showing it, so the labels are counted while
    // nothing appears on the screen. The count belongs to the window object, so the 2 below also
    // depends on no window being left over from an earlier test.
    EXPECT_FALSE(progressWindow()->isVisible());
    EXPECT_EQ(progressWindow()->count(), 2);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(LabelRun, theFactoryServesThePrintingLibrarysLabelRuns)
{
    installLabelPrinter(iniPath);
    int asked = 0;
    frmSetting::presenter() = [&](frmSetting &w) {
        ++asked;
        // The first show loads the settings into the controls, so the printer has to be chosen
        // after it; a choice made earlier would be overwritten. The click on OK then stores the
        // choice and ends the dialog without a modal wait.
        w.show();
        w.cobPrinters->setCurrentIndex(0);   // SATO-TEST
        w.cmdAction[0]->click();
    };
    {
        // No printer stored: the run asks for one before it starts.
        std::unique_ptr<Jorv_Printing::LabelPrinterJob> job = Jorv_Printing::createLabelPrinterJob();
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(asked, 1);
        ASSERT_TRUE(job->PrintStart());
        EXPECT_TRUE(job->PrintLabel(workedRecord().text()));
        EXPECT_TRUE(job->PrintEnd());
    }
    std::unique_ptr<Jorv_Printing::LabelPrinterJob> again = Jorv_Printing::createLabelPrinterJob();
    // The first run's dialog stored a printer, so creating a second job does not ask again. That
    // job is released without PrintStart, which is why one raw job is expected below.
    EXPECT_EQ(asked, 1);
    again.reset();
    // Takes the factory out again, as it was installed with this test's settings path.
    Jorv_Printing::setLabelPrinterFactory(nullptr);
    ASSERT_EQ(printerSet->rawJobs.size(), 1u);
    EXPECT_EQ(printerSet->rawJobs[0].printer, QStringLiteral("SATO-TEST"));
    EXPECT_TRUE(printerSet->rawJobs[0].ended);
    QStringList label = workedStream();
    label.removeAt(Recall);
    // Without the recall entry the copies command sits one place lower, at 19. This test sets no
    // number of copies, and the label asks for one.
    label[Copies - 1] = QStringLiteral("<ESC>Q1");
    EXPECT_EQ(printerSet->rawJobs[0].bytes,
              stream(QStringLiteral("<STX><ESC>A<ESC>*X<ESC>Z<ETX><STX><ESC>A<ESC>CS2<ESC>#E1<ESC>A3V1H1<ESC>Z<ETX>")) +
                  bytesOf(label));
}
